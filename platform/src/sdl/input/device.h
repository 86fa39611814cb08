// The keyboard and mouse devices the DirectInput object makes, kept up to
// date by a watch on SDL's events.
#pragma once

#include "platform/dinput.h"

namespace platform::sdl {

enum class DeviceKind { Keyboard, Mouse };

// A new device of that kind, with the event watch in place.
IDirectInputDevice7* createInputDevice(DeviceKind kind);

} // namespace platform::sdl
