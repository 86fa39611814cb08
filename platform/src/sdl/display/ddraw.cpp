// The DirectDraw object: the cooperative level and display mode for the
// game window, and the surfaces and clippers it makes.
//
// LIMITATIONS: a display mode is only the size of a 16-bit picture (at most
// 4096 a side) shown scaled in the game window; the screen's own mode never
// changes. One primary surface at a time, with at most 3 back buffers;
// off-screen surfaces at most 8192 pixels a side and 16 Mi pixels in all.
// No palettes, overlays or hardware queries.
#include "display/ddraw.h"
#include "display/window.h"
#include "platform/port_options.h"
#include "sdl_backend.h"

#include <SDL.h>

namespace platform::sdl {
namespace ddraw {
namespace {

constexpr int DD_MAX_SIDE = 8192;
constexpr std::int64_t DD_MAX_PIXELS = std::int64_t{16} << 20;
constexpr DWORD DD_MAX_BACK_BUFFERS = 3;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

} // namespace

DdDraw::~DdDraw() {
    if (displaying_)
        DisplayWindow::instance().close();
}

// Starts SDL's video. DDERR_GENERIC (cause noted) when there is no display,
// DDERR_ALREADYINITIALIZED the second time.
HRESULT DdDraw::Initialize(GUID* driver) {
    if (initialized_)
        return DDERR_ALREADYINITIALIZED;
    if (driver)
        return DDERR_INVALIDPARAMS;
    if (!ensureVideo())
        return DDERR_GENERIC;
    initialized_ = true;
    return DD_OK;
}

// Binds to the game window: DDSCL_FULLSCREEN with DDSCL_EXCLUSIVE, or
// DDSCL_NORMAL. DDERR_INVALIDPARAMS for an unknown window or a mix of the
// two.
HRESULT DdDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    if (!initialized_)
        return DDERR_NOTINITIALIZED;
    const bool fullScreen = flags & DDSCL_FULLSCREEN;
    const bool exclusive = flags & DDSCL_EXCLUSIVE;
    const bool normal = flags & DDSCL_NORMAL;
    if (fullScreen != exclusive || normal == exclusive)
        return DDERR_INVALIDPARAMS;
    if (!windowFor(window))
        return DDERR_INVALIDPARAMS;
    window_ = window;
    exclusive_ = exclusive;
    return DD_OK;
}

// Shows the game window in desktop full screen, holding a width x height
// picture of 16 bits per pixel. DDERR_NOEXCLUSIVEMODE without the exclusive
// level, DDERR_INVALIDMODE for another depth or an absurd size.
HRESULT DdDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD) {
    if (!initialized_)
        return DDERR_NOTINITIALIZED;
    if (!exclusive_)
        return DDERR_NOEXCLUSIVEMODE;
    if (bitsPerPixel != 16 || width == 0 || height == 0 || width > 4096 || height > 4096)
        return DDERR_INVALIDMODE;
    SDL_Window* sdlWindow = windowFor(window_);
    if (!sdlWindow)
        return DDERR_INVALIDPARAMS;
    // Full screen unless the player asked for a window.
    if (!DisplayWindow::instance().open(sdlWindow, static_cast<int>(width), static_cast<int>(height),
                                        portOptions().fullscreen))
        return DDERR_GENERIC;
    displaying_ = true;
    if (primary_ && (modeWidth_ != static_cast<int>(width) || modeHeight_ != static_cast<int>(height)))
        primary_->markLost();
    modeWidth_ = static_cast<int>(width);
    modeHeight_ = static_cast<int>(height);
    return DD_OK;
}

HRESULT DdDraw::RestoreDisplayMode() {
    if (!initialized_)
        return DDERR_NOTINITIALIZED;
    if (displaying_)
        DisplayWindow::instance().setFullScreen(false);
    return DD_OK;
}

// A primary surface (with DDSCAPS_FLIP | DDSCAPS_COMPLEX and 1 to 3 back
// buffers for a chain) of the display mode's size, or an off-screen surface
// of DDSD_WIDTH x DDSD_HEIGHT. All are RGB565 and start black.
// DDERR_INVALIDPARAMS for a description of the wrong size or contradicting
// itself, DDERR_UNSUPPORTED for another pixel format, DDERR_OUTOFMEMORY.
HRESULT DdDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!initialized_)
        return DDERR_NOTINITIALIZED;
    if (!desc || desc->dwSize != DD_SURFACE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    if ((caps & DDSCAPS_VIDEOMEMORY) && (caps & DDSCAPS_SYSTEMMEMORY))
        return DDERR_INVALIDPARAMS;
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
        DDPIXELFORMAT ours;
        fillPixelFormat(ours);
        const DDPIXELFORMAT& asked = desc->ddpfPixelFormat;
        if (!(asked.dwFlags & DDPF_RGB) || asked.dwRGBBitCount != 16 || asked.dwRBitMask != ours.dwRBitMask ||
            asked.dwGBitMask != ours.dwGBitMask || asked.dwBBitMask != ours.dwBBitMask)
            return DDERR_UNSUPPORTED;
    }
    if (caps & DDSCAPS_PRIMARYSURFACE)
        return createPrimary(*desc, out);

    if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT))
        return DDERR_INVALIDPARAMS;
    const DWORD width = desc->dwWidth, height = desc->dwHeight;
    if (width == 0 || height == 0 || width > DD_MAX_SIDE || height > DD_MAX_SIDE ||
        static_cast<std::int64_t>(width) * height > DD_MAX_PIXELS)
        return DDERR_INVALIDPARAMS;
    auto* surface = new DdSurface(this, static_cast<int>(width), static_cast<int>(height),
                                  caps | ((caps & DDSCAPS_VIDEOMEMORY) ? 0 : DDSCAPS_SYSTEMMEMORY));
    AddRef(); // a surface keeps its DirectDraw alive
    if (!surface->init()) {
        surface->Release();
        return DDERR_OUTOFMEMORY;
    }
    *out = surface;
    return DD_OK;
}

HRESULT DdDraw::createPrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface7** out) {
    if (!window_)
        return DDERR_NOEXCLUSIVEMODE;
    if (primary_)
        return DDERR_GENERIC; // one primary at a time
    const DWORD caps = desc.ddsCaps.dwCaps;
    const bool flipping = (caps & DDSCAPS_FLIP) != 0;
    const DWORD count = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
    if (flipping != (count > 0) || (flipping && !(caps & DDSCAPS_COMPLEX)) || count > DD_MAX_BACK_BUFFERS)
        return DDERR_INVALIDPARAMS;
    int width = modeWidth_, height = modeHeight_;
    if (!displaying_)
        SDL_GetWindowSize(windowFor(window_), &width, &height);
    if (width <= 0 || height <= 0)
        return DDERR_GENERIC;
    const DWORD memory = (caps & DDSCAPS_SYSTEMMEMORY) ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    auto chain = std::make_shared<Chain>();
    for (DWORD i = 0; i <= count; ++i) {
        DWORD memberCaps = memory | (flipping ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0);
        memberCaps |= i == 0 ? DDSCAPS_PRIMARYSURFACE | (flipping ? DDSCAPS_FRONTBUFFER : 0) : DDSCAPS_BACKBUFFER;
        auto* member = new DdSurface(this, width, height, memberCaps);
        AddRef();
        chain->members.push_back(member);
        if (!member->init()) {
            for (DdSurface* made : chain->members)
                made->Release();
            return DDERR_OUTOFMEMORY;
        }
    }
    if (flipping)
        for (DdSurface* member : chain->members)
            member->attachChain(chain);
    primary_ = chain->members.front();
    *out = primary_;
    return DD_OK;
}

// A clipper with no list yet.
HRESULT DdDraw::CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    *out = new DdClipper;
    return DD_OK;
}

} // namespace ddraw

HRESULT createDirectDraw(REFIID iid, LPVOID* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IDirectDraw7) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    *out = static_cast<IDirectDraw7*>(new ddraw::DdDraw);
    return S_OK;
}

} // namespace platform::sdl
