// GDI: bitmaps loaded from files, memory device contexts, the device
// contexts of surfaces, copies between them, text and the stock brush.
//
// Handles are pointers to our own objects, but every handle is looked up in
// the set of live objects before use, so a stale or foreign handle fails the
// call instead of being followed.
//
// LIMITATIONS: bitmaps come from files only (IMAGE_BITMAP with
// LR_LOADFROMFILE); BitBlt knows SRCCOPY only; the black brush is the only
// stock object; no pens, regions, palettes or fonts to choose.
#include "display/bmp_decode.h"
#include "display/canvas.h"
#include "display/text.h"
#include "sdl_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace platform::sdl {
namespace {

// Bitmap files are read whole; none of the game's comes near this.
constexpr long GDI_MAX_FILE_BYTES = 64L << 20;

enum class Kind { Bitmap, MemoryDc, CanvasDc, Brush };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    Kind kind;
    bool stock = false;
};

struct DeviceContext;

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows from the top
    DeviceContext* selectedInto = nullptr;
};

struct DeviceContext : GdiObject {
    explicit DeviceContext(Kind k) : GdiObject(k) {}
    Canvas* canvas = nullptr; // a surface's context
    Bitmap* bitmap = nullptr; // a memory context's selected bitmap
    COLORREF textColour = 0;
    int backgroundMode = OPAQUE;
};

struct Brush : GdiObject {
    explicit Brush(COLORREF c) : GdiObject(Kind::Brush), colour(c) { stock = true; }
    COLORREF colour;
};

std::unordered_set<const void*>& liveObjects() {
    static std::unordered_set<const void*> live;
    return live;
}

template <class T> T* lookup(const void* handle, Kind kind) {
    if (!handle || !liveObjects().count(handle))
        return nullptr;
    auto* object = static_cast<GdiObject*>(const_cast<void*>(handle));
    return object->kind == kind ? static_cast<T*>(object) : nullptr;
}

GdiObject* lookupAny(const void* handle) {
    if (!handle || !liveObjects().count(handle))
        return nullptr;
    return static_cast<GdiObject*>(const_cast<void*>(handle));
}

DeviceContext* lookupDc(HDC dc) {
    GdiObject* object = lookupAny(dc);
    if (!object || (object->kind != Kind::MemoryDc && object->kind != Kind::CanvasDc))
        return nullptr;
    return static_cast<DeviceContext*>(object);
}

template <class T> T* track(T* object) {
    liveObjects().insert(static_cast<GdiObject*>(object));
    return object;
}

void forget(GdiObject* object) {
    liveObjects().erase(object);
    delete object;
}

// What a memory context holds before the caller selects anything: a 1x1
// black bitmap, as on the original platform.
Bitmap* defaultBitmap() {
    static Bitmap* stockBitmap = [] {
        auto* b = new Bitmap;
        b->stock = true;
        b->width = b->height = 1;
        b->pixels.assign(1, 0);
        return track(b);
    }();
    return stockBitmap;
}

Brush* blackBrush() {
    static Brush* brush = track(new Brush(0));
    return brush;
}

bool readFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= GDI_MAX_FILE_BYTES && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

// Reads and writes pixels of either side of a BitBlt as 0x00RRGGBB.
struct PixelPlane {
    Bitmap* bitmap = nullptr;
    Canvas* canvas = nullptr;
    std::uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    static bool of(DeviceContext* dc, PixelPlane& plane) {
        if (!dc)
            return false;
        if (dc->kind == Kind::CanvasDc) {
            plane.canvas = dc->canvas;
            plane.pixels = dc->canvas->canvasPixels();
            plane.width = dc->canvas->canvasWidth();
            plane.height = dc->canvas->canvasHeight();
            plane.stride = dc->canvas->canvasStride();
        } else {
            plane.bitmap = dc->bitmap ? dc->bitmap : defaultBitmap();
            plane.width = plane.bitmap->width;
            plane.height = plane.bitmap->height;
        }
        return true;
    }
    std::uint32_t get(int x, int y) const {
        if (bitmap)
            return bitmap->pixels[static_cast<std::size_t>(y) * width + x];
        const std::uint16_t p = pixels[static_cast<std::size_t>(y) * stride + x];
        const std::uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    void put(int x, int y, std::uint32_t c) {
        if (bitmap)
            bitmap->pixels[static_cast<std::size_t>(y) * width + x] = c;
        else
            pixels[static_cast<std::size_t>(y) * stride + x] = toRgb565((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
};

} // namespace

HDC createCanvasDc(Canvas& canvas) {
    auto* dc = new DeviceContext(Kind::CanvasDc);
    dc->canvas = &canvas;
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(track(dc)));
}

void destroyCanvasDc(HDC handle) {
    if (auto* dc = lookup<DeviceContext>(handle, Kind::CanvasDc))
        forget(dc);
}

// Loads a Windows bitmap file as a bitmap, stretched (nearest pixel) when
// cx or cy asks for another size. Null for anything but a readable bitmap
// file: only IMAGE_BITMAP with LR_LOADFROMFILE is offered.
HANDLE SdlBackend::LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT load) {
    if (type != IMAGE_BITMAP || !(load & LR_LOADFROMFILE) || !name || cx < 0 || cy < 0)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!readFile(name, bytes))
        return nullptr;
    bmp::Picture picture;
    if (!bmp::decode(bytes.data(), bytes.size(), picture))
        return nullptr;
    auto* bitmap = new Bitmap;
    const int width = cx ? cx : picture.width;
    const int height = cy ? cy : picture.height;
    if (width == picture.width && height == picture.height) {
        bitmap->pixels = std::move(picture.pixels);
    } else {
        if (static_cast<std::int64_t>(width) * height > bmp::BMP_MAX_PIXELS) {
            delete bitmap;
            return nullptr;
        }
        bitmap->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto sy = static_cast<std::size_t>(static_cast<std::int64_t>(y) * picture.height / height);
            for (int x = 0; x < width; ++x) {
                const auto sx = static_cast<std::size_t>(static_cast<std::int64_t>(x) * picture.width / width);
                bitmap->pixels[static_cast<std::size_t>(y) * width + x] = picture.pixels[sy * picture.width + sx];
            }
        }
    }
    bitmap->width = width;
    bitmap->height = height;
    return static_cast<HANDLE>(static_cast<GdiObject*>(track(bitmap)));
}

// A memory device context holding the default 1x1 bitmap. The reference
// context is not needed: every context here draws in the display's format.
HDC SdlBackend::CreateCompatibleDC(HDC reference) {
    if (reference && !lookupDc(reference))
        return nullptr;
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(track(new DeviceContext(Kind::MemoryDc))));
}

// Selects a bitmap into a memory context (returning the one it held) or a
// brush (returning the stock black brush). Null for a bitmap already held by
// another context or anything unknown.
HGDIOBJ SdlBackend::SelectObject(HDC handle, HGDIOBJ object) {
    DeviceContext* dc = lookupDc(handle);
    GdiObject* selected = lookupAny(object);
    if (!dc || !selected)
        return nullptr;
    if (selected->kind == Kind::Brush)
        return static_cast<GdiObject*>(blackBrush());
    if (selected->kind != Kind::Bitmap || dc->kind != Kind::MemoryDc)
        return nullptr;
    auto* bitmap = static_cast<Bitmap*>(selected);
    if (bitmap->selectedInto && bitmap->selectedInto != dc)
        return nullptr;
    Bitmap* previous = dc->bitmap ? dc->bitmap : defaultBitmap();
    if (previous != defaultBitmap())
        previous->selectedInto = nullptr;
    dc->bitmap = bitmap == defaultBitmap() ? nullptr : bitmap;
    if (dc->bitmap)
        bitmap->selectedInto = dc;
    return static_cast<GdiObject*>(previous);
}

// Fills a BITMAP record of a bitmap; bytes may be 24 (the record without its
// bits pointer) or more. Returns the bytes written, 0 on failure, or the
// record's size when out is null.
int SdlBackend::GetObjectA(HANDLE object, int bytes, LPVOID out) {
    auto* bitmap = lookup<Bitmap>(object, Kind::Bitmap);
    if (!bitmap)
        return 0;
    if (!out)
        return static_cast<int>(sizeof(BITMAP));
    if (bytes < 24)
        return 0;
    BITMAP record{};
    record.bmWidth = bitmap->width;
    record.bmHeight = bitmap->height;
    record.bmWidthBytes = bitmap->width * 4;
    record.bmPlanes = 1;
    record.bmBitsPixel = 32;
    const std::size_t count = std::min(static_cast<std::size_t>(bytes), sizeof(BITMAP));
    std::memcpy(out, &record, count);
    return static_cast<int>(count);
}

// Copies a block (SRCCOPY only) between device contexts, converting to the
// target's format, clipped to both. FALSE for unknown contexts, another
// raster operation or a negative size.
BOOL SdlBackend::BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    PixelPlane to, from;
    if (rop != SRCCOPY || width < 0 || height < 0 || !PixelPlane::of(lookupDc(dest), to) ||
        !PixelPlane::of(lookupDc(src), from))
        return FALSE;
    // Clip against both planes, moving the two corners together.
    std::int64_t dx = x, dy = y, sx = srcX, sy = srcY, w = width, h = height;
    auto clip = [&](std::int64_t& a, std::int64_t& b, std::int64_t& size, std::int64_t limitA, std::int64_t limitB) {
        const std::int64_t skip = std::max<std::int64_t>({0, -a, -b});
        a += skip, b += skip, size -= skip;
        size = std::min({size, limitA - a, limitB - b});
    };
    clip(dx, sx, w, to.width, from.width);
    clip(dy, sy, h, to.height, from.height);
    if (w <= 0 || h <= 0)
        return TRUE;
    for (std::int64_t row = 0; row < h; ++row)
        for (std::int64_t col = 0; col < w; ++col)
            to.put(static_cast<int>(dx + col), static_cast<int>(dy + row),
                   from.get(static_cast<int>(sx + col), static_cast<int>(sy + row)));
    if (to.canvas)
        to.canvas->canvasChanged();
    return TRUE;
}

// Deletes a memory context; its bitmap is free to be deleted afterwards.
BOOL SdlBackend::DeleteDC(HDC handle) {
    auto* dc = lookup<DeviceContext>(handle, Kind::MemoryDc);
    if (!dc)
        return FALSE;
    if (dc->bitmap)
        dc->bitmap->selectedInto = nullptr;
    forget(dc);
    return TRUE;
}

// Deletes a bitmap. FALSE while a context still holds it; stock objects
// stay and report success.
BOOL SdlBackend::DeleteObject(HGDIOBJ object) {
    GdiObject* target = lookupAny(object);
    if (!target || target->kind == Kind::MemoryDc || target->kind == Kind::CanvasDc)
        return FALSE;
    if (target->stock)
        return TRUE;
    auto* bitmap = static_cast<Bitmap*>(target);
    if (bitmap->selectedInto)
        return FALSE;
    forget(bitmap);
    return TRUE;
}

// Returns the previous colour, or CLR_INVALID for an unknown context.
COLORREF SdlBackend::SetTextColor(HDC handle, COLORREF colour) {
    DeviceContext* dc = lookupDc(handle);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->textColour;
    dc->textColour = colour & 0x00FFFFFFu;
    return previous;
}

// Returns the previous mode, or 0 for an unknown context or mode.
int SdlBackend::SetBkMode(HDC handle, int mode) {
    DeviceContext* dc = lookupDc(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int previous = dc->backgroundMode;
    dc->backgroundMode = mode;
    return previous;
}

// Draws text into a surface's context; opaque mode puts it on white.
// FALSE without a font, for a memory context or for a negative length.
BOOL SdlBackend::TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
    auto* dc = lookup<DeviceContext>(handle, Kind::CanvasDc);
    if (!dc || length < 0 || (length > 0 && !text))
        return FALSE;
    return drawCanvasText(*dc->canvas, x, y, text, length, dc->textColour, dc->backgroundMode == OPAQUE, 0x00FFFFFFu)
               ? TRUE
               : FALSE;
}

// The black brush; every other stock object is null.
HGDIOBJ SdlBackend::GetStockObject(int which) {
    return which == BLACK_BRUSH ? static_cast<GdiObject*>(blackBrush()) : nullptr;
}

} // namespace platform::sdl
