// Reading the game's picture off the screen: where it sits, its colours
// after the 16-bit display, and the score it shows.
#pragma once

#include "x11_session.h"

#include <optional>
#include <string>

namespace e2e {

// What a colour looks like after the game's 16-bit display.
inline Rgb through565(Rgb c) { return {(c.r >> 3) << 3, (c.g >> 2) << 2, (c.b >> 3) << 3}; }
bool near(Rgb a, Rgb b, int tolerance = 12);
inline bool black(Rgb c) { return c.r < 8 && c.g < 8 && c.b < 8; }
bool allBlack(const Screenshot& shot);
// The end screen: the game's black, with the port's result and choices
// over it (the gold of the rank line and the selected choice).
bool endScreenShown(const Screenshot& shot);

// Where the game's 640x480 picture sits on the screen.
struct View {
    int left = 0, top = 0, scale = 0;
    Rgb at(const Screenshot& shot, int x, int y) const {
        return shot.at(left + x * scale + scale / 2, top + y * scale + scale / 2);
    }
};

// The picture is never black once play has begun (the night sky is not), so
// its bounds are those of the non-black pixels.
std::optional<View> findView(const Screenshot& shot);

// How well the score on the screen reads as `text`: the score's pixels
// against the same text set by the font the game uses, at the best of a few
// offsets around (300, 300), as the share of their union they agree on.
double readsAs(const Screenshot& shot, const View& view, const std::string& text, const char* fontPath);

// The same for any line the port draws over the picture: its top at `y`,
// centred across the picture when x is negative, each font pixel drawn as
// scale x scale in `colour`.
double readsAsAt(const Screenshot& shot, const View& view, const std::string& text, const char* fontPath, int x,
                 int y, Rgb colour, int scale = 1);

} // namespace e2e
