/*
 * Turns SDL scancodes into the DIK_ codes of the keyboard state, first by position alone and then
 * through the player's bindings. The list of pairs is spread at compile time into a table indexed
 * by scancode, so a lookup is one bounds check and one read. The bindings step starts from that
 * plain code, walks the actions to collect the codes the key is bound to, and falls back on the
 * plain code only when no action lays claim to it. Nothing here changes at run time: results
 * depend on the arguments and constant tables alone.
 */
#include "input/keymap.h"

#include "platform/dinput.h"

#include <SDL_scancode.h>

#include <array>

namespace platform::sdl {
namespace {

// One row of the list below. Two scancodes may share a code, as both backslash keys do, but a
// scancode listed twice would keep only its last code.
struct KeyPair {
    SDL_Scancode scancode;
    BYTE code;
};

// Every key of a 105-key keyboard: the main block, the function row, the
// navigation and arrow keys and the keypad.
constexpr KeyPair KEY_PAIRS[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3},
    {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7},
    {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9},
    {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE},

    {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_1, DIK_1},
    {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3},
    {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6},
    {SDL_SCANCODE_7, DIK_7},
    {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9},
    {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK},

    {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q},
    {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E},
    {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y},
    {SDL_SCANCODE_U, DIK_U},
    {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O},
    {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN},

    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_A, DIK_A},
    {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_J, DIK_J},
    {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    // The key left of Return: SDL names it after the US or the ISO layout.
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},

    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N},
    {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD},
    {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},

    {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_LGUI, DIK_LWIN},
    {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL},

    {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_HOME, DIK_HOME},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT},

    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
};

// Runs in the compiler, so a scancode outside the array stops the build instead of writing out of
// bounds.
constexpr std::array<BYTE, SDL_NUM_SCANCODES> buildTable() {
    // The braces zero every entry, and 0 is what a scancode without a pair must give.
    std::array<BYTE, SDL_NUM_SCANCODES> table{};
    for (const KeyPair& pair : KEY_PAIRS)
        table[pair.scancode] = pair.code;
    return table;
}

constexpr std::array<BYTE, SDL_NUM_SCANCODES> KEY_TABLE = buildTable();

} // namespace

BYTE keyCodeOf(int scancode) {
    // Checked before the cast below, which would turn a negative scancode into a huge index.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return KEY_TABLE[static_cast<std::size_t>(scancode)];
}

// Writes the codes in the order of actionInfos(), so a key bound to two actions gives both. The
// caller's array needs room for MOST_BOUND_CODES entries, and only the returned number of them is
// written.
int boundKeyCodes(int scancode, const platform::Bindings& bindings, BYTE* codes) {
    // The game takes a weapon's keypad digit as well as its main one: a
    // keypad key bound to a weapon keeps its own code.
    constexpr BYTE KEYPAD[] = {DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4,
                               DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7};
    int count = 0;
    // May be 0, as for F13, which has no pair; such a key can still be bound and then gives its
    // action's code.
    const BYTE own = keyCodeOf(scancode);
    bool ownIsAnAction = false;
    for (const platform::ActionInfo& info : platform::actionInfos()) {
        if (info.gameCode == 0)
            continue;
        // Counts from Weapon1, so the seven weapon actions must stay consecutive in the enum and
        // in the order of KEYPAD.
        const int weapon = static_cast<int>(info.action) - static_cast<int>(platform::Action::Weapon1);
        const bool isWeapon = weapon >= 0 && weapon < static_cast<int>(std::size(KEYPAD));
        // Noted for each action with a game code, bound to this key or not. A key whose own code
        // belongs to an action thus goes silent once the player moves that action elsewhere, and
        // so do unbound keypad digits 1 to 7.
        ownIsAnAction = ownIsAnAction || info.gameCode == own || (isWeapon && KEYPAD[weapon] == own);
        const platform::Binding& b = bindings[static_cast<std::size_t>(info.action)];
        // Keypad 3 bound to the third weapon (index 2) matches KEYPAD[2] and gives DIK_NUMPAD3;
        // bound to the first, it gives that weapon's gameCode. One action adds one code even if
        // both its slots hold the key, and codes past the limit are dropped.
        if (scancode != platform::NO_KEY && (b.keys[0] == scancode || b.keys[1] == scancode) &&
            count < MOST_BOUND_CODES)
            codes[count++] = isWeapon && KEYPAD[weapon] == own ? own : info.gameCode;
    }
    // Has to wait for the whole loop, since a later action may still claim the code.
    if (own && !ownIsAnAction && count == 0)
        codes[count++] = own;
    return count;
}

} // namespace platform::sdl
