// The game as it was paced before the loop learned to sleep: a wait that
// polls a tick count which itself sleeps into the next millisecond when
// asked twice within one. Kept only so that the pace benchmark can set the
// two side by side in one run.
#include "frontend/port_start.h"
#include "game/frame.h"
#include "game/rules.h"
#include "media/media_context.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/win_main.h"

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace {

char processInstance;

std::uint64_t clockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// The old tick count: asked again within the same millisecond, it sleeps to
// the start of the next one.
DWORD sleepyTick() {
    static std::uint64_t last = 0;
    static bool any = false;
    std::uint64_t ms = clockMs();
    if (any && ms == last) {
        const timespec next{static_cast<time_t>((ms + 1) / 1000), static_cast<long>((ms + 1) % 1000) * 1000000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        ms = clockMs();
    }
    last = ms;
    any = true;
    // The game's own count, which leaves paused time out.
    return GetTickCount();
}

int previousLoop() {
    while (running != 0) {
        const DWORD start = sleepyTick();
        if (PeekMessageA(&lastMessage, nullptr, 0, 0, PM_REMOVE)) {
            if (lastMessage.message == WM_QUIT)
                break;
            TranslateMessage(&lastMessage);
            DispatchMessageA(&lastMessage);
        }
        if (!gameShutDown)
            runFrame();
        while (static_cast<DWORD>(sleepyTick() - start) < FRAME_MS) {
        }
    }
    return static_cast<int>(lastMessage.wParam);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> exitCode = frontend::preparePort(argc, argv))
        return *exitCode;
    instanceHandle = reinterpret_cast<HINSTANCE>(&processInstance);
    startGame();
    if (windowCreated == 0)
        createMainWindow("Tavrik graphics library");
    return previousLoop();
}
