// A decoder for Windows bitmap files held in memory.
//
// Reads the variants a bitmap loader for display meets: 1, 2, 4 and 8 bits
// per pixel with a palette, RLE4 and RLE8, 16 and 32 bits with or without
// bit fields, 24 bits, bottom-up and top-down rows, and the 12-byte OS/2,
// 16- and 64-byte OS/2 2.x, 40-, 52-, 56-, 108- and 124-byte headers.
//
// Everything in the file is distrusted: every read is bounds-checked, the
// picture's size is capped, and a file that contradicts itself (a size it
// cannot hold, pixels outside the picture or the palette) is refused rather
// than guessed at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::bmp {

inline constexpr int BMP_MAX_SIDE = 8192;
inline constexpr std::int64_t BMP_MAX_PIXELS = std::int64_t{16} << 20;

struct Picture {
    int width = 0;
    int height = 0;
    // Rows from the top, each pixel 0x00RRGGBB. Pixels that an RLE file
    // skips stay black.
    std::vector<std::uint32_t> pixels;
};

// Fills picture and returns true, or returns false (picture unspecified) for
// anything that is not a readable bitmap, with the reason in plain words in
// `why` when it is given.
bool decode(const std::uint8_t* data, std::size_t size, Picture& picture, std::string* why = nullptr);

} // namespace platform::bmp
