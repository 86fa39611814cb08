// DirectDraw surfaces: RGB565 pixels in memory, flipping chains whose front
// is shown in the game window, blits, colour fills, colour keys, device
// contexts and locks.
//
// LIMITATIONS: every surface is RGB565, whatever memory it asks for. Blt
// knows colour fills and source-keyed copies, and ignores every other
// effect; only the source colour key is kept; a flip goes to the next back
// buffer at once, whatever its flags. Overlays, palettes, Z and alpha are
// not there.
#include "display/blit.h"
#include "display/ddraw.h"
#include "display/overlay.h"
#include "display/window.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::sdl::ddraw {
namespace {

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

RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

} // namespace

void fillPixelFormat(DDPIXELFORMAT& format) {
    format = DDPIXELFORMAT{};
    format.dwSize = DD_PIXEL_FORMAT_SIZE;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
}

bool DdSurface::init() {
    if (!makePixels(pixels_, width_, height_))
        return false;
    dc_ = createCanvasDc(*this);
    return dc_ != nullptr;
}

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
        display.pictureHeight() == height_) {
        // The port's own layer goes over a copy: the game's picture stays its own.
        static std::vector<std::uint16_t> layered;
        const std::uint16_t* shown = withOverlay(pixels_.memory.data(), pixels_.stride * 2, width_, height_, layered);
        display.present(shown, shown == pixels_.memory.data() ? pixels_.stride * 2 : width_ * 2);
    }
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

} // namespace platform::sdl::ddraw
