// A reader for Windows bitmap files that explains, in plain words, what is
// wrong with one the game refuses, and decodes the pixels of the common
// layouts so that colours lost to the colour key can be counted.
#pragma once

#include "bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace check {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;    // row by row, top row first
    std::vector<bool> defined;  // false where a compressed bitmap skipped the pixel
    std::size_t badIndexes = 0; // pixels naming a colour the palette lacks
};

struct BmpReport {
    // What is wrong, most serious first; empty when the file looks sound.
    std::vector<std::string> problems;
    std::int64_t width = 0;
    std::int64_t height = 0; // positive; top-down files too
    int bitCount = 0;
    // The pixels, when the headers are sound and the layout is one we decode.
    std::optional<Picture> picture;
};

BmpReport readBmp(Bytes bytes);

// Pixels that are not pure black but still become 0, the colour key, in the
// game's 16-bit (RGB565) display format, and so vanish from the screen.
std::size_t countVanishingPixels(const Picture& picture);

} // namespace check
