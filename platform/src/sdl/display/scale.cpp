#include "display/scale.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace platform::sdl {

namespace {

// An RGB565 pixel as 0xRRGGBB, each channel widened by repeating its top bits.
inline Uint32 xrgb(std::uint16_t p) {
    const Uint32 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

constexpr int WHOLE = DisplayScaler::WHOLE;

// a with weight/128, b with the rest, per channel.
inline Uint32 mix(Uint32 a, Uint32 b, Uint32 weight) {
    const Uint32 other = WHOLE - weight;
    const Uint32 rb = ((a & 0xFF00FF) * weight + (b & 0xFF00FF) * other) >> 7;
    const Uint32 g = ((a & 0xFF00) * weight + (b & 0xFF00) * other) >> 7;
    return (rb & 0xFF00FF) | (g & 0xFF00);
}

const std::uint16_t* pictureRow(const std::uint16_t* pixels, int pitchBytes, int y) {
    return reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * pitchBytes);
}

// Streaming a short span past the cache leaves its cache lines half
// written, which costs more than the cache it saves.
constexpr int STREAM_PIXELS = 256;
// Spans written a whole cache line at a time go past the cache from here on.
constexpr int STREAM_LINE_PIXELS = 64;

#if defined(__SSE2__)
// Eight RGB565 pixels as XRGB, the top byte from `high`.
inline void xrgb8(const std::uint16_t* from, __m128i high, __m128i& first, __m128i& second) {
    const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i r = _mm_and_si128(_mm_srli_epi16(v, 11), five);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), six);
    const __m128i b = _mm_and_si128(v, five);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i low = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
    const __m128i top = _mm_or_si128(r8, high);
    first = _mm_unpacklo_epi16(low, top);
    second = _mm_unpackhi_epi16(low, top);
}

// mix() on four pixel pairs at once: the pixels of a with the weights in wa,
// those of b with 128 less them, one 16-bit weight per channel. As
// (a w + b (128 - w)) / 128 = b + (a - b) w / 128, one signed multiply per
// channel does, (a - b) and w scaled up so that its high half is the
// quotient, rounded down as mix() rounds.
inline __m128i mix4(__m128i a, __m128i b, __m128i waLow, __m128i waHigh) {
    const __m128i zero = _mm_setzero_si128();
    auto half = [](__m128i x, __m128i y, __m128i w) {
        return _mm_add_epi16(y, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(x, y), 7), _mm_slli_epi16(w, 2)));
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), waLow),
                            half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), waHigh));
}

// Four columns of a sharp line, each mixing its two source pixels by its
// own weight (WHOLE for a solid one). Each column's two source pixels lie
// side by side: one load each, then the first pixels gathered apart from
// the seconds.
inline __m128i sharp4(const Uint32* converted, const DisplayScaler::Tap* t, const std::uint64_t* weights) {
    auto pair = [converted](const DisplayScaler::Tap& tap) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(converted + tap.from));
    };
    const __m128i p01 = _mm_shuffle_epi32(_mm_unpacklo_epi64(pair(t[0]), pair(t[1])), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i p23 = _mm_shuffle_epi32(_mm_unpacklo_epi64(pair(t[2]), pair(t[3])), _MM_SHUFFLE(3, 1, 2, 0));
    return mix4(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 2)));
}

#if defined(__GNUC__)
#define SHARP_SSSE3 1
bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// The same for `count` whole groups of four columns: one load of four
// converted pixels, each column's two sources picked byte by byte beside
// each other, and both weights applied in one multiply-add.
__attribute__((target("ssse3"))) void sharpGroups(const Uint32* converted, const DisplayScaler::ColumnGroup* groups,
                                                  int count, Uint32* out) {
    for (int g = 0; g < count; ++g, out += 4) {
        const DisplayScaler::ColumnGroup& group = groups[g];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + group.base));
        __m128i half[2];
        for (int k = 0; k < 2; ++k) { // a lambda would lose the target
            const __m128i pairs =
                _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(group.pick[k])));
            half[k] = _mm_srli_epi16(
                _mm_maddubs_epi16(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(group.weight[k]))), 7);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(half[0], half[1]));
    }
}
#endif

// Four pixels to 32-bit framebuffer memory: past the cache in long spans
// when aligned, else an ordinary store.
inline void put4(Uint32* to, __m128i v, bool stream) {
    if (stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}
#endif

// count pixels into 32-bit XRGB: a[i] mixed with b[i] by weight/128 (b may
// be null when the weight is 128), the top byte from alpha. Only the
// framebuffer is written past the cache.
void xrgbSpan(Uint32* out, const Uint32* a, const Uint32* b, int count, int weight, Uint32 alpha, bool vectors,
              bool framebuffer = true) {
    int i = 0;
#if defined(__SSE2__)
    if (vectors && (reinterpret_cast<std::uintptr_t>(out) & 3) == 0) {
        for (; i < count && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i)
            out[i] = (b ? mix(a[i], b[i], static_cast<Uint32>(weight)) : a[i]) | alpha;
        // Only whole cache lines go past the cache: a line left half
        // written there costs more than the cache it saves.
        int lineFrom = count, lineTo = count;
        if (framebuffer && count >= STREAM_LINE_PIXELS) {
            lineFrom = static_cast<int>((64 - (reinterpret_cast<std::uintptr_t>(out) & 63)) % 64 / 4);
            lineTo = lineFrom + (count - lineFrom) / 16 * 16;
        }
        const __m128i high = _mm_set1_epi32(static_cast<int>(alpha));
        const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
        for (; i + 4 <= count; i += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            if (b)
                v = mix4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), w, w);
            if (i >= lineFrom && i < lineTo)
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, high));
            else
                _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, high));
        }
    }
#endif
    for (; i < count; ++i)
        out[i] = (b ? mix(a[i], b[i], static_cast<Uint32>(weight)) : a[i]) | alpha;
}

// One picture row's columns x0..x1 into one framebuffer row.
template <typename Out, typename Convert>
void scaleRow(const std::uint16_t* from, int x0, int x1, Out* row, const int* columnStart, int factor,
              Convert convert) {
    Out* out = row + columnStart[x0];
    if (factor == 1) {
        for (int x = x0; x < x1; ++x)
            *out++ = convert(from[x]);
    } else if (factor > 1) {
        for (int x = x0; x < x1; ++x) {
            const Out c = convert(from[x]);
            for (int k = 0; k < factor; ++k)
                *out++ = c;
        }
    } else {
        for (int x = x0; x < x1; ++x) {
            const Out c = convert(from[x]);
            for (int d = columnStart[x]; d < columnStart[x + 1]; ++d)
                row[d] = c;
        }
    }
}

// The common case: whole factors into 32-bit XRGB, which is what X11 and
// most framebuffers use. `rows` framebuffer rows from `out` on show one
// picture row. At factors 1 and 2 the pixels go straight to the framebuffer
// (at 2 into both rows at once); at larger ones the row is scaled once into
// `scratch` and copied to each, so the framebuffer is only ever written.
void xrgbWhole(const std::uint16_t* from, int count, std::uint8_t* out, int pitch, int rows, int factor, Uint32 alpha,
               Uint32* scratch, bool vectors) {
    const int width = count * factor;
    auto row = [out, pitch](int r) {
        return reinterpret_cast<Uint32*>(out + static_cast<std::ptrdiff_t>(r) * pitch);
    };
    if (factor > 2) {
        int x = 0;
        Uint32* to = scratch;
#if defined(__SSE2__)
        if (vectors) {
            // Each pixel stored four at a time, the next one over the rest;
            // the scratch row has room for the last overhang.
            const __m128i high = _mm_set1_epi16(static_cast<short>(alpha >> 16));
            for (; x + 8 <= count; x += 8) {
                __m128i half[2];
                xrgb8(from + x, high, half[0], half[1]);
                for (const __m128i v : half) {
                    const __m128i p0 = _mm_shuffle_epi32(v, 0x00), p1 = _mm_shuffle_epi32(v, 0x55);
                    const __m128i p2 = _mm_shuffle_epi32(v, 0xAA), p3 = _mm_shuffle_epi32(v, 0xFF);
                    if (factor == 4) { // 4K screens: one store a pixel
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), p0);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), p1);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), p2);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), p3);
                        to += 16;
                        continue;
                    }
                    for (const __m128i c : {p0, p1, p2, p3}) {
                        for (int k = 0; k < factor; k += 4)
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), c);
                        to += factor;
                    }
                }
            }
        }
#endif
        for (; x < count; ++x) {
            const Uint32 c = xrgb(from[x]) | alpha;
            for (int k = 0; k < factor; ++k)
                *to++ = c;
        }
        for (int r = 0; r < rows; ++r)
            std::memcpy(row(r), scratch, static_cast<std::size_t>(width) * 4);
        return;
    }
    Uint32* first = row(0);
    Uint32* below = rows > 1 ? row(1) : nullptr;
    int x = 0;
#if defined(__SSE2__)
    if (vectors) {
        const __m128i high = _mm_set1_epi16(static_cast<short>(alpha >> 16));
        const bool stream = width >= STREAM_PIXELS && (reinterpret_cast<std::uintptr_t>(first) & 15) == 0 &&
                            (!below || (reinterpret_cast<std::uintptr_t>(below) & 15) == 0);
        for (; x + 8 <= count; x += 8) {
            __m128i one, two;
            xrgb8(from + x, high, one, two);
            if (factor == 1) {
                put4(first, one, stream);
                put4(first + 4, two, stream);
                first += 8;
                continue;
            }
            const __m128i v[4] = {_mm_unpacklo_epi32(one, one), _mm_unpackhi_epi32(one, one),
                                  _mm_unpacklo_epi32(two, two), _mm_unpackhi_epi32(two, two)};
            for (int k = 0; k < 4; ++k) {
                put4(first + 4 * k, v[k], stream);
                if (below)
                    put4(below + 4 * k, v[k], stream);
            }
            first += 16;
            if (below)
                below += 16;
        }
    }
#endif
    for (; x < count; ++x) {
        const Uint32 c = xrgb(from[x]) | alpha;
        for (int k = 0; k < factor; ++k) {
            *first++ = c;
            if (below)
                *below++ = c;
        }
    }
}

} // namespace

bool DisplayScaler::layout(int width, int height, int targetWidth, int targetHeight, const SDL_PixelFormat& format,
                           ScaleMode mode) {
    const int bytes = format.BytesPerPixel;
    if (width <= 0 || height <= 0 || bytes < 1 || bytes > 4 || targetWidth <= 0 || targetHeight <= 0) {
        SDL_SetError("window pixel format %s", SDL_GetPixelFormatName(format.format));
        return false;
    }
    const int w = targetWidth, h = targetHeight;
    width_ = width;
    height_ = height;
    bytes_ = bytes;
    const int factor = std::min(w / width, h / height);
    // The largest 4:3 area, along the side that limits it.
    const bool widthLimits = static_cast<long>(w) * height <= static_cast<long>(h) * width;
    const int fitWidth = widthLimits ? w : std::max(1, static_cast<int>(static_cast<long>(h) * width / height));
    const int fitHeight = widthLimits ? std::max(1, static_cast<int>(static_cast<long>(w) * height / width)) : h;
    // A whole factor is kept while it fills three quarters of the limiting
    // side: up to there its sharpness is worth more than the bars it leaves.
    bool fit = factor < 1 || mode == ScaleMode::Fit;
    if (mode == ScaleMode::Auto && !fit)
        fit = widthLimits ? factor * width * 4 < w * 3 : factor * height * 4 < h * 3;
    const int pw = fit ? fitWidth : width * factor, ph = fit ? fitHeight : height * factor;
    int whole = 0;
    if (pw % width == 0 && ph == pw / width * height)
        whole = pw / width;
    int left = (w - pw) / 2;
    if (bytes == 4)
        left &= ~3; // rows start on 16 bytes, for the streamed stores
    factor_ = whole;
    left_ = left;
    top_ = (h - ph) / 2;
    outWidth_ = pw;
    outHeight_ = ph;
    // Blending needs channels; a paletted framebuffer keeps the nearest pixel.
    sharp_ = whole == 0 && pw > width && ph > height && bytes >= 2 && !SDL_ISPIXELFORMAT_INDEXED(format.format);
    if (sharp_) {
        sharpTaps(width, pw, columnTaps_, columnFirst_, columnEnd_);
        sharpTaps(height, ph, rowTaps_, rowFirst_, rowEnd_);
        // A solid column reads the pixel after its own too, at weight 0.
        converted_.assign(static_cast<std::size_t>(width) + 4, 0); // and a group's load past the end
        columnWeights_.resize(columnTaps_.size());
        for (std::size_t d = 0; d < columnTaps_.size(); ++d)
            columnWeights_[d] = 0x0001000100010001ull * static_cast<std::uint64_t>(columnTaps_[d].weight);
        for (auto& line : lines_)
            line.resize(static_cast<std::size_t>(pw));
        columnGroups_.resize(static_cast<std::size_t>(pw) / 4);
        for (std::size_t g = 0; g < columnGroups_.size(); ++g) {
            ColumnGroup& group = columnGroups_[g];
            group.base = columnTaps_[4 * g].from;
            for (int k = 0; k < 4; ++k) {
                const Tap tap = columnTaps_[4 * g + static_cast<std::size_t>(k)];
                const bool solid = tap.weight == WHOLE;
                const int first = tap.from - group.base, second = solid ? first : first + 1;
                for (int c = 0; c < 4; ++c) {
                    const int at = k % 2 * 8 + 2 * c;
                    group.pick[k / 2][at] = static_cast<std::uint8_t>(std::min(first, 3) * 4 + c);
                    group.pick[k / 2][at + 1] = static_cast<std::uint8_t>(std::min(second, 3) * 4 + c);
                    // A solid column mixes its pixel with itself.
                    group.weight[k / 2][at] = static_cast<std::int8_t>(solid ? WHOLE / 2 : tap.weight);
                    group.weight[k / 2][at + 1] = static_cast<std::int8_t>(solid ? WHOLE / 2 : WHOLE - tap.weight);
                }
            }
        }
    }
    blended_.resize(static_cast<std::size_t>(pw) + 8);
    newPicture();
    // Framebuffer column d shows picture column d * width / pw (nearest), so
    // picture column i starts at the first d with d * width >= i * pw.
    auto starts = [](std::vector<int>& start, int from, int to, int offset) {
        start.resize(static_cast<std::size_t>(from) + 1);
        for (int i = 0; i <= from; ++i)
            start[static_cast<std::size_t>(i)] =
                offset + static_cast<int>((static_cast<long>(i) * to + from - 1) / from);
    };
    starts(columnStart_, width, pw, left_);
    starts(rowStart_, height, ph, top_);

    alphaMask_ = format.Amask;
    loss_[0] = format.Rloss, loss_[1] = format.Gloss, loss_[2] = format.Bloss;
    shift_[0] = format.Rshift, shift_[1] = format.Gshift, shift_[2] = format.Bshift;
    if (bytes == 4 && format.Rmask == 0xFF0000 && format.Gmask == 0xFF00 && format.Bmask == 0xFF) {
        conversion_ = Conversion::Xrgb8888;
    } else if (format.format == SDL_PIXELFORMAT_RGB565) {
        conversion_ = Conversion::Rgb565;
    } else {
        conversion_ = Conversion::Table;
        colourTable_.resize(65536);
        for (Uint32 p = 0; p < 65536; ++p) {
            const Uint32 c = xrgb(static_cast<std::uint16_t>(p));
            colourTable_[p] =
                SDL_MapRGB(&format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
        }
    }
    return true;
}

void DisplayScaler::finishPicture() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

SDL_Rect DisplayScaler::draw(const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1,
                             std::uint8_t* target, int pitch) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, width_), y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1)
        return SDL_Rect{0, 0, 0, 0};
    return sharp_ ? drawSharp(pixels, pitchBytes, x0, x1, y0, y1, target, pitch)
                  : drawBlock(pixels, pitchBytes, x0, x1, y0, y1, target, pitch);
}

SDL_Rect DisplayScaler::drawBlock(const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1,
                                  std::uint8_t* base, int pitch) {
    const int bytes = bytes_;
    const int* columns = columnStart_.data();
    const int left = columns[x0];
    const int right = columns[x1];
    if (left == right)
        return SDL_Rect{0, 0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const std::uint16_t* from = pictureRow(pixels, pitchBytes, y);
        const int top = rowStart_[static_cast<std::size_t>(y)];
        const int bottom = rowStart_[static_cast<std::size_t>(y) + 1];
        if (top == bottom)
            continue; // shrunk away
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(top) * pitch;
        int copyFrom = top + 1; // rows from here to bottom are copies of the first
        switch (conversion_) {
        case Conversion::Xrgb8888: {
            const Uint32 alpha = alphaMask_;
            if (factor_ > 0) {
                xrgbWhole(from + x0, x1 - x0, row + static_cast<std::ptrdiff_t>(left) * 4, pitch, bottom - top,
                          factor_, alpha, blended_.data(), loops_ != Loops::Plain);
                copyFrom = bottom;
            } else {
                scaleRow(from, x0, x1, reinterpret_cast<Uint32*>(row), columns, 0,
                         [alpha](std::uint16_t p) { return xrgb(p) | alpha; });
            }
            break;
        }
        case Conversion::Rgb565:
            scaleRow(from, x0, x1, reinterpret_cast<std::uint16_t*>(row), columns, factor_,
                     [](std::uint16_t p) { return p; });
            break;
        case Conversion::Table: {
            const Uint32* table = colourTable_.data();
            if (bytes == 4) {
                scaleRow(from, x0, x1, reinterpret_cast<Uint32*>(row), columns, factor_,
                         [table](std::uint16_t p) { return table[p]; });
            } else if (bytes == 2) {
                scaleRow(from, x0, x1, reinterpret_cast<std::uint16_t*>(row), columns, factor_,
                         [table](std::uint16_t p) { return static_cast<std::uint16_t>(table[p]); });
            } else { // 1 or 3 bytes: the pixel value's low bytes, as SDL stores them
                for (int x = x0; x < x1; ++x)
                    for (int d = columns[x]; d < columns[x + 1]; ++d)
                        std::memcpy(row + static_cast<std::ptrdiff_t>(d) * bytes, &table[from[x]],
                                    static_cast<std::size_t>(bytes));
            }
            break;
        }
        }
        // The other framebuffer rows of this picture row are copies.
        const std::size_t span = static_cast<std::size_t>(right - left) * static_cast<std::size_t>(bytes);
        for (int r = copyFrom; r < bottom; ++r)
            std::memcpy(base + static_cast<std::ptrdiff_t>(r) * pitch + left * bytes, row + left * bytes, span);
    }
    const int top = rowStart_[static_cast<std::size_t>(y0)];
    const int bottom = rowStart_[static_cast<std::size_t>(y1)];
    if (top >= bottom)
        return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left, bottom - top};
}

// Output line d covers source [d * source / target, (d + 1) * source /
// target), at most two source lines as target > source. A line inside one
// source line shows it solid; a line across a boundary mixes the two by how
// much of it each covers. Below a scale of two a source line can lie across
// two boundaries with no line of its own: it then takes the one of the two
// it covers most, unmixed, so every source line stays a solid block.
void DisplayScaler::sharpTaps(int source, int target, std::vector<Tap>& taps, std::vector<int>& first,
                              std::vector<int>& end) {
    taps.resize(static_cast<std::size_t>(target));
    std::vector<int>& solid = end; // counted here, replaced below
    solid.assign(static_cast<std::size_t>(source), 0);
    for (int d = 0; d < target; ++d) {
        const int i = static_cast<int>(static_cast<long>(d) * source / target);
        const int last = static_cast<int>((static_cast<long>(d + 1) * source - 1) / target);
        Tap tap{i, WHOLE};
        if (last != i) {
            const long covered = static_cast<long>(i + 1) * target - static_cast<long>(d) * source;
            tap.weight = static_cast<int>((covered * WHOLE + source / 2) / source);
            // A line all but covered by one source line shows it solid.
            if (tap.weight < WHOLE / 32)
                tap = Tap{i + 1, WHOLE};
            else if (tap.weight > WHOLE - WHOLE / 32)
                tap.weight = WHOLE;
        }
        taps[static_cast<std::size_t>(d)] = tap;
        if (tap.weight == WHOLE)
            ++solid[static_cast<std::size_t>(tap.from)];
    }
    for (int i = 0; i < source; ++i) {
        if (solid[static_cast<std::size_t>(i)] > 0)
            continue;
        // The lines across its two boundaries, and how much of each it covers.
        int best = -1, bestShare = -1;
        const int before = static_cast<int>(static_cast<long>(i) * target / source);
        const int after = static_cast<int>(static_cast<long>(i + 1) * target / source);
        if (i > 0 && before < target && taps[static_cast<std::size_t>(before)].from == i - 1 &&
            taps[static_cast<std::size_t>(before)].weight < WHOLE)
            best = before, bestShare = WHOLE - taps[static_cast<std::size_t>(before)].weight;
        if (i + 1 < source && after < target && taps[static_cast<std::size_t>(after)].from == i &&
            taps[static_cast<std::size_t>(after)].weight < WHOLE &&
            taps[static_cast<std::size_t>(after)].weight > bestShare)
            best = after;
        if (best >= 0)
            taps[static_cast<std::size_t>(best)] = Tap{i, WHOLE};
    }
    first.assign(static_cast<std::size_t>(source), target);
    end.assign(static_cast<std::size_t>(source), 0);
    for (int d = 0; d < target; ++d) {
        const Tap tap = taps[static_cast<std::size_t>(d)];
        for (int k = tap.from; k <= tap.from + (tap.weight < WHOLE ? 1 : 0); ++k) {
            first[static_cast<std::size_t>(k)] = std::min(first[static_cast<std::size_t>(k)], d);
            end[static_cast<std::size_t>(k)] = d + 1;
        }
    }
    for (int k = 0; k < source; ++k)
        if (end[static_cast<std::size_t>(k)] == 0) // shown nowhere: an empty range in its place
            first[static_cast<std::size_t>(k)] = end[static_cast<std::size_t>(k)] =
                k > 0 ? end[static_cast<std::size_t>(k) - 1] : 0;
}

const Uint32* DisplayScaler::sharpLine(const std::uint16_t* pixels, int pitchBytes, int y, int from, int to) {
    for (int slot = 0; slot < 2; ++slot)
        if (lineRow_[slot] == y)
            return lines_[slot].data();
    // Lines are asked for in order, so the older of the two can go.
    const int slot = lineRow_[0] <= lineRow_[1] ? 0 : 1;
    lineRow_[slot] = y;
    const Tap first = columnTaps_[static_cast<std::size_t>(from)];
    const Tap last = columnTaps_[static_cast<std::size_t>(to) - 1];
    const int x1 = std::min(width_, last.from + (last.weight < WHOLE ? 2 : 1));
    const std::uint16_t* row = pictureRow(pixels, pitchBytes, y);
    Uint32* converted = converted_.data();
    int x = first.from;
#if defined(__SSE2__)
    if (loops_ != Loops::Plain)
        for (const __m128i none = _mm_setzero_si128(); x + 8 <= x1; x += 8) {
            __m128i low, high;
            xrgb8(row + x, none, low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(converted + x), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(converted + x + 4), high);
        }
#endif
    for (; x < x1; ++x)
        converted[x] = xrgb(row[x]);
    Uint32* out = lines_[slot].data();
    const Tap* taps = columnTaps_.data();
    int d = from;
#if defined(__SSE2__)
    const std::uint64_t* weights = columnWeights_.data();
    if (loops_ != Loops::Plain) {
#if defined(SHARP_SSSE3)
        const int g0 = (from + 3) / 4, g1 = to / 4;
        if (loops_ == Loops::Best && g0 < g1 && haveSsse3()) {
            for (; d < g0 * 4; ++d)
                out[d] =
                    mix(converted[taps[d].from], converted[taps[d].from + 1], static_cast<Uint32>(taps[d].weight));
            sharpGroups(converted, columnGroups_.data() + g0, g1 - g0, out + d);
            d = g1 * 4;
        }
#endif
        for (; d + 4 <= to; d += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + d), sharp4(converted, taps + d, weights + d));
    }
#endif
    for (; d < to; ++d) {
        const Tap tap = taps[d];
        out[d] = mix(converted[tap.from], converted[tap.from + 1], static_cast<Uint32>(tap.weight));
    }
    return out;
}

void DisplayScaler::emit(std::uint8_t* to, const Uint32* from, int count) const {
    for (int i = 0; i < count; ++i) {
        const Uint32 c = from[i];
        const Uint32 v = ((c >> 16 & 0xFF) >> loss_[0]) << shift_[0] | ((c >> 8 & 0xFF) >> loss_[1]) << shift_[1] |
                         ((c & 0xFF) >> loss_[2]) << shift_[2] | alphaMask_;
        std::memcpy(to + static_cast<std::ptrdiff_t>(i) * bytes_, &v, static_cast<std::size_t>(bytes_));
    }
}

SDL_Rect DisplayScaler::drawSharp(const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1,
                                  std::uint8_t* base, int pitch) {
    // A changed picture pixel also changes the mixed lines at its edges.
    const int from = columnFirst_[static_cast<std::size_t>(x0)];
    const int to = columnEnd_[static_cast<std::size_t>(x1) - 1];
    const int rowFrom = rowFirst_[static_cast<std::size_t>(y0)];
    const int rowTo = rowEnd_[static_cast<std::size_t>(y1) - 1];
    if (from >= to || rowFrom >= rowTo)
        return SDL_Rect{0, 0, 0, 0};
    // Scaled lines carry over to the next band of the same columns.
    if (from != lineFrom_ || to != lineTo_) {
        newPicture();
        lineFrom_ = from;
        lineTo_ = to;
    }
    for (int r = rowFrom; r < rowTo; ++r) {
        const Tap tap = rowTaps_[static_cast<std::size_t>(r)];
        const Uint32* line = sharpLine(pixels, pitchBytes, tap.from, from, to) + from;
        const Uint32* next =
            tap.weight < WHOLE ? sharpLine(pixels, pitchBytes, tap.from + 1, from, to) + from : nullptr;
        std::uint8_t* target =
            base + static_cast<std::ptrdiff_t>(top_ + r) * pitch + static_cast<std::ptrdiff_t>(left_ + from) * bytes_;
        if (conversion_ == Conversion::Xrgb8888) {
            xrgbSpan(reinterpret_cast<Uint32*>(target), line, next, to - from, tap.weight, alphaMask_,
                     loops_ != Loops::Plain);
            continue;
        }
        if (next) {
            xrgbSpan(blended_.data(), line, next, to - from, tap.weight, 0, loops_ != Loops::Plain, false);
            line = blended_.data();
        }
        emit(target, line, to - from);
    }
    return SDL_Rect{left_ + from, top_ + rowFrom, to - from, rowTo - rowFrom};
}

} // namespace platform::sdl
