/*
 * Draws rectangles of 16-bit pixels row by row. Strides count pixels, while memset and memmove
 * take bytes, hence the doubled width. The keyed copy handles eight pixels at a time where SSE2 is
 * available and does the rest in a scalar loop, which shares its key test with the stretch.
 */
#include "display/blit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::sdl::blit {
namespace {

// One unsigned comparison tests both ends of the range, because values below low wrap to large
// numbers. With low 5 and span 2, 7 gives 2 and is key, while 4 gives 65535 and is not.
inline bool isKey(std::uint16_t v, std::uint16_t low, std::uint16_t span) {
    return static_cast<std::uint16_t>(v - low) <= span;
}

// Sprites are mostly key or mostly picture in runs, so whole groups of eight
// are skipped or stored without reading the target.
void keyedRow(std::uint16_t* d, const std::uint16_t* s, int n, std::uint16_t low, std::uint16_t span) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i vLow = _mm_set1_epi16(static_cast<short>(low));
    const __m128i vSpan = _mm_set1_epi16(static_cast<short>(span));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // The saturating subtraction leaves 0 exactly where v - low is at most span, the same test
        // as isKey; SSE2 has no unsigned 16-bit comparison to do it directly.
        const __m128i keyed = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, vLow), vSpan), zero);
        // Two mask bits per pixel: 0xFFFF means all eight are key, 0 means none is.
        const int mask = _mm_movemask_epi8(keyed);
        if (mask == 0xFFFF)
            continue;
        __m128i* target = reinterpret_cast<__m128i*>(d + i);
        if (mask == 0) {
            _mm_storeu_si128(target, v);
            continue;
        }
        const __m128i old = _mm_loadu_si128(target);
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(keyed, old), _mm_andnot_si128(keyed, v)));
    }
#endif
    for (; i < n; ++i)
        if (!isKey(s[i], low, span))
            d[i] = s[i];
}

} // namespace

void fill(Block dest, int width, int height, std::uint16_t colour) {
    const auto rowBytes = static_cast<std::size_t>(width) * 2;
    // Without gaps between rows the block is one run. memset repeats a single byte, so it serves
    // only colour 0 here.
    if (colour == 0 && dest.stride == width) {
        std::memset(dest.pixels, 0, rowBytes * static_cast<std::size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::uint16_t* row = dest.pixels + static_cast<std::ptrdiff_t>(y) * dest.stride;
        if (colour == 0)
            std::memset(row, 0, rowBytes);
        else
            std::fill_n(row, width, colour);
    }
}

void copy(Block dest, const std::uint16_t* src, int srcStride, int width, int height) {
    const auto rowBytes = static_cast<std::size_t>(width) * 2;
    if (dest.stride == width && srcStride == width) {
        std::memmove(dest.pixels, src, rowBytes * static_cast<std::size_t>(height));
        return;
    }
    // Bottom-up when the target lies below an overlapping source.
    const bool upward = dest.pixels > src;
    // memmove copes with overlap inside a row; the row order keeps a source row from being
    // overwritten before it is read.
    for (int i = 0; i < height; ++i) {
        const int y = upward ? height - 1 - i : i;
        std::memmove(dest.pixels + static_cast<std::ptrdiff_t>(y) * dest.stride,
                     src + static_cast<std::ptrdiff_t>(y) * srcStride, rowBytes);
    }
}

void copyKeyed(Block dest, const std::uint16_t* src, int srcStride, int width, int height, std::uint16_t low,
               std::uint16_t span) {
    for (int y = 0; y < height; ++y)
        keyedRow(dest.pixels + static_cast<std::ptrdiff_t>(y) * dest.stride,
                 src + static_cast<std::ptrdiff_t>(y) * srcStride, width, low, span);
}

// columns needs width entries and rows needs height entries. low and span matter only when keyed
// is true.
void stretch(Block dest, const std::uint16_t* src, int srcStride, int width, int height, const int* columns,
             const int* rows, bool keyed, std::uint16_t low, std::uint16_t span) {
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* s = src + static_cast<std::ptrdiff_t>(rows[y]) * srcStride;
        std::uint16_t* d = dest.pixels + static_cast<std::ptrdiff_t>(y) * dest.stride;
        for (int x = 0; x < width; ++x) {
            const std::uint16_t v = s[columns[x]];
            if (!keyed || !isKey(v, low, span))
                d[x] = v;
        }
    }
}

} // namespace platform::sdl::blit
