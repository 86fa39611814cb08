// Program entry, the game window and the main loop.
#pragma once

#include "platform/windows.h"

#include <cstdint>

extern std::int32_t classRegistered;
extern std::int32_t windowCreated;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
int createMainWindow(const char* title);
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int shutdownGame();
// The class record every registration of the game window class uses.
WNDCLASSEXA gameWindowClass();

// The message and frame loop of WinMain: while `running` is set, take at
// most one message, run one frame (until the game has shut down) and pace
// the iteration to at least 33 ms. Returns the exit code.
using FrameFunction = int (*)();
int runMainLoop(FrameFunction frame);

// Puts the shell's own state back to that of a fresh process.
void resetShellForTests();
