// A small PNG writer: 8-bit RGBA, unfiltered rows, deflate "stored" blocks.
// Icons are a few kilobytes, so compression is not worth a dependency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodePng(const Image& image);

} // namespace icon
