// Bitmap files as the game's own decoder reads them, for the checker and the
// icon maker: the picture in 8-bit channels, or why the game refuses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace check {

using Bytes = std::span<const std::uint8_t>;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;   // row by row, top row first
    std::vector<bool> defined; // false where nothing was drawn (space between stacked pictures)
};

struct BmpReport {
    // Why the game cannot read the file; empty when it can.
    std::vector<std::string> problems;
    std::optional<Picture> picture;
};

BmpReport readBmp(Bytes bytes);

// Pixels that are not pure black but still become 0, the colour key, in the
// game's 16-bit display format, and so vanish from the screen.
std::size_t countVanishingPixels(const Picture& picture);

} // namespace check
