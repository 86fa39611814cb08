// The input devices' side of a pause.
#pragma once

namespace platform::sdl {

// Lets the pointer go while paused; takes it again afterwards when the game
// window has the focus, with what was pressed or moved meanwhile forgotten.
void pauseInput(bool paused);

} // namespace platform::sdl
