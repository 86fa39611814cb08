/*
 * Judges screenshots by their pixels: whether they are black or show the end screen, where the
 * 640x480 picture lies, and how well a line of text reads on it. findView comes first, since its
 * View turns picture coordinates into screen ones for the two text readers. These set the text
 * with SDL_ttf and return the best overlap, 0 to 1, among 49 small shifts. A font or text that
 * cannot be set also gives 0, so it looks like a mismatch.
 */
#include "game_screen.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace e2e {

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool allBlack(const Screenshot& shot) {
    // The mask drops each channel's low three bits, so values up to 7 pass, the same limit as
    // black().
    return std::all_of(shot.pixels.begin(), shot.pixels.end(), [](std::uint32_t p) { return (p & 0xF8F8F8u) == 0; });
}

bool endScreenShown(const Screenshot& shot) {
    std::size_t dark = 0, gold = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); ++i) {
        const std::uint32_t p = shot.pixels[i];
        const Rgb c{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                    static_cast<int>(p & 0xFF)};
        if (black(c))
            ++dark;
        else if (near(c, through565({0xFF, 0xD0, 0x40})))
            ++gold;
    }
    // The gold count keeps a wholly black or empty shot from passing.
    return dark * 100 >= shot.pixels.size() * 80 && gold > 50;
}

std::optional<View> findView(const Screenshot& shot) {
    int minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (!black(shot.at(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0)
        return std::nullopt;
    const int width = maxX - minX + 1;
    // Only whole factors of 640x480 pass: 1280x960 gives scale 2, while 1024x768 leaves a
    // remainder of 384 and gives no view.
    if (width % 640 != 0 || (maxY - minY + 1) != width / 640 * 480)
        return std::nullopt;
    return View{minX, minY, width / 640};
}

double readsAs(const Screenshot& shot, const View& view, const std::string& text, const char* fontPath) {
    if (!TTF_WasInit() && TTF_Init() != 0)
        return 0.0;
    TTF_Font* font = TTF_OpenFont(fontPath, 13);
    if (!font)
        return 0.0;
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    SDL_Surface* set = TTF_RenderText_Solid(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(font);
    if (!set)
        return 0.0;
    // A solid rendering has one byte per pixel, 0 for background; rows are pitch bytes apart,
    // which may exceed the width.
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < set->w && y < set->h &&
               static_cast<const std::uint8_t*>(set->pixels)[y * set->pitch + x] != 0;
    };
    const Rgb colour = through565({100, 200, 0});
    double best = 0.0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            int both = 0, either = 0;
            // The margin of 4 counts score-coloured pixels around the text against it, so a longer
            // text on screen scores lower.
            for (int y = -4; y < set->h + 4; ++y)
                for (int x = -4; x < set->w + 4; ++x) {
                    const bool want = ink(x, y);
                    const bool shown = near(view.at(shot, 300 + dx + x, 300 + dy + y), colour, 10);
                    both += want && shown;
                    either += want || shown;
                }
            // Shared pixels over the union: 80 shared of 100 gives 0.8. An empty union counts as 0
            // instead of dividing by zero.
            best = std::max(best, either ? static_cast<double>(both) / either : 0.0);
        }
    SDL_FreeSurface(set);
    return best;
}

double readsAsAt(const Screenshot& shot, const View& view, const std::string& text, const char* fontPath, int x,
                 int y, Rgb colour, int scale) {
    if (!TTF_WasInit() && TTF_Init() != 0)
        return 0.0;
    TTF_Font* font = TTF_OpenFont(fontPath, 13);
    if (!font)
        return 0.0;
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    // The port sets its lines a glyph after another, without kerning.
    TTF_SetFontKerning(font, 0);
    SDL_Surface* set = TTF_RenderText_Solid(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(font);
    if (!set)
        return 0.0;
    auto ink = [&](int px, int py) {
        // Tested before the division, which rounds toward zero: at scale 2, -1 would become 0 and
        // repeat the first column's ink in the margin.
        if (px < 0 || py < 0)
            return false;
        px /= scale, py /= scale;
        return px >= 0 && py >= 0 && px < set->w && py < set->h &&
               static_cast<const std::uint8_t*>(set->pixels)[py * set->pitch + px] != 0;
    };
    const int w = set->w * scale, h = set->h * scale;
    // A text 200 wide is centred from 220.
    const int left = x < 0 ? (640 - w) / 2 : x;
    const Rgb shown565 = through565(colour);
    double best = 0.0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            int both = 0, either = 0;
            for (int py = -4; py < h + 4; ++py)
                for (int px = -4; px < w + 4; ++px) {
                    const int sx = left + dx + px, sy = y + dy + py;
                    // Points off the picture count neither for nor against the text.
                    if (sx < 0 || sy < 0 || sx >= 640 || sy >= 480)
                        continue;
                    const bool want = ink(px, py);
                    const bool shown = near(view.at(shot, sx, sy), shown565, 10);
                    both += want && shown;
                    either += want || shown;
                }
            best = std::max(best, either ? static_cast<double>(both) / either : 0.0);
        }
    SDL_FreeSurface(set);
    return best;
}

} // namespace e2e
