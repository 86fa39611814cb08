// Logging out of the desktop sends TERM, Ctrl+C in a terminal sends INT,
// closing the terminal sends HUP: each ends the game the way closing its
// window does, in every state.
#pragma once

namespace platform {

// What to keep when the game has to end at once, without going back through
// its loop: its display went away. Called once, before the process ends.
void keepBeforeAbruptEnd(void (*keep)());

// Takes over TERM, INT and HUP for the rest of the process. Called once by the
// program entry, before anything else starts.
void endOnSignals();

} // namespace platform
