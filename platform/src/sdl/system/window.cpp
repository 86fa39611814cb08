// Window classes, the game window, its message queue, message boxes, the
// cursor and the tick count.
//
// LIMITATIONS: one top-level window at a time. The queue carries what a
// game window needs from the window manager (close requests, repaints,
// pointer motion), each with a zero parameter; keys, buttons and focus reach
// the game through the input devices instead. WM_MOUSEMOVE and WM_PAINT are
// coalesced, so a moving mouse never floods the queue.
#include "display/window.h"
#include "display/overlay.h"
#include "display/x11_desktop.h"
#include "input/device.h"
#include "input/gamepad.h"
#include "sdl_backend.h"
#include "sound/output.h"
#include "sound/port_sound.h"
#include "system/pause.h"
#include "system/signal.h"

#include "platform/port_controls.h"
#include "platform/port_menu.h"
#include "platform/port_overlay.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <sched.h>
#include <string>
#include <utility>

namespace platform::sdl {
namespace {

struct WindowClass {
    WNDCLASSEXA record;
    std::string name;
    ATOM atom;
};

struct GameWindow {
    SDL_Window* sdl = nullptr;
    WNDPROC proc = nullptr;
    bool paintPending = true;
    bool mouseMoved = false;
    bool destroying = false;
};

std::map<std::string, WindowClass> classes;
ATOM nextAtom = 0xC000;
GameWindow* liveWindow = nullptr;
std::deque<MSG> queue;
bool quitPosted = false;
int quitCode = 0;
int cursorCount = 0;
std::string failureCause;

HWND handleOf(GameWindow* window) { return reinterpret_cast<HWND>(window); }
GameWindow* windowOf(HWND handle) {
    return handle && reinterpret_cast<GameWindow*>(handle) == liveWindow ? liveWindow : nullptr;
}

void post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    if (!liveWindow)
        return;
    MSG msg{};
    msg.hwnd = handleOf(liveWindow);
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(SDL_GetTicks());
    queue.push_back(msg);
}

// A paused game wakes this often, to keep its picture up, and no more: on a
// laptop the processor can then stay in its deepest sleep.
constexpr int PAUSED_WAKE_MS = 250;

// The wait of a paused pump or page: until the next step of a direction
// held in the menu, if it comes sooner.
int wakeAfter() {
    const int repeat = menuRepeatDue();
    return repeat >= 0 ? std::min(repeat, PAUSED_WAKE_MS) : PAUSED_WAKE_MS;
}

bool isGameWindow(Uint32 id) { return liveWindow && id == SDL_GetWindowID(liveWindow->sdl); }

// What the menu's answer asks for.
void carryOut(MenuReply reply) {
    switch (reply) {
    case MenuReply::Redraw:
        DisplayWindow::instance().redrawPaused();
        break;
    case MenuReply::Resume:
        setPaused(PauseReason::Player, false);
        DisplayWindow::instance().redrawPaused(); // still paused for another reason
        break;
    case MenuReply::Quit:
        post(WM_CLOSE); // as closing the window does
        break;
    case MenuReply::Stay:
        break;
    }
}

// Where the pointer was first seen in this pause, and whether it has moved
// away from there since.
bool pointerSeen = false;
bool pointerMoved = false;
int pointerX = 0, pointerY = 0;
// Pixels of the window the pointer moves before it moves the cursor.
constexpr int POINTER_SLACK = 6;
// Where the pointer last was on the screen. A window moved, resized or
// switched to full screen under a still pointer puts the pointer elsewhere
// in the window, and SDL reports that as motion: only the hand moves it on
// the screen.
bool screenSeen = false;
int screenX = 0, screenY = 0;
// Where the screen's pointer cannot be asked (Wayland answers in the
// window's terms), the first motion after the window changed is where the
// pointer now is in it, and no more.
bool windowChanged = false;

bool pointerMovedOnScreen() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const bool moved = !screenSeen || x != screenX || y != screenY;
    screenSeen = true;
    screenX = x, screenY = y;
    return moved;
}

// A key, the mouse or the wheel as the menu takes them; false for what it
// has no use for.
bool menuEventFor(const SDL_Event& event, MenuEvent& out) {
    using Kind = MenuEvent::Kind;
    out = MenuEvent{};
    switch (event.type) {
    case SDL_KEYDOWN:
        if (!isGameWindow(event.key.windowID))
            return false;
        out.key = event.key.keysym.scancode;
        switch (event.key.keysym.scancode) {
        case SDL_SCANCODE_UP:
            out.kind = Kind::Up;
            break;
        case SDL_SCANCODE_DOWN:
            out.kind = Kind::Down;
            break;
        case SDL_SCANCODE_LEFT:
            out.kind = Kind::Left;
            break;
        case SDL_SCANCODE_RIGHT:
            out.kind = Kind::Right;
            break;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            // Alt+Enter is the window's.
            if (event.key.keysym.mod & KMOD_ALT)
                return false;
            out.kind = Kind::Choose;
            break;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_BACKSPACE:
            out.kind = Kind::Back;
            break;
        case SDL_SCANCODE_DELETE:
            out.kind = Kind::Clear;
            break;
        default:
            break;
        }
        return true;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN: {
        const bool motion = event.type == SDL_MOUSEMOTION;
        if (!isGameWindow(motion ? event.motion.windowID : event.button.windowID))
            return false;
        if (!motion && event.button.button == SDL_BUTTON_RIGHT) {
            out.kind = Kind::Back;
            return true;
        }
        if (!motion && event.button.button != SDL_BUTTON_LEFT)
            return false;
        int wx = motion ? event.motion.x : event.button.x, wy = motion ? event.motion.y : event.button.y;
        if (motion) {
            const bool moved = pointerMovedOnScreen() && !windowChanged;
            windowChanged = false;
            if (!moved) {
                pointerX = wx, pointerY = wy;
                return true; // taken, to no effect
            }
            // Where it is now: the motions queued behind this one are
            // no longer news.
            SDL_GetMouseState(&wx, &wy);
        }
        if (motion && !pointerMoved) {
            if (!pointerSeen) {
                pointerSeen = true;
                pointerX = wx, pointerY = wy;
                return true; // taken, to no effect
            }
            if (std::abs(wx - pointerX) + std::abs(wy - pointerY) < POINTER_SLACK)
                return true;
        }
        pointerMoved = true;
        out.kind = motion ? Kind::Point : Kind::Click;
        if (!DisplayWindow::instance().toPicture(wx, wy, out.x, out.y))
            out.kind = Kind::Other; // outside the picture: nothing, but not the game's
        return true;
    }
    case SDL_MOUSEWHEEL: {
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches == 0)
            return false;
        out.kind = notches > 0 ? Kind::Up : Kind::Down;
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION:
        return menuEventOf(event, out);
    default:
        return false;
    }
}

// Whether the port's layer showed at the last pump, and since when.
bool layerShown = false;
Uint32 layerSince = 0;

// Turns SDL's events into window messages, and starts or ends a pause.
// While the pause shows the menu, keys, the mouse and the controllers are
// the menu's.
void pumpEvents() {
    if (takeEndRequest()) {
        if (liveWindow) {
            post(WM_CLOSE);
        } else {
            quitPosted = true;
            quitCode = 0;
        }
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // The port's layer looks at the game between its frames.
    const bool layer = overlayShowing();
    if (layer && !layerShown)
        layerSince = SDL_GetTicks();
    layerShown = layer;
    updateGamepads();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        noteUse(event);
        // The port's own layer over a running game hears the same menu keys;
        // they still reach the game's devices, and the pause key still pauses.
        // A press read before the layer showed (the one that ended the game,
        // its event taken only now) is not the layer's.
        if (!gamePaused() && liveWindow && overlayShowing() && SDL_TICKS_PASSED(event.common.timestamp, layerSince)) {
            MenuEvent asked;
            if (menuEventFor(event, asked) &&
                !(event.type == SDL_KEYDOWN && event.key.repeat &&
                  (asked.kind == MenuEvent::Kind::Choose || asked.kind == MenuEvent::Kind::Back)))
                overlayInput(asked);
        }
        if (PauseMenu* menu = pauseMenu(); menu && gamePaused() && liveWindow) {
            MenuEvent asked;
            if (menuEventFor(event, asked)) {
                // Wheel notches and stick steps come one by one.
                if (!(event.type == SDL_KEYDOWN && event.key.repeat && menu->capturing()))
                    carryOut(menu->handle(asked));
                continue;
            }
        }
        switch (event.type) {
        case SDL_QUIT: // a signal or the last window's close: ask like the window manager would
            post(WM_CLOSE);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                post(WM_CLOSE);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                if (isGameWindow(event.window.windowID))
                    liveWindow->paintPending = true;
                break;
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (isGameWindow(event.window.windowID))
                    windowChanged = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                if (isGameWindow(event.window.windowID))
                    setPaused(PauseReason::Unfocused, event.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
                if (isGameWindow(event.window.windowID))
                    setPaused(PauseReason::Minimised, event.window.event == SDL_WINDOWEVENT_MINIMIZED);
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEMOTION:
            if (liveWindow)
                liveWindow->mouseMoved = true;
            break;
        case SDL_KEYMAPCHANGED:
            // Keys are shown by the new layout's labels.
            if (PauseMenu* menu = pauseMenu(); menu && gamePaused()) {
                menu->keymapChanged();
                DisplayWindow::instance().redrawPaused();
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
            switch (gamepadEvent(event)) {
            case GamepadPause::Pause:
                setPaused(PauseReason::Player, true);
                break;
            case GamepadPause::Toggle:
                togglePaused(PauseReason::Player);
                break;
            case GamepadPause::Mute:
                toggleMute();
                break;
            case GamepadPause::Screenshot:
                DisplayWindow::instance().requestScreenshot();
                break;
            case GamepadPause::FullScreen:
                DisplayWindow::instance().requestFullScreenSwitch();
                break;
            case GamepadPause::None:
                break;
            }
            break;
        case SDL_KEYDOWN: {
            // The pause's keys, without the modifiers that make shortcuts of keys.
            const Binding pause = bindings()[static_cast<std::size_t>(Action::Pause)];
            const SDL_Scancode key = event.key.keysym.scancode;
            if (!event.key.repeat && isGameWindow(event.key.windowID) && key != SDL_SCANCODE_UNKNOWN &&
                (pause.keys[0] == key || pause.keys[1] == key) &&
                (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0)
                togglePaused(PauseReason::Player);
            break;
        }
        default:
            break;
        }
    }
    // A direction held on a controller steps again, as a held key does.
    MenuEvent step;
    PauseMenu* menu = pauseMenu();
    const bool inMenu = liveWindow && (gamePaused() ? menu != nullptr : overlayShowing());
    if (!inMenu)
        forgetMenuRepeat();
    else if (menuRepeat(step)) {
        if (gamePaused())
            carryOut(menu->handle(step));
        else
            overlayInput(step);
    }
}

bool matches(const MSG& msg, HWND filter, UINT low, UINT high) {
    if (filter && msg.hwnd != filter)
        return false;
    if (low == 0 && high == 0)
        return true;
    return msg.message >= low && msg.message <= high;
}

MSG synthesized(UINT message) {
    MSG msg{};
    msg.hwnd = handleOf(liveWindow);
    msg.message = message;
    msg.time = static_cast<DWORD>(SDL_GetTicks());
    return msg;
}

} // namespace

void forgetMenuPointer() {
    pointerSeen = false;
    pointerMoved = false;
    screenSeen = false;
}

void noteSdlFailure(const char* what) { failureCause = std::string(what) + ": " + SDL_GetError(); }

namespace {

// SDL drivers that show the player nothing.
bool showsNothing(const char* driver) {
    return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whether SDL_VIDEODRIVER, a comma-separated list, names the driver.
bool namedByEnvironment(const char* driver) {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (!named || !driver)
        return false;
    const std::string list = named, wanted = driver;
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (SDL_strcasecmp(list.substr(from, comma - from).c_str(), wanted.c_str()) == 0)
            return true;
        from = comma + 1;
    }
    return false;
}

std::string displayNamed(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? std::string(variable) + "=" + value : std::string();
}

} // namespace

// Without a display SDL falls back to a driver that draws off the screen;
// the game would then run unseen and never end. Only a tester asks for that.
bool ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // A player who looks at another screen or a chat still sees the game;
    // the pause is all that losing the focus does.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        noteSdlFailure("cannot open the display");
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (showsNothing(driver) && !namedByEnvironment(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const std::string x = displayNamed("DISPLAY"), wayland = displayNamed("WAYLAND_DISPLAY");
        std::string where = x.empty() ? wayland : x;
        if (!x.empty() && !wayland.empty())
            where += " or " + wayland;
        failureCause = where.empty() ? "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"
                                     : "cannot open the display: nothing answers at " + where;
        return false;
    }
    return true;
}

SDL_Window* windowFor(HWND window) {
    GameWindow* w = windowOf(window);
    return w ? w->sdl : nullptr;
}

HWND gameWindow() { return liveWindow ? handleOf(liveWindow) : nullptr; }

// Registers a class by name; 0 for a bad record or a name already taken.
ATOM SdlBackend::RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || windowClass->cbSize != WND_CLASS_SIZE || !windowClass->lpszClassName ||
        !windowClass->lpfnWndProc)
        return 0;
    std::string name = windowClass->lpszClassName;
    if (classes.count(name))
        return 0;
    WindowClass entry{*windowClass, name, nextAtom++};
    entry.record.lpszClassName = nullptr;
    entry.record.lpszMenuName = nullptr;
    classes.emplace(name, entry);
    return entry.atom;
}

// Opens the one game window as a real SDL window and sends it WM_CREATE.
// Null when the class is unknown, a window is already open or there is no
// display.
HWND SdlBackend::CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                                 int height, HWND, HMENU, HINSTANCE, LPVOID) {
    if (!className || liveWindow)
        return nullptr;
    auto found = classes.find(className);
    if (found == classes.end())
        return nullptr;
    if (!ensureVideo())
        return nullptr;
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (!(style & WS_VISIBLE))
        flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdlWindow = SDL_CreateWindow(windowName ? windowName : "", x, y, width, height, flags);
    if (!sdlWindow) {
        noteSdlFailure("cannot open a window");
        return nullptr;
    }
    liveWindow = new GameWindow{sdlWindow, found->second.record.lpfnWndProc};
    HWND handle = handleOf(liveWindow);
    if (liveWindow->proc(handle, WM_CREATE, 0, 0) == -1) {
        SDL_DestroyWindow(sdlWindow);
        delete liveWindow;
        liveWindow = nullptr;
        return nullptr;
    }
    return handle;
}

// Sends WM_DESTROY, then closes the SDL window. Messages still queued for it
// are dropped.
BOOL SdlBackend::DestroyWindow(HWND window) {
    GameWindow* w = windowOf(window);
    if (!w || w->destroying)
        return FALSE;
    w->destroying = true;
    w->proc(window, WM_DESTROY, 0, 0);
    // Only now: lifted before the game shut down, the pause would let its
    // sounds play for a buffer.
    forgetPause();
    std::erase_if(queue, [window](const MSG& m) { return m.hwnd == window; });
    SDL_DestroyWindow(w->sdl);
    liveWindow = nullptr;
    delete w;
    return TRUE;
}

// While the game is paused, the game's loop waits in here: each message it
// took would be followed by a frame. Only a posted message (a close request)
// or the quit message ends the wait, whether or not the pause ends, and the
// wait sleeps on SDL's events rather than spinning.
//
// Posted messages come first, then the quit message, then the ones made up
// from the window's state (pointer motion, paint). The order matters most in
// a pause: the tick count stands still then, so a loop that took a paint
// would wait for its frame's time forever with the quit message unread.
BOOL SdlBackend::PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (!msg)
        return FALSE;
    pumpEvents();
    if (gamePaused() && liveWindow && queue.empty() && !quitPosted) {
        // A press of a controller ends the wait as a key does.
        wakeOnControllers(true);
        pumpEvents();
        while (gamePaused() && liveWindow && queue.empty() && !quitPosted) {
            SDL_WaitEventTimeout(nullptr, wakeAfter());
            pumpEvents();
            refreshDisplayWhilePaused();
        }
        wakeOnControllers(false);
    }
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(*it, window, filterMin, filterMax))
            continue;
        *msg = *it;
        if (removeMessage & PM_REMOVE)
            queue.erase(it);
        return TRUE;
    }
    if (quitPosted && !window &&
        ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(quitCode);
        if (removeMessage & PM_REMOVE)
            quitPosted = false;
        return TRUE;
    }
    if (liveWindow && liveWindow->mouseMoved && matches(synthesized(WM_MOUSEMOVE), window, filterMin, filterMax)) {
        *msg = synthesized(WM_MOUSEMOVE);
        if (removeMessage & PM_REMOVE)
            liveWindow->mouseMoved = false;
        return TRUE;
    }
    if (liveWindow && liveWindow->paintPending && matches(synthesized(WM_PAINT), window, filterMin, filterMax)) {
        *msg = synthesized(WM_PAINT); // stays pending until BeginPaint, as on the original platform
        return TRUE;
    }
    return FALSE;
}

} // namespace platform::sdl

namespace platform {

namespace {
bool soundHeld = false;
} // namespace

bool waitForInput() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // Nothing sounds on these pages; a running sound device would wake for
    // every buffer of silence.
    if (!soundHeld && !sdl::gamePaused()) {
        sdl::AudioOutput::pauseAll(true);
        soundHeld = true;
    }
    sdl::wakeOnControllers(true);
    sdl::updateGamepads(); // what came before the controllers were watched
    const int repeat = sdl::menuRepeatDue();
    // A repeat due is something come, as a key's would be.
    return SDL_WaitEventTimeout(nullptr, sdl::wakeAfter()) == 1 || (repeat >= 0 && repeat <= sdl::PAUSED_WAKE_MS);
}

void stopWaitingForInput() {
    sdl::wakeOnControllers(false);
    if (std::exchange(soundHeld, false) && !sdl::gamePaused())
        sdl::AudioOutput::pauseAll(false);
}

} // namespace platform

namespace platform::sdl {

BOOL SdlBackend::TranslateMessage(const MSG* msg) { return msg && msg->message == WM_KEYDOWN; }

LRESULT SdlBackend::DispatchMessageA(const MSG* msg) {
    if (!msg)
        return 0;
    GameWindow* w = windowOf(msg->hwnd);
    if (!w)
        return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Closing destroys the window; everything else needs no default handling.
LRESULT SdlBackend::DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

void SdlBackend::PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

HDC SdlBackend::BeginPaint(HWND window, PAINTSTRUCT* paint) {
    GameWindow* w = windowOf(window);
    if (!w || !paint)
        return nullptr;
    w->paintPending = false;
    *paint = PAINTSTRUCT{};
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    paint->rcPaint = RECT{0, 0, width, height};
    // The game draws through its display surface, never through this context.
    static char paintContext;
    paint->hdc = reinterpret_cast<HDC>(&paintContext);
    return paint->hdc;
}

BOOL SdlBackend::EndPaint(HWND window, const PAINTSTRUCT*) { return windowOf(window) ? TRUE : FALSE; }

// A display counter as on the original platform: the pointer shows while the
// count is zero or more.
int SdlBackend::ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

// Writes the text to stderr, with the cause of the failure behind it when
// one was noted, then shows SDL's box when a display is there.
int SdlBackend::MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* body = text ? text : "";
    const char* title = caption ? caption : "Error";
    std::fprintf(stderr, "morvanta: %s: %s\n", title, body);
    if (!failureCause.empty()) {
        std::fprintf(stderr, "morvanta: %s\n", failureCause.c_str());
        failureCause.clear();
    }
    std::fflush(stderr);
    if (SDL_WasInit(SDL_INIT_VIDEO) && messageBoxOpening()) {
        const Uint32 kind = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        SDL_ShowSimpleMessageBox(kind, title, body, windowFor(owner));
        messageBoxClosed();
    }
    return IDOK;
}

namespace {
timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}
} // namespace

// Milliseconds of a monotonic clock in 32 bits, wrapping, less the time the
// game was paused.
DWORD SdlBackend::GetTickCount() {
    const timespec now = monotonicNow();
    const DWORD ms = static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                        static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
    // The game's time stands still while it is paused: the loop's pacing
    // and anything timed from the tick count carry on as if no time passed.
    return ms - pausedMilliseconds();
}

// Returns once the tick count has moved on by the time asked for, counted
// from the millisecond it shows now, as a sleep that wakes on the timer's
// ticks does: a loop that sleeps out the rest of its frame then reads
// exactly the tick it waited for, and loses no millisecond per frame. A
// signal does not cut it short; zero only gives the processor away.
void SdlBackend::Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    const timespec now = monotonicNow();
    const std::uint64_t wake = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                               static_cast<std::uint64_t>(now.tv_nsec) / 1000000u + milliseconds;
    const timespec until{static_cast<time_t>(wake / 1000u), static_cast<long>(wake % 1000u) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Sleeps on SDL's events, the controllers watched, until input of the kinds
// asked for came since the devices last read it (WAIT_OBJECT_0) or the time
// passed (WAIT_TIMEOUT). What comes is turned into messages at once, so the
// next wait sleeps again. WAIT_IO_COMPLETION when the loop has something to
// take first: a pause (the game's time stands still, and the input is the
// menu's), a close, the quit message.
DWORD SdlBackend::MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD milliseconds, DWORD wakeMask) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !liveWindow) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    constexpr std::uint64_t MS = 1000000u;
    auto nowNs = [] {
        const timespec now = monotonicNow();
        return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    };
    // As Sleep does: up to the tick asked for, counted from the one showing.
    const std::uint64_t until = (nowNs() / MS + milliseconds) * MS;
    // A controller's press comes as SDL's own event, which only SDL's wait
    // ends at.
    const int server = gamepadOpen() ? -1 : xConnection(liveWindow->sdl);
    wakeOnControllers(true);
    pumpEvents();
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        if (gamePaused() || !queue.empty() || quitPosted || !liveWindow) {
            result = WAIT_IO_COMPLETION;
            break;
        }
        if (inputCameSinceRead() & wakeMask) {
            result = WAIT_OBJECT_0;
            break;
        }
        const std::uint64_t now = nowNs();
        if (now >= until)
            break;
        if (const int x = server; x >= 0) {
            // The keys and the mouse come from the X server: its connection
            // is waited on to the nanosecond (SDL waits in whole
            // milliseconds, from wherever in a millisecond it starts).
            pollfd connection{x, POLLIN, 0};
            const std::uint64_t left = until - now;
            const timespec wait{static_cast<time_t>(left / 1000000000u), static_cast<long>(left % 1000000000u)};
            ppoll(&connection, 1, &wait, nullptr);
        } else if (until - now < MS) {
            const timespec end{static_cast<time_t>(until / 1000000000u), static_cast<long>(until % 1000000000u)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
            }
            continue;
        } else {
            SDL_WaitEventTimeout(nullptr, static_cast<int>((until - now) / MS));
        }
        pumpEvents();
    }
    // The controllers stay watched: the next wait is a frame away.
    return result;
}

HICON SdlBackend::LoadIconA(HINSTANCE, LPCSTR) {
    static char icon;
    return reinterpret_cast<HICON>(&icon);
}

HCURSOR SdlBackend::LoadCursorA(HINSTANCE, LPCSTR) {
    static char cursor;
    return reinterpret_cast<HCURSOR>(&cursor);
}

// The system code page here is UTF-8. Bytes that are not UTF-8 become
// U+FFFD. Returns the characters written (with the terminator when the input
// length is -1), the size needed when wideChars is 0, or 0 when the buffer is
// too small.
int SdlBackend::MultiByteToWideChar(UINT, DWORD, LPCSTR text, int textBytes, WCHAR* wide, int wideChars) {
    if (!text || wideChars < 0 || (wideChars > 0 && !wide))
        return 0;
    const std::size_t length =
        textBytes < 0 ? std::char_traits<char>::length(text) + 1 : static_cast<std::size_t>(textBytes);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
    auto emit = [&](char32_t c) {
        const int units = c >= 0x10000 ? 2 : 1;
        if (wideChars > 0) {
            if (written + units > wideChars)
                return false;
            if (units == 2) {
                c -= 0x10000;
                wide[written] = static_cast<WCHAR>(0xD800 + (c >> 10));
                wide[written + 1] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
            } else {
                wide[written] = static_cast<WCHAR>(c);
            }
        }
        written += units;
        return true;
    };
    for (std::size_t i = 0; i < length;) {
        const unsigned char b = bytes[i];
        char32_t c = 0xFFFD;
        std::size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3;
        } else {
            extra = 0;
        }
        bool valid = b < 0x80 || extra > 0;
        if (extra > 0) {
            for (std::size_t k = 1; valid && k <= extra; ++k) {
                if (i + k >= length || (bytes[i + k] & 0xC0) != 0x80)
                    valid = false;
                else
                    c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            if (valid && ((extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000) ||
                          c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
                valid = false;
        }
        if (!valid) {
            c = 0xFFFD;
            i += 1;
        } else {
            i += 1 + extra;
        }
        if (!emit(c))
            return 0;
    }
    return written;
}

} // namespace platform::sdl
