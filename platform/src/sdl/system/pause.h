// Stopping play while the player is away or asks for it: the message pump
// holds the game's frames back, the sound device stops where it is, the
// pointer is let go and the picture shows a "Paused" line. Everything
// carries on from the same point when the pause ends.
#pragma once

#include "platform/windows.h"

namespace platform::sdl {

enum class PauseReason : unsigned {
    Unfocused = 1, // the window lost the focus
    Player = 2,    // P, Pause, a controller's Start, or its controller gone
    Minimised = 4, // each comes back on its own: restored is not focused
};

// Sets or clears one reason; play stops while any is set. Unfocused and
// Minimised count only when the player's options ask for pausing on focus
// loss.
void setPaused(PauseReason reason, bool on);
void togglePaused(PauseReason reason);
bool gamePaused();
// Clears every reason, when the game window goes. Called after the game
// has shut down, so that resuming cannot let the sound out for a moment.
void forgetPause();

// Keeps the paused picture on the screen: after the window was uncovered or
// switched, and to serve F12. The message pump calls it while it waits.
void refreshDisplayWhilePaused();

// When a pause begins: the pointer moves the menu's cursor only once it has
// moved from where it rests (letting the pointer go may report it there).
void forgetMenuPointer();

// Milliseconds spent paused so far, which the game's tick count leaves out.
DWORD pausedMilliseconds();

} // namespace platform::sdl
