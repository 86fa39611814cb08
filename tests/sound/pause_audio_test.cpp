// A pause as the sound device plays it: the device is given nothing while
// paused, then the song goes on from where it stopped rather than from its
// beginning or from where the clock would have taken it.
#include "disk_output.h"
#include "midi_builder.h"
#include "riff_builder.h"

#include "system/pause.h"

#include "media/music_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});
constexpr double RATE = 44100.0;

// Two short piano notes, at 0 s and at 1.5 s; the song ends at 2 s.
smf::Bytes twoNotes() {
    using namespace smf;
    return cat({header(0, 1, 96), track(cat({at(0, {0xC0, 0}), at(0, {0x90, 60, 110}), at(48, {0x80, 60, 0}),
                                             at(240, {0x90, 67, 110}), at(48, {0x80, 67, 0}), endOfTrack(48)}))});
}

TEST(PausedMusic, IsSilentAndGoesOnFromWhereItStopped) {
    if (!std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2") &&
        !std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2"))
        GTEST_SKIP() << "no SoundFont installed";
    riff::TempDir dir;
    const std::string output = (dir.path() / "output.raw").string();
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    MediaContext context;
    ASSERT_EQ(DirectSoundCreate(nullptr, &context.directSound, nullptr), DS_OK);
    ASSERT_EQ(context.directSound->SetCooperativeLevel(someWindow, DSSCL_NORMAL), DS_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                               reinterpret_cast<LPVOID*>(&context.musicLoader)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance,
                               reinterpret_cast<LPVOID*>(&context.performance)),
              S_OK);
    ASSERT_EQ(context.performance->Init(nullptr, context.directSound, someWindow), S_OK);
    ASSERT_EQ(context.performance->AddPort(nullptr), S_OK);
    dir.write("Music/song.mid", twoNotes());
    MusicTrack track;
    {
        riff::WorkingDirectory inside(dir.path());
        ASSERT_EQ(track.load(context, "./Music/song.mid"), MEDIA_OK);
    }

    using std::chrono::milliseconds;
    track.play();
    std::this_thread::sleep_for(milliseconds(800));
    platform::sdl::setPaused(platform::sdl::PauseReason::Player, true);
    const auto pausedAt = std::filesystem::file_size(output);
    std::this_thread::sleep_for(milliseconds(1000));
    // The buffer the device was writing when the pause came may still land.
    const std::uintmax_t oneBuffer = 1024 * 2 * sizeof(float);
    EXPECT_LE(std::filesystem::file_size(output) - pausedAt, oneBuffer) << "the device was fed while paused";
    EXPECT_TRUE(track.isPlaying()) << "a paused song has not ended";
    platform::sdl::setPaused(platform::sdl::PauseReason::Player, false);
    std::this_thread::sleep_for(milliseconds(1500));

    track.unload();
    context.musicLoader->Release();
    context.performance->CloseDown();
    context.performance->Release();
    context.directSound->Release();
    CoUninitialize();

    const std::vector<float> left = leftChannelOf(output);
    const auto loud = [](float v) { return std::fabs(v) > 0.02f; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    ASSERT_NE(first, left.end()) << "the first note was not heard";
    // The second note: the first loud sample after half a second without one.
    auto second = left.end();
    for (auto it = first, lastLoud = first; it != left.end(); ++it) {
        if (!loud(*it))
            continue;
        if (it - lastLoud > static_cast<long>(0.5 * RATE)) {
            second = it;
            break;
        }
        lastLoud = it;
    }
    ASSERT_NE(second, left.end()) << "nothing was heard after the pause";
    // Measured in the device's own frames, which a busy machine may deliver
    // late but never out of step with the song: the pause is not in them,
    // so the second note comes at its place in the song.
    EXPECT_NEAR(static_cast<double>(second - first) / RATE, 1.5, 0.08)
        << "the song did not go on from where it stopped";
}

} // namespace
