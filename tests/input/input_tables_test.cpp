// MediaContext::initInput and pollInput against doubles of DirectInput.
#include "media/input.h"
#include "media_result_names.h"
#include "mock_backend.h"
#include "mock_com.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

using platform::testing::MockBackend;
using platform::testing::MockDirectInput;
using platform::testing::MockInputDevice;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

HWND const fakeWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});
HINSTANCE const fakeInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});

// The tables are globals shared by all tests, and those left by an earlier test may point into a
// context that is gone. Null entries also let a test tell whether initInput built the tables.
void clearTables() {
    std::memset(keyState, 0, sizeof keyState);
    std::memset(mouseButtonState, 0, sizeof mouseButtonState);
    std::memset(joyButtonState, 0, sizeof joyButtonState);
    std::memset(axisState, 0, sizeof axisState);
    // Start-up sets the motion to 0, so -1 makes a write of 0 distinguishable from no write at
    // all.
    mouseDeltaX = mouseDeltaY = mouseDeltaZ = -1;
}

// A mouse read that reports the given motion and buttons.
auto mouseReads(LONG x, LONG y, LONG z, BYTE left = 0) {
    // The values are captured by copy because the action runs later, when pollInput calls the mock
    // and mouseReads has long returned.
    return Invoke([=](DWORD, LPVOID out) {
        DIMOUSESTATE2 state{x, y, z, {left, 0, 0, 0, 0, 0, 0, 0}};
        std::memcpy(out, &state, sizeof state);
        return DI_OK;
    });
}

// The fixture stands in for the whole input stack: the backend hands out one DirectInput mock,
// which hands out a keyboard or a mouse mock depending on the GUID asked for. By default every
// step of start-up succeeds, and a test overrides just the step it is about.
class InputFixture : public ::testing::Test {
  protected:
    InputFixture() {
        mainWindow = fakeWindow;
        instanceHandle = fakeInstance;
        clearTables();
        // SetArgPointee counts from zero, so 3 is the fourth argument, the out pointer. The cast
        // picks the interface's address before it is stored as an untyped pointer.
        ON_CALL(backend, DirectInputCreateEx)
            .WillByDefault(DoAll(SetArgPointee<3>(static_cast<IDirectInput7*>(&input)), Return(DI_OK)));
        ON_CALL(input, CreateDeviceEx(GUID_SysKeyboard, _, _, _))
            .WillByDefault(DoAll(SetArgPointee<2>(static_cast<IDirectInputDevice7*>(&keyboard)), Return(DI_OK)));
        ON_CALL(input, CreateDeviceEx(GUID_SysMouse, _, _, _))
            .WillByDefault(DoAll(SetArgPointee<2>(static_cast<IDirectInputDevice7*>(&mouse)), Return(DI_OK)));
        for (MockInputDevice* device : {&keyboard, &mouse}) {
            ON_CALL(*device, SetCooperativeLevel).WillByDefault(Return(DI_OK));
            ON_CALL(*device, SetDataFormat).WillByDefault(Return(DI_OK));
            ON_CALL(*device, Acquire).WillByDefault(Return(DI_OK));
            // The default read reports success but writes nothing, so the state blocks keep what
            // they held before.
            ON_CALL(*device, GetDeviceState).WillByDefault(Return(DI_OK));
        }
    }
    // The two handles are globals, so they are put back to null for whatever runs next.
    ~InputFixture() override {
        mainWindow = nullptr;
        instanceHandle = nullptr;
    }

    // Members are destroyed in reverse order: the context goes first, while the device mocks still
    // exist, and the guard goes before the backend it refers to.
    NiceMock<MockBackend> backend;
    platform::ScopedBackend guard{backend};
    NiceMock<MockDirectInput> input;
    NiceMock<MockInputDevice> keyboard;
    NiceMock<MockInputDevice> mouse;
    MediaContext context;
};

TEST_F(InputFixture, StartUpMakesKeyboardThenMouseNonExclusiveInBackgroundAtVersion7) {
    {
        // While this object lives, each expectation must be met after the one before it. None
        // names an action, so the fixture's defaults still run and hand out the mocks.
        InSequence order;
        EXPECT_CALL(backend, DirectInputCreateEx(fakeInstance, 0x0700u, IID_IDirectInput7A, _, nullptr));
        EXPECT_CALL(input, CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, _, nullptr));
        // 0x0A is DISCL_NONEXCLUSIVE (2) plus DISCL_BACKGROUND (8).
        EXPECT_CALL(keyboard, SetCooperativeLevel(fakeWindow, 0x0Au));
        EXPECT_CALL(keyboard, SetDataFormat(&c_dfDIKeyboard));
        EXPECT_CALL(keyboard, Acquire());
        EXPECT_CALL(input, CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, _, nullptr));
        EXPECT_CALL(mouse, SetCooperativeLevel(fakeWindow, 0x0Au));
        EXPECT_CALL(mouse, SetDataFormat(&c_dfDIMouse2));
        EXPECT_CALL(mouse, Acquire());
    }
    // The blocks are filled with non-zero data beforehand; otherwise the checks for clearing would
    // pass even if initInput cleared nothing.
    std::memset(context.keyboardState, 0xAB, sizeof context.keyboardState);
    context.joystickState.lX = 77;
    ASSERT_MEDIA(MEDIA_OK, context.initInput(0));
    EXPECT_EQ(context.directInput, &input);
    EXPECT_EQ(context.keyboardDevice, &keyboard);
    EXPECT_EQ(context.mouseDevice, &mouse);
    EXPECT_EQ(context.joystickDevice, nullptr);
    EXPECT_EQ(context.keyboardState[200], 0) << "the state blocks are cleared";
    EXPECT_EQ(context.joystickState.lX, 0);
    EXPECT_EQ(mouseDeltaX, 0);
}

// Which step fails, and what initInput then answers and leaves behind.
struct StartUpFailure {
    const char* name;
    int failingStep; // 0 DirectInput, 1..4 keyboard create..acquire, 5..8 the same for the mouse
    MediaResult expected;
};

class InputStartUpFailure : public InputFixture, public ::testing::WithParamInterface<StartUpFailure> {};

// The fixture makes every step succeed, so breaking exactly one shows which code that step answers
// with. The checks then show that start-up stops before the tables are built, the motion reset or
// the blocks cleared.
TEST_P(InputStartUpFailure, AnswersItsCodeAndBuildsNoTables) {
    const StartUpFailure& c = GetParam();
    const HRESULT failure = DIERR_GENERIC;
    switch (c.failingStep) {
    case 0:
        ON_CALL(backend, DirectInputCreateEx).WillByDefault(Return(DIERR_OLDDIRECTINPUTVERSION));
        break;
    case 1:
        ON_CALL(input, CreateDeviceEx(GUID_SysKeyboard, _, _, _)).WillByDefault(Return(failure));
        break;
    case 5:
        ON_CALL(input, CreateDeviceEx(GUID_SysMouse, _, _, _)).WillByDefault(Return(failure));
        break;
    default: {
        // Only steps 2 to 4 and 6 to 8 get here, since 0, 1 and 5 have their own cases. Those
        // below 5 belong to the keyboard.
        MockInputDevice& device = c.failingStep < 5 ? static_cast<MockInputDevice&>(keyboard) : mouse;
        // This folds both devices onto the same numbers: steps 2 and 6 give 1, steps 3 and 7 give
        // 2, steps 4 and 8 give 3, which is the default branch.
        switch ((c.failingStep - 1) % 4) {
        case 1:
            ON_CALL(device, SetCooperativeLevel).WillByDefault(Return(failure));
            break;
        case 2:
            ON_CALL(device, SetDataFormat).WillByDefault(Return(failure));
            break;
        default:
            ON_CALL(device, Acquire).WillByDefault(Return(DIERR_INPUTLOST));
            break;
        }
    }
    }
    // gmock tries the newest expectation first. This broad one admits the other creations, while
    // the narrower one below forbids the mouse when start-up should already have stopped. Without
    // the broad one, creating the keyboard would count as an unexpected call.
    EXPECT_CALL(input, CreateDeviceEx).Times(AnyNumber());
    if (c.failingStep <= 4)
        EXPECT_CALL(input, CreateDeviceEx(GUID_SysMouse, _, _, _)).Times(0);
    std::memset(context.keyboardState, 0xAB, sizeof context.keyboardState);

    EXPECT_MEDIA(c.expected, context.initInput(0));
    // Entries 0 and 38 are the first key and the last axis, so neither end of the tables may have
    // been filled.
    EXPECT_EQ(keyState[0], nullptr);
    EXPECT_EQ(axisState[38], nullptr);
    EXPECT_EQ(mouseDeltaX, -1) << "the motion values are not touched";
    EXPECT_EQ(context.keyboardState[0], 0xAB) << "the state blocks are not cleared";
    if (c.failingStep == 0) {
        EXPECT_EQ(context.directInput, nullptr);
    }
    if (c.failingStep > 4) {
        EXPECT_EQ(context.keyboardDevice, &keyboard) << "the keyboard stays acquired in the context";
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, InputStartUpFailure,
                         ::testing::Values(StartUpFailure{"DirectInput", 0, MEDIA_ERR_INPUT},
                                           StartUpFailure{"KeyboardCreate", 1, MEDIA_ERR_KEYBOARD},
                                           StartUpFailure{"KeyboardCooperativeLevel", 2, MEDIA_ERR_KEYBOARD},
                                           StartUpFailure{"KeyboardDataFormat", 3, MEDIA_ERR_KEYBOARD},
                                           StartUpFailure{"KeyboardAcquire", 4, MEDIA_ERR_KEYBOARD},
                                           StartUpFailure{"MouseCreate", 5, MEDIA_ERR_MOUSE},
                                           StartUpFailure{"MouseCooperativeLevel", 6, MEDIA_ERR_MOUSE},
                                           StartUpFailure{"MouseDataFormat", 7, MEDIA_ERR_MOUSE},
                                           StartUpFailure{"MouseAcquire", 8, MEDIA_ERR_MOUSE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first attempt fails at the very last step, with all three objects already made. The Release
// expectations are set only after that failure, so the releases must come from the second
// initInput, once per object, before it makes new ones its own.
TEST_F(InputFixture, RetryGivesBackWhatTheFailedAttemptMade) {
    EXPECT_CALL(mouse, Acquire).WillOnce(Return(DIERR_GENERIC)).WillOnce(Return(DI_OK));
    ASSERT_MEDIA(MEDIA_ERR_MOUSE, context.initInput(0));
    EXPECT_CALL(mouse, Release).Times(1);
    EXPECT_CALL(keyboard, Release).Times(1);
    EXPECT_CALL(input, Release).Times(1);
    EXPECT_MEDIA(MEDIA_OK, context.initInput(0));
}

TEST_F(InputFixture, TablesPointIntoTheContextsBlocks) {
    ASSERT_MEDIA(MEDIA_OK, context.initInput(0));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(keyState[i], &context.keyboardState[i]) << "key " << i;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(mouseButtonState[i], &context.mouseState.rgbButtons[i]) << "button " << i;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(joyButtonState[i], &context.joystickState.rgbButtons[i]) << "joystick button " << i;

    // The axis table follows the joystick block's fields in order, skipping
    // its 128 button bytes.
    const auto* joy = reinterpret_cast<const std::byte*>(&context.joystickState);
    EXPECT_EQ(axisState[0], &context.mouseState.lX);
    EXPECT_EQ(axisState[1], &context.mouseState.lY);
    EXPECT_EQ(axisState[2], &context.mouseState.lZ);
    // Axis 3 starts at offset 0 of the joystick block, with 4 bytes per axis. Axis 14 is at 11 * 4
    // = 44, just before the buttons; axis 15 is at 12 * 4 + 128 = 176, just after them; axis 38 is
    // at 35 * 4 + 128 = 268.
    for (int i = 3; i < 39; ++i) {
        std::size_t offset = static_cast<std::size_t>(i - 3) * 4;
        if (i >= 15)
            offset += 128;
        EXPECT_EQ(reinterpret_cast<const std::byte*>(axisState[i]), joy + offset) << "axis " << i;
    }
    // These name the fields on both sides of the button gap and at the end, so the arithmetic
    // above is also tied to real members. The cast is needed because the POV values are unsigned.
    EXPECT_EQ(axisState[14], reinterpret_cast<LONG*>(&context.joystickState.rgdwPOV[3]));
    EXPECT_EQ(axisState[15], &context.joystickState.lVX);
    EXPECT_EQ(axisState[38], &context.joystickState.rglFSlider[1]);
}

TEST_F(InputFixture, PollPublishesKeysAndMotionThroughTheTables) {
    ASSERT_MEDIA(MEDIA_OK, context.initInput(0));
    // Matching on the context's own block shows that the device writes straight to where the key
    // table points, with no copy in between.
    EXPECT_CALL(keyboard, GetDeviceState(256u, context.keyboardState)).WillOnce(Invoke([](DWORD, LPVOID out) {
        // The high bit of a key's byte marks it as down.
        static_cast<BYTE*>(out)[DIK_SPACE] = 0x80;
        return DI_OK;
    }));
    // 20 is the size of DIMOUSESTATE2: three 4-byte axes and eight button bytes.
    EXPECT_CALL(mouse, GetDeviceState(20u, &context.mouseState)).WillOnce(mouseReads(-3, 9, 120, 0x80));
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_TRUE(keyDown(DIK_SPACE));
    EXPECT_FALSE(keyDown(DIK_ESCAPE));
    EXPECT_TRUE(mouseButtonDown(0));
    EXPECT_EQ(mouseDeltaX, -3);
    EXPECT_EQ(mouseDeltaY, 9);
    EXPECT_EQ(mouseDeltaZ, 120);
    EXPECT_EQ(*axisState[0], mouseDeltaX);
    EXPECT_EQ(*axisState[1], mouseDeltaY);
    EXPECT_EQ(*axisState[2], mouseDeltaZ);
    // No joystick device is made, so its axes and buttons must keep the zeros that initInput
    // wrote.
    for (int i = 3; i < 39; ++i)
        EXPECT_EQ(*axisState[i], 0) << "axis " << i;
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(*joyButtonState[i], 0) << "joystick button " << i;
}

TEST_F(InputFixture, MouseMovedFiveThenStillGivesFiveThenZero) {
    ASSERT_MEDIA(MEDIA_OK, context.initInput(0));
    EXPECT_CALL(mouse, GetDeviceState).WillOnce(mouseReads(5, 0, 0)).WillOnce(mouseReads(0, 0, 0));
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_EQ(mouseDeltaX, 5);
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_EQ(mouseDeltaX, 0) << "motion is replaced each frame, not added up";
}

// Three polls are scripted: both reads succeed, then the keyboard fails, then the mouse fails. The
// mouse has only two reads for three polls because the second poll stops at the keyboard; a third
// mouse read would fail the test.
TEST_F(InputFixture, FailedReadsKeepThePreviousMotion) {
    ASSERT_MEDIA(MEDIA_OK, context.initInput(0));
    EXPECT_CALL(mouse, GetDeviceState).WillOnce(mouseReads(4, 6, 0)).WillOnce(Invoke([](DWORD, LPVOID) {
        return DIERR_INPUTLOST;
    }));
    EXPECT_CALL(keyboard, GetDeviceState)
        .WillOnce(Return(DI_OK))
        .WillOnce(Return(DIERR_NOTACQUIRED))
        .WillOnce(Invoke([](DWORD, LPVOID out) {
            static_cast<BYTE*>(out)[DIK_LEFT] = 0x80;
            return DI_OK;
        }));
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());

    SCOPED_TRACE("the keyboard read fails: the mouse is not read");
    EXPECT_MEDIA(MEDIA_ERR_KEYBOARD, context.pollInput());
    EXPECT_EQ(mouseDeltaX, 4);
    EXPECT_EQ(mouseDeltaY, 6);

    SCOPED_TRACE("the mouse read fails: the keys of this frame are there");
    EXPECT_MEDIA(MEDIA_ERR_MOUSE, context.pollInput());
    // The keyboard is read before the mouse, so this frame's keys are already in the table when
    // the mouse error is returned.
    EXPECT_TRUE(keyDown(DIK_LEFT));
    EXPECT_EQ(mouseDeltaX, 4);
    EXPECT_EQ(mouseDeltaY, 6);
}

TEST_F(InputFixture, DeviceLeftOutByItsFlagIsNeitherMadeNorRead) {
    EXPECT_CALL(input, CreateDeviceEx).Times(AnyNumber());
    EXPECT_CALL(input, CreateDeviceEx(GUID_SysKeyboard, _, _, _)).Times(0);
    EXPECT_CALL(keyboard, GetDeviceState).Times(0);
    ASSERT_MEDIA(MEDIA_OK, context.initInput(INPUT_NO_KEYBOARD));
    EXPECT_EQ(context.keyboardDevice, nullptr);
    // The key table is built even without a keyboard. It points at cleared bytes, so a key lookup
    // reads as up and never meets a null pointer.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(*keyState[i], 0) << "key " << i;
    EXPECT_CALL(mouse, GetDeviceState).WillOnce(mouseReads(2, 0, 0));
    EXPECT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_EQ(mouseDeltaX, 2);

    MediaContext other;
    // Being newer, this expectation takes over from the broad one for the mouse, so the second
    // context may not create it either.
    EXPECT_CALL(input, CreateDeviceEx(GUID_SysMouse, _, _, _)).Times(0);
    ASSERT_MEDIA(MEDIA_OK, other.initInput(INPUT_NO_KEYBOARD | INPUT_NO_MOUSE));
    EXPECT_MEDIA(MEDIA_OK, other.pollInput());
    // There is one set of tables for the whole program, and starting a second context points them
    // at its blocks. The motion goes from 2 back to 0 for the same reason.
    EXPECT_EQ(mouseButtonState[1], &other.mouseState.rgbButtons[1]) << "the tables follow the latest context";
    EXPECT_EQ(mouseDeltaX, 0);
}

} // namespace
