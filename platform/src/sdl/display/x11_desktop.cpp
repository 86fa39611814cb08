/*
 * Asks Xlib, over the connection SDL already holds, what the window manager does and where it put
 * the window. Each public function starts from SDL_GetWindowWMInfo and gives up unless the window
 * is on X11. Properties are read through listProperty; managerRuns must confirm a live manager
 * before windowManagerDoesFullScreen believes the root window's list. errorSeen carries an error
 * from noteError back to managerRuns.
 */
#include "display/x11_desktop.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::sdl {

namespace {

// A window manager that has gone leaves its property on the root window
// behind, naming a window that no longer exists: asking about that one is
// an error, caught here instead of ending the program.
bool errorSeen = false;
// Xlib ignores the value returned; returning at all is what lets the program go on.
int noteError(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}

// The values of a 32-bit list property of `window` of type `type`, freed by
// the caller with XFree; null when there is none.
unsigned long* listProperty(Display* display, Window window, Atom property, Atom type, unsigned long& count) {
    Atom actualType = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    // The limit counts 32-bit units, so a longer list is cut at 4096 values. Xlib hands format 32
    // data back as longs, 8 bytes each on 64-bit Linux, hence the pointer type returned.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data) != Success)
        return nullptr;
    // Success also covers a property that is absent or of another type.
    if (actualType != type || format != 32 || count == 0) {
        if (data)
            XFree(data);
        count = 0;
        return nullptr;
    }
    return reinterpret_cast<unsigned long*>(data);
}

// The window a running manager names on the root window, which names
// itself in turn.
bool managerRuns(Display* display, Window root, Atom check) {
    unsigned long count = 0;
    unsigned long* named = listProperty(display, root, check, XA_WINDOW, count);
    if (!named)
        return false;
    const Window manager = named[0];
    XFree(named);
    XSync(display, False); // earlier errors to the handler they belong to
    errorSeen = false;
    const XErrorHandler previous = XSetErrorHandler(&noteError);
    unsigned long* itself = listProperty(display, manager, check, XA_WINDOW, count);
    // Errors must arrive while noteError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    // If the named window is gone, the read fails; if its number now belongs to another window,
    // that one does not name itself.
    const bool runs = itself && !errorSeen && itself[0] == manager;
    if (itself)
        XFree(itself);
    return runs;
}

} // namespace

int xConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the struct the caller was built with.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return -1;
    return ConnectionNumber(info.info.x11.display);
}

bool windowManagerDoesFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes))
        return false;
    const Window root = attributes.root;
    if (!managerRuns(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)))
        return false;
    // False creates a missing atom, so this is never None for want of a manager.
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    unsigned long count = 0;
    unsigned long* supported =
        listProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, count);
    bool found = false;
    for (unsigned long i = 0; supported && i < count; ++i)
        found = found || supported[i] == fullScreen;
    if (supported)
        XFree(supported);
    return found;
}

bool x11Placement(SDL_Window* window, X11Placement& placement) {
    // A reused struct keeps no old values, whichever way this returns.
    placement = X11Placement{};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    const Window own = info.info.x11.window;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, own, &attributes))
        return false;
    Window child = None;
    // The attributes' x and y are relative to the parent, which may be the manager's frame. With a
    // frame at 100,100 and the window 4,24 inside it, this gives 104,124.
    if (!XTranslateCoordinates(display, own, attributes.root, 0, 0, &placement.x, &placement.y, &child))
        return false;
    unsigned long count = 0;
    if (unsigned long* frame =
            listProperty(display, own, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, count)) {
        // The property's order is left, right, top, bottom; a shorter list leaves the zeros.
        if (count >= 4) {
            placement.frameLeft = static_cast<int>(frame[0]);
            placement.frameRight = static_cast<int>(frame[1]);
            placement.frameTop = static_cast<int>(frame[2]);
            placement.frameBottom = static_cast<int>(frame[3]);
        }
        XFree(frame);
    }
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    if (unsigned long* state =
            listProperty(display, own, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, count)) {
        for (unsigned long i = 0; i < count; ++i)
            placement.fullScreen = placement.fullScreen || state[i] == fullScreen;
        XFree(state);
    }
    return true;
}

} // namespace platform::sdl
