// What the DirectDraw surfaces and GDI share: 16-bit RGB565 pixel memory
// that a device context can draw into.
#pragma once

#include "platform/windows.h"

#include <cstdint>

namespace platform::sdl {

// A surface's pixels as GDI sees them. The memory may move (a flip swaps the
// buffers of a chain), so it is asked for at each use.
class Canvas {
  public:
    virtual std::uint16_t* canvasPixels() = 0;
    virtual int canvasWidth() const = 0;
    virtual int canvasHeight() const = 0;
    virtual int canvasStride() const = 0; // in pixels
    // Called after GDI has drawn, so a shown surface can be presented.
    virtual void canvasChanged() {}

  protected:
    ~Canvas() = default;
};

// Pixels of the caller's, packed row after row: a picture drawn in memory.
class PixelCanvas final : public Canvas {
  public:
    PixelCanvas(std::uint16_t* pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}
    std::uint16_t* canvasPixels() override { return pixels_; }
    int canvasWidth() const override { return width_; }
    int canvasHeight() const override { return height_; }
    int canvasStride() const override { return width_; }

  private:
    std::uint16_t* pixels_;
    int width_, height_;
};

// The device context of a surface: made with the surface, handed out by
// GetDC. Null when GDI cannot make one.
HDC createCanvasDc(Canvas& canvas);
void destroyCanvasDc(HDC dc);

inline std::uint16_t toRgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

} // namespace platform::sdl
