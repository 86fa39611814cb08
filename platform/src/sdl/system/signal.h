// The game's side of endOnSignals (platform/port_signals.h).
#pragma once

namespace platform::sdl {

// True once for each TERM, INT or HUP that came in.
bool takeEndRequest();
// The last of those signals to come in, or 0; not taken by the above, for
// a loop that never reads the window's messages (an unseen replay).
int endSignal();

// Brackets a modal message box, which runs a loop of its own: a signal
// while it is open closes it from outside. Returns false when a signal
// already came, and the box should not open.
bool messageBoxOpening();
void messageBoxClosed();

// Ends the process at once with one line and exit status 1, after what
// keepBeforeAbruptEnd named is kept.
[[noreturn]] void endAbruptly(const char* why);

} // namespace platform::sdl
