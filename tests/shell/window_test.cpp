// The window class, the window and its procedure.
#include "mock_backend.h"
#include "shell/main_window.h"
#include "shell/state.h"

#include "media/media_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

// An invented handle. The mock backend does not look behind it, so it only has to be non-null and
// recognisable in comparisons.
HWND const fakeWindow = reinterpret_cast<HWND>(std::uintptr_t{0x2000});

class Window : public ::testing::Test {
  protected:
    // The shell keeps its state in globals, so it is reset before and after a test to keep one
    // from affecting the next.
    void SetUp() override { resetShellForTests(); }
    void TearDown() override {
        resetShellForTests();
        mainWindow = nullptr;
    }
    NiceMock<platform::testing::MockBackend> backend;
    platform::ScopedBackend guard{backend};
};

TEST_F(Window, ClassRecordCarriesTheGameWindowSettings) {
    const WNDCLASSEXA record = gameWindowClass();
    EXPECT_EQ(record.cbSize, 48u);
    EXPECT_EQ(record.style, 0x2Bu);
    EXPECT_EQ(record.lpfnWndProc, &windowProc);
    EXPECT_STREQ(record.lpszClassName, "WINCLASS1");
    EXPECT_EQ(record.lpszMenuName, nullptr);
}

TEST_F(Window, CreationRegistersOnceAndPublishesTheWindow) {
    // WillOnce allows a single registration although the window is created twice below; the second
    // creation has to rely on classRegistered.
    EXPECT_CALL(backend, RegisterClassExA(Field(&WNDCLASSEXA::lpszClassName, StrEq("WINCLASS1"))))
        .WillOnce(Return(ATOM{0xC001}));
    EXPECT_CALL(backend,
                CreateWindowExA(0u, StrEq("WINCLASS1"), StrEq("Morvanta by the Keldwyn"),
                                WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr, _, nullptr))
        .Times(2)
        .WillRepeatedly(Return(fakeWindow));
    EXPECT_EQ(createMainWindow("Morvanta by the Keldwyn"), 1);
    EXPECT_EQ(createMainWindow("Morvanta by the Keldwyn"), 1);
    EXPECT_EQ(classRegistered, 1);
    EXPECT_EQ(windowCreated, 1);
    EXPECT_EQ(mainWindow, fakeWindow);
}

TEST_F(Window, FailedCreationLeavesNullWindowAndRetriesRegistrationNextTime) {
    // Registration fails first and succeeds on the second call. Two window creations are expected
    // as well, so the first one is attempted even though registration failed.
    EXPECT_CALL(backend, RegisterClassExA(_)).WillOnce(Return(ATOM{0})).WillOnce(Return(ATOM{0xC002}));
    EXPECT_CALL(backend, CreateWindowExA).WillOnce(Return(nullptr)).WillOnce(Return(fakeWindow));
    // A leftover handle from before, so the null check below proves that a failed creation
    // overwrites it.
    mainWindow = fakeWindow;
    EXPECT_EQ(createMainWindow("a"), 0);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(windowCreated, 0);
    EXPECT_EQ(createMainWindow("b"), 1);
    EXPECT_EQ(classRegistered, 1);
}

TEST_F(Window, ProcedureHandlesItsFourMessagesAndLeavesTheRestToTheDefault) {
    // The arguments have to arrive unchanged, and the 42 shows that the default procedure's result
    // is passed back. WM_CLOSE goes there too; the Windows default for it is to destroy the
    // window.
    EXPECT_CALL(backend, DefWindowProcA(fakeWindow, WM_KEYDOWN, 3u, 4)).WillOnce(Return(LRESULT{42}));
    EXPECT_CALL(backend, DefWindowProcA(fakeWindow, WM_CLOSE, 0u, 0)).WillOnce(Return(LRESULT{0}));
    {
        // Limited to this block, so the order is enforced for the two paint calls and not for the
        // default-procedure calls above.
        InSequence order;
        EXPECT_CALL(backend, BeginPaint(fakeWindow, _));
        EXPECT_CALL(backend, EndPaint(fakeWindow, _));
    }
    EXPECT_EQ(windowProc(fakeWindow, WM_CREATE, 0, 0), 0);
    EXPECT_EQ(windowProc(fakeWindow, WM_COMMAND, 1, 0), 0);
    EXPECT_EQ(windowProc(fakeWindow, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(windowProc(fakeWindow, WM_KEYDOWN, 3, 4), 42);
    EXPECT_EQ(windowProc(fakeWindow, WM_CLOSE, 0, 0), 0);
}

TEST_F(Window, DestroyShutsDownThenPostsQuit) {
    // Shutting down has to be finished before the quit message is posted, since that message ends
    // the message loop.
    InSequence order;
    EXPECT_CALL(backend, CoUninitialize());
    EXPECT_CALL(backend, PostQuitMessage(0));
    EXPECT_EQ(windowProc(fakeWindow, WM_DESTROY, 0, 0), 0);
}

} // namespace
