// The input devices on the real backend, as tests open and close them.
#pragma once

#include "media/input.h"

#include <SDL.h>

#include <initializer_list>

// Gives back the DirectInput object and the devices `context` made, and
// forgets the window and instance they were made for.
inline void closeInput(MediaContext& context) {
    for (IUnknown* object :
         {static_cast<IUnknown*>(context.mouseDevice), static_cast<IUnknown*>(context.keyboardDevice),
          static_cast<IUnknown*>(context.directInput)})
        if (object)
            object->Release();
    mainWindow = nullptr;
    instanceHandle = nullptr;
}

// A virtual joystick with every button and axis of a game controller, which
// SDL therefore maps as one.
inline SDL_VirtualJoystickDesc virtualController() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test controller";
    return desc;
}
