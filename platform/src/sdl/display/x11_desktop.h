// What the X server's window manager does for the game window.
#pragma once

#include <SDL.h>

namespace platform::sdl {

// Whether a window manager runs on the window's X server and puts windows in
// full screen when they ask (_NET_WM_STATE_FULLSCREEN). False for a window
// that is not on X11, and on a bare server, where a window has to cover the
// screen by itself.
bool windowManagerDoesFullScreen(SDL_Window* window);

// The file descriptor of the window's X server connection, or -1 for a
// window that is not on X11.
int xConnection(SDL_Window* window);

} // namespace platform::sdl
