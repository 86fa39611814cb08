/*
 * Drives the X server and child processes for the end-to-end tests. A search walks the window tree
 * down from the root comparing exact titles, and the id it finds can be passed on to ask for a
 * close or to read a position. XSession methods check the display first and give back an empty
 * result without one. Child keeps a pid and a reaped flag, which decide whether there is still a
 * process to poll, kill or collect. Waiting is done by polling with short sleeps.
 */
#include "x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

void Screenshot::savePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (std::uint32_t p : pixels) {
        // A pixel 0x00FF8000 goes out as the bytes FF 80 00, the order P6 wants whatever the byte
        // order of the machine.
        const char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                             static_cast<char>(p & 0xFF)};
        out.write(rgb, 3);
    }
}

namespace {
// A window can vanish between finding it and using it; that is not fatal
// for a test that looks again.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
} // namespace

// The handler is set before the display opens and holds for the whole process, so every connection
// shares it. Xlib's default handler would end the test program on the first error.
XSession::XSession() {
    XSetErrorHandler(ignoreErrors);
    display_ = XOpenDisplay(nullptr);
}

XSession::~XSession() {
    if (display_)
        XCloseDisplay(display_);
}

namespace {

// Prefers the UTF-8 title and falls back to the older WM_NAME when that is absent or empty.
std::string titleOf(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty())
            return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Depth first, the window itself before its children, ending at the first match.
Window search(Display* display, Window window, const std::string& title) {
    if (titleOf(display, window) == title)
        return window;
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished during the walk counts as a branch without a match.
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = search(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

unsigned long XSession::findWindow(const std::string& title) const {
    if (!display_)
        return 0;
    XSync(display_, False);
    return search(display_, DefaultRootWindow(display_), title);
}

unsigned long XSession::waitForWindow(const std::string& title, int timeoutMs) const {
    // Only the sleeps are counted, so the real wait can be longer. A timeout of 100 looks twice,
    // at 0 and 50; a timeout of 0 does not look at all.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (unsigned long w = findWindow(title))
            return w;
        sleepMs(50);
    }
    return 0;
}

Screenshot XSession::grab() const {
    Screenshot shot;
    if (!display_)
        return shot;
    Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, root, &attributes);
    XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    // Widened before multiplying, so the product is not computed in int.
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    // Stored row by row, as Screenshot::at reads it, with the bits above the 24 colour bits masked
    // off.
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return shot;
}

void XSession::requestClose(unsigned long window) const {
    if (!display_)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window, whatever events it
    // selected.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // Nothing here waits for a reply, so without the flush the request could stay in Xlib's
    // buffer.
    XFlush(display_);
}

XSession::Geometry XSession::geometry(unsigned long window) const {
    Geometry g;
    XWindowAttributes attributes;
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes))
        return g;
    Window child;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to the root instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

bool XSession::hasFont(const std::string& pattern) const {
    if (!display_)
        return false;
    int count = 0;
    char** names = XListFonts(display_, pattern.c_str(), 1, &count);
    if (names)
        XFreeFontNames(names);
    return count > 0;
}

Child::Child(const std::string& program, const std::string& workingDir, const std::vector<std::string>& environment,
             const std::string& stderrPath) {
    // A failed fork leaves pid_ at -1, which the other methods treat as no process.
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(workingDir.c_str()) != 0)
            _exit(126);
        const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) {
            // Descriptor 2 survives the exec, so the program's stderr lands in the file. If the
            // file did not open, stderr stays the parent's.
            dup2(err, 2);
            close(err);
        }
        for (const std::string& entry : environment)
            if (entry.find('=') == std::string::npos)
                unsetenv(entry.c_str());
            else
                putenv(const_cast<char*>(entry.c_str()));
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
}

Child::~Child() {
    // Once reaped, the pid may belong to another process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Child::running() {
    if (pid_ <= 0 || reaped_)
        return false;
    // Zeroed because si_pid staying 0 is how a child that has not ended is told apart.
    siginfo_t info{};
    // Look without reaping, so waitExit still gets the status.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int Child::waitExit(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    // The child is looked at once even with a timeout of 0.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // A death by signal is reported as the shell does: signal 11 gives 139.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        sleepMs(20);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    return -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Blocks until xdotool ends, so a sleep among the arguments has passed on return.
bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

} // namespace e2e
