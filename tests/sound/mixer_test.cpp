// The effect mixer and the song clock, called directly.
#include "midi_builder.h"
#include "sound/midi_player.h"
#include "sound/mixer.h"
#include "sound/port_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using platform::sdl::chosenSoundFont;
using platform::sdl::EffectMixer;
using platform::sdl::MidiPlayer;
using platform::sdl::MidiSong;
using platform::sdl::parseMidiFile;
using platform::sdl::SoundVoice;

constexpr int RATE = 44100;

using Pcm = std::vector<std::uint8_t>;

// 8-bit unsigned PCM of the given levels (multiples of 1/128).
Pcm pcm8(const std::vector<float>& levels) {
    Pcm out;
    for (float level : levels)
        out.push_back(static_cast<std::uint8_t>(128 + static_cast<int>(level * 128)));
    return out;
}

SoundVoice voiceOf(const Pcm& bytes, int channels = 1, std::uint32_t rate = 11025, int bits = 8) {
    SoundVoice v;
    v.bytes = bytes.data();
    v.frames = static_cast<std::uint32_t>(bytes.size() / (channels * bits / 8));
    v.channels = channels;
    v.bits = bits;
    v.rate = rate;
    v.playing = true;
    return v;
}

std::vector<float> mixed(EffectMixer& mixer, int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 0.0f);
    mixer.mix(out.data(), frames);
    return out;
}

TEST(EffectMixer, OneShotPlaysAtItsLevelForItsLengthThenStops) {
    const Pcm half = pcm8(std::vector<float>(8, 0.5f)); // 8 frames at 11025 Hz: 32 output frames
    EffectMixer mixer(RATE);
    SoundVoice voice = voiceOf(half);
    mixer.add(&voice);
    const std::vector<float> out = mixed(mixer, 40);
    for (int i = 0; i < 28; ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], 0.5f) << "frame " << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], 0.5f) << "frame " << i;
    }
    // The last source frame fades towards the silence after it.
    EXPECT_FLOAT_EQ(out[2 * 29], 0.375f);
    for (int i = 32; i < 40; ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << "frame " << i;
    EXPECT_FALSE(voice.playing);
    EXPECT_EQ(voice.position, 0u) << "a finished one-shot voice is rewound";
}

TEST(EffectMixer, VoicesAddUpAndStereoKeepsItsSides) {
    const Pcm mono = pcm8(std::vector<float>(100, 0.25f));
    Pcm stereo;
    for (int i = 0; i < 100; ++i)
        stereo.insert(stereo.end(), {0x00, 0x40, 0x00, 0xC0}); // 16-bit: 0.5 left, -0.5 right
    EffectMixer mixer(RATE);
    SoundVoice a = voiceOf(mono);
    SoundVoice b = voiceOf(stereo, 2, 22050, 16);
    mixer.add(&a);
    mixer.add(&b);
    mixer.add(&a); // adding twice keeps one voice
    const std::vector<float> out = mixed(mixer, 10);
    EXPECT_FLOAT_EQ(out[10], 0.75f);
    EXPECT_FLOAT_EQ(out[11], -0.25f);
    EXPECT_EQ(b.frame(), 5u) << "22050 Hz advances half a frame per output frame";

    mixer.remove(&b);
    const std::vector<float> after = mixed(mixer, 1);
    EXPECT_FLOAT_EQ(after[0], 0.25f);
}

TEST(EffectMixer, LoopWrapsAndRewindingRestartsTheSameVoice) {
    const Pcm ramp = pcm8({0.0f, 0.125f, 0.25f, 0.375f});
    EffectMixer mixer(RATE);
    SoundVoice voice = voiceOf(ramp, 1, RATE);
    voice.looping = true;
    mixer.add(&voice);
    const std::vector<float> out = mixed(mixer, 10);
    EXPECT_FLOAT_EQ(out[2 * 5], 0.125f) << "frame 5 is source frame 1 again";
    EXPECT_TRUE(voice.playing);

    voice.looping = false;
    voice.position = 0; // what SetCurrentPosition(0) does: the voice starts over, alone
    const std::vector<float> again = mixed(mixer, 6);
    EXPECT_FLOAT_EQ(again[2 * 0], 0.0f);
    EXPECT_FLOAT_EQ(again[2 * 3], 0.375f);
    EXPECT_EQ(again[2 * 4], 0.0f);
    EXPECT_FALSE(voice.playing);
}

TEST(EffectMixer, AdvancingEndsVoicesWhereMixingWould) {
    const Pcm samples = pcm8(std::vector<float>(8, 0.5f));
    EffectMixer mixer(RATE);
    SoundVoice once = voiceOf(samples);
    SoundVoice loop = voiceOf(samples);
    loop.looping = true;
    mixer.add(&once);
    mixer.add(&loop);
    mixer.advance(31);
    EXPECT_TRUE(once.playing);
    EXPECT_EQ(once.frame(), 7u);
    mixer.advance(1);
    EXPECT_FALSE(once.playing);
    mixer.advance(4ull * 8 * 1000000 + 8); // a million loops and two frames more
    EXPECT_TRUE(loop.playing);
    EXPECT_EQ(loop.frame(), 2u);
}

// A buffer whose size is not a whole number of frames, its position set in
// the trailing part-frame: nothing past the buffer is read. The bytes after
// each buffer are loud, so reading them would be heard.
TEST(EffectMixer, PositionInATrailingPartFrameReadsNothingPastTheBuffer) {
    struct Case {
        const char* name;
        int bits;
        int channels;
        std::uint32_t bufferBytes;
        bool looping;
    };
    const Case cases[] = {
        {"16-bit mono, 5 bytes", 16, 1, 5, false},
        {"8-bit stereo, 5 bytes", 8, 2, 5, false},
        {"16-bit stereo, 7 bytes", 16, 2, 7, false},
        {"16-bit stereo looping, 7 bytes", 16, 2, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t frameBytes = static_cast<std::uint32_t>(c.bits / 8 * c.channels);
        Pcm bytes(c.bufferBytes, c.bits == 8 ? 0x80 : 0x00); // silence
        bytes.insert(bytes.end(), 16, 0x7F);                 // past the end
        SoundVoice voice = voiceOf(bytes, c.channels, RATE, c.bits);
        voice.frames = c.bufferBytes / frameBytes;
        voice.looping = c.looping;
        // What SetCurrentPosition does with the first byte of the part-frame.
        voice.position = std::uint64_t{(c.bufferBytes - 1) / frameBytes} << 32;
        EffectMixer mixer(RATE);
        mixer.add(&voice);
        const std::vector<float> out = mixed(mixer, 8);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 16) << "only the buffer's silence is heard";
        EXPECT_EQ(voice.playing, c.looping) << "a one-shot sound ends there, a loop starts over";
    }
}

TEST(MidiPlayer, SongWithoutSynthesizerStillEndsOnTime) {
    MidiSong song;
    song.events.push_back({100, 0, 0, 0x90, 60, 100});
    song.lengthFrames = 1000;
    MidiPlayer player(RATE);
    ASSERT_FALSE(player.hasSynth());
    player.start(&song);
    std::vector<float> out(2 * 512, 0.0f);
    player.render(out.data(), 512);
    player.advance(487);
    EXPECT_EQ(player.song(), &song);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 1024) << "silent without a synthesizer";
    player.advance(1);
    EXPECT_EQ(player.song(), nullptr);

    player.start(&song);
    EXPECT_EQ(player.song(), &song) << "a finished song starts again";
    player.stop();
    EXPECT_EQ(player.song(), nullptr);

    MidiSong empty;
    player.start(&empty);
    EXPECT_EQ(player.song(), nullptr) << "a song of no length ends at once";
}

// RMS of the left channel over [from, to) seconds.
double rmsOf(const std::vector<float>& stereo, double from, double to) {
    const auto first = static_cast<std::size_t>(from * RATE);
    const auto last = std::min(static_cast<std::size_t>(to * RATE), stereo.size() / 2);
    double energy = 0;
    for (std::size_t i = first; i < last; ++i)
        energy += double{stereo[2 * i]} * stereo[2 * i];
    return std::sqrt(energy / static_cast<double>(std::max<std::size_t>(last - first, 1)));
}

// An organ note held to the very end of the song: its note-off shares the
// End of Track tick, and the note must then fade out, not ring on.
TEST(MidiPlayer, NoteEndingWithTheSongIsReleased) {
    _fluid_synth_t* synth = nullptr;
    _fluid_hashtable_t* settings = nullptr;
    const char* soundFont = nullptr;
    if (!MidiPlayer::makeSynth(RATE, chosenSoundFont(), &synth, &settings, &soundFont))
        GTEST_SKIP() << "no SoundFont installed";
    using namespace smf;
    const Bytes file =
        cat({header(0, 1, 96),
             track(cat({at(0, {0xC0, 19}), at(0, {0x90, 60, 110}), at(96, {0x80, 60, 0}), endOfTrack(0)}))});
    MidiSong song;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), RATE, song, nullptr));
    ASSERT_EQ(song.lengthFrames, static_cast<std::uint64_t>(RATE / 2)) << "half a second";
    MidiPlayer player(RATE);
    player.adoptSynth(synth, settings);
    player.start(&song);
    // Device-sized buffers, the way the output asks for them.
    std::vector<float> out(2 * static_cast<std::size_t>(RATE) * 3, 0.0f);
    for (std::size_t at = 0; at + 1024 <= out.size() / 2; at += 1024)
        player.render(out.data() + 2 * at, 1024);
    EXPECT_EQ(player.song(), nullptr);
    const double held = rmsOf(out, 0.2, 0.45);
    ASSERT_GT(held, 0.01) << "the note sounds";
    EXPECT_LT(rmsOf(out, 1.1, 1.5), held / 20) << "released with the song's end, not held through the tail";
}

} // namespace
