/*
 * Turns a BMP file held in memory into a Picture of 0xRRGGBB pixels, top row first, or gives a
 * reason for refusing it. The header is read and its claims tested, then offsets and sizes are
 * checked, the palette is built and room is made for the pixels. The order matters: the plain row
 * decoder reads without bounds checks and relies on the size test made before it, whereas the RLE
 * decoder checks as it goes, since its length shows only while reading.
 */
#include "display/bmp_decode.h"

#include <algorithm>
#include <bit>
#include <string>

namespace platform::bmp {
namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

// No real picture is printed at more than about 25,000 dots per inch; a
// density beyond that is a damaged header.
constexpr std::uint32_t BMP_MAX_DENSITY = 1000000;

// An end-of-line code (2 bytes) covers at most one row of BMP_MAX_SIDE
// pixels; a picture needing fewer bytes than that is not a real RLE file.
constexpr std::uint64_t RLE_PIXELS_PER_BYTE = BMP_MAX_SIDE / 2;

// Returns false so that a check can give its reason and leave in one statement; a null why drops
// the reason.
bool fail(std::string* why, const char* reason) {
    if (why)
        *why = reason;
    return false;
}

// A view of the caller's bytes that owns nothing. u16 and u32 read little-endian values without a
// bounds check, so a has covering the same bytes must come first.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;

    // Testing offset first keeps size - offset from wrapping; offset + count, which could
    // overflow, is never formed.
    bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
               static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    }
};

// One colour channel of a bit-field pixel, widened to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    // Accepts only one unbroken run of set bits. 0x07E0 gives shift 5 and bits 0x3F, and 0x3F &
    // 0x40 is 0; a mask of 5 (binary 101) fails because 5 & 6 is 4.
    static bool make(std::uint32_t mask, Channel& out) {
        if (mask == 0)
            return false;
        const int shift = std::countr_zero(mask);
        const std::uint32_t bits = mask >> shift;
        if ((bits & (bits + 1)) != 0) // holes in the mask
            return false;
        out = Channel{mask, shift, bits};
        return true;
    }
    // Scales to 0..255 with rounding: in a 5-bit channel 16 becomes (16 * 255 + 15) / 31 = 132,
    // and 31 becomes 255. make must have succeeded first, since the default max of 0 would divide
    // by zero.
    std::uint32_t operator()(std::uint32_t pixel) const {
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

struct Header {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows from the top
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t imageSize = 0;
    std::uint32_t xDensity = 0;
    std::uint32_t yDensity = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t afterHeader = 0; // where the palette begins
};

bool readHeader(const Bytes& file, Header& h, std::string* why) {
    if (!file.has(0, 2) || file.data[0] != 'B' || file.data[1] != 'M')
        return fail(why, "it does not start like a bitmap (\"BM\")");
    if (!file.has(0, 18))
        return fail(why, "the file ends inside its header");
    h.headerSize = file.u32(14);
    switch (h.headerSize) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        break;
    default:
        return fail(why, "its header is of a size no bitmap has");
    }
    if (!file.has(14, h.headerSize))
        return fail(why, "the file ends inside its header");
    const std::size_t at = 18;
    // The 12-byte header holds unsigned 16-bit sizes, so its height is never negative and its rows
    // run bottom up.
    if (h.headerSize == 12) {
        h.width = file.u16(at);
        h.height = file.u16(at + 2);
        h.planes = file.u16(at + 4);
        h.bitCount = file.u16(at + 6);
    } else {
        h.width = static_cast<std::int32_t>(file.u32(at));
        h.height = static_cast<std::int32_t>(file.u32(at + 4));
        h.planes = file.u16(at + 8);
        h.bitCount = file.u16(at + 10);
        // A 16-byte header ends right after the bit count, so the fields below keep their
        // defaults, which mean uncompressed with a full palette.
        if (h.headerSize >= 40) {
            h.compression = file.u32(at + 12);
            h.imageSize = file.u32(at + 16);
            h.xDensity = file.u32(at + 20);
            h.yDensity = file.u32(at + 24);
            h.coloursUsed = file.u32(at + 28);
        }
    }
    h.afterHeader = 14 + h.headerSize;
    // The 64-byte OS/2 header gives 3 and 4 meanings (Huffman, RLE24) no
    // display loader reads.
    if (h.headerSize == 64 && h.compression != BI_RGB && h.compression != BI_RLE8 && h.compression != BI_RLE4)
        return fail(why, "it uses a compression the game does not read");
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        // Headers of 52 bytes and more contain the masks, at 14 + 40 = 54. A 40-byte header is
        // followed by them instead, so the start of the palette moves past them.
        if (h.headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = file.u32(54 + 4 * i);
        } else if (h.headerSize == 40) {
            const std::size_t bytes = h.compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (!file.has(h.afterHeader, bytes))
                return fail(why, "the file ends inside its colour masks");
            for (int i = 0; i < 3; ++i)
                h.masks[i] = file.u32(h.afterHeader + 4 * i);
            h.afterHeader += bytes;
        } else {
            return fail(why, "its header is too small to hold colour masks");
        }
    }
    return true;
}

static_assert(BMP_MAX_SIDE == 8192 && BMP_MAX_PIXELS == 16777216, "the reasons name these limits");

// Judges the header alone, before anything is allocated. Later code counts on it: the sizes fit an
// int, and only depths that decodeRows and decodeRle handle get through.
bool plausible(const Header& h, std::string* why) {
    if (h.planes != 1)
        return fail(why, "it claims more than one colour plane");
    if (h.width <= 0 || h.height == 0)
        return fail(why, "it is 0 or fewer pixels wide or tall");
    if (h.width > BMP_MAX_SIDE || h.height > BMP_MAX_SIDE || h.height < -BMP_MAX_SIDE)
        return fail(why, "it is more than 8,192 pixels wide or tall");
    // Both sides are within 8,192 by now, so neither the negation nor the product can overflow.
    // The area limit is the tighter one: 8192 x 2048 just passes, 8192 x 2049 does not.
    const std::int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.width * rows > BMP_MAX_PIXELS)
        return fail(why, "it has more than 16,777,216 pixels");
    if (h.xDensity > BMP_MAX_DENSITY || h.yDensity > BMP_MAX_DENSITY)
        return fail(why, "its pixel density is beyond any real picture");
    bool fits = false;
    switch (h.compression) {
    case BI_RGB:
        fits = h.bitCount == 1 || h.bitCount == 2 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
               h.bitCount == 24 || h.bitCount == 32;
        break;
    case BI_RLE8:
    case BI_RLE4:
        if (h.height < 0)
            return fail(why, "a compressed bitmap cannot be stored top down");
        fits = h.bitCount == (h.compression == BI_RLE8 ? 8u : 4u);
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        fits = h.bitCount == 16 || h.bitCount == 32;
        break;
    default:
        return fail(why, "it uses a compression the game does not read (JPEG, PNG or another)");
    }
    return fits || fail(why, "its bits per pixel are not a depth its compression takes");
}

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// Writes pixels by their position counted from the bottom row, as RLE
// streams name them, refusing anything outside the picture or palette.
class RleCanvas {
  public:
    RleCanvas(Picture& picture, const std::vector<std::uint32_t>& palette) : picture_(picture), palette_(palette) {}

    // y 0 is the bottom row and lands in the last row of pixels. Only upper bounds are tested
    // because decodeRle starts x and y at 0 and never makes them negative.
    bool put(std::int64_t x, std::int64_t y, std::uint32_t index) {
        if (x >= picture_.width || y >= picture_.height || index >= palette_.size())
            return false;
        picture_.pixels[static_cast<std::size_t>((picture_.height - 1 - y) * picture_.width + x)] = palette_[index];
        return true;
    }

  private:
    Picture& picture_;
    const std::vector<std::uint32_t>& palette_;
};

// Walks two-byte codes with a pen at x, y. A count above 0 is a run; a count of 0 makes the second
// byte an escape or the length of a literal. Only the end-of-picture code returns true, and bytes
// after it are ignored.
bool decodeRle(const Bytes& file, std::size_t start, bool four, const std::vector<std::uint32_t>& palette,
               Picture& picture, std::string* why) {
    constexpr const char* CUT = "its compressed pixels stop before the end-of-picture mark";
    constexpr const char* OUTSIDE = "its compressed pixels run outside the picture or its palette";
    RleCanvas canvas(picture, palette);
    std::int64_t x = 0, y = 0;
    std::size_t at = start;
    for (;;) {
        if (!file.has(at, 2))
            return fail(why, CUT);
        const std::uint8_t count = file.data[at];
        const std::uint8_t value = file.data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // An RLE4 run alternates the two halves of the byte, high half first: count 5 with
                // 0x1A draws 1, A, 1, A, 1.
                const std::uint32_t index = four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
                if (!canvas.put(x++, y, index))
                    return fail(why, OUTSIDE);
            }
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            // y may reach height, since the last row can have its own end-of-line code before the
            // end-of-picture mark; put still refuses to draw there.
            if (++y > picture.height)
                return fail(why, OUTSIDE);
            break;
        case 1: // end of picture
            return true;
        case 2: // move right and up
            if (!file.has(at, 2))
                return fail(why, CUT);
            x += file.data[at];
            y += file.data[at + 1];
            at += 2;
            if (x > picture.width || y > picture.height)
                return fail(why, OUTSIDE);
            break;
        default: { // literal pixels, padded to a whole word
            // Here value is 3 to 255 and counts pixels, not bytes: 5 pixels of RLE4 take 3 bytes,
            // and the stream then advances by 4.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            if (!file.has(at, bytes))
                return fail(why, CUT);
            for (int i = 0; i < value; ++i) {
                const std::uint8_t b = file.data[at + (four ? i / 2 : i)];
                const std::uint32_t index = four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b;
                if (!canvas.put(x++, y, index))
                    return fail(why, OUTSIDE);
            }
            // The pad byte is not covered by the check above; if the file ends before it, the has
            // at the top of the loop fails.
            at += (bytes + 1) & ~std::size_t{1};
            break;
        }
        }
    }
}

// Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits, giving (120 + 31) / 32
// * 4 = 16 bytes.
std::uint64_t rowBytes(const Header& h) { return (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4; }

// Needs stride * height bytes from start on, which decode has checked, so src is read without
// further tests. A missing palette entry can still make it fail after part of the picture is
// written.
bool decodeRows(const Bytes& file, std::size_t start, const Header& h, const std::vector<std::uint32_t>& palette,
                Picture& picture, std::string* why) {
    const std::uint64_t stride = rowBytes(h);
    Channel red, green, blue;
    if (h.bitCount == 16 || h.bitCount == 32) {
        std::uint32_t masks[3] = {h.masks[0], h.masks[1], h.masks[2]};
        if (h.compression == BI_RGB) {
            if (h.bitCount == 16) {
                masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
            } else {
                masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
            }
        }
        if (h.bitCount == 16 && ((masks[0] | masks[1] | masks[2]) >> 16) != 0)
            return fail(why, "its colour masks reach past its 16-bit pixels");
        if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
            return fail(why, "its colour masks overlap");
        if (!Channel::make(masks[0], red) || !Channel::make(masks[1], green) || !Channel::make(masks[2], blue))
            return fail(why, "one of its colour masks is empty or has gaps");
    }
    const bool topDown = h.height < 0;
    for (int row = 0; row < picture.height; ++row) {
        const std::uint8_t* src = file.data + start + stride * static_cast<std::uint64_t>(row);
        const int line = topDown ? row : picture.height - 1 - row;
        std::uint32_t* out = picture.pixels.data() + static_cast<std::size_t>(line) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            switch (h.bitCount) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const int bits = static_cast<int>(h.bitCount);
                const int bit = x * bits;
                // The leftmost pixel sits in the highest bits: at 4 bits per pixel x = 0 shifts by
                // 4 and x = 1 by 0. These depths divide a byte evenly, so no pixel spans two
                // bytes.
                const std::uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (index >= palette.size())
                    return fail(why, "some of its pixels use colours missing from its palette");
                out[x] = palette[index];
                break;
            }
            case 16: {
                const std::uint32_t p = static_cast<std::uint32_t>(src[2 * x] | src[2 * x + 1] << 8);
                out[x] = red(p) << 16 | green(p) << 8 | blue(p);
                break;
            }
            case 24:
                out[x] = rgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            default: {
                const std::uint8_t* s = src + 4 * x;
                const std::uint32_t p = static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
                                        static_cast<std::uint32_t>(s[2]) << 16 |
                                        static_cast<std::uint32_t>(s[3]) << 24;
                out[x] = red(p) << 16 | green(p) << 8 | blue(p);
                break;
            }
            }
        }
    }
    return true;
}

} // namespace

// picture is meaningful only after true: a late failure leaves its sizes set and its pixels
// unfilled or partly drawn.
bool decode(const std::uint8_t* data, std::size_t size, Picture& picture, std::string* why) {
    if (!data || size == 0)
        return fail(why, "the file is empty");
    const Bytes file{data, size};
    Header h;
    if (!readHeader(file, h, why) || !plausible(h, why))
        return false;
    // Sizes the file claims but cannot hold mean it was cut short.
    const std::uint32_t fileSize = file.u32(2);
    const std::uint32_t pixelStart = file.u32(10);
    if (fileSize > size)
        return fail(why, "the file is shorter than its header says");
    if (pixelStart < h.afterHeader)
        return fail(why, "its pixels would start inside its header");
    if (pixelStart >= size)
        return fail(why, "its pixels would start past the end of the file");
    // pixelStart is below size by now, so the subtraction cannot wrap. An imageSize of 0 passes.
    if (h.imageSize > size - pixelStart)
        return fail(why, "the file holds fewer bytes of pixels than its header says");

    std::vector<std::uint32_t> palette;
    if (h.bitCount <= 8) {
        const std::size_t entrySize = h.headerSize == 12 ? 3 : 4;
        // A count of 0 stands for every colour the depth can index, 256 at 8 bits.
        std::uint64_t entries = h.coloursUsed ? h.coloursUsed : (1u << h.bitCount);
        if (!file.has(h.afterHeader,
                      static_cast<std::size_t>(std::min<std::uint64_t>(entries * entrySize, std::uint64_t{1} << 40))))
            return fail(why, "its palette runs past the end of the file");
        // Older files size the palette by where the pixels start.
        entries = std::min<std::uint64_t>(entries, (pixelStart - h.afterHeader) / entrySize);
        // A count above what the depth can index is cut, 300 to 16 at 4 bits. A palette that ends
        // up short is allowed, because the decoders refuse an index beyond it.
        entries = std::min<std::uint64_t>(entries, 1u << h.bitCount);
        palette.reserve(static_cast<std::size_t>(entries));
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = data + h.afterHeader + i * entrySize;
            palette.push_back(rgb(e[2], e[1], e[0]));
        }
    }

    picture.width = static_cast<int>(h.width);
    picture.height = static_cast<int>(h.height < 0 ? -h.height : h.height);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height);
    const std::uint64_t dataBytes = size - pixelStart;
    // RLE_PIXELS_PER_BYTE is 8192 / 2 = 4096, so 100 bytes of RLE data can stand for at most
    // 409,600 pixels; uncompressed rows must be there in full.
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    // Check that the data can describe the picture before making room for
    // it, so a tiny file cannot ask for a huge allocation.
    if (rle ? pixels > dataBytes * RLE_PIXELS_PER_BYTE : rowBytes(h) * picture.height > dataBytes)
        return fail(why, "the file ends before its pixels do");
    // The zeros remain, as black, wherever an RLE stream skips pixels or ends early with its
    // end-of-picture code.
    picture.pixels.assign(static_cast<std::size_t>(pixels), 0);
    if (rle)
        return decodeRle(file, pixelStart, h.compression == BI_RLE4, palette, picture, why);
    return decodeRows(file, pixelStart, h, palette, picture, why);
}

} // namespace platform::bmp
