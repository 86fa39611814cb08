// The shell's own state, one instance each for the process.
#pragma once

#include "platform/windows.h"

#include <cstdint>

// 1 once the window class has been registered in this process.
extern std::int32_t classRegistered;
// 1 once createMainWindow has created a window.
extern std::int32_t windowCreated;
// The last message the loop took; its wParam is the exit code.
extern MSG lastMessage;
// Set by shutdownGame: no frame runs after it.
extern bool gameShutDown;

// Puts the shell's own state back to that of a fresh process.
void resetShellForTests();
