// Not built yet: every call fails honestly until the display lands.
#include "sdl_backend.h"

namespace platform::sdl {
HRESULT createDirectDraw(REFIID, LPVOID* out) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
} // namespace platform::sdl
