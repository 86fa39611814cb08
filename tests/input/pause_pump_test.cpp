// The message pump while the game is paused: it holds the game's loop
// without spinning until the pause ends, and the tick count the game reads
// leaves the pause out.
#include "sdl_backend.h"
#include "system_pause.h"

#include "platform/port_options.h"
#include "platform/windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

LRESULT quietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class PausedPump : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = platform::portOptions();
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = WND_CLASS_SIZE;
        windowClass.lpfnWndProc = quietProc;
        windowClass.lpszClassName = "PAUSETEST";
        RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, "PAUSETEST", "pause test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        drain();
    }
    void TearDown() override {
        if (window)
            DestroyWindow(window);
        platform::setPortOptions(saved);
    }
    void drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    SDL_Event windowEvent(SDL_WindowEventID what) const {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(what);
        event.window.windowID = SDL_GetWindowID(platform::sdl::windowFor(window));
        return event;
    }
    SDL_Event keyEvent(SDL_Scancode key) const {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = key;
        event.key.windowID = SDL_GetWindowID(platform::sdl::windowFor(window));
        return event;
    }

    platform::PortOptions saved;
    HWND window = nullptr;
};

TEST_F(PausedPump, HoldsTheLoopWithoutSpinningAndTheTicksStandStill) {
    struct Case {
        const char* name;
        SDL_Event pause, resume;
    };
    const Case cases[] = {
        {"focus", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
        {"minimised", windowEvent(SDL_WINDOWEVENT_MINIMIZED), windowEvent(SDL_WINDOWEVENT_RESTORED)},
        {"P", keyEvent(SDL_SCANCODE_P), keyEvent(SDL_SCANCODE_P)},
        {"Pause", keyEvent(SDL_SCANCODE_PAUSE), keyEvent(SDL_SCANCODE_PAUSE)},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        SDL_PushEvent(&c.pause);
        std::thread later([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            SDL_PushEvent(&c.resume);
        });
        const DWORD ticks = GetTickCount();
        const std::clock_t cpu = std::clock();
        const auto start = std::chrono::steady_clock::now();
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double busy = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        const DWORD gameTime = GetTickCount() - ticks;
        later.join();
        EXPECT_GE(waited, 0.35) << "the loop went on while paused";
        EXPECT_FALSE(platform::sdl::gamePaused());
        EXPECT_LT(busy, waited / 4) << "the wait kept a core busy";
        EXPECT_LT(gameTime, 150u) << "the pause counted in the game's time";
        drain();
    }
}

TEST_F(PausedPump, FocusLossGoesOnPlayingWhenTheOptionIsOff) {
    platform::PortOptions options = platform::portOptions();
    options.pauseOnFocusLoss = false;
    platform::setPortOptions(options);
    SDL_Event lost = windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_PushEvent(&lost);
    const auto start = std::chrono::steady_clock::now();
    drain();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(platform::sdl::gamePaused());
    SDL_Event gained = windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    SDL_PushEvent(&gained);
    drain();
}

} // namespace
