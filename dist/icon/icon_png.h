// Icons as PNG files, written with libpng: 8-bit RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icon {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels; // row by row, top row first
};

// The PNG file's bytes; empty, with the reason in `error`, when libpng
// refuses the image (no pixels, or fewer than width x height).
std::vector<std::uint8_t> encodePng(const Image& image, std::string& error);

} // namespace icon
