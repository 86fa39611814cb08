// Game controllers on the real SDL backend: a virtual controller, attached
// while the input devices are in use (as a player plugs one in), driven
// through SDL's virtual joystick and read as the keys the game knows.
#include "system/pause.h"

#include "media/input.h"
#include "real_input.h"

#include "platform/port_controls.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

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
        SDL_VirtualJoystickDesc desc = virtualController();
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
        closeInput(context);
    }
    // The message pump alone, as while paused, when the game reads nothing.
    static void pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // One turn of the game's loop: the message pump, then the input poll.
    void frame() {
        pump();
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

// The player's buttons: X fires and A no longer does; the stick, the right
// trigger and Back keep their roles.
TEST_F(Gamepad, TheChosenButtonsGiveTheActionsKeys) {
    platform::Bindings chosen = platform::defaultBindings();
    chosen[static_cast<std::size_t>(platform::Action::Fire)].button = SDL_CONTROLLER_BUTTON_X;
    chosen[static_cast<std::size_t>(platform::Action::EndGame)].button = SDL_CONTROLLER_BUTTON_Y;
    platform::setBindings(chosen);
    const std::pair<SDL_GameControllerButton, std::vector<int>> buttons[] = {
        {SDL_CONTROLLER_BUTTON_X, {DIK_SPACE}},     {SDL_CONTROLLER_BUTTON_A, {}},
        {SDL_CONTROLLER_BUTTON_Y, {DIK_ESCAPE}},    {SDL_CONTROLLER_BUTTON_B, {}},
        {SDL_CONTROLLER_BUTTON_BACK, {DIK_ESCAPE}},
    };
    for (const auto& [which, keys] : buttons) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(which));
        button(which, true);
        frame();
        EXPECT_EQ(pressed(), keys);
        button(which, false);
        frame();
    }
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    frame();
    EXPECT_EQ(pressed(), std::vector<int>{DIK_SPACE});
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, RESTING_TRIGGER);
    frame();
    platform::setBindings(platform::defaultBindings());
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

// Each press of a shoulder button is the previous or next weapon key for one
// frame: the game steps from the weapon it is using, which only it knows.
TEST_F(Gamepad, ShouldersGiveThePreviousAndNextWeaponKeyForOneFrame) {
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
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), std::vector<int>{DIK_PREVTRACK});
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), std::vector<int>{DIK_NEXTTRACK});

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_6;
    SDL_PushEvent(&key);
    frame();
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    frame();
    EXPECT_EQ(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), std::vector<int>{DIK_NEXTTRACK}) << "after the key 6";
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

// While paused the game reads nothing, so a press not yet read when the pause
// ends would act on its first frame: B backing out of the pause would end the
// game, A would fire.
TEST_F(Gamepad, NothingPressedAroundAPauseActsAfterIt) {
    struct Case {
        const char* name;
        SDL_GameControllerButton button;
        bool beforeStart; // pressed before the pause, unread when it starts
    };
    const Case cases[] = {
        {"B during the pause", SDL_CONTROLLER_BUTTON_B, false},
        {"Back during the pause", SDL_CONTROLLER_BUTTON_BACK, false},
        {"A during the pause", SDL_CONTROLLER_BUTTON_A, false},
        {"D-pad during the pause", SDL_CONTROLLER_BUTTON_DPAD_LEFT, false},
        {"left shoulder during the pause", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false},
        {"right shoulder during the pause", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false},
        {"B just before Start", SDL_CONTROLLER_BUTTON_B, true},
    };
    // A virtual button reports only what it holds at each pump.
    auto tap = [this](SDL_GameControllerButton which) {
        button(which, true);
        pump();
        button(which, false);
        pump();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.beforeStart) {
            button(c.button, true);
            pump();
            button(c.button, false);
        }
        tap(SDL_CONTROLLER_BUTTON_START);
        ASSERT_TRUE(platform::sdl::gamePaused());
        if (!c.beforeStart)
            tap(c.button);
        tap(SDL_CONTROLLER_BUTTON_START);
        ASSERT_FALSE(platform::sdl::gamePaused());
        frame();
        EXPECT_EQ(pressed(), std::vector<int>{});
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

// A controller SDL knows no mapping for is no controller to the game until
// the player names its buttons in SDL_GAMECONTROLLERCONFIG before starting
// it; then it plays like any other.
TEST(GamepadMapping, AJoystickMappedInSdlGameControllerConfigPlays) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = "joystick without a mapping";

    // Its identity, as `sdl2-jstest --list` would show it to the player.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_FALSE(SDL_IsGameController(device)) << "SDL has a mapping of its own";
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u) << "the mappings would not be read again";

    // Mappings name a joystick by its GUID without the checksum of its name
    // (the third and fourth bytes), as SDL's controller database does.
    std::string id = guid;
    id.replace(4, 4, "0000");
    const std::string mapping = id + ",joystick without a mapping,a:b2,b:b3,leftx:a0,";
    setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
    mainWindow = someWindow;
    instanceHandle = someInstance;
    MediaContext context;
    ASSERT_EQ(context.initInput(0), MEDIA_OK);
    device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_TRUE(SDL_IsGameController(device));
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    auto frame = [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        EXPECT_EQ(context.pollInput(), MEDIA_OK);
    };
    frame();
    SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, 0, -20000);
    frame();
    EXPECT_TRUE(keyDown(DIK_SPACE)) << "its button 2 is A";
    EXPECT_TRUE(keyDown(DIK_LEFT)) << "its axis 0 is the stick";
    SDL_JoystickSetVirtualButton(stick, 2, SDL_RELEASED);
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    frame();
    EXPECT_FALSE(keyDown(DIK_SPACE));
    EXPECT_FALSE(keyDown(DIK_LEFT));

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(device);
    frame();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    platform::sdl::forgetPause();
    closeInput(context);
}

} // namespace
