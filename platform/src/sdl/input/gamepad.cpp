#include "input/gamepad.h"

#include "platform/dinput.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace platform::sdl {
namespace {

constexpr int MAX_PADS = 4;
// About a quarter of the stick's travel: the aim turns by whole steps, so
// only the direction counts, and a worn stick resting off centre must not
// turn it.
constexpr Sint16 STICK_DEAD_ZONE = 8000;
// Half way down.
constexpr Sint16 TRIGGER_PRESSED = 16384;

int users = 0;
bool started = false;
SDL_GameController* pads[MAX_PADS]{};
// Keys that read as down once: presses seen by the pump, which may be over
// before the next read.
BYTE pressedOnce[256]{};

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

void forgetGamepadPresses() { std::memset(pressedOnce, 0, sizeof pressedOnce); }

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
    case SDL_CONTROLLERBUTTONDOWN:
        if (slotOf(event.cbutton.which) < 0)
            break;
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
            pressedOnce[DIK_SPACE] = 0x80;
            break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            pressedOnce[DIK_ESCAPE] = 0x80;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            pressedOnce[DIK_LEFT] = 0x80;
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            pressedOnce[DIK_RIGHT] = 0x80;
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            pressedOnce[DIK_PREVTRACK] = 0x80;
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            pressedOnce[DIK_NEXTTRACK] = 0x80;
            break;
        case SDL_CONTROLLER_BUTTON_START:
            return GamepadPause::Toggle;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return GamepadPause::None;
}

void addGamepadKeys(BYTE* keys) {
    updateGamepads();
    for (SDL_GameController* pad : pads) {
        if (!pad)
            continue;
        const Sint16 stick = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || stick < -STICK_DEAD_ZONE)
            keys[DIK_LEFT] |= 0x80;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || stick > STICK_DEAD_ZONE)
            keys[DIK_RIGHT] |= 0x80;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ||
            SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= TRIGGER_PRESSED)
            keys[DIK_SPACE] |= 0x80;
        if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) ||
            SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK))
            keys[DIK_ESCAPE] |= 0x80;
    }
    for (int i = 0; i < 256; ++i)
        keys[i] |= pressedOnce[i];
    std::memset(pressedOnce, 0, sizeof pressedOnce);
}

} // namespace platform::sdl
