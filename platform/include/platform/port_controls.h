// The player's controls: which physical keys and controller button stand for
// each of the game's actions. The game keeps reading the key codes of its
// own key map; the SDL side turns the keys the player chose into those codes
// (and carries out pause, mute, screenshot and full screen itself). The
// mouse keeps its fixed roles, and so do the left stick (turn), the right
// trigger (fire), Back (end the game) and Alt+Enter (full screen).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class Action : std::uint8_t {
    TurnLeft,
    TurnRight,
    Fire,
    Weapon1,
    Weapon2,
    Weapon3,
    Weapon4,
    Weapon5,
    Weapon6,
    Weapon7,
    PreviousWeapon,
    NextWeapon,
    EndGame,
    Pause,
    Mute,
    Screenshot,
    FullScreen,
};
inline constexpr int ACTION_COUNT = static_cast<int>(Action::FullScreen) + 1;
inline constexpr int KEYS_PER_ACTION = 2;

// A key is either a place on the keyboard, an SDL scancode (the number row,
// the arrows, Space: the same key on every layout), or LABELLED with a
// character: the key the player's layout prints that character on, wherever
// the layout puts it (M for mute is the key labelled M on any layout). 0 for
// none. A button is an SDL controller button, -1 for none.
inline constexpr int NO_KEY = 0;
inline constexpr int LABELLED = 1 << 24;
inline constexpr int NO_BUTTON = -1;

struct Binding {
    std::array<int, KEYS_PER_ACTION> keys{NO_KEY, NO_KEY};
    int button = NO_BUTTON;
    bool operator==(const Binding&) const = default;
};
using Bindings = std::array<Binding, ACTION_COUNT>;

struct ActionInfo {
    Action action;
    const char* name;  // in the settings file: key-<name>, pad-<name>
    const char* label; // on the menu's page
    // The key code the game reads for it; 0 for those the SDL side carries out.
    std::uint8_t gameCode;
};
const std::array<ActionInfo, ACTION_COUNT>& actionInfos();
inline const ActionInfo& actionInfo(Action action) { return actionInfos()[static_cast<std::size_t>(action)]; }

const Bindings& defaultBindings();

// Read by the SDL side on every key and button; the defaults until set.
// What it reads has every key as a place (a scancode), the labelled ones
// found on the layout in use now. Safe from any thread.
Bindings bindings();
void setBindings(const Bindings& bindings);

// Where a key is on the keyboard now: its scancode. A labelled key the
// layout has no such label for is where a US keyboard has it, or NO_KEY.
int placeOf(int key);
// What pressing the key at a place binds: the key by its label when the
// layout prints a character on it that no other key has first, else the
// place (the number row, and keys without a character, always).
int keyPressed(int scancode);

// Names of keys. The Controls page shows what the layout prints on the key
// now ("M", "A", "1", "Space", "Left Ctrl", "Keypad 1"); the settings file
// keeps a labelled key by its character and a place by a name that means
// that place on any layout ("Space", "F11", "US ;", "Key left of Z",
// "International 1", "Scancode 200"). keyFromName reads both, and SDL's
// own names; NO_KEY for a name it does not know. "" for none.
int keyFromName(std::string_view name);
std::string keyName(int key);
std::string keySavedName(int key);
// SDL's names for controller buttons: "a", "dpleft", "start".
int buttonFromName(std::string_view name);
std::string buttonName(int button);

// What the player has in hand, for the words the screens use: the keyboard
// (and the mouse), or a controller of a kind. SDL's buttons are named by
// their place: A the bottom face button, B the right, X the left, Y the top.
enum class Device : std::uint8_t { Keyboard, Xbox, PlayStation, PlayStation5, Nintendo };
// The device pressed last; the keyboard until a controller is.
Device lastDevice();
// The kind of controller pressed or plugged in last; Xbox when none was.
Device lastController();
// The keyboard leaves the last controller as it was.
void noteDevice(Device device);
void noteControllerPlugged(Device kind);

// A button as a controller of that kind prints it: "A", "Cross", "ZL",
// "D-pad left"; "" for none. The keyboard reads as Xbox.
std::string buttonWord(int button, Device controller);
// The buttons that choose and go back on that kind, as its players expect:
// on a Nintendo pad the right face button chooses and the bottom one goes
// back, on the others the bottom one chooses and the right one goes back.
int chooseButton(Device controller);
int backButton(Device controller);

} // namespace platform
