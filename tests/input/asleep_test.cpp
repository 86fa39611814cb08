// How the game's thread sleeps on the real backend in a real X server,
// counted in its voluntary context switches (each one a wake-up from sleep;
// a busy machine adds only the other kind): reading the clock never sleeps,
// a sleep wakes once and not before its time, and a paused game wakes only
// on its time-out, with a controller connected or not, or at once when the
// controller is pressed.
#include "sdl_backend.h"
#include "system/pause.h"

#include "media/input.h"
#include "platform/port_options.h"
#include "platform/windows.h"
#include "real_input.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
// A controller's device file becomes readable when the controller has news.
// The virtual controller has none of its own: it is given a FIFO the test
// writes to as it presses.
std::string deviceFile;
} // namespace

extern "C" const char* SDL_JoystickPath(SDL_Joystick* joystick) {
    using Path = const char* (*)(SDL_Joystick*);
    static const auto real = reinterpret_cast<Path>(dlsym(RTLD_NEXT, "SDL_JoystickPath"));
    const char* path = real ? real(joystick) : nullptr;
    return path || deviceFile.empty() ? path : deviceFile.c_str();
}

namespace {

// The paused pump's time-out.
constexpr double PAUSED_WAKE_MS = 250;

long wakeUps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST(Clock, ReadingTheTickCountNeverSleeps) {
    const long before = wakeUps();
    DWORD last = GetTickCount();
    for (int i = 0; i < 500; ++i) {
        const DWORD now = GetTickCount();
        ASSERT_LE(static_cast<DWORD>(now - last), 1000u) << "the count went backwards";
        last = now;
    }
    EXPECT_LE(wakeUps() - before, 2);
}

TEST(Clock, ASleepWakesOnceAndNotBeforeItsTime) {
    for (DWORD ms : {1u, 7u, 33u}) {
        SCOPED_TRACE(ms);
        const DWORD from = GetTickCount();
        const long before = wakeUps();
        Sleep(ms);
        const long woken = wakeUps() - before;
        EXPECT_GE(static_cast<DWORD>(GetTickCount() - from), ms);
        EXPECT_LE(woken, 2);
    }
}

LRESULT quietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class PausedSleep : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = platform::portOptions();
        platform::PortOptions options = saved;
        options.pauseOnFocusLoss = false; // the X server may move the focus as it likes
        platform::setPortOptions(options);
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = WND_CLASS_SIZE;
        windowClass.lpfnWndProc = quietProc;
        windowClass.lpszClassName = "ASLEEPTEST";
        RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, "ASLEEPTEST", "asleep test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // The controllers start with the input devices, as in the game.
        mainWindow = window;
        instanceHandle = reinterpret_cast<HINSTANCE>(&context);
        ASSERT_EQ(context.initInput(0), MEDIA_OK);
        drain();
    }
    void TearDown() override {
        // The window first: a controller that goes away pauses the game, and
        // the pump would hold a window's loop until the pause ends.
        if (window)
            DestroyWindow(window);
        if (stick)
            SDL_JoystickClose(stick);
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
        drain();
        platform::sdl::forgetPause();
        closeInput(context);
        platform::setPortOptions(saved);
    }
    void drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        context.pollInput();
    }
    void connectController() {
        SDL_VirtualJoystickDesc desc = virtualController();
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        drain();
    }
    SDL_Event pauseKey() const {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = SDL_SCANCODE_P;
        event.key.windowID = SDL_GetWindowID(platform::sdl::windowFor(window));
        return event;
    }
    // Pauses, and lets another thread end the pause a second later; the
    // wake-ups of this thread in the message pump meanwhile, per time-out.
    double wakeUpsPerTimeOut() {
        SDL_Event key = pauseKey();
        SDL_PushEvent(&key);
        std::thread later([key]() mutable {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            SDL_PushEvent(&key);
        });
        const auto start = std::chrono::steady_clock::now();
        const long before = wakeUps();
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        const long woken = wakeUps() - before;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        later.join();
        EXPECT_FALSE(platform::sdl::gamePaused());
        EXPECT_GE(waited, 0.9) << "the pump did not wait for the pause to end";
        return static_cast<double>(woken) / (waited * 1000.0 / PAUSED_WAKE_MS + 1);
    }

    platform::PortOptions saved;
    HWND window = nullptr;
    MediaContext context;
    int device = -1;
    SDL_Joystick* stick = nullptr;
};

// Its own, and a few more waiting for the X server's replies while the
// paused picture is kept up; a wait that polls wakes some 250 times.
constexpr double WAKE_UPS_PER_TIME_OUT = 10;

TEST_F(PausedSleep, WakesOnlyOnItsTimeOut) { EXPECT_LE(wakeUpsPerTimeOut(), WAKE_UPS_PER_TIME_OUT); }

TEST_F(PausedSleep, WakesOnlyOnItsTimeOutWithAControllerConnected) {
    connectController();
    EXPECT_LE(wakeUpsPerTimeOut(), WAKE_UPS_PER_TIME_OUT);
}

// The controller's Start, pressed some way into a time-out, ends the pause
// long before the pump's next time-out would have read it.
TEST_F(PausedSleep, AControllerPressEndsTheWaitAtOnce) {
    char folder[] = "/tmp/asleep-pad-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    deviceFile = std::string(folder) + "/event";
    ASSERT_EQ(mkfifo(deviceFile.c_str(), 0600), 0);
    const int news = open(deviceFile.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(news, 0);
    connectController();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SDL_Event key = pauseKey();
        SDL_PushEvent(&key);
        std::chrono::steady_clock::time_point pressed;
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pressed = std::chrono::steady_clock::now();
            SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
            [[maybe_unused]] const ssize_t n = write(news, "x", 1);
        });
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        const auto resumed = std::chrono::steady_clock::now();
        presser.join();
        EXPECT_FALSE(platform::sdl::gamePaused());
        const double waited = std::chrono::duration<double>(resumed - pressed).count() * 1000.0;
        EXPECT_LT(waited, PAUSED_WAKE_MS / 2) << "the press waited for the pump's time-out";
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
        [[maybe_unused]] const ssize_t n = write(news, "x", 1);
        drain();
    }
    close(news);
    unlink(deviceFile.c_str());
    rmdir(folder);
    deviceFile.clear();
}

} // namespace
