// The display stand-in itself, pixel by pixel: blits, keys, clipping,
// fills, flips, text and one composed frame against its golden image.
#include "hresult_names.h"
#include "media_result_names.h"
#include "real_display.h"

#include <cstring>

namespace display_test {
namespace {

constexpr std::uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;

// Opaque everywhere except a black cross through the middle.
std::uint32_t crossed(int x, int y, int size) {
    // For size 9 the cross is column 4 and row 4; the other pixels alternate between white and
    // blue, so a shift by one pixel shows.
    return x == size / 2 || y == size / 2 ? 0 : (x + y) % 2 ? BLUE : WHITE;
}

TEST_F(RealDisplay, KeyedBlitLeavesBlackPixelsOut) {
    Surface& background = makePicture(640, 480, [](int, int) { return RED; });
    // No colour key is set here: the test counts on loadImage having made black the key.
    Surface& sprite = makePicture(9, 9, [](int x, int y) { return crossed(x, y, 9); });
    display.fill(0);
    ASSERT_HR(DD_OK, display.blitAt(background, 0, 0, 0));
    ASSERT_HR(DD_OK, display.blitAt(sprite, 100, 50, DDBLT_KEYSRC));
    const PixelCopy shot = screen();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint32_t c = crossed(x, y, 9);
            // Black stands for a pixel left out, so the red background is expected there; other
            // pixels are expected converted to 16 bits.
            const std::uint16_t want = c == 0 ? rgb565(255, 0, 0) : rgb565(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
            ASSERT_EQ(shot.at(100 + x, 50 + y), want) << "at " << x << "," << y;
        }
    // The pixels just left and just right of the sprite, which covers columns 100 to 108, must
    // still be background.
    EXPECT_EQ(shot.at(99, 50), rgb565(255, 0, 0));
    EXPECT_EQ(shot.at(109, 58), rgb565(255, 0, 0));
}

TEST_F(RealDisplay, OpaqueBlitCopiesBlackToo) {
    Surface& sprite = makePicture(9, 9, [](int x, int y) { return crossed(x, y, 9); });
    display.fill(rgb565(0, 255, 0));
    ASSERT_HR(DD_OK, display.blitAt(sprite, 0, 0, 0));
    // (4, 4) is the centre of the black cross. On a green background a 0 there proves that black
    // was copied.
    EXPECT_EQ(screen().at(4, 4), 0);
}

// The ship of the spawn frame: 200 pixels wide, 150 of them left of the
// screen.
TEST_F(RealDisplay, PictureLeftOfTheScreenIsClippedToItsVisiblePart) {
    // Red holds the column and green the row, so each visible pixel tells where in the picture it
    // came from. Columns divisible by 10 are black and stay transparent.
    Surface& ship = makePicture(200, 20, [](int x, int y) { return x % 10 == 0 ? 0 : (x << 16 | y << 8 | 0x40); });
    display.fill(rgb565(0, 0, 255));
    ASSERT_HR(DD_OK, display.blitAt(ship, -150, 0, DDBLT_KEYSRC));
    const PixelCopy shot = screen();
    // Goes two rows and ten columns past the visible part, to catch drawing beyond it.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 60; ++x) {
            // Screen column 0 shows picture column 150, which is transparent; column 1 shows 151,
            // and column 49 the last one, 199.
            const int sx = x + 150;
            std::uint16_t want = rgb565(0, 0, 255);
            if (y < 20 && x < 50 && sx % 10 != 0)
                want = rgb565(sx, y, 0x40);
            ASSERT_EQ(shot.at(x, y), want) << "at " << x << "," << y;
        }
    EXPECT_EQ(shot.at(639, 0), rgb565(0, 0, 255)) << "nothing wraps to the other side";
}

TEST_F(RealDisplay, PictureAcrossTheBottomRightCornerIsClipped) {
    Surface& block = makePicture(30, 30, [](int, int) { return GREEN; });
    display.fill(0);
    // The block would reach to column 649 and row 499; a part of 20x10 pixels is on the screen.
    ASSERT_HR(DD_OK, display.blitAt(block, 620, 470, 0));
    const PixelCopy shot = screen();
    EXPECT_EQ(shot.at(639, 479), rgb565(0, 255, 0));
    EXPECT_EQ(shot.at(619, 479), 0);
    EXPECT_EQ(shot.at(620, 469), 0);
}

TEST_F(RealDisplay, BlitOutsideASurfaceWithoutClipperIsRefusedAndWritesNothing) {
    // A loaded picture as the target has no clip list, unlike display. A blit that does not fit is
    // then refused whole and not cut down.
    Surface& target = makePicture(16, 16, [](int, int) { return WHITE; });
    Surface& block = makePicture(8, 8, [](int, int) { return RED; });
    // With a block of 8 in a target of 16 the last position that fits is 8, so 9 is the first one
    // outside: 9 + 8 = 17.
    const std::vector<std::pair<int, int>> corners = {{-1, 0}, {0, -1}, {9, 0}, {0, 9}, {-100, -100}, {200, 4}};
    for (auto [x, y] : corners) {
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
        EXPECT_HR(DDERR_INVALIDRECT, target.blitAt(block, x, y, 0));
    }
    // White everywhere means that no part of a refused red block was written, not even the part
    // that would have fitted.
    const PixelCopy pixels = readPixels(target.surface);
    for (std::uint16_t p : pixels.pixels)
        ASSERT_EQ(p, 0xFFFF);
}

TEST_F(RealDisplay, DifferentRectanglesStretchByTheNearestPixel) {
    Surface& quad = makePicture(2, 2, [](int x, int y) { return x ? (y ? WHITE : RED) : (y ? GREEN : BLUE); });
    // The target is 6x4 for a 2x2 source, so each source pixel becomes 3 columns by 2 rows. Blt is
    // called directly because blitAt takes a position and no size.
    RECT to{10, 10, 16, 14};
    ASSERT_HR(DD_OK, display.surface->Blt(&to, quad.surface, nullptr, DDBLT_WAIT, nullptr));
    const PixelCopy shot = screen();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool right = x >= 3, bottom = y >= 2;
            const std::uint16_t want =
                right ? (bottom ? 0xFFFF : rgb565(255, 0, 0)) : (bottom ? rgb565(0, 255, 0) : rgb565(0, 0, 255));
            ASSERT_EQ(shot.at(10 + x, 10 + y), want) << "at " << x << "," << y;
        }
}

TEST_F(RealDisplay, ColourKeyRangeIsInclusive) {
    // The red steps of 8 survive the conversion to 5 bits as levels 0 to 7, one level per column.
    Surface& ramp = makePicture(8, 1, [](int x, int) { return static_cast<std::uint32_t>(x * 8) << 16; });
    // The key runs from level 1 to level 4, and both ends must be left out. It replaces the black
    // key, so column 0 is drawn as black.
    ASSERT_MEDIA(MEDIA_OK, ramp.setColourKey(rgb565(8, 0, 0), rgb565(32, 0, 0)));
    // Pure green, which does not occur in the ramp, marks the columns left out.
    display.fill(0x07E0);
    ASSERT_HR(DD_OK, display.blitAt(ramp, 0, 0, DDBLT_KEYSRC));
    const PixelCopy shot = screen();
    for (int x = 0; x < 8; ++x) {
        const bool keyed = x >= 1 && x <= 4;
        EXPECT_EQ(shot.at(x, 0), keyed ? 0x07E0 : rgb565(x * 8, 0, 0)) << "column " << x;
    }
}

TEST_F(RealDisplay, FillKeepsToTheClipList) {
    // Right and bottom edges are exclusive: 10 * 10 and 10 * 3 pixels, 130 in all. The zeros
    // expected elsewhere are what the new back buffer holds, as nothing clears it here.
    RECT parts[2] = {{0, 0, 10, 10}, {20, 5, 30, 8}};
    ASSERT_MEDIA(MEDIA_OK, display.setClipList(parts, 2));
    display.fill(0x1234);
    const PixelCopy shot = screen();
    int filled = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = (x < 10 && y < 10) || (x >= 20 && x < 30 && y >= 5 && y < 8);
            ASSERT_EQ(shot.at(x, y), inside ? 0x1234 : 0) << "at " << x << "," << y;
            filled += inside;
        }
    EXPECT_EQ(filled, 130);
}

// After a flip the back buffer holds the frame that was shown before.
TEST_F(RealDisplay, FlipSwapsTheBuffers) {
    // 0x1111 is shown by the first flip, and 0x2222 goes into the other buffer. The second flip
    // shows 0x2222 and brings 0x1111 back behind it.
    display.fill(0x1111);
    presentFrame(context);
    display.fill(0x2222);
    presentFrame(context);
    EXPECT_EQ(readPixels(context.backBuffer).at(5, 5), 0x1111);
    EXPECT_EQ(readPixels(context.primarySurface).at(5, 5), 0x2222);
}

TEST_F(RealDisplay, DescribesTheDisplayAsRgb565) {
    EXPECT_EQ(display.width, 640);
    EXPECT_EQ(display.height, 480);
    EXPECT_EQ(display.bitsPerPixel, 16u);
    EXPECT_EQ(display.bytesPerPixel, 2u);
    // At least 640 pixels of 2 bytes; rows may be padded, so a larger pitch is accepted.
    EXPECT_GE(display.pitch, 1280);
    DDPIXELFORMAT format{};
    format.dwSize = DD_PIXEL_FORMAT_SIZE;
    ASSERT_HR(DD_OK, display.surface->GetPixelFormat(&format));
    EXPECT_EQ(format.dwFlags, DDPF_RGB);
    EXPECT_EQ(format.dwRBitMask, 0xF800u);
    EXPECT_EQ(format.dwGBitMask, 0x07E0u);
    EXPECT_EQ(format.dwBBitMask, 0x001Fu);
    // A pixel format block is 32 bytes, a surface description 124 and a blit
    // effects block 100; any other size is refused.
    format.dwSize = 40;
    // The same call succeeded above with the right size, so the size field alone is what is
    // refused.
    EXPECT_HR(DDERR_INVALIDPARAMS, display.surface->GetPixelFormat(&format));
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc + 4;
    EXPECT_HR(DDERR_INVALIDPARAMS, display.surface->GetSurfaceDesc(&desc));
    DDBLTFX fx{};
    fx.dwSize = 96;
    EXPECT_HR(DDERR_INVALIDPARAMS, display.surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx));
}

TEST_F(RealDisplay, ReleasedDisplayChainLetsANewModeBuildAnother) {
    ASSERT_MEDIA(MEDIA_OK, context.setVideoMode(display, 640, 480, 16, 1));
    // A depth of 32 bits is refused as a mode, so the chain built on the line before stays in
    // place.
    EXPECT_MEDIA(MEDIA_ERR_DISPLAY_MODE, context.setVideoMode(display, 640, 480, 32, 1));
    EXPECT_NE(context.backBuffer, nullptr);
}

TEST_F(RealDisplay, ModeSetAgainKeepsClippingOnTheNewChain) {
    // SetUp gave the clip list to the first chain, and it is not set again here. Had it been lost,
    // the blit over the corner would be refused with DDERR_INVALIDRECT, as on any surface without
    // a clipper.
    ASSERT_EQ(context.setVideoMode(display, 640, 480, 16, 1), MEDIA_OK);
    EXPECT_EQ(display.surface, context.backBuffer);
    Surface& block = makePicture(30, 30, [](int, int) { return GREEN; });
    display.fill(0);
    ASSERT_EQ(display.blitAt(block, 620, 470, 0), DD_OK) << "a picture partly off the screen is clipped";
    EXPECT_EQ(screen().at(639, 479), rgb565(0, 255, 0));
}

// ---- text ---------------------------------------------------------------------------

struct Ink {
    int count = 0;
    // Starts as an inside-out box, so the first pixel found sets all four edges. With no ink,
    // right and bottom stay at -1.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool onlyColour = true;
};

// Counts each pixel that differs from the background and grows the box around it. One pixel of
// another colour clears onlyColour for good.
Ink inkOf(const PixelCopy& shot, std::uint16_t background, std::uint16_t colour) {
    Ink ink;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint16_t p = shot.at(x, y);
            if (p == background)
                continue;
            ++ink.count;
            ink.onlyColour = ink.onlyColour && p == colour;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

TEST_F(RealDisplay, TextIsDrawnWhereAndInTheColourAsked) {
    display.fill(0);
    // The text colour has red in its low byte: 0xC864 is red 0x64 = 100, green 0xC8 = 200 and blue
    // 0, hence the rgb565(100, 200, 0) below.
    ASSERT_MEDIA(MEDIA_OK, display.drawText(300, 300, "1500", 0xC864));
    const Ink ink = inkOf(screen(), 0, rgb565(100, 200, 0));
    EXPECT_GT(ink.count, 40);
    EXPECT_TRUE(ink.onlyColour) << "text is drawn without smoothing, in one colour";
    EXPECT_GE(ink.left, 300);
    // Allows at most 12 pixels for each of the four digits.
    EXPECT_LE(ink.right, 300 + 4 * 12);
    EXPECT_GE(ink.top, 300);
    EXPECT_LE(ink.bottom, 316) << "about one 16-pixel line";
    EXPECT_GE(ink.bottom - ink.top, 7) << "digits are legible";
}

TEST_F(RealDisplay, TextIsTransparentAndClippedAtTheEdge) {
    display.fill(0x001F);
    // Leaves ten columns and ten rows before the corner of the screen, so most of the text is cut
    // off; drawText must still succeed.
    ASSERT_MEDIA(MEDIA_OK, display.drawText(630, 470, "88888", 0xFFFFFF));
    const PixelCopy shot = screen();
    const Ink ink = inkOf(shot, 0x001F, 0xFFFF);
    EXPECT_GT(ink.count, 0);
    EXPECT_TRUE(ink.onlyColour) << "the background shows between the strokes";
    EXPECT_GE(ink.left, 630);
    EXPECT_GE(ink.top, 470);
}

TEST_F(RealDisplay, EmptyTextDrawsNothing) {
    display.fill(0);
    EXPECT_MEDIA(MEDIA_OK, display.drawText(10, 10, "", 0xFFFFFF));
    // Background and colour are both 0 here because the count is all that matters: one pixel that
    // is not black would make it 1.
    EXPECT_EQ(inkOf(screen(), 0, 0).count, 0);
}

// ---- a whole frame --------------------------------------------------------------------

// Compares the top-left 120x90 of a composed frame with the golden image;
// MORVANTA_UPDATE_GOLDEN=1 writes it anew.
TEST_F(RealDisplay, ComposedFrameMatchesItsGoldenImage) {
    // The red value x * 2 outgrows its byte from column 128 on, but the part compared ends at
    // column 119, where it is 238.
    Surface& background =
        makePicture(640, 480, [](int x, int y) { return static_cast<std::uint32_t>((x * 2) << 16 | y << 8 | 0x30); });
    Surface& crosshair = makePicture(11, 11, [](int x, int y) { return x == 5 || y == 5 ? 0xFFFF00 : 0; });
    Surface& ship = makePicture(
        60, 20, [](int x, int y) { return (x + y) % 7 == 0 ? 0 : 0x808080 + static_cast<std::uint32_t>(x); });
    display.fill(0);
    display.blitAt(background, 0, 0, 0);
    display.blitAt(crosshair, 40, 30, DDBLT_KEYSRC);
    // Hides the first 20 columns, so the golden image also covers clipping at the left edge.
    display.blitAt(ship, -20, 60, DDBLT_KEYSRC);
    ASSERT_MEDIA(MEDIA_OK, display.drawText(60, 10, "42", 0x0000FF));
    const PixelCopy shot = screen();

    const std::string golden = std::string(MORVANTA_DISPLAY_GOLDEN_DIR) + "/frame.bmp";
    const int w = 120, h = 90;
    // Widens to 8 bits by repeating the high bits at the low end, so 31 becomes 255. Cutting back
    // to 5 or 6 bits gives the old value: 12 becomes 99, and 99 >> 3 is 12. The golden file thus
    // loses nothing.
    auto expand = [](std::uint16_t p) {
        const std::uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    };
    // Ends as skipped and not as passed, since a run that writes the image has compared nothing.
    if (const char* update = std::getenv("MORVANTA_UPDATE_GOLDEN"); update && *update == '1') {
        writeBmp24(golden, w, h, [&](int x, int y) { return expand(shot.at(x, y)); });
        GTEST_SKIP() << "wrote " << golden;
    }
    // Placed in pictures so that TearDown releases it and checks its references along with the
    // others.
    Surface& expected = pictures.emplace_back();
    ASSERT_MEDIA(MEDIA_OK, expected.loadBitmap(context, golden.c_str())) << golden;
    const PixelCopy want = readPixels(expected.surface);
    ASSERT_EQ(want.width, w);
    // Counts all differing pixels but prints the first five, so a wholly wrong frame does not
    // flood the output.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shot.at(x, y) != want.at(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shot.at(x, y) << " instead of "
                              << want.at(x, y);
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace display_test
