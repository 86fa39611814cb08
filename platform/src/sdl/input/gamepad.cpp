#include "input/gamepad.h"

#include "platform/dinput.h"
#include "platform/port_controls.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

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

int users = 0;
// Where the left stick points for the menu: -1, 0 or 1 along each axis.
int stickAcross = 0;
int stickDown = 0;
bool started = false;
SDL_GameController* pads[MAX_PADS]{};
// Keys that read as down once: presses seen by the pump, which may be over
// before the next read.
BYTE pressedOnce[256]{};
// Buttons held when a pause ended, one bit each, until they are let go.
std::uint32_t heldFromPause[MAX_PADS]{};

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
            return;
        }
}

} // namespace

void startGamepads() {
    if (users++ > 0)
        return;
    // Left to itself, SDL turns every wait for events into a poll each
    // millisecond while a controller is connected; the message pump and the
    // keyboard's read bring the controllers up to date instead.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // Controllers already there arrive as added events.
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started)
        std::fprintf(stderr, "morvanta: no game controllers: %s\n", SDL_GetError());
}

void stopGamepads() {
    if (users == 0 || --users > 0)
        return;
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

void forgetGamepadPresses() {
    std::memset(pressedOnce, 0, sizeof pressedOnce);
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

GamepadPause gamepadEvent(const SDL_Event& event) {
    if (!started)
        return GamepadPause::None;
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        open(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (const int slot = slotOf(event.cdevice.which); slot >= 0) {
            SDL_GameControllerClose(pads[slot]);
            pads[slot] = nullptr;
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
        out.button = event.cbutton.button;
        switch (event.cbutton.button) {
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
        case SDL_CONTROLLER_BUTTON_A:
            out.kind = Kind::Choose;
            break;
        case SDL_CONTROLLER_BUTTON_B:
            out.kind = Kind::Back;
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
        // centre it is ready for the next.
        const bool across = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
        const int way = event.caxis.value < -STICK_DEAD_ZONE ? -1 : event.caxis.value > STICK_DEAD_ZONE ? 1 : 0;
        int& last = across ? stickAcross : stickDown;
        if (way == last)
            return false;
        last = way;
        if (way == 0)
            return false;
        out.kind = across ? (way < 0 ? Kind::Left : Kind::Right) : (way < 0 ? Kind::Up : Kind::Down);
        return true;
    }
    return false;
}

void addGamepadKeys(BYTE* keys) {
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
    for (int i = 0; i < 256; ++i)
        keys[i] |= pressedOnce[i];
    std::memset(pressedOnce, 0, sizeof pressedOnce);
}

} // namespace platform::sdl
