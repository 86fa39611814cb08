// Not built yet: every call fails honestly until input lands.
#include "sdl_backend.h"

namespace platform::sdl {
HRESULT SdlBackend::DirectInputCreateEx(HINSTANCE, DWORD, REFIID, LPVOID* out, IUnknown*) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
} // namespace platform::sdl
