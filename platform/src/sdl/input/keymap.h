// Physical keys: SDL scancodes to the key codes of the keyboard state.
#pragma once

#include "platform/windows.h"

namespace platform::sdl {

// The key code of an SDL scancode, or 0 for a key the standard keyboard does
// not have. Keypad keys keep their own codes whatever the NumLock state.
BYTE keyCodeOf(int scancode);

} // namespace platform::sdl
