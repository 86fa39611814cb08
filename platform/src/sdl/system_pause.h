// Stopping play while the player is away or asks for it: the message pump
// holds the game's frames back, the sound device stops where it is, the
// pointer is let go and the picture shows a "Paused" line. Everything
// carries on from the same point when the pause ends.
#pragma once

#include "platform/windows.h"

namespace platform::sdl {

enum class PauseReason : unsigned {
    Away = 1,   // the window lost the focus or was minimised
    Player = 2, // P, Pause, a controller's Start, or its controller gone
};

// Sets or clears one reason; play stops while any is set. Away counts only
// when the player's options ask for pausing on focus loss.
void setPaused(PauseReason reason, bool on);
void togglePaused(PauseReason reason);
bool gamePaused();
// Clears every reason without the effects, when the game window goes.
void forgetPause();

// Keeps the paused picture on the screen: after the window was uncovered or
// switched, and to serve F12. The message pump calls it while it waits.
void refreshDisplayWhilePaused();

// Milliseconds spent paused so far, which the game's tick count leaves out.
DWORD pausedMilliseconds();

} // namespace platform::sdl
