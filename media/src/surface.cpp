// Drawable pictures over DirectDraw: the display chain, off-screen pictures
// loaded from bitmap files, clip lists, blits, fills, text and flips.
#include "media/surface.h"

#include "platform/frame_pass.h"
#include "release_slot.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

HRESULT tryCreate(MediaContext& owner, DDSURFACEDESC2& desc, DWORD count, bool videoMemory) {
    desc.dwBackBufferCount = count;
    if (videoMemory)
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    else
        desc.ddsCaps.dwCaps &= ~DDSCAPS_VIDEOMEMORY;
    return owner.directDraw->CreateSurface(&desc, &owner.primarySurface, nullptr);
}

// The requested chain first, then fewer back buffers, then system memory,
// then a primary without back buffers. Only DD_OK counts as success.
bool createChain(MediaContext& owner, DDSURFACEDESC2& desc, int n) {
    if (owner.directDraw->CreateSurface(&desc, &owner.primarySurface, nullptr) == DD_OK)
        return true;
    if (n <= 0)
        return tryCreate(owner, desc, 0, true) == DD_OK || tryCreate(owner, desc, 0, false) == DD_OK;
    const auto count = static_cast<DWORD>(n);
    for (DWORD c = count - 1; c >= 1; --c)
        if (tryCreate(owner, desc, c, true) == DD_OK)
            return true;
    for (DWORD c = count; c >= 1; --c)
        if (tryCreate(owner, desc, c, false) == DD_OK)
            return true;
    return tryCreate(owner, desc, 0, true) == DD_OK || tryCreate(owner, desc, 0, false) == DD_OK;
}

} // namespace

// Builds the display chain into the owner's primarySurface and backBuffer,
// clears it and presents it. Returns 0 or 4.
MediaResult Surface::createPrimary(MediaContext& owner, int backBufferCount) {
    const int n = backBufferCount;
    DDSURFACEDESC2 desc{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
    if (n <= 0) {
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    } else {
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = static_cast<DWORD>(n);
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    }
    this->owner = &owner;
    if (!owner.directDraw || !createChain(owner, desc, n))
        return MEDIA_ERR_FAILED;
    if (n >= 1) {
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        if (FAILED(owner.primarySurface->GetAttachedSurface(&caps, &owner.backBuffer)))
            return MEDIA_ERR_FAILED;
        surface = owner.backBuffer;
    } else {
        surface = owner.primarySurface;
    }
    for (int i = 0; i <= n; ++i) {
        if (i == 0)
            fill(0);
        if (n != 0)
            presentFrame(owner);
    }
    return describe() == MEDIA_OK ? MEDIA_OK : MEDIA_ERR_FAILED;
}

// A system- or video-memory picture in the display's pixel format, cleared
// and keyed on 0. Returns 0 or 4. A Surface that already holds a picture
// gives it back first, as release does.
MediaResult Surface::createOffscreen(MediaContext& owner, int width, int height, DWORD caps) {
    release();
    DDSURFACEDESC2 desc{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = caps | DDSCAPS_OFFSCREENPLAIN;
    this->owner = &owner;
    if (!owner.directDraw || FAILED(owner.directDraw->CreateSurface(&desc, &surface, nullptr)))
        return MEDIA_ERR_FAILED;
    return describe() == MEDIA_OK ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MediaResult Surface::describe() {
    DDPIXELFORMAT format{};
    format.dwSize = DD_PIXEL_FORMAT_SIZE;
    if (FAILED(surface->GetPixelFormat(&format)))
        return MEDIA_ERR_FAILED;
    if (format.dwFlags & DDPF_PALETTEINDEXED8)
        bitsPerPixel = 8;
    else if (format.dwFlags & DDPF_RGB)
        bitsPerPixel = format.dwRGBBitCount;
    else
        return MEDIA_ERR_FAILED;
    DDSURFACEDESC2 desc{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
    if (FAILED(surface->GetSurfaceDesc(&desc)))
        return MEDIA_ERR_FAILED;
    width = static_cast<std::int32_t>(desc.dwWidth);
    height = static_cast<std::int32_t>(desc.dwHeight);
    pitch = desc.lPitch;
    depth = bitsPerPixel == 15 ? 16 : bitsPerPixel;
    bytesPerPixel = depth >> 3;
    setColourKey(0, 0);
    fill(0);
    return MEDIA_OK;
}

MediaResult Surface::setColourKey(DWORD low, DWORD high) {
    DDCOLORKEY key{low, high};
    const DWORD flags = DDCKEY_SRCBLT | (low != high ? DDCKEY_COLORSPACE : 0);
    return FAILED(surface->SetColorKey(flags, &key)) ? MEDIA_ERR_FAILED : MEDIA_OK;
}

// Gives the surface a clip list of count rectangles, made into one region
// block. The first call makes the clipper; later calls reuse it.
MediaResult Surface::setClipList(const RECT* rects, int count) {
    if (count < 0 || (count > 0 && !rects))
        return MEDIA_ERR_FAILED;
    if (!clipper) {
        if (!owner || !owner->directDraw || FAILED(owner->directDraw->CreateClipper(0, &clipper, nullptr)))
            return MEDIA_ERR_FAILED;
    } else if (FAILED(surface->SetClipper(nullptr))) {
        return MEDIA_ERR_FAILED;
    }
    const std::size_t bytes = (static_cast<std::size_t>(count) + 2) * 16;
    auto* block = static_cast<RGNDATA*>(std::malloc(bytes));
    if (!block)
        return MEDIA_ERR_FAILED;
    RGNDATAHEADER& header = block->rdh;
    header.dwSize = RGN_HEADER_SIZE;
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(count);
    header.nRgnSize = 16 * static_cast<DWORD>(count);
    header.rcBound = RECT{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        header.rcBound.left = r.left < header.rcBound.left ? r.left : header.rcBound.left;
        header.rcBound.top = r.top < header.rcBound.top ? r.top : header.rcBound.top;
        header.rcBound.right = r.right > header.rcBound.right ? r.right : header.rcBound.right;
        header.rcBound.bottom = r.bottom > header.rcBound.bottom ? r.bottom : header.rcBound.bottom;
    }
    if (count > 0)
        std::memcpy(reinterpret_cast<char*>(block) + sizeof(RGNDATAHEADER), rects,
                    static_cast<std::size_t>(count) * sizeof(RECT));
    const HRESULT set = clipper->SetClipList(block, 0);
    std::free(block);
    if (FAILED(set))
        return MEDIA_ERR_FAILED;
    return FAILED(surface->SetClipper(clipper)) ? MEDIA_ERR_FAILED : MEDIA_OK;
}

// Loads a bitmap file into a new system-memory picture, converted to the
// display's format. Returns 3 when the file cannot be loaded, otherwise 0 or
// 4. The loaded bitmap is given back once it has been copied.
MediaResult Surface::loadBitmap(MediaContext& owner, const char* path) {
    auto bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap)
        return MEDIA_ERR_FILE;
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) {
        DeleteObject(bitmap);
        return MEDIA_ERR_FAILED;
    }
    SelectObject(memory, bitmap);
    BITMAP info{};
    const bool sized = GetObjectA(bitmap, 24, &info) != 0;
    if (!sized || createOffscreen(owner, info.bmWidth, info.bmHeight, DDSCAPS_SYSTEMMEMORY) != MEDIA_OK) {
        DeleteDC(memory);
        DeleteObject(bitmap);
        return MEDIA_ERR_FAILED;
    }
    // A picture that silently stayed black would be worse than a clear
    // failure at start-up, so the copy's results count here.
    HDC target = nullptr;
    bool copied = false;
    if (SUCCEEDED(surface->GetDC(&target))) {
        copied = BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY) != FALSE;
        copied = SUCCEEDED(surface->ReleaseDC(target)) && copied;
    }
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (!copied) {
        releaseSlot(surface);
        return MEDIA_ERR_FAILED;
    }
    return MEDIA_OK;
}

bool pathHasPictureExtension(const char* path) {
    if (!path)
        return false;
    bool extension = false;
    for (const char* c = path; *c; ++c) {
        if (*c == '.')
            extension = true;
        else if (*c == ' ' || *c == '\\')
            extension = false;
    }
    return extension;
}

// Loads any path that has an extension as a bitmap; 4 for every failure.
MediaResult Surface::loadImage(MediaContext& owner, const char* path) {
    if (!pathHasPictureExtension(path))
        return MEDIA_ERR_FAILED;
    return loadBitmap(owner, path) == MEDIA_OK ? MEDIA_OK : MEDIA_ERR_FAILED;
}

// Copies the whole source with its top-left corner at (x, y); returns the
// platform's result, or DDERR_INVALIDPARAMS when either side has no surface.
HRESULT Surface::blitAt(const Surface& source, int x, int y, DWORD flags) {
    if (!source.surface || !surface)
        return DDERR_INVALIDPARAMS;
    // A picture whose far edge lies past the end of the coordinates is wholly
    // off any surface: it is asked for just as far off, at the last place
    // where its rectangle can still be written down.
    const auto inRange = [](int at, int size) {
        return size > 0 && at > std::numeric_limits<int>::max() - size ? std::numeric_limits<int>::max() - size : at;
    };
    x = inRange(x, source.width);
    y = inRange(y, source.height);
    RECT dest{x, y, x + source.width, y + source.height};
    return surface->Blt(&dest, source.surface, nullptr, flags, nullptr);
}

void Surface::fill(DWORD colour) {
    if (!surface)
        return;
    fillEffects.dwFillColor = colour;
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fillEffects);
}

// Draws text with its top-left corner at (x, y), without a background.
// Returns 0, or 4 when the surface's device context cannot be had or given
// back.
MediaResult Surface::drawText(int x, int y, const char* text, COLORREF colour) {
    if (!surface || !text)
        return MEDIA_ERR_FAILED;
    HDC dc = nullptr;
    if (FAILED(surface->GetDC(&dc)))
        return MEDIA_ERR_FAILED;
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
    return FAILED(surface->ReleaseDC(dc)) ? MEDIA_ERR_FAILED : MEDIA_OK;
}

// Gives back the clipper and an owned surface; the display's chain belongs to
// the context.
void Surface::release() {
    releaseSlot(clipper);
    const bool borrowed = owner && surface && (surface == owner->primarySurface || surface == owner->backBuffer);
    if (borrowed)
        surface = nullptr;
    else
        releaseSlot(surface);
}

// Restores a lost display, then flips. A flip that keeps failing gives up
// the frame after MEDIA_FLIP_ATTEMPTS tries rather than hang the game.
// A frame that runs unseen, because the frame after it is shown in its place,
// is drawn but not flipped; so is a frame run again.
void presentFrame(MediaContext& context) {
    IDirectDrawSurface7* primary = context.primarySurface;
    const platform::FramePass pass = platform::framePass();
    if (!primary || pass == platform::FramePass::Unseen || pass == platform::FramePass::Again)
        return;
    if (primary->IsLost() == DDERR_SURFACELOST)
        primary->Restore();
    for (int attempt = 0; attempt < MEDIA_FLIP_ATTEMPTS; ++attempt) {
        const HRESULT flipped = primary->Flip(nullptr, DDFLIP_WAIT);
        if (SUCCEEDED(flipped))
            return;
        if (flipped == DDERR_SURFACELOST)
            primary->Restore();
    }
}
