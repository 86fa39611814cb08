// The keyboard and mouse devices the DirectInput object makes, kept up to
// date by a watch on SDL's events.
#pragma once

#include "platform/dinput.h"

namespace platform::sdl {

enum class DeviceKind { Keyboard, Mouse };

// A new device of that kind, with the event watch in place.
IDirectInputDevice7* createInputDevice(DeviceKind kind);

// The devices' side of a pause: lets the pointer go while paused; takes it
// again afterwards when the game window has the focus, with what was pressed
// or moved meanwhile forgotten.
void pauseInput(bool paused);

// What is pressed or held now reaches the game only once pressed again, as
// after a pause.
void forgetHeldInput();

// The kinds of the game's input (QS_ bits) that came since the device of that
// kind was last read.
DWORD inputCameSinceRead();

// While the port's own layer is up, the pointer is free to point at it; the
// game still reads the buttons.
void letPointerGo(bool go);

} // namespace platform::sdl
