#include "display/x11_present.h"

#include "system/signal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace platform::sdl {

namespace {

// Errors on our connection come late, with the next reply or event read:
// they are noted here and turn the presenter off. Those of other
// connections (SDL's) go on to the handler that was there before.
Display* errorsOf = nullptr;
// Stays set once an error came in; only open() clears it.
bool errorSeen = false;
XErrorHandler previousHandler = nullptr;

int noteError(Display* display, XErrorEvent* event) {
    if (display == errorsOf) {
        errorSeen = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

// A segment made and not yet marked to go with its last user.
int unmarkedSegment = -1;

// The server went away (or the connection to it broke), on our connection
// or SDL's: Xlib would end the process as soon as this returns.
int displayLost(Display*) {
    if (unmarkedSegment >= 0)
        shmctl(unmarkedSegment, IPC_RMID, nullptr);
    endAbruptly("the display went away; the game ends");
}

} // namespace

struct X11Presenter::Connection {
    Display* display = nullptr;
    Window window = 0;
    SDL_Window* sdlWindow = nullptr;
    GC gc = nullptr;
    int completion = 0;
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    SDL_Surface* surface = nullptr;
    // A picture was sent whose completion has not come back.
    bool pending = false;

    ~Connection() {
        destroyImage();
        if (gc)
            XFreeGC(display, gc);
        if (display) {
            XCloseDisplay(display);
            // Cleared only after the close, so that errors the closing connection still delivers
            // are noted here and not passed to the previous handler.
            errorsOf = nullptr;
            // Put back only our own: SDL may have set one of its own since.
            const XErrorHandler current = XSetErrorHandler(previousHandler);
            if (current != &noteError)
                XSetErrorHandler(current);
        }
    }

    // Reads what has come in without waiting for more.
    void takeEvents() {
        // Events other than the completion are read and dropped, which keeps the queue from
        // growing.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == completion)
                pending = false;
        }
    }

    void waitIdle() {
        if (!pending)
            return;
        takeEvents();
        if (pending) {
            // The server is behind: its reply comes after the completion.
            XSync(display, False);
            takeEvents();
            // Cleared even if no completion came: a put that failed with an error sends none.
            pending = false;
        }
    }

    void destroyImage() {
        // The SDL surface only borrows the image's memory, so it goes before the segment is
        // detached.
        if (surface)
            SDL_FreeSurface(surface);
        surface = nullptr;
        if (!image)
            return;
        waitIdle();
        XShmDetach(display, &shm);
        XSync(display, False);
        image->data = nullptr; // not XDestroyImage's to free
        XDestroyImage(image);
        image = nullptr;
        shmdt(shm.shmaddr);
        shm = XShmSegmentInfo{};
    }

    bool createImage(int width, int height) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || errorSeen)
            return false;
        image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                                &shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image)
            return false;
        const Uint32 format = SDL_MasksToPixelFormatEnum(
            image->bits_per_pixel, static_cast<Uint32>(attributes.visual->red_mask),
            static_cast<Uint32>(attributes.visual->green_mask), static_cast<Uint32>(attributes.visual->blue_mask), 0);
        // A segment is made only once the picture can go through it: one
        // made and left would outlive the game until the machine restarts.
        if (format == SDL_PIXELFORMAT_UNKNOWN) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        shm.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        unmarkedSegment = shm.shmid;
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(shm.shmid, IPC_RMID, nullptr);
            unmarkedSegment = -1;
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        shm.readOnly = True;
        const bool attached = XShmAttach(display, &shm);
        XSync(display, False);
        // Gone once both sides let go, however the game ends.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        unmarkedSegment = -1;
        if (!attached || errorSeen) {
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
            shmdt(shm.shmaddr);
            shm = XShmSegmentInfo{};
            return false;
        }
        surface = SDL_CreateRGBSurfaceWithFormatFrom(image->data, width, height, image->bits_per_pixel,
                                                     image->bytes_per_line, format);
        if (!surface) {
            destroyImage();
            return false;
        }
        return true;
    }
};

X11Presenter::X11Presenter() = default;
// Defined here because unique_ptr needs the complete Connection to delete it.
X11Presenter::~X11Presenter() = default;

bool X11Presenter::isOpen() const { return x_ != nullptr; }

bool X11Presenter::open(SDL_Window* window) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // One handler serves every connection of the process; set after SDL's
    // own start-up, it is the one that stays.
    XSetIOErrorHandler(&displayLost);
    if (errorsOf)
        return false;
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(XDisplayString(info.info.x11.display));
    if (!x->display)
        return false;
    errorsOf = x->display;
    errorSeen = false;
    previousHandler = XSetErrorHandler(&noteError);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(x->display, &major, &minor, &pixmaps))
        return false;
    x->window = info.info.x11.window;
    x->sdlWindow = window;
    x->completion = XShmGetEventBase(x->display) + ShmCompletion;
    XGCValues values{};
    values.graphics_exposures = False;
    x->gc = XCreateGC(x->display, x->window, GCGraphicsExposures, &values);
    XSync(x->display, False);
    if (errorSeen)
        return false;
    x_ = std::move(x);
    return true;
}

void X11Presenter::close() { x_.reset(); }

SDL_Surface* X11Presenter::surface() {
    if (!x_ || errorSeen)
        return nullptr;
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(x_->sdlWindow, &width, &height);
    if (width <= 0 || height <= 0)
        return nullptr;
    // A resize replaces the segment: surfaces handed out earlier become invalid, and the new one
    // starts zeroed, so the caller must draw the whole picture again.
    if (!x_->image || x_->image->width != width || x_->image->height != height) {
        x_->destroyImage();
        if (!x_->createImage(width, height))
            return nullptr;
    } else {
        x_->waitIdle();
    }
    return errorSeen ? nullptr : x_->surface;
}

bool X11Presenter::show(const SDL_Rect* rects, int count) {
    if (!x_ || !x_->image || errorSeen)
        return false;
    const SDL_Rect whole{0, 0, x_->image->width, x_->image->height};
    // Finds the last rectangle that touches the image, since that one must request the completion.
    // With a 640x480 image and rectangles at x 0 and x 700, last is 0; asking on the second, which
    // is skipped, would leave no completion to wait for.
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (SDL_HasIntersection(&rects[i], &whole))
            last = i;
    for (int i = 0; i <= last; ++i) {
        SDL_Rect r;
        if (!SDL_IntersectRect(&rects[i], &whole, &r))
            continue;
        // Only the last asks to be told when done: the server takes them in order.
        XShmPutImage(x_->display, x_->window, x_->gc, x_->image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), i == last ? True : False);
    }
    // With nothing visible to send, last stays -1 and no completion is expected.
    if (last >= 0) {
        x_->pending = true;
        // Without the flush the requests could sit in Xlib's buffer until a later call, and the
        // picture would show late.
        XFlush(x_->display);
    }
    return true;
}

void X11Presenter::finish() {
    if (x_)
        x_->waitIdle();
}

} // namespace platform::sdl
