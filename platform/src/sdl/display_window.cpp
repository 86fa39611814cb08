#include "display_window.h"

#include "audio_port_sound.h"
#include "display_screenshot.h"
#include "display_text.h"
#include "sdl_backend.h"

#include "platform/port_options.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::sdl {

namespace {
// Blocks the picture is compared in, to find what changed.
constexpr int TILE_WIDTH = 16;
constexpr int TILE_HEIGHT = 8;

// An RGB565 pixel as 0xRRGGBB, each channel widened by repeating its top bits.
inline Uint32 xrgb(std::uint16_t p) {
    const Uint32 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
} // namespace

DisplayWindow& DisplayWindow::instance() {
    static DisplayWindow display;
    return display;
}

bool DisplayWindow::open(SDL_Window* window, int width, int height, bool fullScreen) {
    if (window_ && (window != window_ || width != width_ || height != height_))
        close();
    if (!window_) {
        // X11's own framebuffer is shared memory the server reads directly;
        // SDL would otherwise go through OpenGL, which costs a whole frame's
        // upload and scaling even when little changed. The environment can
        // still ask for OpenGL.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window_ = window;
        width_ = width;
        height_ = height;
        shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        pausedPicture_.assign(shown_.size(), 0);
        pausedFrame_.assign(shown_.size(), 0);
        const int columns = (width + TILE_WIDTH - 1) / TILE_WIDTH;
        const int bands = (height + TILE_HEIGHT - 1) / TILE_HEIGHT;
        changed_.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(bands));
        columnChanged_.assign(static_cast<std::size_t>(columns), 0);
        stale_ = true;
        SDL_AddEventWatch(&DisplayWindow::watch, this);
    }
    fullScreen_ = !fullScreen; // force the switch below to act
    setFullScreen(fullScreen);
    if (!SDL_GetWindowSurface(window_)) {
        noteSdlFailure("cannot draw into the game window");
        close();
        return false;
    }
    return true;
}

void DisplayWindow::close() {
    if (window_)
        SDL_DelEventWatch(&DisplayWindow::watch, this);
    window_ = nullptr;
    surface_ = nullptr;
    surfaceWidth_ = surfaceHeight_ = 0;
    stale_ = true;
    paused_ = saveRequested_ = false;
    toggleRequested_ = focusLost_ = focusGained_ = leftForFocus_ = false;
}

namespace {

// GDI's text drawn into a picture in memory.
class PictureCanvas final : public Canvas {
  public:
    PictureCanvas(std::uint16_t* pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}
    std::uint16_t* canvasPixels() override { return pixels_; }
    int canvasWidth() const override { return width_; }
    int canvasHeight() const override { return height_; }
    int canvasStride() const override { return width_; }

  private:
    std::uint16_t* pixels_;
    int width_, height_;
};

} // namespace

void DisplayWindow::showPaused(bool on) {
    if (!window_ || on == paused_)
        return;
    paused_ = on;
    if (!on)
        return; // the next frame replaces the line, as it differs from it
    std::copy(shown_.begin(), shown_.end(), pausedFrame_.begin());
    std::copy(shown_.begin(), shown_.end(), pausedPicture_.begin());
    // A darker band across the middle, the word in white on it.
    const int line = std::max(displayLineHeight(), 16);
    const int top = std::max(0, height_ / 2 - line), bottom = std::min(height_, height_ / 2 + line);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width_; ++x) {
            std::uint16_t& p = pausedPicture_[static_cast<std::size_t>(y) * width_ + x];
            p = static_cast<std::uint16_t>((p >> 2) & 0x39E7);
        }
    PictureCanvas canvas(pausedPicture_.data(), width_, height_);
    static constexpr char TEXT[] = "Paused";
    drawCanvasText(canvas, width_ / 2 - 24, height_ / 2 - line / 2, TEXT, static_cast<int>(sizeof TEXT - 1), 0xFFFFFF,
                   false, 0);
    present(pausedPicture_.data(), width_ * 2);
}

void DisplayWindow::refreshPaused() {
    if (window_ && paused_)
        present(pausedPicture_.data(), width_ * 2);
}

// Full screen is a borderless window over the whole desktop: it needs no
// mode change and no help from a window manager, so it also works where
// none runs.
void DisplayWindow::setFullScreen(bool on) {
    if (!window_ || on == fullScreen_)
        return;
    fullScreen_ = on;
    const int screen = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (on) {
        SDL_Rect bounds{0, 0, width_, height_};
        if (SDL_GetDisplayBounds(screen, &bounds) != 0)
            bounds = SDL_Rect{0, 0, width_, height_};
        SDL_SetWindowResizable(window_, SDL_FALSE);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
        return;
    }
    SDL_SetWindowGrab(window_, SDL_FALSE);
    // The largest whole multiple of the picture that fits the desktop.
    SDL_Rect usable{0, 0, width_, height_};
    if (SDL_GetDisplayUsableBounds(screen, &usable) != 0)
        usable = SDL_Rect{0, 0, width_, height_};
    const int factor = std::max(1, std::min(usable.w / width_, usable.h / height_));
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_TRUE); // the picture follows the window's size
    SDL_SetWindowSize(window_, width_ * factor, height_ * factor);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(screen), SDL_WINDOWPOS_CENTERED_DISPLAY(screen));
}

bool DisplayWindow::layout(SDL_Surface* surface) {
    const SDL_PixelFormat* format = surface->format;
    const int bytes = format->BytesPerPixel;
    if (bytes < 1 || bytes > 4 || surface->w <= 0 || surface->h <= 0) {
        SDL_SetError("window pixel format %s", SDL_GetPixelFormatName(format->format));
        noteSdlFailure("cannot draw into the game window");
        return false;
    }
    const int w = surface->w, h = surface->h;
    const ScaleMode mode = portOptions().scale;
    const int factor = std::min(w / width_, h / height_);
    // The largest 4:3 area, along the side that limits it.
    const bool widthLimits = static_cast<long>(w) * height_ <= static_cast<long>(h) * width_;
    const int fitWidth = widthLimits ? w : std::max(1, static_cast<int>(static_cast<long>(h) * width_ / height_));
    const int fitHeight = widthLimits ? std::max(1, static_cast<int>(static_cast<long>(w) * height_ / width_)) : h;
    // A whole factor is kept while it fills three quarters of the limiting
    // side: up to there its sharpness is worth more than the bars it leaves.
    bool fit = factor < 1 || mode == ScaleMode::Fit;
    if (mode == ScaleMode::Auto && !fit)
        fit = widthLimits ? factor * width_ * 4 < w * 3 : factor * height_ * 4 < h * 3;
    int pw = fit ? fitWidth : width_ * factor, ph = fit ? fitHeight : height_ * factor;
    int whole = 0;
    if (pw % width_ == 0 && ph == pw / width_ * height_)
        whole = pw / width_;
    int left = (w - pw) / 2;
    const int top = (h - ph) / 2;
    if (bytes == 4)
        left &= ~3; // rows start on 16 bytes, for the streamed stores
    factor_ = whole;
    scaleMode_ = static_cast<int>(mode);
    left_ = left;
    top_ = top;
    // Blending needs channels; a paletted framebuffer keeps the nearest pixel.
    sharp_ = whole == 0 && pw > width_ && ph > height_ && bytes >= 2 && !SDL_ISPIXELFORMAT_INDEXED(format->format);
    if (sharp_) {
        sharpTaps(width_, pw, columnTaps_, columnFirst_, columnEnd_);
        sharpTaps(height_, ph, rowTaps_, rowFirst_, rowEnd_);
        // A solid column reads the pixel after its own too, at weight 0.
        converted_.assign(static_cast<std::size_t>(width_) + 1, 0);
        columnWeights_.resize(columnTaps_.size());
        for (std::size_t d = 0; d < columnTaps_.size(); ++d)
            columnWeights_[d] = 0x0001000100010001ull * static_cast<std::uint64_t>(columnTaps_[d].weight);
        for (auto& line : lines_)
            line.resize(static_cast<std::size_t>(pw));
        blended_.resize(static_cast<std::size_t>(pw));
    }
    // Framebuffer column d shows picture column d * width / pw (nearest), so
    // picture column i starts at the first d with d * width >= i * pw.
    auto starts = [](std::vector<int>& start, int from, int to, int offset) {
        start.resize(static_cast<std::size_t>(from) + 1);
        for (int i = 0; i <= from; ++i)
            start[static_cast<std::size_t>(i)] =
                offset + static_cast<int>((static_cast<long>(i) * to + from - 1) / from);
    };
    starts(columnStart_, width_, pw, left);
    starts(rowStart_, height_, ph, top);

    alphaMask_ = format->Amask;
    if (bytes == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 && format->Bmask == 0xFF) {
        conversion_ = Conversion::Xrgb8888;
    } else if (format->format == SDL_PIXELFORMAT_RGB565) {
        conversion_ = Conversion::Rgb565;
    } else {
        conversion_ = Conversion::Table;
        colourTable_.resize(65536);
        for (Uint32 p = 0; p < 65536; ++p) {
            const Uint32 c = xrgb(static_cast<std::uint16_t>(p));
            colourTable_[p] =
                SDL_MapRGB(format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
        }
    }
    surface_ = surface;
    surfaceWidth_ = w;
    surfaceHeight_ = h;
    surfaceFormat_ = format->format;
    return true;
}

namespace {

// One picture row's columns x0..x1 into one framebuffer row.
template <typename Out, typename Convert>
void scaleRow(const std::uint16_t* from, int x0, int x1, Out* row, const int* columnStart, int factor,
              Convert convert) {
    Out* out = row + columnStart[x0];
    if (factor == 1) {
        for (int x = x0; x < x1; ++x)
            *out++ = convert(from[x]);
    } else if (factor == 2) {
        for (int x = x0; x < x1; ++x, out += 2)
            out[0] = out[1] = convert(from[x]);
    } else if (factor > 2) {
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

#if defined(__SSE2__)
// Eight RGB565 pixels as XRGB, the top byte from `high`.
inline void xrgb8(const std::uint16_t* from, __m128i five, __m128i six, __m128i high, __m128i& first,
                  __m128i& second) {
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
#endif

// The common case, by eight pixels at a time: whole factors 1 and 2 into
// 32-bit XRGB, which is what X11 and most framebuffers use.
// At factor 2 it writes the row below too (`below`), saving a copy.
bool xrgbRowFast(const std::uint16_t* from, int x0, int x1, Uint32* out, Uint32* below, int factor, Uint32 alpha) {
    if (factor != 1 && factor != 2)
        return false;
    int x = x0;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F);
    const __m128i high = _mm_set1_epi16(static_cast<short>(alpha >> 16));
    // The X server, not this process, reads the framebuffer next: writing
    // past the cache halves the cost of the stores and the server's copy.
    const bool aligned = (reinterpret_cast<std::uintptr_t>(out) & 15) == 0 &&
                         (!below || (reinterpret_cast<std::uintptr_t>(below) & 15) == 0);
    auto store = [aligned](__m128i* to, __m128i v) {
        if (aligned)
            _mm_stream_si128(to, v);
        else
            _mm_storeu_si128(to, v);
    };
    for (; x + 8 <= x1; x += 8) {
        __m128i first, second;
        xrgb8(from + x, five, six, high, first, second);
        auto* to = reinterpret_cast<__m128i*>(out);
        if (factor == 1) {
            store(to, first);
            store(to + 1, second);
            out += 8;
        } else {
            const __m128i a = _mm_unpacklo_epi32(first, first), b = _mm_unpackhi_epi32(first, first);
            const __m128i c = _mm_unpacklo_epi32(second, second), d = _mm_unpackhi_epi32(second, second);
            store(to, a);
            store(to + 1, b);
            store(to + 2, c);
            store(to + 3, d);
            if (below) {
                auto* under = reinterpret_cast<__m128i*>(below);
                store(under, a);
                store(under + 1, b);
                store(under + 2, c);
                store(under + 3, d);
                below += 16;
            }
            out += 16;
        }
    }
#endif
    for (; x < x1; ++x) {
        const Uint32 c = xrgb(from[x]) | alpha;
        for (int k = 0; k < factor; ++k) {
            *out++ = c;
            if (below)
                *below++ = c;
        }
    }
    return true;
}

// One block's row: 16 pixels compared as four 64-bit words, which is
// cheaper than a library call for so few bytes.
static_assert(TILE_WIDTH == 16);
inline bool tileRowDiffers(const std::uint16_t* a, const std::uint16_t* b) {
    std::uint64_t x[4], y[4];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0;
}

const std::uint16_t* pictureRow(const std::uint16_t* pixels, int pitchBytes, int y) {
    return reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * pitchBytes);
}

} // namespace

void DisplayWindow::drawBlock(SDL_Surface* surface, const std::uint16_t* pixels, int pitchBytes, int x0, int x1,
                              int y0, int y1) {
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const int bytes = surface->format->BytesPerPixel;
    const int* columns = columnStart_.data();
    const int left = columns[x0];
    const int right = columns[x1];
    for (int y = y0; y < y1; ++y) {
        const std::uint16_t* from = pictureRow(pixels, pitchBytes, y);
        std::memcpy(shown_.data() + static_cast<std::ptrdiff_t>(y) * width_ + x0, from + x0,
                    static_cast<std::size_t>(x1 - x0) * 2);
        const int top = rowStart_[static_cast<std::size_t>(y)];
        const int bottom = rowStart_[static_cast<std::size_t>(y) + 1];
        if (top == bottom || left == right)
            continue; // shrunk away
        std::uint8_t* row = base + static_cast<std::ptrdiff_t>(top) * surface->pitch;
        int copyFrom = top + 1; // rows from here to bottom are copies of the first
        switch (conversion_) {
        case Conversion::Xrgb8888: {
            const Uint32 alpha = alphaMask_;
            Uint32* under = nullptr;
            if (factor_ == 2 && bottom - top == 2) {
                under = reinterpret_cast<Uint32*>(row + surface->pitch) + left;
                copyFrom = bottom;
            }
            if (!xrgbRowFast(from, x0, x1, reinterpret_cast<Uint32*>(row) + left, under, factor_, alpha))
                scaleRow(from, x0, x1, reinterpret_cast<Uint32*>(row), columns, factor_,
                         [alpha](std::uint16_t p) { return xrgb(p) | alpha; });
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
            std::memcpy(base + static_cast<std::ptrdiff_t>(r) * surface->pitch + left * bytes, row + left * bytes,
                        span);
    }
    const int top = rowStart_[static_cast<std::size_t>(y0)];
    const int bottom = rowStart_[static_cast<std::size_t>(y1)];
    if (top < bottom && left < right)
        changed_.push_back(SDL_Rect{left, top, right - left, bottom - top});
}

namespace {

// a with weight/256, b with the rest, per channel.
inline Uint32 mix(Uint32 a, Uint32 b, Uint32 weight) {
    const Uint32 other = 256 - weight;
    const Uint32 rb = ((a & 0xFF00FF) * weight + (b & 0xFF00FF) * other) >> 8;
    const Uint32 g = ((a & 0xFF00) * weight + (b & 0xFF00) * other) >> 8;
    return (rb & 0xFF00FF) | (g & 0xFF00);
}

#if defined(__SSE2__)
// mix() on four pixels at once; wa and wb hold weight and 256 - weight in
// every 16-bit lane.
inline __m128i mix4(const Uint32* a, const Uint32* b, __m128i wa, __m128i wb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), wa),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), wb)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), wa),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), wb)),
                                        8);
    return _mm_packus_epi16(low, high);
}
#endif

// Output columns from..to of two scaled lines, a with weight/256.
void mixLines(Uint32* out, const Uint32* a, const Uint32* b, int from, int to, int weight) {
    int d = from;
#if defined(__SSE2__)
    const __m128i wa = _mm_set1_epi16(static_cast<short>(weight)),
                  wb = _mm_set1_epi16(static_cast<short>(256 - weight));
    for (; d + 4 <= to; d += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + d), mix4(a + d, b + d, wa, wb));
#endif
    for (; d < to; ++d)
        out[d] = mix(a[d], b[d], static_cast<Uint32>(weight));
}

// Streaming a short span past the cache leaves its cache lines half
// written, which costs more than the cache it saves.
constexpr int STREAM_PIXELS = 256;

// count mixed pixels streamed into 32-bit XRGB; false where the framebuffer
// is not aligned for it.
bool mixInto(Uint32* out, const Uint32* a, const Uint32* b, int count, int weight, Uint32 alpha) {
#if defined(__SSE2__)
    if ((reinterpret_cast<std::uintptr_t>(out) & 3) != 0)
        return false;
    int i = 0;
    for (; i < count && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i)
        out[i] = mix(a[i], b[i], static_cast<Uint32>(weight)) | alpha;
    const __m128i high = _mm_set1_epi32(static_cast<int>(alpha));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(weight)),
                  wb = _mm_set1_epi16(static_cast<short>(256 - weight));
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_or_si128(mix4(a + i, b + i, wa, wb), high);
        if (count >= STREAM_PIXELS)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
        else
            _mm_store_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < count; ++i)
        out[i] = mix(a[i], b[i], static_cast<Uint32>(weight)) | alpha;
    return true;
#else
    (void)out, (void)a, (void)b, (void)count, (void)weight, (void)alpha;
    return false;
#endif
}

} // namespace

// Output line d covers source [d * source / target, (d + 1) * source /
// target), at most two source lines as target > source. A line inside one
// source line shows it solid; a line across a boundary mixes the two by how
// much of it each covers. Below a scale of two a source line can lie across
// two boundaries with no line of its own: it then takes the one of the two
// it covers most, unmixed, so every source line stays a solid block.
void DisplayWindow::sharpTaps(int source, int target, std::vector<Tap>& taps, std::vector<int>& first,
                              std::vector<int>& end) {
    taps.resize(static_cast<std::size_t>(target));
    std::vector<int>& solid = end; // counted here, replaced below
    solid.assign(static_cast<std::size_t>(source), 0);
    for (int d = 0; d < target; ++d) {
        const int i = static_cast<int>(static_cast<long>(d) * source / target);
        const int last = static_cast<int>((static_cast<long>(d + 1) * source - 1) / target);
        Tap tap{i, 256};
        if (last != i) {
            const long covered = static_cast<long>(i + 1) * target - static_cast<long>(d) * source;
            tap.weight = static_cast<int>((covered * 256 + source / 2) / source);
            // A line all but covered by one source line shows it solid.
            if (tap.weight < 8)
                tap = Tap{i + 1, 256};
            else if (tap.weight > 248)
                tap.weight = 256;
        }
        taps[static_cast<std::size_t>(d)] = tap;
        if (tap.weight == 256)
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
            taps[static_cast<std::size_t>(before)].weight < 256)
            best = before, bestShare = 256 - taps[static_cast<std::size_t>(before)].weight;
        if (i + 1 < source && after < target && taps[static_cast<std::size_t>(after)].from == i &&
            taps[static_cast<std::size_t>(after)].weight < 256 &&
            taps[static_cast<std::size_t>(after)].weight > bestShare)
            best = after;
        if (best >= 0)
            taps[static_cast<std::size_t>(best)] = Tap{i, 256};
    }
    first.assign(static_cast<std::size_t>(source), target);
    end.assign(static_cast<std::size_t>(source), 0);
    for (int d = 0; d < target; ++d) {
        const Tap tap = taps[static_cast<std::size_t>(d)];
        for (int k = tap.from; k <= tap.from + (tap.weight < 256 ? 1 : 0); ++k) {
            first[static_cast<std::size_t>(k)] = std::min(first[static_cast<std::size_t>(k)], d);
            end[static_cast<std::size_t>(k)] = d + 1;
        }
    }
    for (int k = 0; k < source; ++k)
        if (end[static_cast<std::size_t>(k)] == 0) // shown nowhere: an empty range in its place
            first[static_cast<std::size_t>(k)] = end[static_cast<std::size_t>(k)] =
                k > 0 ? end[static_cast<std::size_t>(k) - 1] : 0;
}

const Uint32* DisplayWindow::sharpLine(const std::uint16_t* pixels, int pitchBytes, int y, int from, int to) {
    for (int slot = 0; slot < 2; ++slot)
        if (lineRow_[slot] == y)
            return lines_[slot].data();
    // Lines are asked for in order, so the older of the two can go.
    const int slot = lineRow_[0] <= lineRow_[1] ? 0 : 1;
    lineRow_[slot] = y;
    const Tap first = columnTaps_[static_cast<std::size_t>(from)];
    const Tap last = columnTaps_[static_cast<std::size_t>(to) - 1];
    const int x1 = std::min(width_, last.from + (last.weight < 256 ? 2 : 1));
    const std::uint16_t* row = pictureRow(pixels, pitchBytes, y);
    Uint32* converted = converted_.data();
    int x = first.from;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F), none = _mm_setzero_si128();
    for (; x + 8 <= x1; x += 8) {
        __m128i low, high;
        xrgb8(row + x, five, six, none, low, high);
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
    // Four columns at a time, each mixing its two source pixels by its own
    // weight (256 for a solid one), repeated over the four channels.
    const std::uint64_t* weights = columnWeights_.data();
    const __m128i full = _mm_set1_epi16(256);
    for (; d + 4 <= to; d += 4) {
        const Tap* t = taps + d;
        // Each column's two source pixels lie side by side: one load each,
        // then the first pixels of two columns gathered apart from the seconds.
        auto pair = [converted](const Tap& tap) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(converted + tap.from));
        };
        const __m128i p01 = _mm_shuffle_epi32(_mm_unpacklo_epi64(pair(t[0]), pair(t[1])), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i p23 = _mm_shuffle_epi32(_mm_unpacklo_epi64(pair(t[2]), pair(t[3])), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i wLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + d));
        const __m128i wHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + d + 2));
        const __m128i low =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p01, none), wLow),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(p01, none), _mm_sub_epi16(full, wLow))),
                           8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p23, none), wHigh),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(p23, none), _mm_sub_epi16(full, wHigh))),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + d), _mm_packus_epi16(low, high));
    }
#endif
    for (; d < to; ++d) {
        const Tap tap = taps[d];
        out[d] = mix(converted[tap.from], converted[tap.from + 1], static_cast<Uint32>(tap.weight));
    }
    return out;
}

void DisplayWindow::emit(std::uint8_t* to, const Uint32* from, int count) const {
    if (conversion_ == Conversion::Xrgb8888) {
        auto* out = reinterpret_cast<Uint32*>(to);
        const Uint32 alpha = alphaMask_;
        int i = 0;
#if defined(__SSE2__)
        if ((reinterpret_cast<std::uintptr_t>(out) & 3) == 0) {
            for (; i < count && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i)
                out[i] = from[i] | alpha;
            const __m128i high = _mm_set1_epi32(static_cast<int>(alpha));
            for (; i + 4 <= count; i += 4) {
                const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), high);
                if (count >= STREAM_PIXELS)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
                else
                    _mm_store_si128(reinterpret_cast<__m128i*>(out + i), v);
            }
        }
#endif
        for (; i < count; ++i)
            out[i] = from[i] | alpha;
        return;
    }
    const SDL_PixelFormat* f = surface_->format;
    const int bytes = f->BytesPerPixel;
    for (int i = 0; i < count; ++i) {
        const Uint32 c = from[i];
        const Uint32 v = ((c >> 16 & 0xFF) >> f->Rloss) << f->Rshift | ((c >> 8 & 0xFF) >> f->Gloss) << f->Gshift |
                         ((c & 0xFF) >> f->Bloss) << f->Bshift | f->Amask;
        std::memcpy(to + static_cast<std::ptrdiff_t>(i) * bytes, &v, static_cast<std::size_t>(bytes));
    }
}

void DisplayWindow::drawSharpBlock(SDL_Surface* surface, const std::uint16_t* pixels, int pitchBytes, int x0, int x1,
                                   int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        std::memcpy(shown_.data() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                    pictureRow(pixels, pitchBytes, y) + x0, static_cast<std::size_t>(x1 - x0) * 2);
    // A changed picture pixel also changes the mixed lines at its edges.
    const int from = columnFirst_[static_cast<std::size_t>(x0)];
    const int to = columnEnd_[static_cast<std::size_t>(x1) - 1];
    const int rowFrom = rowFirst_[static_cast<std::size_t>(y0)];
    const int rowTo = rowEnd_[static_cast<std::size_t>(y1) - 1];
    if (from >= to || rowFrom >= rowTo)
        return;
    // Scaled lines carry over to the next band of the same columns.
    if (from != lineFrom_ || to != lineTo_) {
        lineRow_[0] = lineRow_[1] = -1;
        lineFrom_ = from;
        lineTo_ = to;
    }
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const int bytes = surface->format->BytesPerPixel;
    for (int r = rowFrom; r < rowTo; ++r) {
        const Tap tap = rowTaps_[static_cast<std::size_t>(r)];
        const Uint32* line = sharpLine(pixels, pitchBytes, tap.from, from, to);
        std::uint8_t* target = base + static_cast<std::ptrdiff_t>(top_ + r) * surface->pitch +
                               static_cast<std::ptrdiff_t>(left_ + from) * bytes;
        if (tap.weight < 256) {
            const Uint32* next = sharpLine(pixels, pitchBytes, tap.from + 1, from, to);
            if (conversion_ == Conversion::Xrgb8888 && mixInto(reinterpret_cast<Uint32*>(target), line + from,
                                                               next + from, to - from, tap.weight, alphaMask_))
                continue;
            mixLines(blended_.data(), line, next, from, to, tap.weight);
            line = blended_.data();
        }
        emit(target, line + from, to - from);
    }
    changed_.push_back(SDL_Rect{left_ + from, top_ + rowFrom, to - from, rowTo - rowFrom});
}

bool DisplayWindow::bandDiffers(const std::uint16_t* pixels, int pitchBytes, int y0, int y1) const {
    for (int y = y0; y < y1; ++y)
        if (std::memcmp(pictureRow(pixels, pitchBytes, y), shown_.data() + static_cast<std::ptrdiff_t>(y) * width_,
                        static_cast<std::size_t>(width_) * 2) != 0)
            return true;
    return false;
}

void DisplayWindow::markChangedColumns(const std::uint16_t* pixels, int pitchBytes, int y0, int y1) {
    std::fill(columnChanged_.begin(), columnChanged_.end(), std::uint8_t{0});
    const int whole = width_ / TILE_WIDTH;
    for (int y = y0; y < y1; ++y) {
        const std::uint16_t* now = pictureRow(pixels, pitchBytes, y);
        const std::uint16_t* was = shown_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        for (int c = 0; c < whole; ++c)
            if (!columnChanged_[static_cast<std::size_t>(c)])
                columnChanged_[static_cast<std::size_t>(c)] =
                    tileRowDiffers(now + c * TILE_WIDTH, was + c * TILE_WIDTH);
        if (whole * TILE_WIDTH < width_ && !columnChanged_[static_cast<std::size_t>(whole)])
            columnChanged_[static_cast<std::size_t>(whole)] =
                std::memcmp(now + whole * TILE_WIDTH, was + whole * TILE_WIDTH,
                            static_cast<std::size_t>(width_ - whole * TILE_WIDTH) * 2) != 0;
    }
}

bool DisplayWindow::present(const std::uint16_t* pixels, int pitchBytes) {
    if (!window_)
        return false;
    applyRequests();
    if (saveRequested_) {
        saveRequested_ = false;
        if (paused_)
            saveScreenshot(pausedFrame_.data(), width_ * 2, width_, height_);
        else
            saveScreenshot(pixels, pitchBytes, width_, height_);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        noteSdlFailure("cannot draw into the game window");
        return false;
    }
    if (surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_ ||
        surface->format->format != surfaceFormat_ || scaleMode_ != static_cast<int>(portOptions().scale)) {
        if (!layout(surface))
            return false;
        stale_ = true;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    changed_.clear();
    lineRow_[0] = lineRow_[1] = -1; // a new picture
    if (stale_) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (sharp_)
            drawSharpBlock(surface, pixels, pitchBytes, 0, width_, 0, height_);
        else
            drawBlock(surface, pixels, pitchBytes, 0, width_, 0, height_);
    } else {
        // A run of changed blocks along a band is drawn and sent as one
        // rectangle.
        auto draw = [&](int x0, int x1, int y0, int y1) {
            if (sharp_)
                drawSharpBlock(surface, pixels, pitchBytes, x0, x1, y0, y1);
            else
                drawBlock(surface, pixels, pitchBytes, x0, x1, y0, y1);
        };
        for (int y0 = 0; y0 < height_; y0 += TILE_HEIGHT) {
            const int y1 = std::min(y0 + TILE_HEIGHT, height_);
            if (!bandDiffers(pixels, pitchBytes, y0, y1))
                continue; // most bands: one long comparison each
            markChangedColumns(pixels, pitchBytes, y0, y1);
            int run = -1;
            for (int x0 = 0; x0 < width_; x0 += TILE_WIDTH) {
                const bool differs = columnChanged_[static_cast<std::size_t>(x0 / TILE_WIDTH)] != 0;
                if (differs && run < 0)
                    run = x0;
                else if (!differs && run >= 0) {
                    draw(run, x0, y0, y1);
                    run = -1;
                }
            }
            if (run >= 0)
                draw(run, width_, y0, y1);
        }
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed stores are complete before the server reads
#endif
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    int result = 0;
    if (stale_)
        result = SDL_UpdateWindowSurface(window_);
    else if (!changed_.empty())
        result = SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
    if (result != 0) {
        noteSdlFailure("cannot show the picture");
        stale_ = true;
        return false;
    }
    stale_ = false;
    return true;
}

// Runs inside SDL's event pump; only notes what to do, so the window is
// never changed from within the pump.
int DisplayWindow::watch(void* self, SDL_Event* event) {
    auto* display = static_cast<DisplayWindow*>(self);
    if (!display->window_)
        return 0;
    const Uint32 id = SDL_GetWindowID(display->window_);
    if (event->type == SDL_KEYDOWN && event->key.windowID == id && !event->key.repeat &&
        (event->key.keysym.sym == SDLK_RETURN || event->key.keysym.sym == SDLK_KP_ENTER) &&
        (event->key.keysym.mod & KMOD_ALT))
        display->toggleRequested_ = true;
    // M mutes and unmutes everything; the game itself has no use for the key.
    if (event->type == SDL_KEYDOWN && event->key.windowID == id && !event->key.repeat &&
        event->key.keysym.sym == SDLK_m && !(event->key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)))
        toggleMute();
    if (event->type == SDL_KEYDOWN && event->key.windowID == id && !event->key.repeat &&
        event->key.keysym.scancode == SDL_SCANCODE_F12)
        display->saveRequested_ = true;
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == id) {
        // The window's contents may be gone, or its framebuffer new.
        if (event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.event == SDL_WINDOWEVENT_SHOWN ||
            event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event->window.event == SDL_WINDOWEVENT_RESTORED)
            display->stale_ = true;
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            display->focusLost_ = true, display->focusGained_ = false;
        else if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            display->focusGained_ = true, display->focusLost_ = false;
    }
    return 0;
}

void DisplayWindow::applyRequests() {
    if (toggleRequested_) {
        toggleRequested_ = false;
        leftForFocus_ = false;
        setFullScreen(!fullScreen_);
        notifyFullscreenChanged(fullScreen_); // the player's choice, kept for the next start
    }
    if (focusLost_) {
        focusLost_ = false;
        if (fullScreen_) {
            setFullScreen(false);
            SDL_MinimizeWindow(window_);
            leftForFocus_ = true;
        }
    }
    if (focusGained_) {
        focusGained_ = false;
        if (leftForFocus_) {
            leftForFocus_ = false;
            setFullScreen(true);
        }
    }
}

} // namespace platform::sdl
