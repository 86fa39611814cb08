// Program entry: start-up, then the loop.
#pragma once

#include "platform/windows.h"

// Only the instance handle is used. Returns the exit code.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
