#include "media/input.h"

#include "platform/frame_pass.h"
#include "release_slot.h"

#include <cstring>

BYTE* keyState[256];
BYTE* mouseButtonState[8];
BYTE* joyButtonState[128];
LONG* axisState[39];
LONG mouseDeltaX;
LONG mouseDeltaY;
LONG mouseDeltaZ;

namespace {

constexpr DWORD INPUT_SHARED_BACKGROUND = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;

// Creates, binds, formats and acquires one device; false at the first step
// that fails, the device staying in its slot.
bool openDevice(IDirectInput7* input, REFGUID which, const DIDATAFORMAT& format, IDirectInputDevice7*& slot) {
    if (FAILED(input->CreateDeviceEx(which, IID_IDirectInputDevice7A, reinterpret_cast<LPVOID*>(&slot), nullptr)))
        return false;
    if (FAILED(slot->SetCooperativeLevel(mainWindow, INPUT_SHARED_BACKGROUND)))
        return false;
    if (FAILED(slot->SetDataFormat(&format)))
        return false;
    return SUCCEEDED(slot->Acquire());
}

} // namespace

// 0 with the tables built; 21 when DirectInput cannot be created; 24 or 25
// when the keyboard or the mouse fails, the tables then left as they were.
MediaResult MediaContext::initInput(int flags) {
    // A repeated start-up (after 24 or 25) starts over: what the failed
    // attempt made is given back first rather than lost.
    releaseSlot(mouseDevice);
    releaseSlot(keyboardDevice);
    releaseSlot(directInput);

    if (FAILED(DirectInputCreateEx(instanceHandle, DIRECTINPUT_VERSION, IID_IDirectInput7A,
                                   reinterpret_cast<LPVOID*>(&directInput), nullptr))) {
        directInput = nullptr;
        return MEDIA_ERR_INPUT;
    }
    if (!(flags & INPUT_NO_KEYBOARD) && !openDevice(directInput, GUID_SysKeyboard, c_dfDIKeyboard, keyboardDevice))
        return MEDIA_ERR_KEYBOARD;
    if (!(flags & INPUT_NO_MOUSE) && !openDevice(directInput, GUID_SysMouse, c_dfDIMouse2, mouseDevice))
        return MEDIA_ERR_MOUSE;

    std::memset(keyboardState, 0, sizeof keyboardState);
    std::memset(&mouseState, 0, sizeof mouseState);
    std::memset(&joystickState, 0, sizeof joystickState);

    for (int i = 0; i < 256; ++i)
        keyState[i] = &keyboardState[i];
    for (int i = 0; i < 8; ++i)
        mouseButtonState[i] = &mouseState.rgbButtons[i];
    for (int i = 0; i < 128; ++i)
        joyButtonState[i] = &joystickState.rgbButtons[i];

    DIJOYSTATE2& joy = joystickState;
    LONG* const axes[39] = {
        &mouseState.lX,
        &mouseState.lY,
        &mouseState.lZ,
        &joy.lX,
        &joy.lY,
        &joy.lZ,
        &joy.lRx,
        &joy.lRy,
        &joy.lRz,
        &joy.rglSlider[0],
        &joy.rglSlider[1],
        reinterpret_cast<LONG*>(&joy.rgdwPOV[0]),
        reinterpret_cast<LONG*>(&joy.rgdwPOV[1]),
        reinterpret_cast<LONG*>(&joy.rgdwPOV[2]),
        reinterpret_cast<LONG*>(&joy.rgdwPOV[3]),
        &joy.lVX,
        &joy.lVY,
        &joy.lVZ,
        &joy.lVRx,
        &joy.lVRy,
        &joy.lVRz,
        &joy.rglVSlider[0],
        &joy.rglVSlider[1],
        &joy.lAX,
        &joy.lAY,
        &joy.lAZ,
        &joy.lARx,
        &joy.lARy,
        &joy.lARz,
        &joy.rglASlider[0],
        &joy.rglASlider[1],
        &joy.lFX,
        &joy.lFY,
        &joy.lFZ,
        &joy.lFRx,
        &joy.lFRy,
        &joy.lFRz,
        &joy.rglFSlider[0],
        &joy.rglFSlider[1],
    };
    for (int i = 0; i < 39; ++i)
        axisState[i] = axes[i];
    mouseDeltaX = 0;
    mouseDeltaY = 0;
    mouseDeltaZ = 0;
    return MEDIA_OK;
}

// Reads both devices; the motion values change only when both reads worked.
// A frame run ahead reads nothing: it plays on the input the frame before it
// read, and leaves the presses a device holds for the next real read.
MediaResult MediaContext::pollInput() {
    if (platform::framePass() == platform::FramePass::Preview)
        return MEDIA_OK;
    if (keyboardDevice && FAILED(keyboardDevice->GetDeviceState(sizeof keyboardState, keyboardState)))
        return MEDIA_ERR_KEYBOARD;
    if (mouseDevice && FAILED(mouseDevice->GetDeviceState(sizeof mouseState, &mouseState)))
        return MEDIA_ERR_MOUSE;
    mouseDeltaX = mouseState.lX;
    mouseDeltaY = mouseState.lY;
    mouseDeltaZ = mouseState.lZ;
    return MEDIA_OK;
}
