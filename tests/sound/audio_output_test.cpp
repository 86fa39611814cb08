// Sound as a player hears it: effects and music through SDL's disk audio
// driver, which writes what the device would play to a file (32-bit float
// stereo at 44.1 kHz, as the output asks for).
#include "disk_output.h"
#include "hresult_names.h"
#include "media_result_names.h"
#include "midi_builder.h"
#include "riff_builder.h"
#include "sound/output.h"

#include "media/music_track.h"
#include "media/sound_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});
constexpr double RATE = 44100.0;

// The SoundFont the music's level was set with; the first one looked for.
const char* const LEVEL_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool haveSoundFont() {
    return std::filesystem::exists(LEVEL_SOUNDFONT) ||
           std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2");
}

// A short song: one piano note of a quarter second, the track ending at half
// a second.
smf::Bytes shortSong() {
    using namespace smf;
    return cat({header(0, 1, 96),
                track(cat({at(0, {0xC0, 0}), at(0, {0x90, 60, 110}), at(48, {0x80, 60, 0}), endOfTrack(48)}))});
}

class AudioOutputFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tester's own choice of SoundFont is not the one these tests hear.
        if (const char* font = std::getenv("MORVANTA_SOUNDFONT"))
            testersSoundFont_ = font;
        unsetenv("MORVANTA_SOUNDFONT");
        output_ = (dir_.path() / "output.raw").string();
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        ASSERT_HR(S_OK, CoInitialize(nullptr));
    }
    void TearDown() override {
        close();
        CoUninitialize();
        if (testersSoundFont_)
            setenv("MORVANTA_SOUNDFONT", testersSoundFont_->c_str(), 1);
    }
    void openSound() {
        ASSERT_HR(DS_OK, DirectSoundCreate(nullptr, &context_.directSound, nullptr));
        ASSERT_HR(DS_OK, context_.directSound->SetCooperativeLevel(someWindow, DSSCL_NORMAL));
    }
    void openMusic() {
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                                         reinterpret_cast<LPVOID*>(&context_.musicLoader)));
        ASSERT_HR(S_OK,
                  CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance,
                                   reinterpret_cast<LPVOID*>(&context_.performance)));
        ASSERT_HR(S_OK, context_.performance->Init(nullptr, context_.directSound, someWindow));
        ASSERT_HR(S_OK, context_.performance->AddPort(nullptr));
    }
    // Gives everything back, which closes the device and completes the file.
    // Nothing may hold on to the loader, the performance or the device.
    void close() {
        for (SoundEffect& e : effects_)
            e.release();
        for (MusicTrack& t : tracks_)
            t.unload();
        if (context_.musicLoader) {
            EXPECT_EQ(context_.musicLoader->Release(), 0u);
        }
        if (context_.performance) {
            context_.performance->CloseDown();
            EXPECT_EQ(context_.performance->Release(), 0u);
        }
        if (context_.directSound) {
            EXPECT_EQ(context_.directSound->Release(), 0u);
        }
        context_ = MediaContext{};
    }
    // Left channel of what the device played.
    std::vector<float> played() {
        close();
        return leftChannelOf(output_);
    }
    // A steady 0.1 s sound.
    MediaResult loadTenthOfASecond(SoundEffect& effect) {
        effect.context = &context_;
        return effect.load(dir_.write("e.wav", riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 11025, 8)),
                                                                   riff::chunk("data", riff::Bytes(1103, 200))}))
                               .c_str());
    }
    void waitWhilePlaying(MusicTrack& track, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (track.isPlaying() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    riff::TempDir dir_;
    std::optional<std::string> testersSoundFont_;
    std::string output_;
    MediaContext context_;
    SoundEffect effects_[1];
    MusicTrack tracks_[2];
};

// Frames counted in the recording, never the clock: the device's pace on a
// loaded machine moves where the second play lands, not what it does.
TEST_F(AudioOutputFixture, EffectSoundsAtItsLevelAndRestartsWhenPlayedAgain) {
    openSound();
    // One second rising from a quarter to three quarters of full scale, so
    // that a restart shows as a fall back to the start.
    riff::Bytes rising(11025);
    for (std::size_t i = 0; i < rising.size(); ++i)
        rising[i] = static_cast<std::uint8_t>(160 + 64 * i / rising.size());
    const std::string file = dir_.write(
        "rising.wav",
        riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 11025, 8)), riff::chunk("data", rising)}));
    SoundEffect& effect = effects_[0];
    effect.context = &context_;
    ASSERT_MEDIA(MEDIA_OK, effect.load(file.c_str()));
    const auto loud = [](float v) { return std::fabs(v) > 0.01f; };
    const auto deadline = Clock::now() + std::chrono::seconds(20);

    ASSERT_MEDIA(MEDIA_OK, effect.play(0));
    // A tenth of a second of it recorded, then played again.
    std::ptrdiff_t heardBefore = 0;
    while (heardBefore < static_cast<std::ptrdiff_t>(RATE / 10) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<float> sofar = leftChannelOf(output_);
        heardBefore = std::count_if(sofar.begin(), sofar.end(), loud);
    }
    ASSERT_GE(heardBefore, static_cast<std::ptrdiff_t>(RATE / 10)) << "the sound was not heard in time";
    ASSERT_MEDIA(MEDIA_OK, effect.play(0));
    DWORD status = DSBSTATUS_PLAYING;
    while ((status & DSBSTATUS_PLAYING) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_HR(DS_OK, effect.buffer->GetStatus(&status));
    }
    ASSERT_FALSE(status & DSBSTATUS_PLAYING) << "the sound never ended";
    // The silence after it recorded too.
    for (std::vector<float> sofar = leftChannelOf(output_);
         Clock::now() < deadline &&
         (sofar.empty() || std::find_if(sofar.rbegin(), sofar.rend(), loud) - sofar.rbegin() < 4410);
         sofar = leftChannelOf(output_))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::vector<float> left = played();
    const auto begin = std::find_if(left.begin(), left.end(), loud);
    ASSERT_NE(begin, left.end()) << "nothing was heard";
    const auto end = std::find_if(left.rbegin(), left.rend(), loud).base();
    auto restart = begin + 1;
    // The rise never falls back by more than rounding; the last frames fade.
    const auto fall = [](float before, float now) { return now < before - 0.01f; };
    while (restart < end - 8 && !fall(*(restart - 1), *restart))
        ++restart;
    ASSERT_LT(restart, end - 8) << "the sound never started over";
    const float gain = platform::sdl::EFFECT_GAIN;
    EXPECT_GE(restart - begin, heardBefore) << "it started over where the second play came, not earlier";
    EXPECT_NEAR(static_cast<double>(end - restart), RATE, 8.0) << "then played whole, once";
    EXPECT_NEAR(*begin, 0.25f * gain, 0.01f);
    EXPECT_NEAR(*restart, 0.25f * gain, 0.01f) << "from its start";
    const float peak = *std::max_element(begin, end);
    EXPECT_NEAR(peak, 0.75f * gain, 0.01f) << "one voice at the sound's own level, never two on top of each other";
    // The last few frames fade out.
    EXPECT_EQ(std::count_if(begin, end - 8, [&](float v) { return v < 0.2f * gain; }), 0)
        << "no gap in the sound between the two plays";
}

TEST_F(AudioOutputFixture, MusicIsHeardAndEndsAfterItsLength) {
    if (!haveSoundFont())
        GTEST_SKIP() << "no SoundFont installed";
    openSound();
    openMusic();
    dir_.write("Music/song.mid", shortSong());
    riff::WorkingDirectory inside(dir_.path());
    MusicTrack& track = tracks_[0];
    ASSERT_MEDIA(MEDIA_OK, track.load(context_, "./Music/song.mid"));
    EXPECT_FALSE(track.isPlaying()) << "loaded, never played";
    const auto start = Clock::now();
    track.play();
    EXPECT_TRUE(track.isPlaying());
    waitWhilePlaying(track, std::chrono::seconds(10));
    const double lasted = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(track.isPlaying());
    EXPECT_GT(lasted, 0.4);
    EXPECT_LT(lasted, 3.0);

    const std::vector<float> left = played();
    double energy = 0;
    for (float v : left)
        energy += double{v} * v;
    const double rms = std::sqrt(energy / std::max<std::size_t>(left.size(), 1));
    EXPECT_GT(rms, 0.005) << "the note was heard";
}

TEST_F(AudioOutputFixture, UnloadingOneTrackStopsAllMusic) {
    openMusic();
    dir_.write("Music/song.mid", shortSong());
    riff::WorkingDirectory inside(dir_.path());
    ASSERT_MEDIA(MEDIA_OK, tracks_[0].load(context_, "./Music/song.mid"));
    ASSERT_MEDIA(MEDIA_OK, tracks_[1].load(context_, "./Music/song.mid"));
    tracks_[0].play();
    ASSERT_TRUE(tracks_[0].isPlaying());
    tracks_[1].play();
    EXPECT_FALSE(tracks_[0].isPlaying()) << "the second track replaced the first";
    EXPECT_TRUE(tracks_[1].isPlaying());
    tracks_[0].unload();
    EXPECT_FALSE(tracks_[1].isPlaying());
    tracks_[0].unload();
    tracks_[1].unload();
}

TEST_F(AudioOutputFixture, MusicFileIsFoundFromTheGamesFolderOnly) {
    openMusic();
    dir_.write("game/Music/BGM0.mid", shortSong());
    std::filesystem::create_directories(dir_.path() / "elsewhere");
    {
        riff::WorkingDirectory inside(dir_.path() / "game");
        EXPECT_MEDIA(MEDIA_OK, tracks_[0].load(context_, "./Music/BGM0.mid"));
    }
    riff::WorkingDirectory inside(dir_.path() / "elsewhere");
    EXPECT_MEDIA(MEDIA_ERR_FILE, tracks_[1].load(context_, "./Music/BGM0.mid"));
    EXPECT_EQ(tracks_[1].segment, nullptr);
}

// A SoundFont named by the player that cannot be read: one line says so,
// the music keeps its time in silence, and the effects still sound.
TEST_F(AudioOutputFixture, WithoutASoundFontMusicIsSilentButKeepsItsTime) {
    setenv("MORVANTA_SOUNDFONT", (dir_.path() / "missing.sf2").c_str(), 1);
    ::testing::internal::CaptureStderr();
    openSound();
    openMusic();
    dir_.write("Music/song.mid", shortSong());
    riff::WorkingDirectory inside(dir_.path());
    MusicTrack& track = tracks_[0];
    const MediaResult loaded = track.load(context_, "./Music/song.mid");
    track.play();
    const auto start = Clock::now();
    waitWhilePlaying(track, std::chrono::seconds(10));
    const double lasted = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("MORVANTA_SOUNDFONT");
    ASSERT_MEDIA(MEDIA_OK, loaded);
    EXPECT_NE(said.find("missing.sf2"), std::string::npos) << said;
    EXPECT_NE(said.find("music is silent"), std::string::npos) << said;
    // Never early; late only by how long a loaded machine takes to notice.
    EXPECT_GE(lasted, 0.4) << "the song keeps its length";
    EXPECT_LT(lasted, 3.0) << "the song keeps its length";

    SoundEffect& effect = effects_[0];
    ASSERT_MEDIA(MEDIA_OK, loadTenthOfASecond(effect));
    ASSERT_MEDIA(MEDIA_OK, effect.play(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<float> left = played();
    const std::size_t songEnd = static_cast<std::size_t>(RATE * 0.4);
    ASSERT_GT(left.size(), songEnd);
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(songEnd), [](float v) {
        return v == 0.0f;
    })) << "the song is not heard";
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](float v) { return std::fabs(v) > 0.1f; }))
        << "the effect is heard";
}

TEST_F(AudioOutputFixture, WithoutASoundDeviceEverythingRunsSilentlyOnTime) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    openSound();
    openMusic();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no sound device"), std::string::npos) << said;
    EXPECT_NE(said.find("install"), std::string::npos) << said;

    dir_.write("Music/song.mid", shortSong());
    riff::WorkingDirectory inside(dir_.path());
    MusicTrack& track = tracks_[0];
    ASSERT_MEDIA(MEDIA_OK, track.load(context_, "./Music/song.mid"));
    const auto start = Clock::now();
    track.play();
    EXPECT_TRUE(track.isPlaying());
    waitWhilePlaying(track, std::chrono::seconds(10));
    const double lasted = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(lasted, 0.4) << "the song keeps its length without a device";
    EXPECT_LT(lasted, 3.0) << "the song keeps its length without a device";

    SoundEffect& effect = effects_[0];
    ASSERT_MEDIA(MEDIA_OK, loadTenthOfASecond(effect));
    ASSERT_MEDIA(MEDIA_OK, effect.play(0));
    DWORD status = 0;
    ASSERT_HR(DS_OK, effect.buffer->GetStatus(&status));
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_HR(DS_OK, effect.buffer->GetStatus(&status));
    EXPECT_EQ(status, 0u) << "a 0.1 s sound has ended after 0.2 s";
    close();
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
}

double dbfs(double level) { return 20.0 * std::log10(std::max(level, 1e-9)); }

// RMS and peak of `samples` over [from, to) seconds, and how many of them
// sit at the limiter's ceiling.
struct Level {
    double rms = 0;
    float peak = 0;
    std::size_t atCeiling = 0;
    std::size_t count = 0;
};
Level levelOf(const std::vector<float>& samples, double from, double to) {
    const auto first = std::min(static_cast<std::size_t>(std::max(from, 0.0) * RATE), samples.size());
    const auto last = std::min(static_cast<std::size_t>(std::max(to, 0.0) * RATE), samples.size());
    Level level;
    double energy = 0;
    for (std::size_t i = first; i < last; ++i) {
        energy += double{samples[i]} * samples[i];
        level.peak = std::max(level.peak, std::fabs(samples[i]));
        if (std::fabs(samples[i]) >= platform::sdl::LIMIT_CEILING - 1e-4f)
            ++level.atCeiling;
    }
    level.count = last - first;
    level.rms = std::sqrt(energy / static_cast<double>(std::max<std::size_t>(last - first, 1)));
    return level;
}

// The game's own music and sounds as a player hears them, each part in a
// recording of its own: the music near -20 dBFS RMS, one shot well above
// it, and every effect of the game at once, again and again, over the music
// never reaching full scale.
TEST_F(AudioOutputFixture, GameMixNeverReachesFullScaleAndTheMusicSitsUnderTheEffects) {
    if (!std::filesystem::exists(LEVEL_SOUNDFONT))
        GTEST_SKIP() << "the music's level was set with " << LEVEL_SOUNDFONT << ", which is not installed";
    const std::filesystem::path game = MORVANTA_GAME_DIR;
    riff::WorkingDirectory inside(game);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game / "Sound"))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 32u);
    std::vector<SoundEffect> sounds(names.size());
    // Opens the output into a file of its own, with the music and every
    // sound loaded; what `work` plays is then returned as heard.
    const auto record = [&](const char* file, const std::function<void()>& work) {
        output_ = (dir_.path() / file).string();
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        openSound();
        openMusic();
        EXPECT_EQ(tracks_[0].load(context_, "./Music/BGM0.mid"), MEDIA_OK);
        for (std::size_t i = 0; i < names.size(); ++i) {
            sounds[i].context = &context_;
            EXPECT_EQ(sounds[i].load(names[i].c_str()), MEDIA_OK) << names[i];
        }
        work();
        for (SoundEffect& s : sounds)
            s.release();
        std::vector<float> left = played();
        const auto onset = std::find_if(left.begin(), left.end(), [](float v) { return v != 0.0f; });
        const auto end = std::find_if(left.rbegin(), left.rend(), [](float v) { return v != 0.0f; }).base();
        EXPECT_NE(onset, left.end()) << file << ": nothing was heard";
        return onset < end ? std::vector<float>(onset, end) : std::vector<float>{};
    };
    const auto wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    const std::size_t shotIndex = static_cast<std::size_t>(
        std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with("spfire0.wav"); }) -
        names.begin());
    ASSERT_LT(shotIndex, names.size());

    const Level music = levelOf(record("music.raw",
                                       [&] {
                                           tracks_[0].play();
                                           wait(3000);
                                       }),
                                0.5, 2.5);
    const Level shot = levelOf(record("shot.raw",
                                      [&] {
                                          sounds[shotIndex].play(0);
                                          wait(1000);
                                      }),
                               0.0, 99.0);
    const Level everything = levelOf(record("everything.raw",
                                            [&] {
                                                tracks_[0].play();
                                                wait(500);
                                                for (int round = 0; round < 6; ++round) {
                                                    for (SoundEffect& s : sounds)
                                                        s.play(0);
                                                    wait(100);
                                                }
                                                wait(500);
                                            }),
                                     0.0, 99.0);
    std::printf("music %.1f dBFS RMS (peak %.1f); one shot %.1f dBFS RMS (peak %.1f); every effect over the "
                "music: peak %.3f, %.1f dBFS RMS, %zu of %zu samples at the ceiling\n",
                dbfs(music.rms), dbfs(music.peak), dbfs(shot.rms), dbfs(shot.peak), everything.peak,
                dbfs(everything.rms), everything.atCeiling, everything.count);
    EXPECT_NEAR(dbfs(music.rms), -20.0, 3.0) << "the music's level";
    EXPECT_GT(dbfs(shot.rms), dbfs(music.rms) + 6.0) << "a shot stands out above the music";
    EXPECT_LT(everything.peak, 1.0f) << "nothing reaches full scale";
    EXPECT_LE(everything.peak, platform::sdl::LIMIT_CEILING);
    // The burst is turned down ahead of its peaks, not cut off at the
    // ceiling: only the peaks themselves touch it.
    EXPECT_GT(everything.atCeiling, 0u) << "the burst is loud enough to need the limiter";
    EXPECT_LT(everything.atCeiling, everything.count / 100) << "the burst is clipped, not limited";
}

} // namespace
