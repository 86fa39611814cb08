// The input devices on the real backend, as tests open and close them.
#pragma once

#include "media/input.h"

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
