// The scaler on framebuffers in plain memory: whole factors repeat each
// pixel as a block, the sharp scale blends only where two pixels meet, a
// picture drawn block by block comes out as drawn whole, the SSE2 and plain
// loops write the same bytes, and no layout writes outside its framebuffer.
#include "display/scale.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::ScaleMode;
using platform::sdl::DisplayScaler;

// Fills the whole framebuffer before drawing, so a byte with any other value has been written to.
constexpr std::uint8_t CANARY = 0xA5;
constexpr int GUARD = 64;

// A framebuffer of w x h pixels with guard bytes on both sides, its rows
// padded to four bytes as SDL pads them.
struct Framebuffer {
    // The pitch is rounded up to a multiple of four: 321 pixels of RGB565 take 642 bytes, and (642
    // + 3) & ~3 gives 644. The 16 extra bytes leave room for the shift that aligns the first row,
    // so the guard behind the last row keeps its full size.
    Framebuffer(int width, int height, Uint32 formatName) : w(width), h(height) {
        format = SDL_AllocFormat(formatName);
        pitch = (w * format->BytesPerPixel + 3) & ~3;
        memory.assign(static_cast<std::size_t>(pitch) * h + 2 * GUARD + 16, CANARY);
    }
    ~Framebuffer() { SDL_FreeFormat(format); }
    // The destructor frees the format, so a copy would free it a second time.
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Rows start 16-byte aligned, as SDL's framebuffers do.
    std::uint8_t* pixels() {
        // Moves up from the end of the front guard to the next multiple of 16. An address ending
        // in 8 moves by 8, and one already aligned moves by (16 - 0) % 16 = 0. The result points
        // into the vector, so it holds only as long as the vector is not reallocated.
        auto address = reinterpret_cast<std::uintptr_t>(memory.data() + GUARD);
        return memory.data() + GUARD + ((16 - address % 16) % 16);
    }
    // Copies just the bytes of one pixel, which also suits 3-byte pixels at odd addresses. On a
    // little-endian machine they land in the low end of the value and the rest stays zero, the
    // form that mapped returns.
    Uint32 at(int x, int y) {
        Uint32 v = 0;
        std::memcpy(&v, pixels() + static_cast<std::ptrdiff_t>(y) * pitch + x * format->BytesPerPixel,
                    format->BytesPerPixel);
        return v;
    }
    bool guardsIntact() {
        // The front guard includes the alignment bytes, since it runs from the start of the vector
        // to the first pixel.
        const std::uint8_t* all = memory.data();
        const std::uint8_t* first = pixels();
        const std::uint8_t* end = first + static_cast<std::ptrdiff_t>(pitch) * h;
        return std::all_of(all, first, [](std::uint8_t b) { return b == CANARY; }) &&
               std::all_of(end, all + memory.size(), [](std::uint8_t b) { return b == CANARY; });
    }
    // Row padding and everything outside the rectangle still holds the canary.
    bool untouchedOutside(const SDL_Rect& r) {
        const int bytes = format->BytesPerPixel;
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < pitch; ++b) {
                // Dividing the byte offset by the pixel size also classes the padding: with 321
                // RGB565 pixels, bytes 642 and 643 give x = 321, which fails x < w and so has to
                // hold the canary.
                const int x = b / bytes;
                const bool inside = y >= r.y && y < r.y + r.h && x >= r.x && x < r.x + r.w && x < w;
                if (!inside && pixels()[static_cast<std::ptrdiff_t>(y) * pitch + b] != CANARY)
                    return false;
            }
        return true;
    }

    int w, h, pitch = 0;
    SDL_PixelFormat* format = nullptr;
    std::vector<std::uint8_t> memory;
};

// The standard fixes the output of mt19937 for a given seed, so a failing picture is the same on
// each run.
std::vector<std::uint16_t> randomPicture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(w) * h);
    for (auto& p : picture)
        p = static_cast<std::uint16_t>(random());
    return picture;
}

// An RGB565 pixel as the framebuffer's pixel value, the way SDL maps colours.
Uint32 mapped(const SDL_PixelFormat* format, std::uint16_t p) {
    // Repeating the top bits in the low ones stretches each channel to the full range: 31 becomes
    // 248 | 7 = 255 and a green of 63 becomes 252 | 3 = 255. A plain shift would leave white at
    // 248.
    const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    const Uint32 v = SDL_MapRGB(format, static_cast<Uint8>(r << 3 | r >> 2), static_cast<Uint8>(g << 2 | g >> 4),
                                static_cast<Uint8>(b << 3 | b >> 2));
    // Narrow formats are cut to their own width so that they compare equal to Framebuffer::at.
    // Four-byte formats skip the mask, as shifting a 32-bit one by 32 is undefined.
    return format->BytesPerPixel == 4 ? v : v & ((1u << (8 * format->BytesPerPixel)) - 1);
}

struct Layout {
    int w, h;
    Uint32 format;
    ScaleMode mode;
};

std::string describe(const Layout& l) {
    return std::to_string(l.w) + "x" + std::to_string(l.h) + " " + SDL_GetPixelFormatName(l.format) + " mode " +
           std::to_string(static_cast<int>(l.mode));
}

// The factor and area are taken from the scaler, checked for consistency with the picture and the
// framebuffer, and then used to predict each output pixel.
TEST(DisplayScale, WholeFactorShowsEveryPixelAsASquareBlockInItsPlace) {
    constexpr int PW = 160, PH = 120;
    const auto picture = randomPicture(PW, PH, 1);
    const Layout layouts[] = {
        {160, 120, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto},    // factor 1, no bars
        {330, 250, SDL_PIXELFORMAT_ARGB8888, ScaleMode::Auto},    // 2, opaque alpha, left bar of 5 cut to 4
        {490, 371, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Integer}, // 3
        {642, 480, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto},    // 4, off-centre by the rounding
        {900, 610, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Integer}, // 5
        {321, 241, SDL_PIXELFORMAT_RGB565, ScaleMode::Auto},
        {321, 241, SDL_PIXELFORMAT_XBGR8888, ScaleMode::Auto},
        {483, 361, SDL_PIXELFORMAT_RGB24, ScaleMode::Auto},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(describe(l));
        Framebuffer fb(l.w, l.h, l.format);
        DisplayScaler scaler;
        ASSERT_TRUE(scaler.layout(PW, PH, l.w, l.h, *fb.format, l.mode));
        const int f = scaler.factor();
        const SDL_Rect area = scaler.area();
        ASSERT_GE(f, 1);
        ASSERT_EQ(area.w, PW * f);
        ASSERT_EQ(area.h, PH * f);
        ASSERT_TRUE(area.x >= 0 && area.y >= 0 && area.x + area.w <= l.w && area.y + area.h <= l.h);
        // The source pitch is in bytes, two per RGB565 pixel, and the four numbers after it are
        // the block's left, right, top and bottom, with right and bottom exclusive.
        const SDL_Rect drawn = scaler.draw(picture.data(), PW * 2, 0, PW, 0, PH, fb.pixels(), fb.pitch);
        DisplayScaler::finishPicture();
        EXPECT_TRUE(SDL_RectEquals(&drawn, &area));
        // Mismatches are counted and not asserted one by one, since a broken scaler would
        // otherwise print hundreds of thousands of failures for the larger layouts. With a factor
        // of 3, output columns 3 to 5 all divide to picture column 1.
        int wrong = 0;
        for (int y = 0; y < area.h; ++y)
            for (int x = 0; x < area.w; ++x)
                wrong += fb.at(area.x + x, area.y + y) !=
                         mapped(fb.format, picture[static_cast<std::size_t>(y / f) * PW + x / f]);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(fb.untouchedOutside(area));
        EXPECT_TRUE(fb.guardsIntact());
    }
}

// `auto` keeps the whole factor while it fills at least three quarters of
// the side that limits it, and fits from one pixel more.
TEST(DisplayScale, AutoKeepsTheWholeFactorDownToExactlyThreeQuarters) {
    struct Case {
        int pictureWidth, pictureHeight, screenWidth, screenHeight;
        int factor; // 0: the largest 4:3 area
    };
    const Case cases[] = {
        {640, 480, 1000, 640, 1},                             // height limits, 480 of 640
        {640, 480, 1000, 641, 0},  {640, 480, 1800, 1280, 2}, // 960 of 1280
        {640, 480, 1800, 1281, 0}, {600, 450, 800, 700, 1},   // width limits, 600 of 800
        {600, 450, 801, 700, 0},
    };
    SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_XRGB8888);
    ASSERT_NE(format, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + " on " +
                     std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        DisplayScaler scaler;
        ASSERT_TRUE(
            scaler.layout(c.pictureWidth, c.pictureHeight, c.screenWidth, c.screenHeight, *format, ScaleMode::Auto));
        EXPECT_EQ(scaler.factor(), c.factor);
        const SDL_Rect area = scaler.area();
        if (c.factor > 0) {
            EXPECT_EQ(area.w, c.pictureWidth * c.factor);
            EXPECT_EQ(area.h, c.pictureHeight * c.factor);
        } else {
            EXPECT_TRUE(area.w == c.screenWidth || area.h == c.screenHeight) << "fit touches the limiting side";
        }
    }
    SDL_FreeFormat(format);
}

// Two pixels on three lines: the middle one mixes the two halves evenly.
TEST(DisplayScale, SharpScaleBlendsOnlyTheLineWhereTwoPixelsMeet) {
    // White and black above black and red, so each corner of the output shows one source pixel
    // unmixed.
    const std::uint16_t picture[4] = {0xFFFF, 0x0000, 0x0000, 0xF800};
    for (const auto loops : {DisplayScaler::Loops::Plain, DisplayScaler::Loops::Best}) {
        Framebuffer fb(3, 3, SDL_PIXELFORMAT_XRGB8888);
        DisplayScaler scaler;
        scaler.useLoops(loops);
        ASSERT_TRUE(scaler.layout(2, 2, 3, 3, *fb.format, ScaleMode::Fit));
        // Makes sure the case really takes the sharp path; otherwise the expected values would be
        // testing something else.
        ASSERT_TRUE(scaler.sharp());
        scaler.draw(picture, 4, 0, 2, 0, 2, fb.pixels(), fb.pitch);
        // Half of 255 truncates to 127, or 0x7F. The centre averages all four pixels: red is
        // present in two of them and gives 0x7F, while green and blue come from the white one
        // alone and give 255 / 4 = 63, or 0x3F.
        const Uint32 expected[3][3] = {
            {0xFFFFFF, 0x7F7F7F, 0x000000}, {0x7F7F7F, 0x7F3F3F, 0x7F0000}, {0x000000, 0x7F0000, 0xFF0000}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(fb.at(x, y), expected[y][x]) << x << "," << y << " loops " << static_cast<int>(loops);
    }
}

// Every picture line keeps at least one output line of its own, unmixed,
// and every mixed line mixes neighbours, in order.
TEST(DisplayScale, SharpTapsGiveEveryPictureLineASolidLine) {
    // Pairs of picture and output sizes. They include the extremes of enlarging by less than two:
    // 640 on 641 adds a single line, and 640 on 1279 falls one short of doubling.
    const std::pair<int, int> axes[] = {{640, 1066}, {480, 800}, {480, 600}, {640, 641}, {640, 1279}, {3, 5}};
    for (const auto& [source, target] : axes) {
        SCOPED_TRACE(std::to_string(source) + " on " + std::to_string(target));
        std::vector<DisplayScaler::Tap> taps;
        std::vector<int> first, end;
        // Produces one tap per output line. A tap whose weight is WHOLE copies the picture line it
        // starts from; a smaller weight mixes that line with the next.
        DisplayScaler::sharpTaps(source, target, taps, first, end);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(target));
        std::vector<int> solid(static_cast<std::size_t>(source), 0);
        int previous = 0;
        for (const auto& tap : taps) {
            ASSERT_GE(tap.from, previous);
            ASSERT_GT(tap.weight, 0);
            ASSERT_LE(tap.weight, DisplayScaler::WHOLE);
            // A mixed line also reads the line after its own, so that one has to exist too. This
            // is what keeps the last taps from reading past the picture.
            ASSERT_LT(tap.from + (tap.weight < DisplayScaler::WHOLE ? 1 : 0), source);
            if (tap.weight == DisplayScaler::WHOLE)
                ++solid[static_cast<std::size_t>(tap.from)];
            previous = tap.from;
        }
        // No picture line may be left without an unmixed output line. For 3 on 5 that takes at
        // least three of the five taps, leaving at most two for mixing.
        EXPECT_EQ(std::count(solid.begin(), solid.end(), 0), 0);
    }
}

// The window redraws only the 16x8 blocks that changed; the framebuffer
// must end up as if the new picture had been drawn whole, and every pixel
// that changed must lie in a rectangle the scaler returned.
TEST(DisplayScale, ChangedBlocksDrawnAloneMatchTheWholePicture) {
    constexpr int PW = 160, PH = 120;
    const Layout layouts[] = {
        {266, 200, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Fit},  // 1.66: mixed lines
        {200, 150, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Fit},  // 1.25: lines across two boundaries
        {400, 300, SDL_PIXELFORMAT_RGB565, ScaleMode::Fit},    // 2.5 into 16 bits
        {650, 482, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto}, // factor 4
        {100, 80, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto},  // shrunk
    };
    const auto before = randomPicture(PW, PH, 2);
    auto after = before;
    // A sprite moved: two patches of new pixels, one across a block corner.
    std::mt19937 random(3);
    // The patch covers columns 12 to 36 and rows 5 to 29, so it touches three blocks across and
    // four down, most of them only in part.
    for (int y = 5; y < 30; ++y)
        for (int x = 12; x < 37; ++x)
            after[static_cast<std::size_t>(y) * PW + x] = static_cast<std::uint16_t>(random());
    // Flips the lowest bit of red, green and blue along the bottom row: the smallest change a
    // pixel can have, at the edge where no further line follows.
    for (int x = 0; x < PW; ++x)
        after[static_cast<std::size_t>(PH - 1) * PW + x] ^= 0x0821;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(describe(l));
        Framebuffer whole(l.w, l.h, l.format), blocks(l.w, l.h, l.format);
        DisplayScaler scaler;
        ASSERT_TRUE(scaler.layout(PW, PH, l.w, l.h, *whole.format, l.mode));
        // Called once ahead of each picture. For the redraw further down that means once before
        // the whole batch of blocks, not once per block.
        scaler.newPicture();
        scaler.draw(after.data(), PW * 2, 0, PW, 0, PH, whole.pixels(), whole.pitch);
        scaler.newPicture();
        scaler.draw(before.data(), PW * 2, 0, PW, 0, PH, blocks.pixels(), blocks.pitch);
        // Keeps what the old picture looked like on the framebuffer, to tell afterwards which
        // pixels the redraw altered.
        const std::vector<std::uint8_t> shownBefore = blocks.memory;
        std::vector<SDL_Rect> rects;
        scaler.newPicture();
        for (int y0 = 0; y0 < PH; y0 += 8) {
            for (int x0 = 0; x0 < PW; x0 += 16) {
                bool differs = false;
                // A block row is 16 pixels of 2 bytes, hence 32. The width of 160 is a multiple of
                // 16 and the height of 120 a multiple of 8, so no block reaches past the picture.
                for (int y = y0; y < std::min(y0 + 8, PH); ++y)
                    differs |= std::memcmp(&before[static_cast<std::size_t>(y) * PW + x0],
                                           &after[static_cast<std::size_t>(y) * PW + x0], 32) != 0;
                if (differs)
                    rects.push_back(
                        scaler.draw(after.data(), PW * 2, x0, x0 + 16, y0, y0 + 8, blocks.pixels(), blocks.pitch));
            }
        }
        // Compares padding and guards along with the pixels, so a stray write by either way of
        // drawing shows up as well.
        EXPECT_TRUE(blocks.memory == whole.memory);
        // Whatever changed was reported.
        int unreported = 0;
        for (int y = 0; y < l.h; ++y)
            for (int x = 0; x < l.w; ++x) {
                // The saved copy is of the whole vector, so the offset has to include the guard
                // and alignment bytes ahead of the first pixel.
                const std::size_t at = static_cast<std::size_t>(blocks.pixels() - blocks.memory.data()) +
                                       static_cast<std::size_t>(y) * blocks.pitch +
                                       static_cast<std::size_t>(x) * blocks.format->BytesPerPixel;
                if (std::memcmp(&shownBefore[at], &blocks.memory[at], blocks.format->BytesPerPixel) == 0)
                    continue;
                const SDL_Point p{x, y};
                // Adds one for a changed pixel that lies in none of the returned rectangles. A
                // mixed line on a block's border takes colour from both sides, so a rectangle
                // covering just the block's unmixed lines would be caught here.
                unreported += std::none_of(rects.begin(), rects.end(),
                                           [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); });
            }
        EXPECT_EQ(unreported, 0);
    }
}

// Odd block edges put every loop's head and tail to work.
TEST(DisplayScale, VectorAndPlainLoopsWriteTheSameBytes) {
    constexpr int PW = 160, PH = 120;
    const auto picture = randomPicture(PW, PH, 4);
    const Layout layouts[] = {
        {266, 200, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Fit},  {533, 400, SDL_PIXELFORMAT_ARGB8888, ScaleMode::Fit},
        {266, 200, SDL_PIXELFORMAT_RGB565, ScaleMode::Fit},    {161, 121, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto},
        {330, 250, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto}, {650, 482, SDL_PIXELFORMAT_ARGB8888, ScaleMode::Auto},
        {490, 371, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Auto}, {200, 150, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Fit},
        {163, 122, SDL_PIXELFORMAT_XRGB8888, ScaleMode::Fit}, // barely larger
    };
    // Left, right, top and bottom of each block: the whole picture, one with odd edges on the left
    // and right, one exactly on the 16x8 grid, and one ending in the bottom right corner.
    const int blocks[][4] = {{0, PW, 0, PH}, {3, 61, 7, 30}, {16, 32, 8, 16}, {150, 160, 100, 120}};
    for (const Layout& l : layouts)
        for (const auto& b : blocks)
            for (const auto loops : {DisplayScaler::Loops::Sse2, DisplayScaler::Loops::Best}) {
                SCOPED_TRACE(describe(l) + " block at " + std::to_string(b[0]) + "," + std::to_string(b[2]) +
                             " loops " + std::to_string(static_cast<int>(loops)));
                // Both buffers start out full of canaries, so the comparison at the end also
                // covers the bytes that neither loop should have written.
                Framebuffer vector(l.w, l.h, l.format), plain(l.w, l.h, l.format);
                DisplayScaler fast, slow;
                fast.useLoops(loops);
                // The plain loops serve as the reference; the loops are chosen before the layout
                // is made, as in the sharp test above.
                slow.useLoops(DisplayScaler::Loops::Plain);
                ASSERT_TRUE(fast.layout(PW, PH, l.w, l.h, *vector.format, l.mode));
                ASSERT_TRUE(slow.layout(PW, PH, l.w, l.h, *plain.format, l.mode));
                const SDL_Rect a =
                    fast.draw(picture.data(), PW * 2, b[0], b[1], b[2], b[3], vector.pixels(), vector.pitch);
                const SDL_Rect c =
                    slow.draw(picture.data(), PW * 2, b[0], b[1], b[2], b[3], plain.pixels(), plain.pitch);
                DisplayScaler::finishPicture();
                // The returned rectangles have to agree as well, because the caller learns from
                // them which part of the framebuffer changed.
                EXPECT_TRUE(SDL_RectEquals(&a, &c));
                EXPECT_TRUE(vector.memory == plain.memory);
            }
}

// Windows of any size, down to a pixel, and a full-size picture in a
// framebuffer smaller than it: all drawn inside the framebuffer.
TEST(DisplayScale, AnyFramebufferSizeIsDrawnWithinItsBounds) {
    constexpr int PW = 640, PH = 480;
    const auto picture = randomPicture(PW, PH, 5);
    // Besides the single pixel there are sizes one short of the picture and one beyond it, and
    // shapes far narrower or flatter than it, where one axis shrinks hard while the other has room
    // to spare.
    const std::pair<int, int> sizes[] = {{1, 1}, {639, 479}, {320, 2000}, {2000, 3}, {641, 481}, {1281, 7}, {5, 961}};
    for (const auto& [w, h] : sizes)
        for (const ScaleMode mode : {ScaleMode::Auto, ScaleMode::Integer, ScaleMode::Fit})
            for (const Uint32 format : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_INDEX8}) {
                SCOPED_TRACE(describe(Layout{w, h, format, mode}));
                Framebuffer fb(w, h, format);
                DisplayScaler scaler;
                ASSERT_TRUE(scaler.layout(PW, PH, w, h, *fb.format, mode));
                const SDL_Rect drawn = scaler.draw(picture.data(), PW * 2, 0, PW, 0, PH, fb.pixels(), fb.pitch);
                // The rectangle is the scaler's own account of what it wrote, so this holds it to
                // that account, and the next check holds the rectangle to the framebuffer.
                EXPECT_TRUE(fb.untouchedOutside(drawn));
                EXPECT_TRUE(drawn.x >= 0 && drawn.y >= 0 && drawn.x + drawn.w <= w && drawn.y + drawn.h <= h);
                EXPECT_TRUE(fb.guardsIntact());
            }
}

} // namespace
