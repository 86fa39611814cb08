// Physical keys: SDL scancodes to the key codes of the keyboard state.
#pragma once

#include "platform/port_controls.h"
#include "platform/windows.h"

namespace platform::sdl {

// The key code of an SDL scancode, or 0 for a key the standard keyboard does
// not have. Keypad keys keep their own codes whatever the NumLock state.
BYTE keyCodeOf(int scancode);

// What a key gives with the player's controls: the codes of the actions it
// is bound to; a key bound to none, its own code unless that is one the
// actions give. At
// most MOST_BOUND_CODES of them; returns how many.
inline constexpr int MOST_BOUND_CODES = 20;
int boundKeyCodes(int scancode, const platform::Bindings& bindings, BYTE* codes);

} // namespace platform::sdl
