// Not built yet: every call fails honestly until music lands.
#include "sdl_backend.h"

namespace platform::sdl {
HRESULT createMusicLoader(REFIID, LPVOID* out) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
HRESULT createMusicPerformance(REFIID, LPVOID* out) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
} // namespace platform::sdl
