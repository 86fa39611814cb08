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

// Where the server has the window now, as the window manager left it.
struct X11Placement {
    int x = 0, y = 0; // the window's own top left corner on the screen, frame left out
    // The manager's frame around it (_NET_FRAME_EXTENTS), 0 without one.
    int frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    bool fullScreen = false; // the manager still has it in _NET_WM_STATE_FULLSCREEN
};
// False for a window that is not on X11 or that the server does not know.
bool x11Placement(SDL_Window* window, X11Placement& placement);

} // namespace platform::sdl
