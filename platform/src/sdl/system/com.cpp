// COM start-up and object creation.
//
// LIMITATIONS: one apartment for the whole process, counted without regard
// to threads; CoCreateInstance makes only DirectDraw, the music loader and
// the music performance, and none of them aggregated.
#include "sdl_backend.h"

#include "platform/ddraw.h"
#include "platform/dmusic.h"

namespace platform::sdl {
namespace {
int comUsers = 0;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
} // namespace

// S_OK for the first start on the thread, S_FALSE for every later one.
HRESULT SdlBackend::CoInitialize(LPVOID) { return comUsers++ == 0 ? S_OK : S_FALSE; }

void SdlBackend::CoUninitialize() {
    if (comUsers > 0)
        --comUsers;
}

// Makes the display, the music loader and the music performance.
HRESULT SdlBackend::CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, LPVOID* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (comUsers == 0)
        return CO_E_NOTINITIALIZED;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (clsid == CLSID_DirectDraw)
        return createDirectDraw(iid, out);
    if (clsid == CLSID_DirectMusicLoader)
        return createMusicLoader(iid, out);
    if (clsid == CLSID_DirectMusicPerformance)
        return createMusicPerformance(iid, out);
    return REGDB_E_CLASSNOTREG;
}

Backend& backendInstance() {
    static SdlBackend instance;
    return instance;
}

} // namespace platform::sdl

platform::Backend& platform::sdlBackend() { return sdl::backendInstance(); }
