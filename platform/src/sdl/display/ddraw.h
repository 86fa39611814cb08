// The objects of DirectDraw in software, shared by their source files: the
// DirectDraw object (display/ddraw.cpp), its surfaces (display/surface.cpp)
// and its clippers (display/clipper.cpp).
#pragma once

#include "display/canvas.h"
#include "platform/com_object.h"
#include "platform/ddraw.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::sdl::ddraw {

inline bool validRect(const RECT& r) { return r.left < r.right && r.top < r.bottom; }

// The one pixel format of every surface: RGB565.
void fillPixelFormat(DDPIXELFORMAT& format);

class DdSurface;
class DdDraw;

class DdClipper final : public ComObject<IDirectDrawClipper> {
  public:
    DdClipper() : ComObject(IID_IDirectDrawClipper) {}

    HRESULT SetClipList(RGNDATA* region, DWORD flags) override;

    bool hasList() const { return hasList_; }
    const std::vector<RECT>& rects() const { return rects_; }

  private:
    bool hasList_ = false;
    std::vector<RECT> rects_;
};

struct Pixels {
    std::vector<std::uint16_t> memory;
    int stride = 0;
};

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

    bool init();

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

// Rotates the chain's pixels one step towards the front.
HRESULT rotate(Chain& chain);

class DdDraw final : public ComObject<IDirectDraw7> {
  public:
    DdDraw() : ComObject(IID_IDirectDraw7) {}
    ~DdDraw() override;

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

} // namespace platform::sdl::ddraw
