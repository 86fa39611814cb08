// A whole game played by the seeded player through the real main loop and
// the real backend, recorded as the program records it, and a recording
// played back unseen the same way. The clock under the recording runs
// ahead at every look, so the loop never waits: the pace is no part of a
// game.
#pragma once

#include "frontend/replays.h"
#include "game/frame.h"
#include "game/score.h"
#include "media/media_context.h"
#include "platform/frame_pass.h"
#include "platform/replay_backend.h"
#include "seeded_player.h"
#include "shell/main_loop.h"
#include "shell/shutdown.h"
#include "shell/state.h"
#include "whole_game.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace seeded {

class FastClock final : public platform::replay::TappingBackend {
  public:
    FastClock() : TappingBackend(platform::sdlBackend()) {}
    HRESULT deviceState(platform::replay::DeviceKind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) override {
        return real.GetDeviceState(bytes, state);
    }
    HRESULT isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                      IDirectMusicSegmentState* state) override {
        return real.IsPlaying(segment, state);
    }
    DWORD GetTickCount() override { return now_ += 50; }

  private:
    DWORD now_ = 0x10000;
};

// Destroys the game's window (which shuts the game down) and takes the quit
// message that follows, so the next game in this process starts afresh.
inline void closeGame() {
    if (mainWindow)
        DestroyWindow(mainWindow);
    MSG msg{};
    while (platform::sdlBackend().PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
    }
    resetGameForTests();
}

struct Recording {
    std::vector<std::uint8_t> file;
    std::int32_t score = 0;
    bool everyWeaponFired = false;
};

inline longplay::SeededPlayer* player = nullptr;
inline int playFrames = 0;
inline int framesRun = 0;

// The seeded player's frames, then Esc held until the game has left its end
// screen. A frame run ahead only for its picture is the game's alone.
inline int seededFrame() {
    if (platform::framePass() == platform::FramePass::Preview)
        return runFrame();
    ++framesRun;
    if (framesRun <= playFrames) {
        player->act();
    } else if (framesRun == playFrames + 1) {
        player->letGo();
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        event.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&event);
    }
    runFrame();
    player->observe();
    return 0;
}

// Plays `frames` frames of seeded play, then ends the game with Esc.
inline Recording recordSeededGame(std::uint32_t seed, int frames) {
    FastClock clock;
    platform::replay::Recorder recorder(clock);
    platform::ScopedBackend scoped(recorder);
    startWholeGame();
    longplay::SeededPlayer seeded(seed);
    player = &seeded;
    playFrames = frames;
    framesRun = 0;
    runMainLoop(seededFrame);

    Recording result;
    result.score = score;
    result.everyWeaponFired = true;
    for (int w = 0; w < 7; ++w) {
        long shots = 0;
        for (int l = 0; l < 7; ++l)
            shots += seeded.shots(l, w);
        result.everyWeaponFired = result.everyWeaponFired && shots > 0;
    }
    platform::replay::Header header;
    header.gameVersion = MORVANTA_VERSION;
    header.rulesChecksum = frontend::rulesChecksum();
    header.date = 1781000000;
    header.finalScore = score;
    result.file = recorder.finish(header);
    closeGame();
    player = nullptr;
    return result;
}

struct Playback {
    bool complete = false;
    std::optional<std::uint32_t> leftAt;
    std::string leftWhy;
    std::uint32_t frames = 0;
    std::int32_t score = 0;
};

inline Playback playUnseen(platform::replay::Replay replay) {
    platform::replay::Player player(platform::sdlBackend(), std::move(replay),
                                    platform::replay::Player::Mode::Unseen);
    platform::ScopedBackend scoped(player);
    startWholeGame();
    runMainLoop(runFrame);
    Playback result{player.complete(), player.leftAt(), player.leftWhy(), player.framesPlayed(), score};
    closeGame();
    return result;
}

} // namespace seeded
