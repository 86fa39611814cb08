// The player's controls, and SDL's names for keys and controller buttons.
#include "platform/port_controls.h"

#include "platform/dinput.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <mutex>

namespace platform {

namespace {

// Lists the game's actions, keeps the keys and controller buttons bound to them, and turns both
// into names and back. A key is an int in one of two forms: a scancode for a place on the
// keyboard, or LABELLED with a character for the place where the layout has it. setBindings stores
// either form, and bindings() resolves labels through placeOf on each call, so they follow the
// layout. keySavedName and keyFromName do not consult the layout; keyName and keyPressed do, with
// a US table until SDL's video has started. A mutex guards the bindings, atomics the devices last
// seen.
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

// Gives each action listed in INFOS its two keys and one button. Most keys are scancodes and so
// stay at their place on any layout; Pause and Mute use labels instead.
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
    // Counts on Weapon1 to Weapon7 being consecutive in Action: i = 3 gives Weapon4 the 4 of the
    // number row and the 4 of the keypad.
    for (int i = 0; i < 7; ++i)
        set(static_cast<Action>(static_cast<int>(Action::Weapon1) + i), main[i], keypad[i], NO_BUTTON);
    set(Action::PreviousWeapon, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    set(Action::NextWeapon, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    set(Action::EndGame, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN, SDL_CONTROLLER_BUTTON_B);
    // Mnemonic keys go by their label, as the layout places it.
    b[static_cast<std::size_t>(Action::Pause)] =
        Binding{{LABELLED | 'p', SDL_SCANCODE_PAUSE}, SDL_CONTROLLER_BUTTON_START};
    b[static_cast<std::size_t>(Action::Mute)] = Binding{{LABELLED | 'm', NO_KEY}, NO_BUTTON};
    set(Action::Screenshot, SDL_SCANCODE_F12, SDL_SCANCODE_UNKNOWN, NO_BUTTON);
    set(Action::FullScreen, SDL_SCANCODE_F11, SDL_SCANCODE_UNKNOWN, NO_BUTTON);
    return b;
}

// Guards current(). It is held only to copy the bindings in or out, not during the calls to SDL
// that resolve labels.
std::mutex lock;

constexpr int LAST_CHARACTER = 0x10FFFF;

// Tells a scancode from NO_KEY and from a labelled key, whose value lies outside the scancode
// range. It also makes a key fit to index the layout tables.
bool isPlace(int key) { return key > NO_KEY && key < SDL_NUM_SCANCODES; }
// SDL numbers this row 1 to 9 and then 0, so the range ends at SDL_SCANCODE_0.
bool isNumberRow(int scancode) { return scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0; }

// A character a key can be named by: not a blank, not a control.
bool printable(SDL_Keycode key) {
    // SDL marks the keycodes of keys without a character, such as F1 or the arrows, with
    // SDLK_SCANCODE_MASK.
    return key > ' ' && key != 0x7F && key <= LAST_CHARACTER && (key & SDLK_SCANCODE_MASK) == 0;
}

// What a US layout gives at each place, for the time before SDL has read the
// player's layout (and for the places of labels the layout lacks).
const std::array<SDL_Keycode, SDL_NUM_SCANCODES>& usLayout() {
    // Built once, on first use, by taking SDL's name of each place back to a keycode: the place
    // named "A" gives 'a'. Places without a name keep 0.
    static const std::array<SDL_Keycode, SDL_NUM_SCANCODES> keys = [] {
        std::array<SDL_Keycode, SDL_NUM_SCANCODES> made{};
        for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
            const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
            if (*name)
                made[static_cast<std::size_t>(scancode)] = SDL_GetKeyFromName(name);
        }
        return made;
    }();
    return keys;
}

// Searches from the lowest scancode, so the first of several places with the same key wins. The
// key must not be 0, which unnamed places hold; the callers pass printable keys only.
int usPlace(SDL_Keycode key) {
    const auto& keys = usLayout();
    for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode)
        if (keys[static_cast<std::size_t>(scancode)] == key)
            return scancode;
    return NO_KEY;
}

// SDL holds the layout's keys once its video has started.
bool layoutKnown() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The scancode indexes the US table unchecked, so callers make sure it is a place first.
SDL_Keycode layoutKey(int scancode) {
    return layoutKnown() ? SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode))
                         : usLayout()[static_cast<std::size_t>(scancode)];
}

// The first place the layout gives the key at, as SDL finds it.
int layoutPlace(SDL_Keycode key) { return layoutKnown() ? SDL_GetScancodeFromKey(key) : usPlace(key); }

// Encodes one code point as one to four bytes, six bits in each byte after the first. For example
// 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). The value is not checked here.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The one character the text is, or 0 when it is not exactly one well-formed one.
char32_t oneCharacter(std::string_view text) {
    if (text.empty())
        return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    // The leading bits of the first byte tell the length; 0 stands for a byte that cannot start a
    // character. Longer names such as "F1" then fail the size test below, which is how callers
    // tell a label from a key's name.
    const std::size_t length = first < 0x80           ? 1
                               : (first >> 5) == 0x6  ? 2
                               : (first >> 4) == 0xE  ? 3
                               : (first >> 3) == 0x1E ? 4
                                                      : 0;
    if (length == 0 || text.size() != length)
        return 0;
    // Drops the length bits of the first byte: for two bytes the mask is 0x1F, so 0xC3 leaves 3,
    // and the next byte 0xA9 makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // The smallest value that needs each length, indexed by length. It refuses overlong forms:
    // 0xC0 0x80 decodes to 0, below the 0x80 that two bytes start at. Surrogates are no characters
    // either.
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[length] || c > LAST_CHARACTER || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return c;
}

// Shows a to z as capitals, as keys are printed; keyFromName turns them back to the lower case of
// SDL's keycodes. Other characters stay as they are.
std::string labelName(SDL_Keycode key) {
    return utf8(static_cast<char32_t>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key));
}

// Compares without regard to ASCII case. The sizes are compared first, which also bounds the read,
// as a string_view need not end in a null.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SDL_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A run of count consecutive scancodes from first. The entry for SDL_SCANCODE_INTERNATIONAL1 names
// the third of its run "International 3".
struct OwnName {
    SDL_Scancode first;
    int count;
    const char* name; // followed by the number from 1 when count > 1
};
// Keys SDL has no name for.
constexpr OwnName OWN_NAMES[] = {
    {SDL_SCANCODE_NONUSBACKSLASH, 1, "Key left of Z"},
    {SDL_SCANCODE_NONUSHASH, 1, "Non-US #"},
    {SDL_SCANCODE_INTERNATIONAL1, 9, "International "},
    {SDL_SCANCODE_LANG1, 9, "Lang "},
};
constexpr std::string_view US_PLACE = "US ";
constexpr std::string_view NUMBERED = "Scancode ";

// A place by a name that means it on any layout.
std::string placeName(int scancode) {
    for (const OwnName& own : OWN_NAMES)
        if (scancode >= own.first && scancode < own.first + own.count)
            return own.count == 1 ? std::string(own.name) : own.name + std::to_string(scancode - own.first + 1);
    // SDL's name is used only when it leads back to this same scancode; an empty name, or one SDL
    // finds at another place, falls through to the number at the end.
    const char* sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    // A name of one character would read as a label: such a place is named
    // after a US keyboard's, but for the number row, 1 to 0 on every layout.
    if (*sdl && SDL_GetScancodeFromName(sdl) == scancode) {
        // The digits may stand bare because keyFromName reads "1" as the number row's place, not
        // as a label.
        if (isNumberRow(scancode) || !oneCharacter(sdl))
            return sdl;
        return std::string(US_PLACE) + sdl;
    }
    return std::string(NUMBERED) + std::to_string(scancode);
}

// The reverse of placeName, ignoring case: own names first, then "US " with one character, then
// "Scancode " with a number, and last SDL's own names.
int placeNamed(std::string_view name) {
    for (const OwnName& own : OWN_NAMES)
        for (int i = 0; i < own.count; ++i)
            if (sameText(name, own.count == 1 ? std::string(own.name) : own.name + std::to_string(i + 1)))
                return own.first + i;
    if (name.size() > US_PLACE.size() && sameText(name.substr(0, US_PLACE.size()), US_PLACE)) {
        const std::string rest(name.substr(US_PLACE.size()));
        if (oneCharacter(rest))
            return SDL_GetScancodeFromName(rest.c_str());
    }
    if (name.size() > NUMBERED.size() && sameText(name.substr(0, NUMBERED.size()), NUMBERED)) {
        int number = 0;
        for (char c : name.substr(NUMBERED.size())) {
            // Testing the size before each further digit keeps the number from overflowing,
            // however long the text: it is below SDL_NUM_SCANCODES when multiplied by ten.
            if (c < '0' || c > '9' || number >= SDL_NUM_SCANCODES)
                return NO_KEY;
            number = number * 10 + (c - '0');
        }
        return isPlace(number) ? number : NO_KEY;
    }
    return SDL_GetScancodeFromName(std::string(name).c_str());
}

// Starts as a copy of the defaults on first use. The caller must hold lock for as long as it uses
// the reference.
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

// Returns a copy in which each key is a scancode or NO_KEY. The stored labels stay untouched, so a
// later call can resolve them to other places after a change of layout.
Bindings bindings() {
    Bindings placed;
    {
        std::lock_guard guard(lock);
        placed = current();
    }
    for (Binding& binding : placed)
        for (int& key : binding.keys)
            key = placeOf(key);
    return placed;
}

void setBindings(const Bindings& bindings) {
    std::lock_guard guard(lock);
    current() = bindings;
}

// Scancodes pass through unchanged, a label gives the place where the layout has it, and anything
// else gives NO_KEY.
int placeOf(int key) {
    if (isPlace(key))
        return key;
    if ((key & ~LAST_CHARACTER) != LABELLED || !printable(key & LAST_CHARACTER))
        return NO_KEY;
    const SDL_Keycode label = key & LAST_CHARACTER;
    const int place = layoutPlace(label);
    // On a layout without a 'p', for example, the label falls back to the place of P on a US
    // keyboard, so the action keeps a key.
    return place != NO_KEY ? place : usPlace(label);
}

// Turns a pressed place into the form to bind. A label is used only if it leads back to this
// place: a second key with the same character keeps its scancode, as the label would find the
// first one. The number row keeps scancodes whatever the layout prints there.
int keyPressed(int scancode) {
    if (!isPlace(scancode))
        return NO_KEY;
    const SDL_Keycode label = layoutKey(scancode);
    if (!isNumberRow(scancode) && printable(label) && layoutPlace(label) == scancode)
        return LABELLED | label;
    return scancode;
}

int keyFromName(std::string_view name) {
    if (const char32_t c = oneCharacter(name)) {
        // Digits become places on the number row, matching keyPressed. Zero needs its own case
        // because SDL_SCANCODE_0 comes after SDL_SCANCODE_9.
        if (c >= '1' && c <= '9')
            return SDL_SCANCODE_1 + static_cast<int>(c - '1');
        if (c == '0')
            return SDL_SCANCODE_0;
        if (!printable(static_cast<SDL_Keycode>(c)))
            return NO_KEY;
        return LABELLED | static_cast<int>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name.empty() ? NO_KEY : placeNamed(name);
}

// The name to show the player on the present layout: the character at the key's place if that
// leads back to it, else the place's own name. A label without any place is still shown as its
// character.
std::string keyName(int key) {
    const int place = placeOf(key);
    if (place == NO_KEY)
        return (key & ~LAST_CHARACTER) == LABELLED ? keySavedName(key) : "";
    const SDL_Keycode label = layoutKey(place);
    if (printable(label) && layoutPlace(label) == place)
        return labelName(label);
    return placeName(place);
}

// Names the key as it is held, without asking the layout, so keyFromName can read it under another
// one: the scancode of A gives "US A", the label 'a' gives "A".
std::string keySavedName(int key) {
    if (isPlace(key))
        return placeName(key);
    if ((key & ~LAST_CHARACTER) == LABELLED && printable(key & LAST_CHARACTER))
        return labelName(key & LAST_CHARACTER);
    return "";
}

int buttonFromName(std::string_view name) {
    if (name.empty())
        return NO_BUTTON;
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(std::string(name).c_str());
    return button == SDL_CONTROLLER_BUTTON_INVALID ? NO_BUTTON : static_cast<int>(button);
}

// SDL gives null for a button it has no string for, which must not reach std::string; it becomes
// an empty name.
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

// The keyboard does not replace the controller kind, so lastController() still tells which pad's
// words to use after a key press.
void noteDevice(Device device) {
    last = device;
    if (device != Device::Keyboard)
        controller = device;
}

// Plugging in a controller changes which kind is remembered but not the last device used.
void noteControllerPlugged(Device kind) { controller = kind; }

// The printed name of a button on the given kind of controller, empty for one not covered. D-pad,
// paddles and touchpad read the same on each kind and are settled before the tables.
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
    // Any other kind, Device::Keyboard included, gets the Xbox words.
    const Words& w = kind == Device::Nintendo                                      ? NINTENDO
                     : kind == Device::PlayStation || kind == Device::PlayStation5 ? PLAYSTATION
                                                                                   : XBOX;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_Y:
        // Relies on SDL numbering A, B, X and Y in a row, the order of the face array:
        // SDL_CONTROLLER_BUTTON_B is entry 1, "Circle" on PlayStation and "A" on Nintendo.
        return w.face[button - SDL_CONTROLLER_BUTTON_A];
    case SDL_CONTROLLER_BUTTON_BACK:
        // The one word in which PlayStation5 differs from the PlayStation table it shares.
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

// On Nintendo the choosing button is SDL's B, which buttonWord names "A"; backButton is the mirror
// of this, so the two must change together.
int chooseButton(Device kind) { return kind == Device::Nintendo ? SDL_CONTROLLER_BUTTON_B : SDL_CONTROLLER_BUTTON_A; }

int backButton(Device kind) { return kind == Device::Nintendo ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_B; }

} // namespace platform
