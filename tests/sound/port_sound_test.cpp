// The player's sound settings as heard through SDL's disk audio driver:
// volumes, sound and music switched off, and the SoundFont option.
#include "disk_output.h"
#include "midi_builder.h"
#include "riff_builder.h"

#include "media/music_track.h"
#include "media/sound_effect.h"
#include "platform/port_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});
constexpr int RATE = 44100;
const char* const INSTALLED_FONTS[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"};

std::string installedSoundFont() {
    for (const char* font : INSTALLED_FONTS)
        if (std::filesystem::exists(font))
            return font;
    return "";
}

// Half a second of a held chord.
smf::Bytes heldChord() {
    using namespace smf;
    return cat({header(0, 1, 96), track(cat({at(0, {0xC0, 0}), at(0, {0x90, 60, 110}), at(0, {0x90, 64, 110}),
                                             at(96, {0x80, 60, 0}), at(0, {0x80, 64, 0}), endOfTrack(0)}))});
}

constexpr double EFFECT_SECONDS = 0.3;
constexpr double SONG_SECONDS = 0.5;

struct Heard {
    std::vector<float> left;
    bool effectPlayed = false, effectPlayingAtOnce = false;
    bool songPlayed = false;
    // Seconds from the start until it was seen to end; negative when it
    // never did.
    double effectLasted = -1.0, songLasted = -1.0;
    std::string said; // on stderr

    float peak() const {
        float most = 0.0f;
        for (float v : left)
            most = std::max(most, std::fabs(v));
        return most;
    }
};

// Ended, and not before its length: the device mixes at most one buffer
// (23 ms) ahead and its clock runs at most a little fast, so only lateness
// depends on the machine's pace.
::testing::AssertionResult endedInItsTime(double lasted, double length) {
    if (lasted < 0.0)
        return ::testing::AssertionFailure() << "never ended";
    if (lasted < length - 0.05)
        return ::testing::AssertionFailure() << "ended after " << lasted << " s of " << length << " s";
    return ::testing::AssertionSuccess();
}

class PortSound : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }

    // Plays 0.3 s of a steady sound and/or the held chord with these
    // settings, and returns what the device played.
    // `during` runs once it has begun.
    Heard listen(const platform::PortOptions& options, bool effect, bool song,
                 const std::function<void()>& during = {}) {
        platform::setPortOptions(options);
        const std::string output = (dir_.path() / ("heard" + std::to_string(++runs_) + ".raw")).string();
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        Heard heard;
        ::testing::internal::CaptureStderr();
        MediaContext context;
        EXPECT_EQ(DirectSoundCreate(nullptr, &context.directSound, nullptr), DS_OK);
        context.directSound->SetCooperativeLevel(someWindow, DSSCL_NORMAL);
        CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                         reinterpret_cast<LPVOID*>(&context.musicLoader));
        CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance,
                         reinterpret_cast<LPVOID*>(&context.performance));
        context.performance->Init(nullptr, context.directSound, someWindow);
        context.performance->AddPort(nullptr);

        SoundEffect sound;
        sound.context = &context;
        const std::string wave =
            dir_.write("steady.wav", riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 11025, 8)),
                                                         riff::chunk("data", riff::Bytes(3308, 192))}));
        MusicTrack track;
        dir_.write("Music/chord.mid", heldChord());
        {
            riff::WorkingDirectory inside(dir_.path());
            EXPECT_EQ(track.load(context, "./Music/chord.mid"), MEDIA_OK);
        }
        EXPECT_EQ(sound.load(wave.c_str()), MEDIA_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (effect) {
            heard.effectPlayed = sound.play(0) == MEDIA_OK;
            DWORD status = 0;
            sound.buffer->GetStatus(&status);
            heard.effectPlayingAtOnce = status & DSBSTATUS_PLAYING;
        }
        if (song) {
            track.play();
            heard.songPlayed = track.isPlaying();
        }
        if (during)
            during();
        // Each end is looked for until a deadline no loaded machine reaches.
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::seconds(10);
        const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        while ((effect && heard.effectLasted < 0.0) || (song && heard.songLasted < 0.0)) {
            if (effect && heard.effectLasted < 0.0) {
                DWORD status = 0;
                sound.buffer->GetStatus(&status);
                if (!(status & DSBSTATUS_PLAYING))
                    heard.effectLasted = seconds();
            }
            if (song && heard.songLasted < 0.0 && !track.isPlaying())
                heard.songLasted = seconds();
            if (Clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        sound.release();
        track.unload();
        context.musicLoader->Release();
        context.performance->CloseDown();
        context.performance->Release();
        context.directSound->Release();
        heard.said = ::testing::internal::GetCapturedStderr();

        heard.left = leftChannelOf(output);
        return heard;
    }

    static platform::PortOptions with(void (*change)(platform::PortOptions&)) {
        platform::PortOptions options;
        change(options);
        return options;
    }

    riff::TempDir dir_;
    int runs_ = 0;
};

// Volume 50 is a quarter of the amplitude, 30 nearly a tenth; each volume
// acts on its own part only.
TEST_F(PortSound, EachVolumeScalesItsOwnPartOnASquareLaw) {
    const Heard effect = listen({}, true, false);
    ASSERT_GT(effect.peak(), 0.1f) << "the steady sound is heard at full volume";
    const Heard halfEffect = listen(with([](auto& o) { o.soundVolume = 50, o.musicVolume = 0; }), true, false);
    EXPECT_NEAR(halfEffect.peak() / effect.peak(), 0.25f, 0.01f);

    if (installedSoundFont().empty())
        GTEST_SKIP() << "no SoundFont installed; the music's volume cannot be heard";
    // Peaks, not averages: how much silence the recording holds around the
    // chord depends on the machine's pace.
    const Heard song = listen({}, false, true);
    ASSERT_GT(song.peak(), 0.02f) << "the chord is heard at full volume";
    const Heard quietSong = listen(with([](auto& o) { o.musicVolume = 30, o.soundVolume = 0; }), false, true);
    EXPECT_NEAR(quietSong.peak() / song.peak(), 0.09f, 0.01f);
}

// Switched off, a part is silent but the game meets no difference: the
// sound plays and stops in its time, the song ends when it would.
TEST_F(PortSound, APartSwitchedOffIsSilentButKeepsItsTime) {
    // A SoundFont that cannot be read is not even looked at with music off.
    setenv("MORVANTA_SOUNDFONT", (dir_.path() / "missing.sf2").c_str(), 1);
    const Heard noMusic = listen(with([](auto& o) { o.music = false; }), false, true);
    unsetenv("MORVANTA_SOUNDFONT");
    EXPECT_TRUE(noMusic.songPlayed);
    EXPECT_TRUE(endedInItsTime(noMusic.songLasted, SONG_SECONDS));
    EXPECT_EQ(noMusic.peak(), 0.0f);
    EXPECT_EQ(noMusic.said.find("SoundFont"), std::string::npos) << noMusic.said;

    const Heard noSound = listen(with([](auto& o) { o.sound = false; }), true, false);
    EXPECT_TRUE(noSound.effectPlayed);
    EXPECT_TRUE(noSound.effectPlayingAtOnce);
    EXPECT_TRUE(endedInItsTime(noSound.effectLasted, EFFECT_SECONDS));
    EXPECT_GT(noSound.left.size(), static_cast<std::size_t>(RATE / 2)) << "the device still runs for the music";
    EXPECT_EQ(noSound.peak(), 0.0f);

    const Heard nothing = listen(with([](auto& o) { o.sound = false, o.music = false; }), true, true);
    EXPECT_TRUE(nothing.effectPlayed && nothing.effectPlayingAtOnce);
    EXPECT_TRUE(endedInItsTime(nothing.effectLasted, EFFECT_SECONDS));
    EXPECT_TRUE(nothing.songPlayed);
    EXPECT_TRUE(endedInItsTime(nothing.songLasted, SONG_SECONDS));
    EXPECT_TRUE(nothing.left.empty()) << "no device is opened when nothing may be heard";
}

TEST_F(PortSound, TheSoundFontOptionBeatsTheVariable) {
    const std::string font = installedSoundFont();
    if (font.empty())
        GTEST_SKIP() << "no SoundFont installed";
    setenv("MORVANTA_SOUNDFONT", (dir_.path() / "missing.sf2").c_str(), 1);
    const Heard heard = listen(with([](auto& o) { o.soundFont = installedSoundFont(); }), false, true);
    unsetenv("MORVANTA_SOUNDFONT");
    EXPECT_EQ(heard.said.find("cannot be read"), std::string::npos) << heard.said;
    EXPECT_GT(heard.peak(), 0.02f) << "the chord is heard with the option's SoundFont";
}

TEST_F(PortSound, ASoundFontOptionThatCannotBeReadIsNamedAndTheMusicIsSilent) {
    const std::string font = installedSoundFont();
    if (font.empty())
        GTEST_SKIP() << "no SoundFont installed";
    setenv("MORVANTA_SOUNDFONT", font.c_str(), 1);
    const Heard heard = listen(with([](auto& o) { o.soundFont = "/nonexistent/gone.sf2"; }), false, true);
    unsetenv("MORVANTA_SOUNDFONT");
    EXPECT_NE(heard.said.find("/nonexistent/gone.sf2 cannot be read"), std::string::npos) << heard.said;
    EXPECT_EQ(heard.peak(), 0.0f);
    EXPECT_TRUE(endedInItsTime(heard.songLasted, SONG_SECONDS));
}

// Changed while the game runs, from the pause's menu: a new effects volume
// sounds a short tone at that volume; a SoundFont that does not load is one
// line, the one before stays and the music plays on.
TEST_F(PortSound, AChangeWhileItRunsIsHeardAtOnce) {
    auto toneAt = [this](int volume) {
        return listen(with([](auto& o) { o.music = false; }), false, false,
                      [volume] {
                          platform::PortOptions now = platform::portOptions();
                          now.soundVolume = volume;
                          EXPECT_EQ(platform::changePortOptions(now), "");
                      })
            .peak();
    };
    const float full = toneAt(90); // from 100: a change
    ASSERT_GT(full, 0.05f) << "the tone is heard";
    EXPECT_NEAR(toneAt(45) / full, 0.25f, 0.02f) << "half the volume, a quarter of the amplitude";

    if (installedSoundFont().empty())
        GTEST_SKIP() << "no SoundFont installed; the music cannot be heard";
    const std::string junk = dir_.write("junk.sf2", riff::form("sfbk", {riff::chunk("LIST", riff::Bytes(12, 7))}));
    std::string said;
    const Heard song = listen({}, false, true, [&] {
        platform::PortOptions now = platform::portOptions();
        now.soundFont = junk;
        said = platform::changePortOptions(now);
    });
    EXPECT_EQ(said, "the SoundFont " + junk + " does not load; the one before stays");
    EXPECT_EQ(platform::portOptions().soundFont, "");
    EXPECT_GT(song.peak(), 0.02f) << "the music plays on with the SoundFont before";
    EXPECT_TRUE(endedInItsTime(song.songLasted, SONG_SECONDS));
}

} // namespace
