// The menu's pictures drawn into the 640x480 picture, and the port's own
// layer over the running game.
#include "display/overlay.h"

#include "display/canvas.h"
#include "display/text.h"
#include "input/device.h"

#include <SDL.h>

#include <algorithm>

namespace platform {

namespace {
// Draws boxes and text into RGB565 memory, and lays a registered layer over a copy of each game
// frame while that layer is showing. The pointer below is the shared state: setPortOverlay
// replaces it, withOverlay asks it for a picture and overlayInput hands it events. It is not
// owned, so a layer must outlive its registration; null means no layer.
PortOverlay* current = nullptr;
} // namespace

void setPortOverlay(PortOverlay* overlay) { current = overlay; }

void forgetHeldInput() { sdl::forgetHeldInput(); }

int menuTextWidth(const std::string& text) {
    return sdl::displayTextWidth(text.data(), static_cast<int>(text.size()));
}

bool fastForwardHeld() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_F])
        return true;
    // Only controllers already opened are found by instance id; others yield null and are skipped.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)))
                if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER))
                    return true;
    return false;
}

namespace sdl {

namespace {

std::uint16_t pixelOf(std::uint32_t rgb) { return toRgb565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// COLORREF keeps red in the low byte, so 0x112233 becomes 0x332211.
COLORREF colourRef(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

void fill(Canvas& canvas, int x, int y, int w, int h, std::uint16_t colour) {
    std::uint16_t* pixels = canvas.canvasPixels();
    // A box wholly outside leaves x1 below x0: x = -5, w = 3 gives 0 and -2. The max in the fill
    // then makes the range empty instead of reversed.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, canvas.canvasWidth());
    const int y0 = std::max(y, 0), y1 = std::min(y + h, canvas.canvasHeight());
    for (int row = y0; row < y1; ++row)
        std::fill(pixels + static_cast<std::ptrdiff_t>(row) * canvas.canvasStride() + x0,
                  pixels + static_cast<std::ptrdiff_t>(row) * canvas.canvasStride() + std::max(x0, x1), colour);
}

// Set at the font's size, then every pixel made a block.
void drawLarge(Canvas& canvas, int x, int y, const MenuText& text, int width) {
    const int height = displayLineHeight();
    if (width <= 0 || height <= 0)
        return;
    // Drawn in white on zeroes so that any nonzero pixel means ink; the real colour comes later,
    // which lets black text work too. At scale 3, pixel (2, 1) becomes a 3x3 block at x + 6, y +
    // 3.
    std::vector<std::uint16_t> small(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    PixelCanvas scratch(small.data(), width, height);
    drawCanvasText(scratch, 0, 0, text.text.data(), static_cast<int>(text.text.size()), 0xFFFFFF, false, 0);
    const std::uint16_t ink = pixelOf(text.colour);
    for (int sy = 0; sy < height; ++sy)
        for (int sx = 0; sx < width; ++sx)
            if (small[static_cast<std::size_t>(sy) * width + sx])
                fill(canvas, x + sx * text.scale, y + sy * text.scale, text.scale, text.scale, ink);
}

// The last state passed to letPointerGo, so it is called only on a change.
bool pointerGiven = false;

} // namespace

void drawMenuPicture(Canvas& canvas, const MenuPicture& picture) {
    for (const MenuBox& box : picture.boxes)
        fill(canvas, box.x, box.y, box.width, box.height, pixelOf(box.colour));
    for (const MenuText& text : picture.texts) {
        const int length = static_cast<int>(text.text.size());
        const int scale = std::max(text.scale, 1);
        const int width = displayTextWidth(text.text.data(), length);
        int x = text.x;
        // Measured after scaling: width 50 at scale 2 and x = 320 starts at 270 when centred, 220
        // when right-aligned.
        if (text.align != MenuText::Align::Left)
            x -= text.align == MenuText::Align::Centre ? width * scale / 2 : width * scale;
        if (scale == 1)
            drawCanvasText(canvas, x, text.y, text.text.data(), length, colourRef(text.colour), false, 0);
        else
            drawLarge(canvas, x, text.y, text, width);
    }
    // Once, after boxes and then texts are down, so a shown surface never presents a half-drawn
    // picture.
    canvas.canvasChanged();
}

// Returns either the caller's pixels with their own pitch, or the copy with rows packed at width
// pixels; the latter pointer lasts until the vector is next resized.
const std::uint16_t* withOverlay(const std::uint16_t* pixels, int pitchBytes, int width, int height,
                                 std::vector<std::uint16_t>& copy) {
    const bool showing = current && current->showing();
    const bool pointing = showing && current->takesPointer();
    // Checked before the early return, so hiding the layer also takes the pointer back.
    if (pointing != pointerGiven) {
        // Free to point at the layer; the game still reads the buttons.
        pointerGiven = pointing;
        letPointerGo(pointing);
    }
    if (!showing)
        return pixels;
    copy.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The pitch is in bytes and may exceed the row, so rows are stepped on a byte pointer.
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                           static_cast<std::ptrdiff_t>(y) * pitchBytes),
                    width, copy.data() + static_cast<std::ptrdiff_t>(y) * width);
    PixelCanvas canvas(copy.data(), width, height);
    drawMenuPicture(canvas, current->picture());
    return copy.data();
}

void overlayInput(const MenuEvent& event) {
    if (current && current->showing())
        current->handle(event);
}

bool overlayShowing() { return current && current->showing(); }

} // namespace sdl
} // namespace platform
