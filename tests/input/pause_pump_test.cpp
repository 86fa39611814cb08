// The message pump while the game is paused: it holds the game's loop
// without spinning until the pause ends, the tick count the game reads
// leaves the pause out, and the ways out of the game pass through it.
#include "sdl_backend.h"
#include "system/pause.h"

#include "media/input.h"
#include "real_input.h"

#include "platform/port_options.h"
#include "platform/port_overlay.h"
#include "platform/port_signals.h"
#include "platform/windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// quietProc is a plain function that cannot capture a fixture, so it leaves what it saw at
// WM_DESTROY here for the test to read.
bool pausedWhenDestroyed = false;
constexpr auto pauseLength = 800ms;

LRESULT quietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        // BeginPaint marks the window as painted. Without it the window would stay invalid and
        // WM_PAINT would keep coming back.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_DESTROY)
        pausedWhenDestroyed = platform::sdl::gamePaused();
    return DefWindowProcA(window, message, wParam, lParam);
}

// This counts processor time of the calling thread only, so time spent asleep adds nothing and the
// helper threads do not distort it.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void push(SDL_Event event) { SDL_PushEvent(&event); }

// A pump that never comes back would hang the run: past a generous
// deadline, `rescue` runs on another thread to free it (by SDL's event
// queue, the one thing safe to touch from there), and the test fails.
class Deadline {
  public:
    // The watcher sleeps until met() sets done_ or the limit passes. The predicate covers spurious
    // wake-ups and a met() that comes before the wait has begun; wait_for returns false only if
    // done_ is still unset when time runs out.
    Deadline(std::chrono::milliseconds limit, std::function<void()> rescue)
        : watcher_([this, limit, rescue] {
              std::unique_lock lock(mutex_);
              if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
                  fired_ = true;
                  rescue();
              }
          }) {}
    ~Deadline() { met(); }
    // True when the deadline was met.
    bool met() {
        // met() may be called by the test and again by the destructor. After the first call the
        // thread is joined, so later calls just return the same answer.
        if (watcher_.joinable()) {
            {
                // The lock is dropped before the join: the watcher needs this mutex to leave its
                // wait, so joining while holding it would deadlock.
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            done_changed_.notify_all();
            watcher_.join();
        }
        // fired_ can be read without the lock because the join has already ended the only thread
        // that writes it.
        return !fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    bool fired_ = false;
    // Members are built in the order they are declared, so the thread has to stay last: it uses
    // the mutex, the condition variable and both flags as soon as it starts.
    std::thread watcher_;
};

// Each test gets a visible window on the SDL backend and drives it with pushed SDL events. drain()
// handles messages as a game loop would, while take() fetches one without dispatching it, which
// lets a test look at the pump in the middle of a pause. Both run under a Deadline whose rescue
// pushes a close request, because that gets through a pause.
class PausedPump : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port options are global, so they are saved here and restored in TearDown for tests that
        // change them.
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
    // Takes and handles every message waiting, as the game's loop would.
    void drain() {
        Deadline deadline(10s, [this] { push(windowEvent(SDL_WINDOWEVENT_CLOSE)); });
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // met() joins the watcher before window is changed, since the rescue reads window from the
        // other thread.
        if (!deadline.met()) {
            window = nullptr; // the rescue closed it
            ADD_FAILURE() << "the pump held the loop with nothing paused";
        }
    }
    // Ends whatever pause the window events started.
    void resume() {
        // Losing the focus and being minimised hold the pause separately, so both have to be
        // undone. A pause made with a key is not covered.
        push(windowEvent(SDL_WINDOWEVENT_RESTORED));
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        drain();
    }
    // The next message, without handling it, even while paused.
    MSG take() {
        Deadline deadline(10s, [this] { push(windowEvent(SDL_WINDOWEVENT_CLOSE)); });
        // The message starts zeroed because PeekMessageA's result is not checked: if nothing was
        // waiting, the caller sees message 0.
        MSG msg{};
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        EXPECT_TRUE(deadline.met()) << "the pump held its message back";
        return msg;
    }
    SDL_Event windowEvent(SDL_WindowEventID what) const {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(what);
        // The pump tells the game's window from others by this id, so the event has to carry the
        // id of the SDL window behind the handle.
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

// For each way to pause, one PeekMessageA call must block until the matching resume event arrives.
// The test then compares three clocks over that call: wall time, this thread's processor time and
// the game's ticks.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const DWORD ticks = GetTickCount();
        const double cpu = threadCpuSeconds();
        push(c.pause);
        // The resume has to come from another thread, as this one is stuck inside PeekMessageA.
        // Sleeping until a fixed moment after start means the event never comes before the 800 ms
        // are over. The thread is joined within the loop body, so its reference to c stays valid.
        std::thread later([&c, start] {
            std::this_thread::sleep_until(start + pauseLength);
            push(c.resume);
        });
        MSG msg;
        {
            Deadline deadline(20s, [this] { push(windowEvent(SDL_WINDOWEVENT_CLOSE)); });
            PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
            EXPECT_TRUE(deadline.met()) << "the pause never ended";
        }
        // All three clocks are read before the join, so waiting for the helper thread is not
        // counted.
        const auto waited = std::chrono::steady_clock::now() - start;
        const double busy = threadCpuSeconds() - cpu;
        // Unsigned subtraction gives the right difference even if the tick count wraps. For a wait
        // of 800 ms, at least 400 ms must be missing from this value.
        const auto gameTime = std::chrono::milliseconds(GetTickCount() - ticks);
        later.join();
        EXPECT_GE(waited, pauseLength) << "the loop went on while paused";
        EXPECT_FALSE(platform::sdl::gamePaused());
        // For a wait of 800 ms this allows under 200 ms of processor time; a polling loop without
        // sleep would use nearly all of it.
        EXPECT_LT(busy, std::chrono::duration<double>(waited).count() / 4) << "the wait kept a core busy";
        // The wall clock ran on; the game's time stood still for most of it.
        EXPECT_GE(waited - gameTime, pauseLength / 2) << "the pause counted in the game's time";
        drain();
    }
}

TEST_F(PausedPump, FocusAndMinimisingEachHoldThePauseUntilTheyComeBack) {
    struct Step {
        SDL_WindowEventID event;
        bool paused;
    };
    struct Case {
        const char* name;
        std::initializer_list<Step> steps;
    };
    // Both cases have the two causes overlap and lift them in a different order. The pause must
    // last until the second one is gone, so a single paused flag cleared by either event would
    // fail at the third step.
    const Case cases[] = {
        {"focused while still minimised",
         {{SDL_WINDOWEVENT_MINIMIZED, true},
          {SDL_WINDOWEVENT_FOCUS_LOST, true},
          {SDL_WINDOWEVENT_FOCUS_GAINED, true},
          {SDL_WINDOWEVENT_RESTORED, false}}},
        {"restored without the focus",
         {{SDL_WINDOWEVENT_FOCUS_LOST, true},
          {SDL_WINDOWEVENT_MINIMIZED, true},
          {SDL_WINDOWEVENT_RESTORED, true},
          {SDL_WINDOWEVENT_FOCUS_GAINED, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            push(windowEvent(s.event));
            PostQuitMessage(0); // lets the pump come back while paused
            // Getting the quit message also proves that the pump has run since the window event
            // was pushed, so the paused state checked next is up to date.
            EXPECT_EQ(take().message, static_cast<UINT>(WM_QUIT));
            EXPECT_EQ(platform::sdl::gamePaused(), s.paused);
        }
        resume();
    }
}

TEST_F(PausedPump, TheWayOutComesOutOfAPauseFirst) {
    // This has to come before the TERM case: by default SIGTERM would end the test program instead
    // of turning into a close request.
    platform::endOnSignals();
    struct Case {
        const char* name;
        std::function<void()> leave;
        UINT first;
        WPARAM code;
    };
    const Case cases[] = {
        {"quit message", [] { PostQuitMessage(7); }, WM_QUIT, 7},
        {"close request", [this] { push(windowEvent(SDL_WINDOWEVENT_CLOSE)); }, WM_CLOSE, 0},
        {"TERM", [] { std::raise(SIGTERM); }, WM_CLOSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        PostQuitMessage(0);
        // This takes the helper quit message out of the way, so the one checked below can only
        // come from leave(). The exit code 7 tells the two apart as well.
        ASSERT_EQ(take().message, static_cast<UINT>(WM_QUIT));
        ASSERT_TRUE(platform::sdl::gamePaused());
        // The window waits to be painted, and the pointer moved.
        SDL_Event moved{};
        moved.type = SDL_MOUSEMOTION;
        // Both events are queued ahead of the way out, so handing messages over in plain order of
        // arrival would return one of them first and fail.
        push(moved);
        push(windowEvent(SDL_WINDOWEVENT_EXPOSED));
        c.leave();
        // take() does not dispatch, so a WM_CLOSE never reaches DefWindowProcA and the window
        // survives for the next case.
        const MSG msg = take();
        EXPECT_EQ(msg.message, c.first);
        EXPECT_EQ(msg.wParam, c.code);
        resume();
    }
}

// A painted window stays painted until it is uncovered again; another
// window's exposure is not the game's.
TEST_F(PausedPump, APaintComesOncePerExposureOfTheGameWindow) {
    auto paints = [this] {
        int n = 0;
        Deadline deadline(10s, [this] { push(windowEvent(SDL_WINDOWEVENT_CLOSE)); });
        MSG msg;
        // The limit of five ends the loop even if the window never counts as painted. In that case
        // n would reach 5 and the comparison would fail without hanging.
        for (int i = 0; i < 5 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            n += msg.message == WM_PAINT;
            DispatchMessageA(&msg);
        }
        EXPECT_TRUE(deadline.met());
        return n;
    };
    push(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    EXPECT_EQ(paints(), 1);
    SDL_Event elsewhere = windowEvent(SDL_WINDOWEVENT_EXPOSED);
    elsewhere.window.windowID += 100;
    push(elsewhere);
    EXPECT_EQ(paints(), 0);
}

TEST_F(PausedPump, ClosingWhilePausedShutsDownBeforeThePauseIsLifted) {
    push(keyEvent(SDL_SCANCODE_P));
    PostQuitMessage(0);
    ASSERT_EQ(take().message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(platform::sdl::gamePaused());
    // The flag is reset first because an earlier test's window may have left it true.
    pausedWhenDestroyed = false;
    // DestroyWindow runs quietProc with WM_DESTROY before it returns, so both the state during
    // shutdown and the one after it can be checked right below.
    DestroyWindow(window);
    // TearDown skips a null handle, so the window is not destroyed twice.
    window = nullptr;
    // Still paused while the game shuts down, so no sound plays meanwhile.
    EXPECT_TRUE(pausedWhenDestroyed);
    EXPECT_FALSE(platform::sdl::gamePaused());
}

// The devices see a batch of events before the pump hands them on one by
// one: a press queued behind the event that ends a pause came after it,
// one queued between the pause's start and end came while the player was
// away.
TEST_F(PausedPump, APressCountsWhenItCameAfterThePauseWhateverTheBatch) {
    mainWindow = window;
    instanceHandle = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
    MediaContext context;
    ASSERT_EQ(context.initInput(0), MEDIA_OK);
    ASSERT_EQ(context.pollInput(), MEDIA_OK);
    const SDL_Event lost = windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), back = windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    const SDL_Event p = keyEvent(SDL_SCANCODE_P);
    SDL_Event escDown = keyEvent(SDL_SCANCODE_ESCAPE), escUp = escDown;
    escUp.type = SDL_KEYUP;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    SDL_Event release = click;
    release.type = SDL_MOUSEBUTTONUP;
    release.button.state = SDL_RELEASED;
    struct Case {
        const char* name;
        std::vector<SDL_Event> batch;
        bool seen;
    };
    const Case cases[] = {
        {"the focus back, then a tap", {lost, back, escDown, escUp}, true},
        {"the focus back, then a click", {lost, back, click, release}, true},
        {"P twice, then a tap", {p, p, escDown, escUp}, true},
        {"a tap while away", {lost, escDown, escUp, back}, false},
        {"a click while away", {lost, click, release, back}, false},
        {"a tap while paused by P", {p, escDown, escUp, p}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SDL_Event& event : c.batch)
            push(event);
        drain();
        ASSERT_FALSE(platform::sdl::gamePaused());
        ASSERT_EQ(context.pollInput(), MEDIA_OK);
        EXPECT_EQ(keyDown(DIK_ESCAPE) || mouseButtonDown(0), c.seen);
        ASSERT_EQ(context.pollInput(), MEDIA_OK);
        EXPECT_FALSE(keyDown(DIK_ESCAPE) || mouseButtonDown(0)) << "a tap is seen once";
    }
    closeInput(context);
}

// The port's layer over a running game hears the keys, but not a press
// read before it showed whose event is taken only after: the press that
// ended the game, held into its end screen, does not leave that too.
TEST_F(PausedPump, ThePortsLayerHearsOnlyWhatCameAfterItShowed) {
    struct Layer final : platform::PortOverlay {
        bool on = false;
        std::vector<platform::MenuEvent::Kind> heard;
        bool showing() override { return on; }
        platform::MenuPicture picture() const override { return {}; }
        void handle(const platform::MenuEvent& event) override { heard.push_back(event.kind); }
    } layer;
    platform::setPortOverlay(&layer);
    struct Off {
        ~Off() { platform::setPortOverlay(nullptr); }
    } off;
    drain();
    push(keyEvent(SDL_SCANCODE_ESCAPE));
    layer.on = true;
    SDL_Delay(3); // the layer shows a few ticks after the press
    drain();
    EXPECT_TRUE(layer.heard.empty()) << "the layer heard the press from before it showed";
    push(keyEvent(SDL_SCANCODE_ESCAPE));
    drain();
    EXPECT_EQ(layer.heard, std::vector<platform::MenuEvent::Kind>{platform::MenuEvent::Kind::Back});
}

TEST_F(PausedPump, LeavingTheWindowGoesOnPlayingWhenTheOptionIsOff) {
    platform::PortOptions options = platform::portOptions();
    options.pauseOnFocusLoss = false;
    platform::setPortOptions(options);
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    push(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    // If either event still paused the game, this would block until the deadline's rescue and
    // report a failure.
    drain();
    EXPECT_FALSE(platform::sdl::gamePaused());
    resume();
}

} // namespace
