// The port's own layer over the game's picture: drawn into a copy of each
// picture as it is shown, in the game's font.
#include "display/overlay.h"

#include "display/text.h"
#include "input/device.h"

#include "platform/port_overlay.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {
PortOverlay* current = nullptr;
} // namespace

void setPortOverlay(PortOverlay* overlay) { current = overlay; }

bool fastForwardHeld() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_F])
        return true;
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)))
                if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER))
                    return true;
    return false;
}

namespace sdl {

namespace {

class PicturePainter final : public OverlayPainter, public Canvas {
  public:
    PicturePainter(std::uint16_t* pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }
    void fill(int x, int y, int w, int h, std::uint32_t rgb) override {
        const std::uint16_t p = toRgb565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        each(x, y, w, h, [p](std::uint16_t& q) { q = p; });
    }
    void darken(int x, int y, int w, int h) override {
        each(x, y, w, h, [](std::uint16_t& q) { q = static_cast<std::uint16_t>((q >> 2) & 0x39E7); });
    }
    void text(int x, int y, std::string_view line, std::uint32_t rgb, int scale) override {
        // COLORREF is 0x00BBGGRR.
        const COLORREF colour = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        if (scale <= 1) {
            drawCanvasText(*this, x, y, line.data(), static_cast<int>(line.size()), colour, false, 0);
            return;
        }
        // Set at the font's size, then every pixel made a block.
        const int w = textWidth(line, 1), h = lineHeight(1);
        if (w <= 0 || h <= 0)
            return;
        std::vector<std::uint16_t> small(static_cast<std::size_t>(w) * h, 0);
        PicturePainter scratch(small.data(), w, h);
        drawCanvasText(scratch, 0, 0, line.data(), static_cast<int>(line.size()), 0xFFFFFF, false, 0);
        const std::uint16_t ink = toRgb565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        for (int sy = 0; sy < h; ++sy)
            for (int sx = 0; sx < w; ++sx)
                if (small[static_cast<std::size_t>(sy) * w + sx])
                    each(x + sx * scale, y + sy * scale, scale, scale, [ink](std::uint16_t& q) { q = ink; });
    }
    int textWidth(std::string_view line, int scale) const override {
        return displayTextWidth(line.data(), static_cast<int>(line.size())) * std::max(scale, 1);
    }
    int lineHeight(int scale) const override { return displayLineHeight() * std::max(scale, 1); }

    std::uint16_t* canvasPixels() override { return pixels_; }
    int canvasWidth() const override { return width_; }
    int canvasHeight() const override { return height_; }
    int canvasStride() const override { return width_; }

  private:
    template <class Change> void each(int x, int y, int w, int h, Change change) {
        const int x0 = std::max(x, 0), x1 = std::min(x + w, width_);
        const int y0 = std::max(y, 0), y1 = std::min(y + h, height_);
        for (int row = y0; row < y1; ++row)
            for (int col = x0; col < x1; ++col)
                change(pixels_[static_cast<std::size_t>(row) * width_ + col]);
    }

    std::uint16_t* pixels_;
    int width_, height_;
};

bool pointerGiven = false;

} // namespace

const std::uint16_t* withOverlay(const std::uint16_t* pixels, int pitchBytes, int width, int height,
                                 std::vector<std::uint16_t>& copy) {
    const bool showing = current && current->showing();
    if (showing != pointerGiven) {
        pointerGiven = showing;
        letPointerGo(showing);
    }
    if (!showing)
        return pixels;
    copy.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                           static_cast<std::ptrdiff_t>(y) * pitchBytes),
                    width, copy.data() + static_cast<std::ptrdiff_t>(y) * width);
    PicturePainter painter(copy.data(), width, height);
    current->draw(painter);
    return copy.data();
}

void overlayInput(const MenuInput& input) {
    if (current && current->showing())
        current->input(input);
}

bool overlayShowing() { return current && current->showing(); }

} // namespace sdl
} // namespace platform
