// The real loop in a real window: the window manager's close request ends
// the game through its window procedure, once, with exit code 0.
#include "mock_backend.h"
#include "shell/win_main.h"
#include "x11_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using ::testing::NiceMock;

TEST(RealWindow, CloseRequestShutsDownOnceAndExitsWithZero) {
    e2e::XSession x;
    ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
    std::filesystem::current_path(MORVANTA_GAME_DIR);

    NiceMock<platform::testing::MockBackend> backend;
    platform::testing::delegateTo(backend, platform::sdlBackend());
    platform::ScopedBackend guard(backend);
    EXPECT_CALL(backend, CoUninitialize()).Times(1);
    EXPECT_CALL(backend, MessageBoxA).Times(0);

    // Another connection plays the window manager.
    std::atomic<bool> sent{false};
    std::thread windowManager([&] {
        e2e::XSession wm;
        if (!wm.waitForWindow("Morvanta by the Keldwyn", 20000))
            return;
        e2e::sleepMs(3000); // let start-up finish and a few dozen frames run
        if (const unsigned long window = wm.findWindow("Morvanta by the Keldwyn")) {
            wm.requestClose(window);
            sent = true;
        }
    });
    static char instance;
    const int code = WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, nullptr, 0);
    windowManager.join();
    EXPECT_TRUE(sent) << "the window never appeared";
    EXPECT_EQ(code, 0);
}

} // namespace
