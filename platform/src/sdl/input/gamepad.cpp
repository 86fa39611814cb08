#include "input/gamepad.h"

#include "platform/dinput.h"
#include "platform/port_controls.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::sdl {
namespace {

using platform::Action;
using platform::ActionInfo;
using platform::Bindings;
using platform::MenuEvent;

constexpr int MAX_PADS = 4;
// About a quarter of the stick's travel: the aim turns by whole steps, so
// only the direction counts, and a worn stick resting off centre must not
// turn it.
constexpr Sint16 STICK_DEAD_ZONE = 8000;
// Half way down.
constexpr Sint16 TRIGGER_PRESSED = 16384;
// A direction held in a menu steps again after this long, then this often,
// as a held key does.
constexpr Uint32 REPEAT_DELAY_MS = 300;
constexpr Uint32 REPEAT_EVERY_MS = 100;

int users = 0;
// Where the left stick points for the menu: -1, 0 or 1 along each axis.
int stickAcross = 0;
int stickDown = 0;
bool started = false;
SDL_GameController* pads[MAX_PADS]{};
// Keys that read as down once: presses seen by the pump, which may be over
// before the next read.
BYTE pressedOnce[256]{};
// Those the last read of a frame that counts, and its runs again, took.
BYTE takenOnce[256]{};
// Buttons held when a pause ended, one bit each, until they are let go.
std::uint32_t heldFromPause[MAX_PADS]{};
// The direction a controller holds in a menu, since when, and its last step.
bool repeating = false;
MenuEvent::Kind repeated = MenuEvent::Kind::Other;
Uint32 heldSince = 0;
Uint32 lastStep = 0;

// SDL reads the controllers only when asked, so a wait for SDL's events
// would not end at a press. The kernel says when a controller's device file
// has news: while the pump waits, a thread sleeps on copies of those files
// (each open one gets every event) and wakes the wait with an event of its
// own; SDL then reads the controllers as it always does.
class Watcher {
  public:
    ~Watcher() { stop(); }

    // Opens the files here, before the caller reads the controllers, so that
    // nothing pressed in between is missed.
    void arm(const std::vector<std::string>& paths) {
        std::vector<int> fds;
        for (const std::string& path : paths)
            if (const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                fds.push_back(fd);
        hand(std::move(fds), true);
    }
    void disarm() { hand({}, false); }
    bool armed() const { return armed_; }

    void stop() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        signal();
        thread_.join();
        for (const int fd : watched_)
            ::close(fd);
        watched_.clear();
        for (const int fd : handed_)
            ::close(fd);
        handed_.clear();
        ::close(control_);
        control_ = -1;
        armed_ = false;
    }

  private:
    void hand(std::vector<int> fds, bool on) {
        if (!on && !armed_)
            return;
        if (!thread_.joinable()) {
            if (!on || fds.empty())
                return;
            control_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (control_ < 0) {
                for (const int fd : fds)
                    ::close(fd);
                return;
            }
            if (wakeType_ == static_cast<Uint32>(-1))
                wakeType_ = SDL_RegisterEvents(1);
            quit_ = false;
            thread_ = std::thread([this] { run(); });
        }
        {
            std::lock_guard lock(mutex_);
            for (const int fd : handed_)
                ::close(fd);
            handed_ = std::move(fds);
            fresh_ = true;
        }
        armed_ = on;
        signal();
    }

    void signal() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(control_, &one, sizeof one);
    }

    void run() {
        std::vector<pollfd> polled;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (quit_)
                    return;
                if (fresh_) {
                    for (const int fd : watched_)
                        ::close(fd);
                    watched_ = std::move(handed_);
                    handed_.clear();
                    fresh_ = false;
                }
            }
            polled.assign(1, pollfd{control_, POLLIN, 0});
            for (const int fd : watched_)
                polled.push_back(pollfd{fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR)
                return;
            if (polled[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(control_, &count, sizeof count);
            }
            bool news = false;
            for (std::size_t i = 1; i < polled.size(); ++i) {
                if (polled[i].revents & POLLIN) {
                    char drained[512];
                    while (::read(polled[i].fd, drained, sizeof drained) > 0) {
                    }
                    news = true;
                } else if (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    // The controller went: SDL tells the pump.
                    std::erase(watched_, polled[i].fd);
                    ::close(polled[i].fd);
                    news = true;
                }
            }
            if (news && wakeType_ != static_cast<Uint32>(-1)) {
                SDL_Event wake{};
                wake.type = wakeType_;
                SDL_PushEvent(&wake);
            }
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    int control_ = -1;
    Uint32 wakeType_ = static_cast<Uint32>(-1);
    bool quit_ = false;
    bool fresh_ = false;
    bool armed_ = false;       // the pump's side
    std::vector<int> handed_;  // under mutex_
    std::vector<int> watched_; // the thread's own
};

Watcher watcher;

Device kindOf(SDL_GameController* pad) {
    switch (SDL_GameControllerGetType(pad)) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
        return Device::PlayStation;
    case SDL_CONTROLLER_TYPE_PS5:
        return Device::PlayStation5;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return Device::Nintendo;
    default:
        return Device::Xbox;
    }
}

Device kindOf(SDL_JoystickID id) {
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
    return pad ? kindOf(pad) : Device::Xbox;
}

// The way one controller's D-pad or left stick points, the stick along its
// farther axis only; Other for none.
MenuEvent::Kind heldDirection() {
    using Kind = MenuEvent::Kind;
    for (SDL_GameController* pad : pads) {
        if (!pad)
            continue;
        auto down = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
        if (down(SDL_CONTROLLER_BUTTON_DPAD_UP))
            return Kind::Up;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_DOWN))
            return Kind::Down;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_LEFT))
            return Kind::Left;
        if (down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
            return Kind::Right;
        const int across = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const int along = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        if (std::abs(across) > STICK_DEAD_ZONE && std::abs(across) >= std::abs(along))
            return across < 0 ? Kind::Left : Kind::Right;
        if (std::abs(along) > STICK_DEAD_ZONE)
            return along < 0 ? Kind::Up : Kind::Down;
    }
    return Kind::Other;
}

int slotOf(SDL_JoystickID id) {
    for (int i = 0; i < MAX_PADS; ++i)
        if (pads[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id)
            return i;
    return -1;
}

void open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex) || slotOf(SDL_JoystickGetDeviceInstanceID(deviceIndex)) >= 0)
        return;
    for (SDL_GameController*& pad : pads)
        if (!pad) {
            pad = SDL_GameControllerOpen(deviceIndex);
            if (pad)
                noteControllerPlugged(kindOf(pad));
            return;
        }
}

std::vector<std::string> devicePaths() {
    std::vector<std::string> paths;
    for (SDL_GameController* pad : pads)
        if (pad)
            if (const char* path = SDL_JoystickPath(SDL_GameControllerGetJoystick(pad)); path && *path)
                paths.emplace_back(path);
    return paths;
}

// The controllers came or went while the pump waits.
void rewatch() {
    if (watcher.armed())
        watcher.arm(devicePaths());
}

} // namespace

void startGamepads() {
    if (users++ > 0)
        return;
    // Left to itself, SDL turns every wait for events into a poll each
    // millisecond while a controller is connected; the message pump and the
    // keyboard's read bring the controllers up to date instead.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // SDL's buttons by their place on every controller (A the bottom face
    // button), not by the letters a Nintendo pad prints.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // Controllers already there arrive as added events.
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started)
        std::fprintf(stderr, "morvanta: no game controllers: %s\n", SDL_GetError());
}

void stopGamepads() {
    if (users == 0 || --users > 0)
        return;
    watcher.stop();
    for (SDL_GameController*& pad : pads)
        if (pad) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    if (started)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started = false;
    std::memset(pressedOnce, 0, sizeof pressedOnce);
}

bool gamepadOpen() {
    for (SDL_GameController* pad : pads)
        if (pad)
            return true;
    return false;
}

void forgetGamepadPresses() {
    std::memset(pressedOnce, 0, sizeof pressedOnce);
    std::memset(takenOnce, 0, sizeof takenOnce);
    stickAcross = stickDown = 0;
    // A button still held from the pause (the B that left the menu) acts
    // only once it is pressed again.
    for (int i = 0; i < MAX_PADS; ++i) {
        heldFromPause[i] = 0;
        if (pads[i])
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
                if (SDL_GameControllerGetButton(pads[i], static_cast<SDL_GameControllerButton>(b)))
                    heldFromPause[i] |= 1u << b;
    }
}

void updateGamepads() {
    if (started)
        SDL_GameControllerUpdate();
}

void wakeOnControllers(bool on) {
    if (!started)
        return;
    if (on && !watcher.armed())
        watcher.arm(devicePaths());
    else if (!on)
        watcher.disarm();
}

GamepadPause gamepadEvent(const SDL_Event& event) {
    if (!started)
        return GamepadPause::None;
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        open(event.cdevice.which);
        rewatch();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (const int slot = slotOf(event.cdevice.which); slot >= 0) {
            SDL_GameControllerClose(pads[slot]);
            pads[slot] = nullptr;
            rewatch();
            return GamepadPause::Pause;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN: {
        if (slotOf(event.cbutton.which) < 0)
            break;
        const int pressed = event.cbutton.button;
        if (pressed == SDL_CONTROLLER_BUTTON_BACK)
            pressedOnce[DIK_ESCAPE] = 0x80;
        const Bindings chosen = bindings();
        GamepadPause request = GamepadPause::None;
        for (const ActionInfo& info : actionInfos()) {
            if (chosen[static_cast<std::size_t>(info.action)].button != pressed)
                continue;
            if (info.gameCode) {
                pressedOnce[info.gameCode] = 0x80;
                continue;
            }
            switch (info.action) {
            case Action::Pause:
                request = GamepadPause::Toggle;
                break;
            case Action::Mute:
                request = GamepadPause::Mute;
                break;
            case Action::Screenshot:
                request = GamepadPause::Screenshot;
                break;
            default:
                request = GamepadPause::FullScreen;
                break;
            }
        }
        return request;
    }
    default:
        break;
    }
    return GamepadPause::None;
}

bool menuEventOf(const SDL_Event& event, MenuEvent& out) {
    using Kind = MenuEvent::Kind;
    out = MenuEvent{};
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        if (slotOf(event.cbutton.which) < 0)
            return false;
        const Device kind = kindOf(event.cbutton.which);
        const int button = event.cbutton.button;
        out.button = button;
        if (button == chooseButton(kind))
            out.kind = Kind::Choose;
        else if (button == backButton(kind) || button == SDL_CONTROLLER_BUTTON_BACK)
            out.kind = Kind::Back;
        switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            out.kind = Kind::Up;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            out.kind = Kind::Down;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            out.kind = Kind::Left;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            out.kind = Kind::Right;
            break;
        case SDL_CONTROLLER_BUTTON_X: // the left face button, as Delete
            out.kind = Kind::Clear;
            break;
        case SDL_CONTROLLER_BUTTON_START:
            out.kind = Kind::Resume;
            break;
        default:
            break;
        }
        return true;
    }
    if (event.type == SDL_CONTROLLERAXISMOTION && slotOf(event.caxis.which) >= 0 &&
        (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
        // One step each time the stick leaves the centre; back in the
        // centre it is ready for the next. While it points one way along
        // one axis, the other axis does not step.
        const bool across = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
        const int way = event.caxis.value < -STICK_DEAD_ZONE ? -1 : event.caxis.value > STICK_DEAD_ZONE ? 1 : 0;
        int& last = across ? stickAcross : stickDown;
        if (way == last)
            return false;
        last = way;
        if (way == 0 || (across ? stickDown : stickAcross) != 0)
            return false;
        out.kind = across ? (way < 0 ? Kind::Left : Kind::Right) : (way < 0 ? Kind::Up : Kind::Down);
        return true;
    }
    return false;
}

void noteUse(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        if (!event.key.repeat)
            noteDevice(Device::Keyboard);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
        noteDevice(Device::Keyboard);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (slotOf(event.cbutton.which) >= 0)
            noteDevice(kindOf(event.cbutton.which));
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (slotOf(event.caxis.which) >= 0 && std::abs(event.caxis.value) > STICK_DEAD_ZONE)
            noteDevice(kindOf(event.caxis.which));
        break;
    default:
        break;
    }
}

bool menuRepeat(MenuEvent& out) {
    const MenuEvent::Kind now = heldDirection();
    const Uint32 t = SDL_GetTicks();
    if (now == MenuEvent::Kind::Other) {
        repeating = false;
        return false;
    }
    if (!repeating || now != repeated) {
        repeating = true;
        repeated = now;
        heldSince = lastStep = t;
        return false;
    }
    if (t - heldSince < REPEAT_DELAY_MS || t - lastStep < REPEAT_EVERY_MS)
        return false;
    lastStep = t;
    out = MenuEvent{};
    out.kind = now;
    return true;
}

void forgetMenuRepeat() { repeating = false; }

int menuRepeatDue() {
    if (!repeating)
        return -1;
    const Uint32 t = SDL_GetTicks();
    const Uint32 at = std::max(heldSince + REPEAT_DELAY_MS, lastStep + REPEAT_EVERY_MS);
    return SDL_TICKS_PASSED(t, at) ? 0 : static_cast<int>(at - t);
}

void addGamepadKeys(BYTE* keys, bool again) {
    updateGamepads();
    const Bindings chosen = bindings();
    for (int slot = 0; slot < MAX_PADS; ++slot) {
        SDL_GameController* pad = pads[slot];
        if (!pad)
            continue;
        auto held = [&](int button) {
            const bool down = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button));
            if (!down)
                heldFromPause[slot] &= ~(1u << button);
            return down && (heldFromPause[slot] & (1u << button)) == 0;
        };
        const Sint16 stick = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        if (stick < -STICK_DEAD_ZONE)
            keys[DIK_LEFT] |= 0x80;
        if (stick > STICK_DEAD_ZONE)
            keys[DIK_RIGHT] |= 0x80;
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= TRIGGER_PRESSED)
            keys[DIK_SPACE] |= 0x80;
        if (held(SDL_CONTROLLER_BUTTON_BACK))
            keys[DIK_ESCAPE] |= 0x80;
        // The previous and next weapon act once a press; the others while held.
        for (const ActionInfo& info : actionInfos()) {
            const int button = chosen[static_cast<std::size_t>(info.action)].button;
            if (info.gameCode && button != NO_BUTTON && info.action != Action::PreviousWeapon &&
                info.action != Action::NextWeapon && held(button))
                keys[info.gameCode] |= 0x80;
        }
    }
    if (!again)
        std::memset(takenOnce, 0, sizeof takenOnce);
    for (int i = 0; i < 256; ++i) {
        takenOnce[i] |= pressedOnce[i];
        keys[i] |= takenOnce[i];
    }
    std::memset(pressedOnce, 0, sizeof pressedOnce);
}

} // namespace platform::sdl
