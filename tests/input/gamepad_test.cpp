// Game controllers on the real SDL backend: a virtual controller, attached
// while the input devices are in use (as a player plugs one in), driven
// through SDL's virtual joystick and read as the keys the game knows.
#include "system_pause.h"

#include "media/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});
HINSTANCE const someInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
// A virtual controller's trigger spans the joystick's whole range, from
// released at its lowest to pressed fully at its highest.
constexpr Sint16 RESTING_TRIGGER = SDL_JOYSTICK_AXIS_MIN;

class Gamepad : public ::testing::Test {
  public: // the cases' tables drive the controller through it
    void SetUp() override {
        mainWindow = someWindow;
        instanceHandle = someInstance;
        ASSERT_EQ(context.initInput(0), MEDIA_OK);
        frame();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test controller";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device));
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        frame();
        ASSERT_EQ(pressed(), std::vector<int>{});
    }
    void TearDown() override {
        if (stick)
            SDL_JoystickClose(stick);
        if (device >= 0 && attached)
            SDL_JoystickDetachVirtual(device);
        frame();
        platform::sdl::forgetPause();
        for (IUnknown* object :
             {static_cast<IUnknown*>(context.mouseDevice), static_cast<IUnknown*>(context.keyboardDevice),
              static_cast<IUnknown*>(context.directInput)})
            if (object)
                object->Release();
        mainWindow = nullptr;
        instanceHandle = nullptr;
    }
    // One turn of the game's loop: the message pump, then the input poll.
    void frame() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ASSERT_EQ(context.pollInput(), MEDIA_OK);
    }
    std::vector<int> pressed() const {
        std::vector<int> codes;
        for (int i = 0; i < 256; ++i)
            if (keyDown(i))
                codes.push_back(i);
        return codes;
    }
    void button(SDL_GameControllerButton which, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, which, down ? SDL_PRESSED : SDL_RELEASED), 0);
    }
    void axis(SDL_GameControllerAxis which, Sint16 value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, which, value), 0);
    }

    MediaContext context;
    int device = -1;
    SDL_Joystick* stick = nullptr;
    bool attached = true;
};

TEST_F(Gamepad, HeldControlsHoldTheGamesKeys) {
    struct Case {
        const char* name;
        std::function<void(Gamepad&, bool)> hold;
        int key;
    };
    const Case cases[] = {
        {"D-pad left", [](Gamepad& g, bool on) { g.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, on); }, DIK_LEFT},
        {"D-pad right", [](Gamepad& g, bool on) { g.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, on); }, DIK_RIGHT},
        {"stick left", [](Gamepad& g, bool on) { g.axis(SDL_CONTROLLER_AXIS_LEFTX, on ? -20000 : 0); }, DIK_LEFT},
        {"stick right", [](Gamepad& g, bool on) { g.axis(SDL_CONTROLLER_AXIS_LEFTX, on ? 32767 : 0); }, DIK_RIGHT},
        {"A", [](Gamepad& g, bool on) { g.button(SDL_CONTROLLER_BUTTON_A, on); }, DIK_SPACE},
        {"right trigger",
         [](Gamepad& g, bool on) { g.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, on ? 30000 : RESTING_TRIGGER); },
         DIK_SPACE},
        {"B", [](Gamepad& g, bool on) { g.button(SDL_CONTROLLER_BUTTON_B, on); }, DIK_ESCAPE},
        {"Back", [](Gamepad& g, bool on) { g.button(SDL_CONTROLLER_BUTTON_BACK, on); }, DIK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold(*this, true);
        frame();
        EXPECT_EQ(pressed(), std::vector<int>{c.key});
        frame();
        EXPECT_EQ(pressed(), std::vector<int>{c.key}) << "still held";
        c.hold(*this, false);
        frame();
        EXPECT_EQ(pressed(), std::vector<int>{}) << "let go";
    }
}

TEST_F(Gamepad, StickInsideItsDeadZoneTurnsNothing) {
    for (Sint16 value : {-7000, -1500, 2000, 7000}) {
        axis(SDL_CONTROLLER_AXIS_LEFTX, value);
        frame();
        EXPECT_EQ(pressed(), std::vector<int>{}) << value;
    }
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -15000); // a quarter of the way down
    frame();
    EXPECT_EQ(pressed(), std::vector<int>{}) << "a trigger touched, not pressed";
}

// Each press of a shoulder button is the number key of the previous or next
// weapon for one frame, stepping on from the last weapon chosen, by the
// shoulders or by the keyboard's number keys.
TEST_F(Gamepad, ShouldersGiveTheNextAndPreviousWeaponKeyForOneFrame) {
    auto press = [this](SDL_GameControllerButton shoulder) {
        button(shoulder, true);
        frame();
        const std::vector<int> keys = pressed();
        frame();
        EXPECT_EQ(pressed(), std::vector<int>{}) << "one frame only, though still held";
        button(shoulder, false);
        frame();
        return keys;
    };
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), std::vector<int>{DIK_1}) << "no weapon before the first";
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), std::vector<int>{DIK_2});
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), std::vector<int>{DIK_3});
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), std::vector<int>{DIK_2});

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_6;
    SDL_PushEvent(&key);
    frame();
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    frame();
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), std::vector<int>{DIK_7}) << "on from the key 6";
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), std::vector<int>{DIK_7}) << "no weapon after the last";
}

TEST_F(Gamepad, StartPausesAndResumes) {
    for (bool paused : {true, false}) {
        button(SDL_CONTROLLER_BUTTON_START, true);
        frame();
        button(SDL_CONTROLLER_BUTTON_START, false);
        frame();
        EXPECT_EQ(platform::sdl::gamePaused(), paused);
        EXPECT_EQ(pressed(), std::vector<int>{}) << "Start is no key of the game";
    }
}

TEST_F(Gamepad, PullingTheControllerOutPausesAndLetsItsKeysGo) {
    button(SDL_CONTROLLER_BUTTON_A, true);
    axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    frame();
    ASSERT_EQ(pressed(), (std::vector<int>{DIK_SPACE, DIK_RIGHT}));
    EXPECT_FALSE(platform::sdl::gamePaused());
    SDL_JoystickClose(stick);
    stick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    attached = false;
    frame();
    EXPECT_TRUE(platform::sdl::gamePaused());
    frame();
    EXPECT_EQ(pressed(), std::vector<int>{});
}

} // namespace
