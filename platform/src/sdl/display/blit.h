// The pixel loops behind Blt: fills, copies and colour-keyed copies of
// 16-bit pixels, already clipped by the caller.
#pragma once

#include <cstdint>

namespace platform::sdl::blit {

// A block of pixels: the top-left pixel and the row distance in pixels.
struct Block {
    std::uint16_t* pixels;
    int stride;
};

void fill(Block dest, int width, int height, std::uint16_t colour);

// Copies rows; source and target may overlap.
void copy(Block dest, const std::uint16_t* src, int srcStride, int width, int height);

// Copies the pixels outside the key range low..low+span (inclusive).
void copyKeyed(Block dest, const std::uint16_t* src, int srcStride, int width, int height, std::uint16_t low,
               std::uint16_t span);

// Nearest-pixel stretch: target column c reads source column columns[c],
// target row r reads source row rows[r] (both relative to src).
void stretch(Block dest, const std::uint16_t* src, int srcStride, int width, int height, const int* columns,
             const int* rows, bool keyed, std::uint16_t low, std::uint16_t span);

} // namespace platform::sdl::blit
