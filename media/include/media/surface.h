// Drawable pictures: the display and the pictures loaded from bitmap files.
#pragma once

#include "media/media_context.h"

struct Surface : MediaContext {
    IDirectDrawClipper* clipper = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::int32_t pitch = 0;
    std::uint32_t bytesPerPixel = 0;
    MediaContext* owner = nullptr;
    IDirectDrawSurface7* surface = nullptr;
    std::uint32_t depth = 0;

    MediaResult createPrimary(MediaContext& owner, int backBufferCount);
    MediaResult createOffscreen(MediaContext& owner, int width, int height, DWORD caps);
    MediaResult describe();
    MediaResult setColourKey(DWORD low, DWORD high);
    MediaResult setClipList(const RECT* rects, int count);
    MediaResult loadBitmap(MediaContext& owner, const char* path);
    MediaResult loadImage(MediaContext& owner, const char* path);
    HRESULT blitAt(const Surface& source, int x, int y, DWORD flags);
    void fill(DWORD colour);
    MediaResult drawText(int x, int y, const char* text, COLORREF colour);
    void release();
};

// Whether Surface::loadImage takes the path as naming a picture: a '.'
// marks an extension and a later ' ' or '\' clears the mark; '/' does not.
// What the extension says is never looked at.
bool pathHasPictureExtension(const char* path);

// Flips tried per frame before presentFrame gives the frame up.
inline constexpr int MEDIA_FLIP_ATTEMPTS = 16;

// Shows the finished frame: flips the context's display chain.
void presentFrame(MediaContext& context);
