// The DirectInput object: it makes the system keyboard and mouse devices.
//
// LIMITATIONS: DirectInput 7 and earlier; the system keyboard and mouse are
// the only devices, none of them aggregated, and there is no enumeration of
// devices.
#include "input/device.h"
#include "sdl_backend.h"

#include "platform/com_object.h"
#include "platform/dinput.h"

namespace platform::sdl {
namespace {

constexpr HRESULT DIERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

class DirectInput final : public ComObject<IDirectInput7> {
  public:
    DirectInput() : ComObject(IID_IDirectInput7A) {}

    // GUID_SysKeyboard or GUID_SysMouse as IID_IDirectInputDevice7A;
    // DIERR_DEVICENOTREG for any other device, DIERR_GENERIC without video.
    HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* out, IUnknown* outer) override {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DIERR_NOAGGREGATION;
        if (!(iid == IID_IDirectInputDevice7A))
            return DIERR_NOINTERFACE;
        DeviceKind kind;
        if (device == GUID_SysKeyboard)
            kind = DeviceKind::Keyboard;
        else if (device == GUID_SysMouse)
            kind = DeviceKind::Mouse;
        else
            return DIERR_DEVICENOTREG;
        if (!ensureVideo())
            return DIERR_GENERIC;
        *out = createInputDevice(kind);
        return DI_OK;
    }
};

} // namespace

// DI_OK with an IDirectInput7 in *out. DIERR_INVALIDPARAM without an
// instance or an out pointer, DIERR_OLDDIRECTINPUTVERSION for a version newer
// than 7, DIERR_NOINTERFACE for any interface but IID_IDirectInput7A.
HRESULT SdlBackend::DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer) {
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!instance || version == 0)
        return DIERR_INVALIDPARAM;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (outer)
        return DIERR_NOAGGREGATION;
    if (!(iid == IID_IDirectInput7A))
        return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput7*>(new DirectInput);
    return DI_OK;
}

} // namespace platform::sdl
