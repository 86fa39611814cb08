// Pictures in memory and in the game's BMP flavour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace assetgen {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Pure black is the colour key: the game skips pixels whose RGB565 value is 0.
constexpr Rgb kTransparent{0, 0, 0};

inline bool vanishesInRgb565(Rgb c) { return c.r < 8 && c.g < 4 && c.b < 8; }

// A colour between the game's 16-bit levels (channels 0..255, not rounded)
// as the nearest levels mixed in an 8x8 ordered pattern fixed to the pixel
// (x, y): a smooth gradient shows no steps in 16-bit colour, and the same
// colour at the same place always gives the same pixel. The result is one of
// the 16-bit colours exactly, and never the colour key unless `c` is black.
Rgb ditherToRgb565(double r, double g, double b, int x, int y);

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels; // row-major, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kTransparent) {}
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool opaque(int x, int y) const { return inside(x, y) && !(at(x, y) == kTransparent); }
};

// 24-bit BI_RGB, bottom-up, rows padded to 4 bytes.
std::vector<std::uint8_t> encodeBmp(const Image& image);
void writeBmp(const std::filesystem::path& file, const Image& image);
// Accepts only what encodeBmp produces; throws Error naming the first thing that is off.
Image decodeBmp(const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

} // namespace assetgen
