// The game window: its class, its creation and its procedure.
#pragma once

#include "platform/windows.h"

// The class record every registration of the game window class uses.
WNDCLASSEXA gameWindowClass();
// Registers the game window class; success sets `classRegistered`. A failure
// is silent: creating the window will try again.
void registerWindowClass();
// Registers the class first unless that has succeeded. Returns 1 when a
// window was created, 0 when not; `mainWindow` holds the result either way.
int createMainWindow(const char* title);
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
