// Text for GDI's TextOutA: a TrueType face drawn without smoothing, each
// glyph rendered once and kept, so drawing text every frame allocates
// nothing.
#pragma once

#include "display/canvas.h"

namespace platform::sdl {

inline constexpr const char* DISPLAY_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* DISPLAY_FONT_PACKAGE = "fonts-dejavu-core";

// Draws length bytes of text (each byte one character) with the top-left
// of the first character cell at (x, y), clipped to the canvas. An opaque
// draw fills the cells with background first. False when the font cannot
// be had; the first such failure says on stderr which package to install.
bool drawCanvasText(Canvas& canvas, int x, int y, const char* text, int length, COLORREF colour, bool opaque,
                    COLORREF background);

// Height in pixels of one line of text; 0 without a font.
int displayLineHeight();
// Width in pixels of `length` bytes of text; 0 without a font.
int displayTextWidth(const char* text, int length);

} // namespace platform::sdl
