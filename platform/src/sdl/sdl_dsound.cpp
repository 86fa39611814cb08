// Not built yet: every call fails honestly until sound lands.
#include "sdl_backend.h"

namespace platform::sdl {
HRESULT SdlBackend::DirectSoundCreate(const GUID*, IDirectSound** out, IUnknown*) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
} // namespace platform::sdl
