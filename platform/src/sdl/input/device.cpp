// The system keyboard and mouse as immediate-state devices, as the
// DirectInput object makes them.
//
// The devices keep their state from SDL's events through an event watch, so
// events count whoever pumps or consumes the queue (the window's message
// loop, or a test pushing events). Reading a device pumps first.
//
// A key or button that went down since the previous read reads as down once
// even if it is up again by now: SDL delivers events in batches, and a short
// tap would otherwise fall between two reads.
//
// A frame that runs again with newer input reads as if its first read had
// not been made: what that read took (the presses that read as down once,
// the motion) is given again with whatever came since.
//
// LIMITATIONS: immediate state only: no buffered data, no force feedback.
// Cooperative levels are checked but not enforced: every device reads like
// a shared one.
#include "input/device.h"
#include "input/gamepad.h"
#include "input/keymap.h"
#include "sdl_backend.h"
#include "system/pause.h"

#include "platform/com_object.h"
#include "platform/dinput.h"
#include "platform/frame_pass.h"
#include "platform/port_controls.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::sdl {
namespace {

using platform::Bindings;

constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DI_NOEFFECT = S_FALSE;
// One notch of the wheel, as the original platform reports it.
constexpr LONG WHEEL_NOTCH = 120;

class InputDevice;

// Devices that are acquired, fed by the event watch. Events may be pushed
// from any thread, so the devices' event-fed state is guarded.
std::mutex inputLock;
std::vector<InputDevice*> acquiredDevices;
// Set by the watch, applied on the next read: relative mouse mode must not be
// switched from inside an event watch.
bool focusChanged = false;
// The port's own layer is up and wants the pointer to point with.
bool pointerFree = false;
// The kinds of input (QS_ bits) that came since the device of that kind was
// last read.
std::atomic<DWORD> inputCame{0};

int watchEvents(void*, SDL_Event* event);

// Exactly one watch, also after SDL's events were shut down and started
// again (which forgets every watch).
void installWatch() {
    SDL_DelEventWatch(watchEvents, nullptr);
    SDL_AddEventWatch(watchEvents, nullptr);
}

bool gameWindowHasFocus() {
    SDL_Window* window = windowFor(gameWindow());
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

class InputDevice final : public ComObject<IDirectInputDevice7> {
  public:
    explicit InputDevice(DeviceKind kind) : ComObject(IID_IDirectInputDevice7A), kind_(kind) {
        if (kind_ == DeviceKind::Keyboard)
            startGamepads(); // controllers reach the game as keys
    }
    ~InputDevice() override {
        Unacquire();
        if (kind_ == DeviceKind::Keyboard)
            stopGamepads();
    }

    // DIERR_INVALIDPARAM unless exactly one of exclusive / non-exclusive and
    // one of foreground / background is asked for, with a window.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const DWORD sharing = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if (!window || (sharing != DISCL_EXCLUSIVE && sharing != DISCL_NONEXCLUSIVE) ||
            (focus != DISCL_FOREGROUND && focus != DISCL_BACKGROUND) ||
            (flags & ~(DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND)) != 0)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DIERR_ACQUIRED;
        return DI_OK;
    }

    // The keyboard takes c_dfDIKeyboard, the mouse c_dfDIMouse2.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        const DIDATAFORMAT* wanted = kind_ == DeviceKind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse2;
        if (format != wanted)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DIERR_ACQUIRED;
        stateBytes_ = format->dwDataSize;
        return DI_OK;
    }

    // DI_OK; S_FALSE when already acquired; DIERR_INVALIDPARAM before a data
    // format is set. Keys held at this moment read as down.
    HRESULT Acquire() override {
        if (stateBytes_ == 0)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return DI_NOEFFECT;
        {
            std::lock_guard guard(inputLock);
            std::memset(keys_, 0, sizeof keys_);
            std::memset(latched_, 0, sizeof latched_);
            motion_[0] = motion_[1] = motion_[2] = 0;
            if (kind_ == DeviceKind::Keyboard) {
                int count = 0;
                const Uint8* held = SDL_GetKeyboardState(&count);
                const Bindings chosen = bindings();
                BYTE codes[MOST_BOUND_CODES];
                for (int scancode = 0; held && scancode < count; ++scancode)
                    if (held[scancode])
                        for (int i = 0, n = boundKeyCodes(scancode, chosen, codes); i < n; ++i)
                            keys_[codes[i]] = 0x80;
            } else {
                const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
                for (int button = 1; button <= 8; ++button)
                    if (buttons & SDL_BUTTON(button))
                        keys_[buttonIndex(button)] = 0x80;
            }
            acquiredDevices.push_back(this);
        }
        acquired_ = true;
        if (kind_ == DeviceKind::Mouse)
            holdPointer(gameWindowHasFocus());
        return DI_OK;
    }

    HRESULT Unacquire() override {
        if (!acquired_)
            return DI_NOEFFECT;
        {
            std::lock_guard guard(inputLock);
            std::erase(acquiredDevices, this);
        }
        acquired_ = false;
        if (kind_ == DeviceKind::Mouse)
            holdPointer(false);
        return DI_OK;
    }

    // Fills 256 key bytes or a DIMOUSESTATE2 with the state now; the mouse
    // axes give the motion since the previous read. DIERR_NOTACQUIRED before
    // Acquire, DIERR_INVALIDPARAM for any other size.
    HRESULT GetDeviceState(DWORD bytes, LPVOID state) override {
        if (!state)
            return DIERR_INVALIDPARAM;
        if (!acquired_)
            return DIERR_NOTACQUIRED;
        if (bytes != stateBytes_)
            return DIERR_INVALIDPARAM;
        SDL_PumpEvents();
        const bool again = platform::framePass() == platform::FramePass::Again;
        bool refocus = false;
        {
            std::lock_guard guard(inputLock);
            inputCame &= kind_ == DeviceKind::Keyboard ? ~QS_KEY : ~(QS_MOUSEBUTTON | QS_MOUSEMOVE);
            if (!again) {
                std::memset(taken_, 0, sizeof taken_);
                takenMotion_[0] = takenMotion_[1] = takenMotion_[2] = 0;
            }
            for (int i = 0; i < 256; ++i)
                taken_[i] |= latched_[i];
            for (int i = 0; i < 3; ++i)
                takenMotion_[i] += motion_[i];
            if (kind_ == DeviceKind::Keyboard) {
                auto* out = static_cast<BYTE*>(state);
                for (int i = 0; i < 256; ++i)
                    out[i] = keys_[i] | taken_[i];
            } else {
                DIMOUSESTATE2 mouse{};
                mouse.lX = clampAxis(takenMotion_[0]);
                mouse.lY = clampAxis(takenMotion_[1]);
                mouse.lZ = clampAxis(takenMotion_[2]);
                for (int i = 0; i < 8; ++i)
                    mouse.rgbButtons[i] = keys_[i] | taken_[i];
                std::memcpy(state, &mouse, sizeof mouse);
                refocus = std::exchange(focusChanged, false);
            }
            motion_[0] = motion_[1] = motion_[2] = 0;
            std::memset(latched_, 0, sizeof latched_);
        }
        // Outside the lock: the controllers have locks of their own, and
        // switching the pointer mode may send events.
        if (kind_ == DeviceKind::Keyboard)
            addGamepadKeys(static_cast<BYTE*>(state), again);
        if (refocus)
            holdPointer(gameWindowHasFocus());
        return DI_OK;
    }

    // Called by the event watch with inputLock held.
    void take(const SDL_Event& event, const Bindings& chosen) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (kind_ == DeviceKind::Keyboard) {
                BYTE codes[MOST_BOUND_CODES];
                const int n = boundKeyCodes(event.key.keysym.scancode, chosen, codes);
                for (int i = 0; i < n; ++i)
                    press(codes[i], event.type == SDL_KEYDOWN);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (kind_ == DeviceKind::Mouse && event.button.button >= 1 && event.button.button <= 8)
                press(buttonIndex(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEMOTION:
            if (kind_ == DeviceKind::Mouse) {
                motion_[0] += event.motion.xrel;
                motion_[1] += event.motion.yrel;
            }
            break;
        case SDL_MOUSEWHEEL:
            if (kind_ == DeviceKind::Mouse) {
                const std::int64_t notches =
                    event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                motion_[2] += notches * WHEEL_NOTCH;
            }
            break;
        default:
            break;
        }
    }

    // Called with inputLock held when a pause ends: what happened while
    // paused does not reach the game, nor does a key still held from it
    // (the Esc that left the menu) until it is pressed again.
    void forgetPaused() {
        std::memset(latched_, 0, sizeof latched_);
        std::memset(taken_, 0, sizeof taken_);
        std::memset(keys_, 0, sizeof keys_);
        motion_[0] = motion_[1] = motion_[2] = 0;
        takenMotion_[0] = takenMotion_[1] = takenMotion_[2] = 0;
    }
    void pausePointer(bool paused) {
        if (kind_ == DeviceKind::Mouse)
            holdPointer(!paused && gameWindowHasFocus());
    }

  private:
    // Left, right, middle, then the side buttons, as the state block orders
    // them.
    static int buttonIndex(int sdlButton) {
        switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return sdlButton - 1;
        }
    }

    static LONG clampAxis(std::int64_t value) {
        return static_cast<LONG>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    }

    void press(int index, bool down) {
        keys_[index] = down ? 0x80 : 0;
        if (down)
            latched_[index] = 0x80;
    }

    // Relative mode gives motion without the pointer leaving the window; it
    // is held only while the game window has the focus.
    void holdPointer(bool hold) {
        hold = hold && !pointerFree;
        if (hold != pointerHeld_) {
            SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE);
            pointerHeld_ = hold;
        }
    }

    DeviceKind kind_;
    DWORD stateBytes_ = 0;
    bool acquired_ = false;
    bool pointerHeld_ = false;
    BYTE keys_[256]{};
    BYTE latched_[256]{};
    std::int64_t motion_[3]{};
    // What the last read of a frame that counts, and its runs again, took.
    BYTE taken_[256]{};
    std::int64_t takenMotion_[3]{};
};

// The kind of input an event is to the game, or 0: a key it does not read,
// or a key held down and repeating.
DWORD inputKind(const SDL_Event& event, const Bindings& chosen) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        BYTE codes[MOST_BOUND_CODES];
        return !event.key.repeat && boundKeyCodes(event.key.keysym.scancode, chosen, codes) > 0 ? QS_KEY : 0;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return QS_MOUSEBUTTON;
    default:
        return QS_MOUSEMOVE;
    }
}

int watchEvents(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: {
        const Bindings chosen = bindings();
        std::lock_guard guard(inputLock);
        for (InputDevice* device : acquiredDevices)
            device->take(*event, chosen);
        if (!acquiredDevices.empty())
            inputCame |= inputKind(*event, chosen);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        inputCame |= QS_KEY;
        break;
    case SDL_CONTROLLERAXISMOTION:
        // A stick moves as often as a mouse does, and is gathered the same way.
        inputCame |= QS_MOUSEMOVE;
        break;
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
            event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            std::lock_guard guard(inputLock);
            focusChanged = true;
        }
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

void letPointerGo(bool go) {
    if (go == pointerFree)
        return;
    pointerFree = go;
    InputDevice* devices[8]{};
    std::size_t count = 0;
    {
        std::lock_guard guard(inputLock);
        for (InputDevice* device : acquiredDevices)
            if (count < std::size(devices))
                devices[count++] = device;
    }
    for (std::size_t i = 0; i < count; ++i)
        devices[i]->pausePointer(gamePaused());
}

DWORD inputCameSinceRead() { return inputCame.load(); }

void forgetHeldInput() {
    {
        std::lock_guard guard(inputLock);
        for (InputDevice* device : acquiredDevices)
            device->forgetPaused();
    }
    forgetGamepadPresses();
}

void pauseInput(bool paused) {
    InputDevice* devices[8]{};
    std::size_t count = 0;
    const Bindings chosen = bindings();
    {
        std::lock_guard guard(inputLock);
        // The watch has seen every event of the batch that ended the pause,
        // also those queued behind it: they came after the pause and are
        // taken again once the rest is forgotten. Under the lock, so that
        // none the watch takes meanwhile is forgotten.
        std::vector<SDL_Event> after;
        if (!paused && SDL_WasInit(SDL_INIT_EVENTS)) {
            const int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL);
            if (queued > 0) {
                after.resize(static_cast<std::size_t>(queued));
                after.resize(static_cast<std::size_t>(
                    std::max(0, SDL_PeepEvents(after.data(), queued, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL))));
            }
        }
        for (InputDevice* device : acquiredDevices) {
            if (!paused) {
                device->forgetPaused();
                for (const SDL_Event& event : after)
                    device->take(event, chosen);
            }
            if (count < std::size(devices))
                devices[count++] = device;
        }
    }
    if (!paused)
        forgetGamepadPresses();
    // Outside the lock: switching the pointer mode may send events.
    for (std::size_t i = 0; i < count; ++i)
        devices[i]->pausePointer(paused);
}

IDirectInputDevice7* createInputDevice(DeviceKind kind) {
    installWatch();
    return new InputDevice(kind);
}

} // namespace platform::sdl
