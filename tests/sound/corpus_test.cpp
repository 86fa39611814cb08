// Third-party WAVE and MIDI files through the game's loaders on the real
// backend. The verdicts come from the loaders' rules: a WAVE file loads when
// it is a RIFF "WAVE" form with a format chunk of tag 1 (PCM) and, after it,
// a complete data chunk of at least 4 bytes, whatever its sample format; a
// MIDI file loads when it is a well-formed standard MIDI file.
#include "hresult_names.h"
#include "media_result_names.h"
#include "riff_builder.h"

#include "media/music_track.h"
#include "media/sound_effect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});

// Every other file of the folder gives 4.
const std::set<std::string> wavesThatLoad = {
    "hound/nonstandard-01.wav", // JUNK and bext before fmt, 40-byte fmt chunk
    "hound/pcmwaveformat-16bit-44100Hz-mono-extra.wav",
    "hound/pcmwaveformat-16bit-44100Hz-mono.wav",
    "hound/pcmwaveformat-24bit-4byte-48kHz-stereo.wav", // tag 1; its odd alignment is not looked at
    "hound/pcmwaveformat-8bit-44100Hz-mono.wav",
    "hound/waveformatex-16bit-44100Hz-mono-extra.wav",
    "hound/waveformatex-16bit-44100Hz-mono.wav",
    "hound/waveformatex-16bit-44100Hz-stereo.wav",
    "hound/waveformatex-8bit-11025Hz-mono.wav", // RIFF size past the end: searched up to the end
    "scipy/test-8000Hz-le-1ch-10S-20bit-extra.wav",
    "scipy/test-8000Hz-le-2ch-1byteu.wav",
    "scipy/test-8000Hz-le-3ch-5S-24bit-inconsistent.wav", // tag 1; block alignment is not looked at
    "scipy/test-8000Hz-le-3ch-5S-24bit.wav",
    "scipy/test-8000Hz-le-3ch-5S-36bit.wav",
    "scipy/test-8000Hz-le-3ch-5S-45bit.wav",
    "scipy/test-8000Hz-le-3ch-5S-53bit.wav",
    "scipy/test-8000Hz-le-3ch-5S-64bit.wav",
    "scipy/test-8000Hz-le-4ch-9S-12bit.wav",
    "scipy/test-8000Hz-le-5ch-9S-5bit.wav", // odd data chunk whose pad byte is missing at the end
    "wavefile/16-bit-8kHz-noBext-mono.wav",
    "wavefile/16bit-8kHz-1c-reaper-utf8cue.wav",
    "wavefile/16bit-9khz-1c-1region-reaper.wav",
    "wavefile/24bit-16kHz-bext-mono.wav",
    "wavefile/32bit-48kHz-noBext-mono.wav",
    "wavefile/8bit-16kHz-bext-mono.wav",
    "wavefile/Audacity-16bit.wav",
};

// Every other file of the folder loads.
const std::set<std::string> songsThatFail = {
    "jazz-soft/test-c-major-scale-m2-g0.midi2",     // a MIDI 2.0 clip, not a standard MIDI file
    "jazz-soft/test-no-header.midi2",               // likewise
    "jazz-soft/test-corrupt-file-missing-byte.mid", // track runs past the end
    "jazz-soft/test-empty-file.mid",
    "jazz-soft/test-illegal-message-all.mid", // system common or real-time bytes inside tracks
    "jazz-soft/test-illegal-message-f1-xx.mid",
    "jazz-soft/test-illegal-message-f2-xx-xx.mid",
    "jazz-soft/test-illegal-message-f3-xx.mid",
    "jazz-soft/test-illegal-message-f4.mid",
    "jazz-soft/test-illegal-message-f5.mid",
    "jazz-soft/test-illegal-message-f6.mid",
    "jazz-soft/test-illegal-message-f8.mid",
    "jazz-soft/test-illegal-message-f9.mid",
    "jazz-soft/test-illegal-message-fa.mid",
    "jazz-soft/test-illegal-message-fb.mid",
    "jazz-soft/test-illegal-message-fc.mid",
    "jazz-soft/test-illegal-message-fd.mid",
    "jazz-soft/test-illegal-message-fe.mid",
    "jazz-soft/test-not-a-midi-file.mid",
    "jazz-soft/test-syx-7e-06-01-id-request.syx",
    "midly/PiDamaged.mid", // cut short inside a track
    "midly/colorlist.txt",
};

// The corpus files of one folder, by their path inside it.
std::set<std::string> filesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".tsv")
            names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

TEST(Corpus, EveryWaveFileGetsTheResultOfTheRiffRules) {
    const fs::path folder = fs::path(MORVANTA_CORPUS_DIR) / "wav";
    const std::set<std::string> files = filesOf(folder);
    ASSERT_GT(files.size(), 50u) << "corpus missing at " << folder;
    for (const std::string& name : wavesThatLoad)
        EXPECT_TRUE(files.count(name)) << name << " is not in the corpus";

    MediaContext context;
    ASSERT_HR(DS_OK, DirectSoundCreate(nullptr, &context.directSound, nullptr));
    ASSERT_HR(DS_OK, context.directSound->SetCooperativeLevel(someWindow, DSSCL_NORMAL));
    for (const std::string& name : files) {
        SoundEffect effect;
        effect.context = &context;
        const MediaResult expected = wavesThatLoad.count(name) ? MEDIA_OK : MEDIA_ERR_FAILED;
        EXPECT_MEDIA(expected, effect.load((folder / name).c_str())) << name;
        if (expected == MEDIA_OK) {
            EXPECT_MEDIA(MEDIA_OK, effect.play(0)) << name;
        }
        effect.release();
    }
    EXPECT_EQ(context.directSound->Release(), 0u) << "a sound buffer kept its device";
}

TEST(Corpus, EveryMidiFileLoadsWhenWellFormedAndFailsOtherwise) {
    const fs::path folder = fs::path(MORVANTA_CORPUS_DIR) / "midi";
    const std::set<std::string> files = filesOf(folder);
    ASSERT_GT(files.size(), 50u) << "corpus missing at " << folder;
    for (const std::string& name : songsThatFail)
        EXPECT_TRUE(files.count(name)) << name << " is not in the corpus";

    ASSERT_HR(S_OK, CoInitialize(nullptr));
    MediaContext context;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                                     reinterpret_cast<LPVOID*>(&context.musicLoader)));
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC,
                                     IID_IDirectMusicPerformance, reinterpret_cast<LPVOID*>(&context.performance)));
    ASSERT_HR(S_OK, context.performance->Init(nullptr, nullptr, someWindow));
    ASSERT_HR(S_OK, context.performance->AddPort(nullptr));
    {
        riff::WorkingDirectory inside(folder);
        for (const std::string& name : files) {
            MusicTrack track;
            const MediaResult expected = songsThatFail.count(name) ? MEDIA_ERR_FILE : MEDIA_OK;
            EXPECT_MEDIA(expected, track.load(context, ("./" + name).c_str())) << name;
            if (expected == MEDIA_OK)
                track.play(); // the synthesizer takes in the start of each
            track.unload();
        }
    }
    context.performance->CloseDown();
    EXPECT_EQ(context.performance->Release(), 0u);
    EXPECT_EQ(context.musicLoader->Release(), 0u) << "a segment kept its loader";
    CoUninitialize();
}

} // namespace
