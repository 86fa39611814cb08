// DirectDraw 7 in software: RGB565 surfaces in memory, a flipping chain
// whose front is shown in the game window, clippers, blits, colour keys,
// device contexts and locks.
//
// LIMITATIONS: every surface is RGB565, whatever memory it asks for; one
// primary surface at a time; overlays, palettes, Z and alpha are not there.
#include "display_blit.h"
#include "display_canvas.h"
#include "display_window.h"
#include "platform/com_object.h"
#include "platform/ddraw.h"
#include "sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace platform::sdl {
namespace {

constexpr DWORD DD_SURFACE_DESC_SIZE = 124;
constexpr DWORD DD_PIXEL_FORMAT_SIZE = 32;
constexpr DWORD DD_BLTFX_SIZE = 100;
constexpr int DD_MAX_SIDE = 8192;
constexpr std::int64_t DD_MAX_PIXELS = std::int64_t{16} << 20;
constexpr DWORD DD_MAX_BACK_BUFFERS = 3;
constexpr DWORD DD_MAX_CLIP_RECTS = 4096;
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

class DdSurface;
class DdDraw;

struct Pixels {
    std::vector<std::uint16_t> memory;
    int stride = 0;
};

bool makePixels(Pixels& pixels, int width, int height) {
    pixels.stride = (width + 1) & ~1; // rows start on 4 bytes
    const auto count = static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(height);
    // Sizes are capped before this, but memory can still run out.
    try {
        pixels.memory.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void fillPixelFormat(DDPIXELFORMAT& format) {
    format = DDPIXELFORMAT{};
    format.dwSize = DD_PIXEL_FORMAT_SIZE;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
}

bool validRect(const RECT& r) { return r.left < r.right && r.top < r.bottom; }

RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// ---- clipper -------------------------------------------------------------------

class DdClipper final : public ComObject<IDirectDrawClipper> {
  public:
    DdClipper() : ComObject(IID_IDirectDrawClipper) {}

    // Takes a region of rectangles (a 32-byte header, then nCount RECTs);
    // null removes the list. DDERR_INVALIDPARAMS for any other header.
    HRESULT SetClipList(RGNDATA* region, DWORD flags) override {
        if (flags != 0)
            return DDERR_INVALIDPARAMS;
        if (!region) {
            hasList_ = false;
            rects_.clear();
            return DD_OK;
        }
        const RGNDATAHEADER& header = region->rdh;
        if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES ||
            header.nCount > DD_MAX_CLIP_RECTS)
            return DDERR_INVALIDPARAMS;
        std::vector<RECT> rects(header.nCount);
        if (header.nCount > 0)
            std::memcpy(rects.data(), reinterpret_cast<const char*>(region) + sizeof(RGNDATAHEADER),
                        header.nCount * sizeof(RECT));
        std::erase_if(rects, [](const RECT& r) { return !validRect(r); });
        rects_ = std::move(rects);
        hasList_ = true;
        return DD_OK;
    }

    bool hasList() const { return hasList_; }
    const std::vector<RECT>& rects() const { return rects_; }

  private:
    bool hasList_ = false;
    std::vector<RECT> rects_;
};

// ---- surfaces ------------------------------------------------------------------

// The surfaces of one flipping chain: [0] is the front, the rest are the back
// buffers in order. Each holds its own pixels; a flip rotates them.
struct Chain {
    std::vector<DdSurface*> members;
};

class DdSurface final : public ComObject<IDirectDrawSurface7>, public Canvas {
  public:
    DdSurface(DdDraw* owner, int width, int height, DWORD caps)
        : ComObject(IID_IDirectDrawSurface7), owner_(owner), width_(width), height_(height), caps_(caps) {}
    ~DdSurface() override;

    bool init() {
        if (!makePixels(pixels_, width_, height_))
            return false;
        dc_ = createCanvasDc(*this);
        return dc_ != nullptr;
    }

    // The front surface owns one reference to each of its back buffers.
    void attachChain(std::shared_ptr<Chain> chain) { chain_ = std::move(chain); }
    bool isFront() const { return chain_ && chain_->members.front() == this; }
    bool isAloneOnScreen() const { return (caps_ & DDSCAPS_PRIMARYSURFACE) && !chain_; }
    void markLost() { lost_ = true; }

    HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                DDBLTFX* effects) override;
    HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) override;
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }
    HRESULT Restore() override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;

    std::uint16_t* canvasPixels() override { return pixels_.memory.data(); }
    int canvasWidth() const override { return width_; }
    int canvasHeight() const override { return height_; }
    int canvasStride() const override { return pixels_.stride; }
    void canvasChanged() override { showIfAlone(); }

  private:
    friend HRESULT rotate(Chain& chain);

    bool busy() const { return locked_ || dcOut_; }
    void describe(DDSURFACEDESC2& desc) const;
    void show();
    void showIfAlone() {
        if (isAloneOnScreen())
            show();
    }
    HRESULT colourFill(RECT* destRect, DDBLTFX* effects);
    HRESULT copyFrom(DdSurface& source, const RECT& from, const RECT& to, bool keyed);

    DdDraw* owner_;
    int width_;
    int height_;
    DWORD caps_;
    Pixels pixels_;
    HDC dc_ = nullptr;
    bool dcOut_ = false;
    bool locked_ = false;
    bool lost_ = false;
    bool hasKey_ = false;
    DWORD keyLow_ = 0;
    DWORD keyHigh_ = 0;
    DdClipper* clipper_ = nullptr;
    std::shared_ptr<Chain> chain_;
    // Scratch for stretched blits; grows once to the largest size used.
    std::vector<int> columns_;
    std::vector<int> rows_;
};

// ---- the DirectDraw object ---------------------------------------------------------

class DdDraw final : public ComObject<IDirectDraw7> {
  public:
    DdDraw() : ComObject(IID_IDirectDraw7) {}
    ~DdDraw() override {
        if (displaying_)
            DisplayWindow::instance().close();
    }

    HRESULT Initialize(GUID* driver) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) override;
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) override;

    void primaryGone(DdSurface* surface) {
        if (primary_ == surface)
            primary_ = nullptr;
    }
    bool displaying() const { return displaying_; }

  private:
    HRESULT createPrimary(const DDSURFACEDESC2& desc, IDirectDrawSurface7** out);

    bool initialized_ = false;
    HWND window_ = nullptr;
    bool exclusive_ = false;
    bool displaying_ = false;
    int modeWidth_ = 0;
    int modeHeight_ = 0;
    DdSurface* primary_ = nullptr; // not owned
};

DdSurface::~DdSurface() {
    if (clipper_)
        clipper_->Release();
    if (dc_)
        destroyCanvasDc(dc_);
    if (caps_ & DDSCAPS_PRIMARYSURFACE)
        owner_->primaryGone(this);
    if (isFront()) {
        // A back buffer someone still holds lives on alone.
        const std::vector<DdSurface*> members = chain_->members;
        for (std::size_t i = 1; i < members.size(); ++i) {
            members[i]->chain_.reset();
            members[i]->Release();
        }
    }
    owner_->Release();
}

void DdSurface::describe(DDSURFACEDESC2& desc) const {
    desc = DDSURFACEDESC2{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(width_);
    desc.dwHeight = static_cast<DWORD>(height_);
    desc.lPitch = pixels_.stride * 2;
    desc.ddsCaps.dwCaps = caps_;
    if (isFront()) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = static_cast<DWORD>(chain_->members.size() - 1);
    }
    if (hasKey_) {
        desc.ddckCKSrcBlt.dwColorSpaceLowValue = keyLow_;
        desc.ddckCKSrcBlt.dwColorSpaceHighValue = keyHigh_;
    }
    fillPixelFormat(desc.ddpfPixelFormat);
}

void DdSurface::show() {
    DisplayWindow& display = DisplayWindow::instance();
    if (owner_->displaying() && display.isOpen() && display.pictureWidth() == width_ &&
        display.pictureHeight() == height_)
        display.present(pixels_.memory.data(), pixels_.stride * 2);
}

// DDBLT_COLORFILL (with effects of 100 bytes) fills the target rectangle;
// any other blit copies from source, stretched when the rectangles differ
// and leaving out the source's key range with DDBLT_KEYSRC. A target with a
// clip list is clipped to it; one without must contain the whole target
// rectangle, or DDERR_INVALIDRECT. DDERR_NOCOLORKEY when DDBLT_KEYSRC meets
// a source without a key, DDERR_SURFACELOST / DDERR_SURFACEBUSY for lost,
// locked or drawn-on surfaces.
HRESULT DdSurface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects) {
    if (lost_)
        return DDERR_SURFACELOST;
    if (busy())
        return DDERR_SURFACEBUSY;
    if (flags & DDBLT_COLORFILL)
        return colourFill(destRect, effects);
    auto* from = dynamic_cast<DdSurface*>(source);
    if (!from)
        return DDERR_INVALIDPARAMS;
    if (from->lost_)
        return DDERR_SURFACELOST;
    if (from != this && from->busy())
        return DDERR_SURFACEBUSY;
    const RECT whole{0, 0, from->width_, from->height_};
    const RECT src = sourceRect ? *sourceRect : whole;
    if (!validRect(src) || src.left < 0 || src.top < 0 || src.right > from->width_ || src.bottom > from->height_)
        return DDERR_INVALIDRECT;
    const RECT dest = destRect ? *destRect : RECT{0, 0, width_, height_};
    if (!validRect(dest))
        return DDERR_INVALIDRECT;
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !from->hasKey_)
        return DDERR_NOCOLORKEY;
    return copyFrom(*from, src, dest, keyed);
}

HRESULT DdSurface::colourFill(RECT* destRect, DDBLTFX* effects) {
    if (!effects || effects->dwSize != DD_BLTFX_SIZE)
        return DDERR_INVALIDPARAMS;
    const RECT dest = destRect ? *destRect : RECT{0, 0, width_, height_};
    if (!validRect(dest))
        return DDERR_INVALIDRECT;
    const RECT bounds{0, 0, width_, height_};
    const auto colour = static_cast<std::uint16_t>(effects->dwFillColor);
    auto fillPart = [&](const RECT& part) {
        blit::fill({pixels_.memory.data() + part.top * pixels_.stride + part.left, pixels_.stride},
                   part.right - part.left, part.bottom - part.top, colour);
    };
    if (clipper_) {
        if (!clipper_->hasList())
            return DDERR_NOCLIPLIST;
        for (const RECT& clip : clipper_->rects()) {
            const RECT part = intersect(intersect(dest, clip), bounds);
            if (validRect(part))
                fillPart(part);
        }
    } else {
        if (dest.left < 0 || dest.top < 0 || dest.right > width_ || dest.bottom > height_)
            return DDERR_INVALIDRECT;
        fillPart(dest);
    }
    showIfAlone();
    return DD_OK;
}

HRESULT DdSurface::copyFrom(DdSurface& source, const RECT& from, const RECT& to, bool keyed) {
    const RECT bounds{0, 0, width_, height_};
    if (!clipper_ && (to.left < 0 || to.top < 0 || to.right > width_ || to.bottom > height_))
        return DDERR_INVALIDRECT;
    if (clipper_ && !clipper_->hasList())
        return DDERR_NOCLIPLIST;
    // A key outside 16 bits matches no pixel.
    bool keyActive = keyed && source.keyLow_ <= 0xFFFF && source.keyLow_ <= source.keyHigh_;
    const auto low = static_cast<std::uint16_t>(source.keyLow_);
    const auto span = static_cast<std::uint16_t>(std::min<DWORD>(source.keyHigh_, 0xFFFF) - source.keyLow_);
    const int fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
    const int toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    const bool stretched = fromWidth != toWidth || fromHeight != toHeight;

    // A blit within one surface reads a copy, so overlapping parts come out
    // as they were before the blit.
    std::vector<std::uint16_t> snapshot;
    const std::uint16_t* srcPixels = source.pixels_.memory.data();
    if (&source == this) {
        snapshot = pixels_.memory;
        srcPixels = snapshot.data();
    }
    const int srcStride = source.pixels_.stride;

    auto copyPart = [&](const RECT& part) {
        const int w = part.right - part.left, h = part.bottom - part.top;
        blit::Block target{pixels_.memory.data() + part.top * pixels_.stride + part.left, pixels_.stride};
        if (!stretched) {
            const std::uint16_t* s =
                srcPixels + (from.top + part.top - to.top) * srcStride + (from.left + part.left - to.left);
            if (keyActive)
                blit::copyKeyed(target, s, srcStride, w, h, low, span);
            else
                blit::copy(target, s, srcStride, w, h);
            return;
        }
        if (columns_.size() < static_cast<std::size_t>(w))
            columns_.resize(static_cast<std::size_t>(w));
        if (rows_.size() < static_cast<std::size_t>(h))
            rows_.resize(static_cast<std::size_t>(h));
        for (int x = 0; x < w; ++x)
            columns_[static_cast<std::size_t>(x)] =
                from.left +
                static_cast<int>(static_cast<std::int64_t>(part.left + x - to.left) * fromWidth / toWidth);
        for (int y = 0; y < h; ++y)
            rows_[static_cast<std::size_t>(y)] =
                from.top + static_cast<int>(static_cast<std::int64_t>(part.top + y - to.top) * fromHeight / toHeight);
        blit::stretch(target, srcPixels, srcStride, w, h, columns_.data(), rows_.data(), keyActive, low, span);
    };
    if (clipper_) {
        for (const RECT& clip : clipper_->rects()) {
            const RECT part = intersect(intersect(to, clip), bounds);
            if (validRect(part))
                copyPart(part);
        }
    } else {
        copyPart(to);
    }
    showIfAlone();
    return DD_OK;
}

// Rotates the chain's pixels one step towards the front: the front shows
// what the first back buffer held, and the last back buffer gets the old
// front picture.
HRESULT rotate(Chain& chain) {
    for (DdSurface* member : chain.members) {
        if (member->lost_)
            return DDERR_SURFACELOST;
        if (member->busy())
            return DDERR_SURFACEBUSY;
    }
    for (std::size_t i = 0; i + 1 < chain.members.size(); ++i)
        std::swap(chain.members[i]->pixels_, chain.members[i + 1]->pixels_);
    chain.members.front()->show();
    return DD_OK;
}

// Shows the next back buffer. Only the front of a chain flips, and only to
// its next buffer (target null or that buffer).
HRESULT DdSurface::Flip(IDirectDrawSurface7* target, DWORD) {
    if (!isFront())
        return DDERR_NOTFLIPPABLE;
    if (target && target != chain_->members[1])
        return DDERR_INVALIDPARAMS;
    return rotate(*chain_);
}

// DDSCAPS_BACKBUFFER on the front gives the first back buffer, on a back
// buffer the next one; the caller gets a reference. DDERR_NOTFOUND
// otherwise.
HRESULT DdSurface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) {
    if (!caps || !out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!chain_ || !(caps->dwCaps & (DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)))
        return DDERR_NOTFOUND;
    auto& members = chain_->members;
    const auto at = std::find(members.begin(), members.end(), this);
    if (at == members.end() || at + 1 == members.end())
        return DDERR_NOTFOUND;
    (*(at + 1))->AddRef();
    *out = *(at + 1);
    return DD_OK;
}

HRESULT DdSurface::GetPixelFormat(DDPIXELFORMAT* format) {
    if (!format || format->dwSize != DD_PIXEL_FORMAT_SIZE)
        return DDERR_INVALIDPARAMS;
    fillPixelFormat(*format);
    return DD_OK;
}

HRESULT DdSurface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (!desc || desc->dwSize != DD_SURFACE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    describe(*desc);
    return DD_OK;
}

// Only the source key is kept: DDCKEY_SRCBLT, a range with
// DDCKEY_COLORSPACE, and a null key removes it.
HRESULT DdSurface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
    if (!(flags & DDCKEY_SRCBLT) || (flags & ~(DDCKEY_SRCBLT | DDCKEY_COLORSPACE)))
        return DDERR_UNSUPPORTED;
    if (!key) {
        hasKey_ = false;
        return DD_OK;
    }
    keyLow_ = key->dwColorSpaceLowValue;
    keyHigh_ = (flags & DDCKEY_COLORSPACE) ? key->dwColorSpaceHighValue : keyLow_;
    hasKey_ = true;
    return DD_OK;
}

// Attaches a clipper (taking a reference) or, with null, detaches it.
HRESULT DdSurface::SetClipper(IDirectDrawClipper* clipper) {
    auto* ours = dynamic_cast<DdClipper*>(clipper);
    if (clipper && !ours)
        return DDERR_INVALIDOBJECT;
    if (ours)
        ours->AddRef();
    if (clipper_)
        clipper_->Release();
    clipper_ = ours;
    return DD_OK;
}

// Restoring the front restores the whole chain. Contents are kept.
HRESULT DdSurface::Restore() {
    if (chain_)
        for (DdSurface* member : chain_->members)
            member->lost_ = false;
    lost_ = false;
    return DD_OK;
}

// The surface's one device context; DDERR_DCALREADYCREATED while it is out.
HRESULT DdSurface::GetDC(HDC* dc) {
    if (!dc)
        return DDERR_INVALIDPARAMS;
    if (lost_)
        return DDERR_SURFACELOST;
    if (dcOut_)
        return DDERR_DCALREADYCREATED;
    if (locked_)
        return DDERR_SURFACEBUSY;
    dcOut_ = true;
    *dc = dc_;
    return DD_OK;
}

HRESULT DdSurface::ReleaseDC(HDC dc) {
    if (!dcOut_ || dc != dc_)
        return DDERR_INVALIDPARAMS;
    dcOut_ = false;
    return DD_OK;
}

// Hands out the pixels of rect (or the whole surface) until Unlock.
HRESULT DdSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
    if (!desc || desc->dwSize != DD_SURFACE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    if (lost_)
        return DDERR_SURFACELOST;
    if (busy())
        return DDERR_SURFACEBUSY;
    const RECT area = rect ? *rect : RECT{0, 0, width_, height_};
    if (!validRect(area) || area.left < 0 || area.top < 0 || area.right > width_ || area.bottom > height_)
        return DDERR_INVALIDRECT;
    describe(*desc);
    desc->lpSurface = pixels_.memory.data() + area.top * pixels_.stride + area.left;
    locked_ = true;
    return DD_OK;
}

HRESULT DdSurface::Unlock(RECT*) {
    if (!locked_)
        return DDERR_INVALIDPARAMS;
    locked_ = false;
    showIfAlone();
    return DD_OK;
}

// ---- DirectDraw --------------------------------------------------------------------------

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
    if (!DisplayWindow::instance().open(sdlWindow, static_cast<int>(width), static_cast<int>(height), true))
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

} // namespace

HRESULT createDirectDraw(REFIID iid, LPVOID* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IDirectDraw7) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    *out = static_cast<IDirectDraw7*>(new DdDraw);
    return S_OK;
}

} // namespace platform::sdl
