// The main loop's pacing, message handling and exit paths, on a fake clock.
#include "game/controls.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"
#include "mock_backend.h"
#include "platform/frame_pass.h"
#include "platform/port_options.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

HWND const fakeWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1000});

MSG message(UINT type, WPARAM wParam = 0) {
    MSG m{};
    m.hwnd = type == WM_QUIT ? nullptr : fakeWindow;
    m.message = type;
    m.wParam = wParam;
    return m;
}

// A fake platform: a clock that advances one millisecond per reading and by
// the time slept, and a scripted message queue.
class MainLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        resetShellForTests();
        running = 1;
        // The pace and the messages, one frame per pass; run-ahead below.
        platform::PortOptions options;
        options.runAhead = false;
        platform::setPortOptions(options);
        ON_CALL(backend, GetTickCount).WillByDefault(Invoke([this] { return clock++; }));
        ON_CALL(backend, Sleep).WillByDefault(Invoke([this](DWORD ms) {
            sleeps.push_back(ms);
            clock += ms;
        }));
        ON_CALL(backend, PeekMessageA).WillByDefault(Invoke([this](MSG* out, HWND, UINT, UINT, UINT) {
            ++peeks;
            if (queue.empty())
                return FALSE;
            *out = queue.front();
            queue.pop_front();
            return TRUE;
        }));
        ON_CALL(backend, DispatchMessageA).WillByDefault(Invoke([](const MSG* m) {
            return windowProc(m->hwnd, m->message, m->wParam, m->lParam);
        }));
        ON_CALL(backend, PostQuitMessage).WillByDefault(Invoke([this](int code) {
            queue.push_back(message(WM_QUIT, static_cast<WPARAM>(code)));
        }));
    }
    void TearDown() override {
        running = 1;
        resetShellForTests();
        platform::setPortOptions(platform::PortOptions{});
    }

    static int frame() {
        current->frameStarts.push_back(current->clock);
        if (current->onFrame)
            current->onFrame(static_cast<int>(current->frameStarts.size()));
        return 0;
    }

    int run() {
        current = this;
        return runMainLoop(&MainLoop::frame);
    }

    NiceMock<platform::testing::MockBackend> backend;
    platform::ScopedBackend guard{backend};
    DWORD clock = 1000;
    int peeks = 0;
    std::deque<MSG> queue;
    std::vector<DWORD> frameStarts;
    std::vector<DWORD> sleeps;
    std::function<void(int)> onFrame;
    static MainLoop* current;
};
MainLoop* MainLoop::current = nullptr;

TEST_F(MainLoop, EveryIterationLastsAtLeast33MillisecondsAndSleepsOutTheRestAtOnce) {
    onFrame = [this](int n) {
        if (n == 3)
            clock += 50; // a slow frame is followed at once by the next
        if (n == 6)
            running = 0;
    };
    run();
    ASSERT_EQ(frameStarts.size(), 6u);
    for (std::size_t i = 1; i < frameStarts.size(); ++i) {
        const DWORD gap = frameStarts[i] - frameStarts[i - 1];
        EXPECT_GE(gap, 33u) << "between frames " << i << " and " << i + 1;
        EXPECT_LE(gap, i == 3 ? 50u + 3u : 33u + 3u) << "no wait is added after a slow frame";
    }
    // One sleep per iteration for all the time left (two readings of this
    // clock have used a millisecond each), none after the slow frame; the
    // last frame's iteration still completes its wait.
    EXPECT_EQ(sleeps, (std::vector<DWORD>{32, 32, 32, 32, 32}));
}

TEST_F(MainLoop, WaitIsUnaffectedByTheCounterWrapping) {
    clock = 0xFFFFFFF0u;
    onFrame = [this](int n) {
        if (n == 3)
            running = 0;
    };
    run();
    ASSERT_EQ(frameStarts.size(), 3u);
    EXPECT_GE(static_cast<DWORD>(frameStarts[1] - frameStarts[0]), 33u);
    EXPECT_LE(static_cast<DWORD>(frameStarts[1] - frameStarts[0]), 36u);
    EXPECT_LT(frameStarts[1], 0x100u) << "the counter wrapped inside the first wait";
}

TEST_F(MainLoop, TakesOneMessagePerIterationAndStopsAtQuitWithoutFrameOrWait) {
    queue = {message(WM_COMMAND), message(WM_COMMAND), message(WM_COMMAND), message(WM_QUIT, 5)};
    EXPECT_CALL(backend, DispatchMessageA(_)).Times(3);
    EXPECT_CALL(backend, TranslateMessage(_)).Times(3);
    const DWORD before = clock;
    const int code = run();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(peeks, 4);
    EXPECT_EQ(frameStarts.size(), 3u) << "each message still gets its frame; the quit gets none";
    // Three paced iterations (three readings of this clock each), then the
    // quit iteration reads the clock once.
    EXPECT_LE(clock - before, 3u * 35u + 1u);
}

TEST_F(MainLoop, EndScreenExitCodeIsTheLastMessagesParameter) {
    queue = {message(WM_COMMAND, 7), message(WM_ACTIVATEAPP, 1)};
    onFrame = [this](int n) {
        if (n == 4)
            running = 0;
    };
    EXPECT_CALL(backend, CoUninitialize()).Times(0); // the end screen does not shut the game down
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(frameStarts.size(), 4u);
}

TEST_F(MainLoop, EndScreenBeforeAnyMessageExitsWithZero) {
    onFrame = [](int) { running = 0; };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frameStarts.size(), 1u);
}

TEST_F(MainLoop, DestroyedWindowShutsDownOnceAndRunsNoFurtherFrame) {
    onFrame = [this](int n) {
        if (n == 2)
            queue.push_back(message(WM_CLOSE));
    };
    // The default handling of a close request destroys the window.
    ON_CALL(backend, DefWindowProcA).WillByDefault(Invoke([](HWND w, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_CLOSE)
            windowProc(w, WM_DESTROY, 0, 0);
        return 0;
    }));
    EXPECT_CALL(backend, CoUninitialize()).Times(1);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(frameStarts.size(), 2u);
}

} // namespace

// Run ahead, each pass runs its frame unseen and the frame after it from a
// copy of the game, shown; whatever that second frame does is undone, and it
// is left out once the first has ended the loop.
TEST_F(MainLoop, RunAheadShowsTheNextFrameAndPutsTheGameBack) {
    platform::PortOptions options;
    options.runAhead = true;
    platform::setPortOptions(options);
    std::vector<platform::FramePass> passes;
    std::vector<std::int32_t> scoresSeen;
    onFrame = [&](int n) {
        passes.push_back(platform::framePass());
        scoresSeen.push_back(score);
        if (platform::framePass() == platform::FramePass::Preview) {
            // Everything it may change comes back as the real frame left it.
            addScore(1000);
            entityList.append(Entity{});
            aimAngle = 0;
            shotTimer = 0;
            gameState = STATE_END_SCREEN;
            running = 0;
            rand();
            mediaContext.keyboardState[DIK_SPACE] = 0x80;
            mouseDeltaX = 9;
            return;
        }
        score = score + 1;
        shotTimer = shotTimer + 1;
        if (n == 5)
            running = 0;
    };
    srand(3);
    const int nextDraw = [] {
        const std::uint32_t kept = platform::randomState();
        const int draw = rand();
        platform::setRandomState(kept);
        return draw;
    }();
    run();
    using platform::FramePass;
    EXPECT_EQ(passes, (std::vector<FramePass>{FramePass::Unseen, FramePass::Preview, FramePass::Unseen,
                                              FramePass::Preview, FramePass::Unseen}));
    EXPECT_EQ(scoresSeen, (std::vector<std::int32_t>{0, 1, 1, 2, 2})) << "the second frame starts from the first";
    EXPECT_EQ(score, 3);
    EXPECT_EQ(shotTimer, 3);
    EXPECT_TRUE(entityList.empty());
    EXPECT_EQ(aimAngle, AIM_START_ANGLE);
    EXPECT_EQ(gameState, STATE_STARTING);
    EXPECT_EQ(mediaContext.keyboardState[DIK_SPACE], 0);
    EXPECT_EQ(mouseDeltaX, 0);
    EXPECT_EQ(rand(), nextDraw);
    EXPECT_EQ(platform::framePass(), FramePass::Whole);
    EXPECT_EQ(sleeps.size(), 3u) << "two frames a pass still make one pass of at least 33 ms";
    resetGameForTests();
}
