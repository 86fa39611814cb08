// Text drawing for GDI on SDL_ttf.
//
// LIMITATIONS: one face at one size, drawn without smoothing; 8-bit text is
// read as Latin-1; without the font file TextOutA fails and draws nothing.
#include "display/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <vector>

namespace platform::sdl {
namespace {

// DejaVu Sans Bold at this size has a line of 16 pixels, the height of the
// classic default system font the game was drawn for.
constexpr int DISPLAY_FONT_SIZE = 13;

// A character rendered once and kept for later draws. The defaults describe a glyph that draws
// nothing and leaves the pen where it is, which is what remains when its metrics cannot be read.
struct Glyph {
    bool made = false;
    int advance = 0;
    int offsetX = 0; // where the bitmap starts, relative to the pen
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink; // one byte per pixel, nonzero where drawn
};

// Owns the font and a cache with a slot for each 8-bit code. Call ready() before glyph(): filling
// a slot uses font_ without a null check.
class Face {
  public:
    ~Face() {
        if (font_)
            TTF_CloseFont(font_);
        // TTF_Quit comes after the font is closed, and only when this object started SDL_ttf, so a
        // library started elsewhere stays running.
        if (startedTtf_)
            TTF_Quit();
    }

    bool ready() {
        if (!tried_) {
            // Set before the attempt, so a failed open prints its message once and later calls
            // just return false.
            tried_ = true;
            open();
        }
        return font_ != nullptr;
    }
    int lineHeight() { return ready() ? TTF_FontHeight(font_) : 0; }

    const Glyph& glyph(unsigned char code) {
        Glyph& g = glyphs_[code];
        if (!g.made)
            make(code, g);
        return g;
    }

  private:
    void open() {
        if (!TTF_WasInit()) {
            if (TTF_Init() != 0) {
                std::fprintf(stderr, "morvanta: cannot start the font renderer: %s\n", TTF_GetError());
                return;
            }
            startedTtf_ = true;
        }
        font_ = TTF_OpenFont(DISPLAY_FONT_PATH, DISPLAY_FONT_SIZE);
        if (!font_) {
            std::fprintf(stderr, "morvanta: cannot open the font %s; install the Debian package %s\n",
                         DISPLAY_FONT_PATH, DISPLAY_FONT_PACKAGE);
            return;
        }
        TTF_SetFontHinting(font_, TTF_HINTING_MONO);
    }

    // The 8-bit text is read as Latin-1; a character the face lacks is drawn
    // as '?'.
    void make(unsigned char code, Glyph& g) {
        // Marked even if a step below fails, so a bad character is not rendered again on each
        // draw.
        g.made = true;
        Uint16 ch = code;
        // Latin-1 codes equal their Unicode code points, so the byte serves directly as the
        // character; control codes become '?' even if the face has them.
        if (code < 0x20 || !TTF_GlyphIsProvided(font_, ch))
            ch = '?';
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics(font_, ch, &minX, &maxX, &minY, &maxY, &advance) != 0)
            return;
        // Stored before rendering: if that fails, the character still takes up its width as a
        // blank.
        g.advance = advance;
        SDL_Surface* rendered = TTF_RenderGlyph_Solid(font_, ch, SDL_Color{255, 255, 255, 255});
        if (!rendered)
            return;
        if (SDL_LockSurface(rendered) == 0) {
            // A glyph reaching left of the pen has its bitmap moved by that much: minX -2 gives
            // -2, while minX 3 gives 0.
            g.offsetX = minX < 0 ? minX : 0;
            g.width = rendered->w;
            g.height = rendered->h;
            g.ink.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
            const auto* pixels = static_cast<const std::uint8_t*>(rendered->pixels);
            // SDL rows may be padded to pitch bytes; ink is packed to width, so the two are
            // indexed differently.
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    g.ink[static_cast<std::size_t>(y * g.width + x)] = pixels[y * rendered->pitch + x] != 0;
            SDL_UnlockSurface(rendered);
        }
        SDL_FreeSurface(rendered);
    }

    bool tried_ = false;
    bool startedTtf_ = false;
    TTF_Font* font_ = nullptr;
    Glyph glyphs_[256];
};

// Built on first use and shared by measuring and drawing, so both use the same advances.
Face& face() {
    static Face instance;
    return instance;
}

// A COLORREF holds red in its lowest byte: 0x0000FF is pure red.
std::uint16_t pixelOf(COLORREF c) { return toRgb565(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

int displayLineHeight() { return face().lineHeight(); }

// The sum of the advances, which is how far drawCanvasText moves its pen for the same text.
int displayTextWidth(const char* text, int length) {
    Face& f = face();
    if (!f.ready())
        return 0;
    int width = 0;
    for (int i = 0; i < length; ++i)
        width += f.glyph(static_cast<unsigned char>(text[i])).advance;
    return width;
}

// The point x, y is the top left of the line, not its baseline. Parts outside the canvas are
// clipped pixel by pixel, so x and y may be negative.
bool drawCanvasText(Canvas& canvas, int x, int y, const char* text, int length, COLORREF colour, bool opaque,
                    COLORREF background) {
    Face& f = face();
    if (!f.ready())
        return false;
    std::uint16_t* pixels = canvas.canvasPixels();
    const int width = canvas.canvasWidth();
    const int height = canvas.canvasHeight();
    const int stride = canvas.canvasStride();
    const std::uint16_t ink = pixelOf(colour);
    const int line = f.lineHeight();
    long pen = x;
    for (int i = 0; i < length; ++i) {
        const Glyph& g = f.glyph(static_cast<unsigned char>(text[i]));
        // The background covers the full line height across the advance, so a space is painted
        // too.
        if (opaque) {
            const std::uint16_t paper = pixelOf(background);
            for (long row = y; row < static_cast<long>(y) + line; ++row)
                for (long col = pen; col < pen + g.advance; ++col)
                    if (row >= 0 && row < height && col >= 0 && col < width)
                        pixels[row * stride + col] = paper;
        }
        for (int gy = 0; gy < g.height; ++gy) {
            const long row = static_cast<long>(y) + gy;
            if (row < 0 || row >= height)
                continue;
            const std::uint8_t* source = g.ink.data() + static_cast<std::size_t>(gy) * g.width;
            std::uint16_t* target = pixels + row * stride;
            for (int gx = 0; gx < g.width; ++gx) {
                const long col = pen + g.offsetX + gx;
                if (source[gx] && col >= 0 && col < width)
                    target[col] = ink;
            }
        }
        pen += g.advance;
    }
    // Called once after the whole string, even when nothing fell inside the canvas.
    canvas.canvasChanged();
    return true;
}

} // namespace platform::sdl
