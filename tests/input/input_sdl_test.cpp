// Keyboard and mouse on the real SDL backend, fed with pushed SDL events.
#include "hresult_names.h"
#include "input/keymap.h"
#include "media_result_names.h"

#include "media/input.h"
#include "platform/port_controls.h"
#include "real_input.h"
#include "sdl_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace platform::testing;

// Feeds pushed SDL events to the input code and checks what the game then reads: the key table,
// the mouse button bytes and the per-frame motion. In the fixture tests an event is pushed,
// pollInput takes one frame's snapshot, and keyDown, mouseButtonDown or the mouseDelta values are
// compared, so nothing is checked before a poll has followed the push. Two further tests leave
// MediaContext aside, one calling the DirectInput objects directly and one walking the scancode
// table. The window and instance globals, like the key bindings, outlive a single test and have to
// be put back.
HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});
HINSTANCE const someInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});

// Opens real devices for each test. The window and instance are set before initInput because the
// devices are made for them.
class RealInput : public ::testing::Test {
  protected:
    void SetUp() override {
        mainWindow = someWindow;
        instanceHandle = someInstance;
        ASSERT_MEDIA(MEDIA_OK, context.initInput(0));
        drainEvents();
        ASSERT_MEDIA(MEDIA_OK, context.pollInput()); // starts every test from a quiet frame
    }
    // GoogleTest runs this even when an assertion in SetUp failed; closeInput passes over null
    // pointers and then clears both globals.
    void TearDown() override { closeInput(context); }
    MediaContext context;
};

// The digit row and the keypad must stay apart: SDL_SCANCODE_1 gives DIK_1, while
// SDL_SCANCODE_KP_1 gives DIK_NUMPAD1.
TEST_F(RealInput, GameKeysReachTheKeyTableAsKeyCodes) {
    const std::pair<SDL_Scancode, int> keys[] = {
        {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_SPACE, DIK_SPACE},  {SDL_SCANCODE_1, DIK_1},
        {SDL_SCANCODE_7, DIK_7},           {SDL_SCANCODE_KP_1, DIK_NUMPAD1}, {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
        {SDL_SCANCODE_LEFT, DIK_LEFT},     {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    };
    for (auto [scancode, code] : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        pushKey(scancode, true);
        drainEvents();
        ASSERT_MEDIA(MEDIA_OK, context.pollInput());
        EXPECT_TRUE(keyDown(code)) << "code " << code;
        // Counting over the whole table catches a key that sets a second code as well: the check
        // on the expected code would still pass, but the count would be 2.
        int down = 0;
        for (int i = 0; i < 256; ++i)
            down += keyDown(i) ? 1 : 0;
        EXPECT_EQ(down, 1) << "only that key is down";
        // The release has to show after the poll alone, with no drainEvents before it.
        pushKey(scancode, false);
        ASSERT_MEDIA(MEDIA_OK, context.pollInput());
        EXPECT_FALSE(keyDown(code));
    }
}

// By the time of the poll the key is already up again, so reading just its current state would
// lose the tap. The press must show for one frame and be gone in the next.
TEST_F(RealInput, TapBetweenTwoFramesIsSeenOnce) {
    pushKey(SDL_SCANCODE_SPACE, true);
    pushKey(SDL_SCANCODE_SPACE, false);
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_TRUE(keyDown(DIK_SPACE));
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_FALSE(keyDown(DIK_SPACE));
}

// Motion adds up between polls, 2 + 3 = 5 across and -1 - 4 = -5 down, and a poll uses it up: the
// next one, with nothing pushed, reads 0 and not the old sum.
TEST_F(RealInput, MouseMotionIsSummedPerFrameAndStillFramesGiveZero) {
    pushMotion(2, -1);
    pushMotion(3, -4);
    drainEvents();
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_EQ(mouseDeltaX, 5);
    EXPECT_EQ(mouseDeltaY, -5);
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_EQ(mouseDeltaX, 0);
    EXPECT_EQ(mouseDeltaY, 0);

    // One wheel notch counts 120 in Windows units, so two notches back give -2 * 120 = -240.
    pushWheel(-2);
    ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    EXPECT_EQ(mouseDeltaZ, -240);
}

TEST_F(RealInput, MouseButtonsLandInTheirBytes) {
    // SDL numbers the middle button 2 and the right one 3, but the game's bytes have right at 1
    // and middle at 2. Subtracting one from SDL's number would swap them.
    const std::pair<Uint8, int> buttons[] = {
        {SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}, {SDL_BUTTON_X1, 3}, {SDL_BUTTON_X2, 4}};
    for (auto [button, index] : buttons) {
        SCOPED_TRACE(index);
        pushButton(button, true);
        ASSERT_MEDIA(MEDIA_OK, context.pollInput());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(mouseButtonDown(i), i == index) << "byte " << i;
        pushButton(button, false);
        ASSERT_MEDIA(MEDIA_OK, context.pollInput());
        EXPECT_FALSE(mouseButtonDown(index));
    }
}

// The calls build on each other: a device must get its data format before it can be acquired, and
// be acquired before its state can be read. Each refusal is tried just before the step that lifts
// it, so the order of the lines matters.
TEST(RealInputDevice, RefusesBadCalls) {
    IDirectInput7* input = nullptr;
    EXPECT_HR(DIERR_INVALIDPARAM,
              DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInput7A, reinterpret_cast<LPVOID*>(&input), nullptr));
    // The interface asked for belongs to a device, not to the DirectInput object being created.
    EXPECT_HR(DIERR_NOINTERFACE, DirectInputCreateEx(someInstance, 0x0700, IID_IDirectInputDevice7A,
                                                     reinterpret_cast<LPVOID*>(&input), nullptr));
    EXPECT_HR(DIERR_OLDDIRECTINPUTVERSION, DirectInputCreateEx(someInstance, 0x0800, IID_IDirectInput7A,
                                                               reinterpret_cast<LPVOID*>(&input), nullptr));
    ASSERT_HR(DI_OK, DirectInputCreateEx(someInstance, 0x0700, IID_IDirectInput7A, reinterpret_cast<LPVOID*>(&input),
                                         nullptr));

    IDirectInputDevice7* device = nullptr;
    // IID_IUnknown serves as a GUID that names no input device.
    EXPECT_HR(DIERR_DEVICENOTREG, input->CreateDeviceEx(IID_IUnknown, IID_IDirectInputDevice7A,
                                                        reinterpret_cast<LPVOID*>(&device), nullptr));
    ASSERT_HR(DI_OK, input->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A,
                                           reinterpret_cast<LPVOID*>(&device), nullptr));
    BYTE keys[256];
    EXPECT_HR(DIERR_INVALIDPARAM, device->Acquire()) << "no data format yet";
    // Exclusive and non-exclusive rule each other out; the same call without DISCL_EXCLUSIVE
    // succeeds next.
    EXPECT_HR(DIERR_INVALIDPARAM,
              device->SetCooperativeLevel(someWindow, DISCL_NONEXCLUSIVE | DISCL_EXCLUSIVE | DISCL_BACKGROUND));
    EXPECT_HR(DI_OK, device->SetCooperativeLevel(someWindow, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND));
    EXPECT_HR(DIERR_INVALIDPARAM, device->SetDataFormat(&c_dfDIMouse2)) << "a keyboard takes the keyboard format";
    ASSERT_HR(DI_OK, device->SetDataFormat(&c_dfDIKeyboard));
    EXPECT_HR(DIERR_NOTACQUIRED, device->GetDeviceState(256, keys));
    ASSERT_HR(DI_OK, device->Acquire());
    // S_FALSE is a success code, so the exact value is compared; a plain success test could not
    // tell it from DI_OK.
    EXPECT_HR(S_FALSE, device->Acquire()) << "already acquired";
    // The device is acquired by now, so the refusal comes from the size: 255 is one byte short of
    // the 256-byte key table.
    EXPECT_HR(DIERR_INVALIDPARAM, device->GetDeviceState(255, keys));
    EXPECT_HR(DI_OK, device->GetDeviceState(256, keys));
    // Acquiring does not nest: one Unacquire ends it although Acquire was called twice.
    EXPECT_HR(DI_OK, device->Unacquire());
    EXPECT_HR(DIERR_NOTACQUIRED, device->GetDeviceState(256, keys));
    EXPECT_EQ(device->Release(), 0u);
    // A count of zero shows that neither the refused calls nor the released device left a
    // reference behind.
    EXPECT_EQ(input->Release(), 0u);
}

TEST(KeyMap, EveryKeyOfTheKeyboardHasOneScancode) {
    const BYTE everyKey[] = {
        DIK_ESCAPE,    DIK_1,       DIK_2,           DIK_3,         DIK_4,          DIK_5,        DIK_6,
        DIK_7,         DIK_8,       DIK_9,           DIK_0,         DIK_MINUS,      DIK_EQUALS,   DIK_BACK,
        DIK_TAB,       DIK_Q,       DIK_W,           DIK_E,         DIK_R,          DIK_T,        DIK_Y,
        DIK_U,         DIK_I,       DIK_O,           DIK_P,         DIK_LBRACKET,   DIK_RBRACKET, DIK_RETURN,
        DIK_LCONTROL,  DIK_A,       DIK_S,           DIK_D,         DIK_F,          DIK_G,        DIK_H,
        DIK_J,         DIK_K,       DIK_L,           DIK_SEMICOLON, DIK_APOSTROPHE, DIK_GRAVE,    DIK_LSHIFT,
        DIK_BACKSLASH, DIK_Z,       DIK_X,           DIK_C,         DIK_V,          DIK_B,        DIK_N,
        DIK_M,         DIK_COMMA,   DIK_PERIOD,      DIK_SLASH,     DIK_RSHIFT,     DIK_MULTIPLY, DIK_LMENU,
        DIK_SPACE,     DIK_CAPITAL, DIK_F1,          DIK_F2,        DIK_F3,         DIK_F4,       DIK_F5,
        DIK_F6,        DIK_F7,      DIK_F8,          DIK_F9,        DIK_F10,        DIK_NUMLOCK,  DIK_SCROLL,
        DIK_NUMPAD7,   DIK_NUMPAD8, DIK_NUMPAD9,     DIK_SUBTRACT,  DIK_NUMPAD4,    DIK_NUMPAD5,  DIK_NUMPAD6,
        DIK_ADD,       DIK_NUMPAD1, DIK_NUMPAD2,     DIK_NUMPAD3,   DIK_NUMPAD0,    DIK_DECIMAL,  DIK_OEM_102,
        DIK_F11,       DIK_F12,     DIK_NUMPADENTER, DIK_RCONTROL,  DIK_DIVIDE,     DIK_SYSRQ,    DIK_RMENU,
        DIK_PAUSE,     DIK_HOME,    DIK_UP,          DIK_PRIOR,     DIK_LEFT,       DIK_RIGHT,    DIK_END,
        DIK_DOWN,      DIK_NEXT,    DIK_INSERT,      DIK_DELETE,    DIK_LWIN,       DIK_RWIN,     DIK_APPS,
    };
    // The table is turned round, from key code to the scancodes that give it, so missing and
    // doubled keys both show. Code 0 means no key and is skipped.
    std::map<int, std::set<int>> scancodesOf;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
        if (BYTE code = platform::sdl::keyCodeOf(scancode))
            scancodesOf[code].insert(scancode);
    EXPECT_EQ(std::size(everyKey), 105u);
    for (BYTE code : everyKey) {
        SCOPED_TRACE(code);
        // Stops before the indexing below, which would insert an empty set for a missing code and
        // upset the size check at the end.
        ASSERT_TRUE(scancodesOf.count(code)) << "no scancode gives this key";
        // The ISO key left of Return comes under either of two names.
        const std::size_t expected = code == DIK_BACKSLASH ? 2 : 1;
        EXPECT_EQ(scancodesOf[code].size(), expected);
    }
    // Each listed key was found above, so equal sizes leave no room for an unlisted code. A key
    // listed twice would fail here too, with 104 codes against 105 entries.
    EXPECT_EQ(scancodesOf.size(), std::size(everyKey)) << "no code outside the keyboard";
    // Both ends out of range, one below the first scancode and one past the last, give 0 like an
    // unmapped key.
    EXPECT_EQ(platform::sdl::keyCodeOf(-1), 0);
    EXPECT_EQ(platform::sdl::keyCodeOf(SDL_NUM_SCANCODES), 0);
}

} // namespace

namespace {

// The player's controls decide which physical keys give the game's codes;
// the game reads the same codes as ever.
TEST_F(RealInput, TheChosenKeysGiveTheActionsCodesAndTheOldOnesNoLonger) {
    platform::Bindings chosen = platform::defaultBindings();
    chosen[static_cast<std::size_t>(platform::Action::Fire)].keys = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_F};
    // Space now turns left, so it must give DIK_LEFT; DIK_SPACE comes from the two Fire keys
    // instead.
    chosen[static_cast<std::size_t>(platform::Action::TurnLeft)].keys = {SDL_SCANCODE_LEFT, SDL_SCANCODE_SPACE};
    chosen[static_cast<std::size_t>(platform::Action::Weapon1)].keys = {SDL_SCANCODE_1, SDL_SCANCODE_NONUSBACKSLASH};
    platform::setBindings(chosen);
    // A key taken from its action goes silent and does not fall back to its own code: KP_1 gives
    // nothing, while KP_2, bound to no action, still gives DIK_NUMPAD2.
    const std::pair<SDL_Scancode, std::set<int>> keys[] = {
        {SDL_SCANCODE_LCTRL, {DIK_SPACE}},      {SDL_SCANCODE_F, {DIK_SPACE}}, {SDL_SCANCODE_SPACE, {DIK_LEFT}},
        {SDL_SCANCODE_NONUSBACKSLASH, {DIK_1}}, {SDL_SCANCODE_KP_1, {}},   // no longer weapon 1's
        {SDL_SCANCODE_KP_2, {DIK_NUMPAD2}},     {SDL_SCANCODE_Q, {DIK_Q}}, // no action's: its own code, as before
    };
    for (const auto& [scancode, codes] : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        pushKey(scancode, true);
        drainEvents();
        ASSERT_MEDIA(MEDIA_OK, context.pollInput());
        // Comparing the full set of codes lets an empty set be expected, and shows an old code
        // that lingers beside the new one.
        std::set<int> down;
        for (int i = 0; i < 256; ++i)
            if (keyDown(i))
                down.insert(i);
        EXPECT_EQ(down, codes);
        pushKey(scancode, false);
        ASSERT_MEDIA(MEDIA_OK, context.pollInput());
    }
    // The bindings live outside the fixture and closeInput leaves them alone, so later tests would
    // otherwise run with these keys.
    platform::setBindings(platform::defaultBindings());
}

} // namespace
