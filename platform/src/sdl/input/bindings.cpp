// The player's controls, and SDL's names for keys and controller buttons.
#include "platform/port_controls.h"

#include "platform/dinput.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

constexpr std::array<ActionInfo, ACTION_COUNT> INFOS = {{
    {Action::TurnLeft, "turn-left", "Turn left", DIK_LEFT},
    {Action::TurnRight, "turn-right", "Turn right", DIK_RIGHT},
    {Action::Fire, "fire", "Fire", DIK_SPACE},
    {Action::Weapon1, "weapon-1", "Weapon 1", DIK_1},
    {Action::Weapon2, "weapon-2", "Weapon 2", DIK_2},
    {Action::Weapon3, "weapon-3", "Weapon 3", DIK_3},
    {Action::Weapon4, "weapon-4", "Weapon 4", DIK_4},
    {Action::Weapon5, "weapon-5", "Weapon 5", DIK_5},
    {Action::Weapon6, "weapon-6", "Weapon 6", DIK_6},
    {Action::Weapon7, "weapon-7", "Weapon 7", DIK_7},
    {Action::PreviousWeapon, "previous-weapon", "Previous weapon", DIK_PREVTRACK},
    {Action::NextWeapon, "next-weapon", "Next weapon", DIK_NEXTTRACK},
    {Action::EndGame, "end-game", "End the game", DIK_ESCAPE},
    {Action::Pause, "pause", "Pause", 0},
    {Action::Mute, "mute", "Mute", 0},
    {Action::Screenshot, "screenshot", "Screenshot", 0},
    {Action::FullScreen, "fullscreen", "Full screen", 0},
}};

Bindings makeDefaults() {
    Bindings b{};
    auto set = [&b](Action a, SDL_Scancode first, SDL_Scancode second, int button) {
        b[static_cast<std::size_t>(a)] = Binding{{first, second}, button};
    };
    set(Action::TurnLeft, SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    set(Action::TurnRight, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    set(Action::Fire, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_A);
    const SDL_Scancode main[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                 SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7};
    const SDL_Scancode keypad[] = {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4,
                                   SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7};
    for (int i = 0; i < 7; ++i)
        set(static_cast<Action>(static_cast<int>(Action::Weapon1) + i), main[i], keypad[i], NO_BUTTON);
    set(Action::PreviousWeapon, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    set(Action::NextWeapon, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    set(Action::EndGame, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_B);
    set(Action::Pause, SDL_SCANCODE_P, SDL_SCANCODE_PAUSE, SDL_CONTROLLER_BUTTON_START);
    set(Action::Mute, SDL_SCANCODE_M, SDL_SCANCODE_UNKNOWN, NO_BUTTON);
    set(Action::Screenshot, SDL_SCANCODE_F12, SDL_SCANCODE_UNKNOWN, NO_BUTTON);
    set(Action::FullScreen, SDL_SCANCODE_F11, SDL_SCANCODE_UNKNOWN, NO_BUTTON);
    return b;
}

std::mutex lock;

Bindings& current() {
    static Bindings bindings = defaultBindings();
    return bindings;
}

} // namespace

const std::array<ActionInfo, ACTION_COUNT>& actionInfos() { return INFOS; }

const Bindings& defaultBindings() {
    static const Bindings defaults = makeDefaults();
    return defaults;
}

Bindings bindings() {
    std::lock_guard guard(lock);
    return current();
}

void setBindings(const Bindings& bindings) {
    std::lock_guard guard(lock);
    current() = bindings;
}

int keyFromName(std::string_view name) {
    if (name.empty())
        return NO_KEY;
    return SDL_GetScancodeFromName(std::string(name).c_str());
}

std::string keyName(int key) {
    if (key <= NO_KEY || key >= SDL_NUM_SCANCODES)
        return "";
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
}

int buttonFromName(std::string_view name) {
    if (name.empty())
        return NO_BUTTON;
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(std::string(name).c_str());
    return button == SDL_CONTROLLER_BUTTON_INVALID ? NO_BUTTON : static_cast<int>(button);
}

std::string buttonName(int button) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    return name ? name : "";
}

namespace {
std::atomic<Device> last{Device::Keyboard};
std::atomic<Device> controller{Device::Xbox};
} // namespace

Device lastDevice() { return last.load(); }

Device lastController() { return controller.load(); }

void noteDevice(Device device) {
    last = device;
    if (device != Device::Keyboard)
        controller = device;
}

void noteControllerPlugged(Device kind) { controller = kind; }

std::string buttonWord(int button, Device kind) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return "D-pad up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return "D-pad down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return "D-pad left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return "D-pad right";
    case SDL_CONTROLLER_BUTTON_PADDLE1:
    case SDL_CONTROLLER_BUTTON_PADDLE2:
    case SDL_CONTROLLER_BUTTON_PADDLE3:
    case SDL_CONTROLLER_BUTTON_PADDLE4:
        return "Paddle " + std::to_string(button - SDL_CONTROLLER_BUTTON_PADDLE1 + 1);
    case SDL_CONTROLLER_BUTTON_TOUCHPAD:
        return "Touchpad";
    default:
        break;
    }
    // By place: bottom, right, left, top face buttons; back, guide, start;
    // stick presses; shoulders; the extra button.
    struct Words {
        const char* face[4];
        const char *back, *guide, *start, *leftStick, *rightStick, *leftShoulder, *rightShoulder, *misc;
    };
    static const Words XBOX{{"A", "B", "X", "Y"}, "View", "Guide", "Menu", "LS", "RS", "LB", "RB", "Share"};
    static const Words PLAYSTATION{
        {"Cross", "Circle", "Square", "Triangle"}, "Share", "PS", "Options", "L3", "R3", "L1", "R1", "Mute"};
    static const Words NINTENDO{{"B", "A", "Y", "X"}, "-", "Home", "+",      "Left stick",
                                "Right stick",        "L", "R",    "Capture"};
    const Words& w = kind == Device::Nintendo                                      ? NINTENDO
                     : kind == Device::PlayStation || kind == Device::PlayStation5 ? PLAYSTATION
                                                                                   : XBOX;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_Y:
        return w.face[button - SDL_CONTROLLER_BUTTON_A];
    case SDL_CONTROLLER_BUTTON_BACK:
        return kind == Device::PlayStation5 ? "Create" : w.back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return w.guide;
    case SDL_CONTROLLER_BUTTON_START:
        return w.start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return w.leftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return w.rightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return w.leftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return w.rightShoulder;
    case SDL_CONTROLLER_BUTTON_MISC1:
        return w.misc;
    default:
        return "";
    }
}

int chooseButton(Device kind) { return kind == Device::Nintendo ? SDL_CONTROLLER_BUTTON_B : SDL_CONTROLLER_BUTTON_A; }

int backButton(Device kind) { return kind == Device::Nintendo ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_B; }

} // namespace platform
