#include "bmp_file.h"

#include <bit>
#include <cstdio>

namespace check {
namespace {

// Larger pictures are reported by their size alone; the game's own pictures
// are at most 640x480.
constexpr std::int64_t BMP_MAX_SIDE = 32767;
constexpr std::int64_t BMP_MAX_DECODED_PIXELS = std::int64_t{1} << 24;

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_JPEG = 4;
constexpr std::uint32_t BI_PNG = 5;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

std::string format(const char* pattern, long long a, long long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t scale(std::uint32_t value) const {
        if (max == 0)
            return 0;
        return static_cast<std::uint8_t>(((value & mask) >> shift) * 255 / max);
    }
};

struct Layout {
    std::uint64_t pixelOffset = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t compressedSize = 0;
    Channel red, green, blue;
    std::vector<Rgb> palette;
};

class PictureBuilder {
  public:
    explicit PictureBuilder(const Layout& layout) {
        picture_.width = static_cast<int>(layout.width);
        picture_.height = static_cast<int>(layout.height);
        const auto count = static_cast<std::size_t>(layout.width * layout.height);
        picture_.pixels.resize(count);
        picture_.defined.assign(count, false);
    }
    // Row 0 is the top row.
    void set(std::int64_t x, std::int64_t row, Rgb colour) {
        const auto at = static_cast<std::size_t>(row * picture_.width + x);
        picture_.pixels[at] = colour;
        picture_.defined[at] = true;
    }
    void setIndex(const Layout& layout, std::int64_t x, std::int64_t row, std::uint32_t index) {
        if (index < layout.palette.size())
            set(x, row, layout.palette[index]);
        else
            ++picture_.badIndexes;
    }
    Picture take() { return std::move(picture_); }

  private:
    Picture picture_;
};

std::optional<Picture> decodeUncompressed(Bytes bytes, const Layout& layout) {
    const std::uint64_t stride = ((static_cast<std::uint64_t>(layout.width) * layout.bitCount + 31) / 32) * 4;
    PictureBuilder builder(layout);
    for (std::int64_t fileRow = 0; fileRow < layout.height; ++fileRow) {
        const std::int64_t row = layout.topDown ? fileRow : layout.height - 1 - fileRow;
        const std::uint64_t start = layout.pixelOffset + static_cast<std::uint64_t>(fileRow) * stride;
        if (!fits(bytes, start, stride))
            return std::nullopt;
        const std::uint8_t* line = bytes.data() + start;
        for (std::int64_t x = 0; x < layout.width; ++x) {
            switch (layout.bitCount) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * layout.bitCount;
                const int shift = 8 - layout.bitCount - static_cast<int>(bit % 8);
                const std::uint32_t index = (line[bit / 8] >> shift) & ((1u << layout.bitCount) - 1);
                builder.setIndex(layout, x, row, index);
                break;
            }
            case 16: {
                const std::uint32_t v = line[x * 2] | line[x * 2 + 1] << 8;
                builder.set(x, row, {layout.red.scale(v), layout.green.scale(v), layout.blue.scale(v)});
                break;
            }
            case 24:
                builder.set(x, row, {line[x * 3 + 2], line[x * 3 + 1], line[x * 3]});
                break;
            case 32: {
                const std::uint32_t v = static_cast<std::uint32_t>(line[x * 4]) |
                                        static_cast<std::uint32_t>(line[x * 4 + 1]) << 8 |
                                        static_cast<std::uint32_t>(line[x * 4 + 2]) << 16 |
                                        static_cast<std::uint32_t>(line[x * 4 + 3]) << 24;
                builder.set(x, row, {layout.red.scale(v), layout.green.scale(v), layout.blue.scale(v)});
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }
    return builder.take();
}

// Run-length decoding of 8- and 4-bit pictures; rows count from the bottom.
// Pixels skipped by the end-of-line, delta and end-of-picture codes stay
// undefined. Any run that would land outside the picture is a problem.
std::optional<Picture> decodeRunLength(Bytes bytes, const Layout& layout, std::string& problem) {
    std::uint64_t end = bytes.size();
    if (layout.compressedSize != 0 && layout.pixelOffset + layout.compressedSize < end)
        end = layout.pixelOffset + layout.compressedSize;
    const bool four = layout.compression == BI_RLE4;
    PictureBuilder builder(layout);
    std::uint64_t at = layout.pixelOffset;
    std::int64_t x = 0, y = 0;
    auto put = [&](std::uint32_t index) {
        builder.setIndex(layout, x, layout.height - 1 - y, index);
        ++x;
    };
    while (true) {
        if (at + 2 > end) {
            problem = "its compressed pixels stop before the end-of-picture mark";
            return std::nullopt;
        }
        const std::uint8_t count = bytes[at], value = bytes[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= layout.height || x + count > layout.width) {
                problem = "its compressed pixels run outside the picture";
                return std::nullopt;
            }
            for (int i = 0; i < count; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            return builder.take();
        } else if (value == 2) { // delta
            if (at + 2 > end) {
                problem = "its compressed pixels stop before the end-of-picture mark";
                return std::nullopt;
            }
            x += bytes[at];
            y += bytes[at + 1];
            at += 2;
            if (x > layout.width || y > layout.height) {
                problem = "its compressed pixels jump outside the picture";
                return std::nullopt;
            }
        } else { // literal run, padded to a 16-bit boundary
            const std::uint64_t used = four ? (value + 1u) / 2 : value;
            const std::uint64_t padded = used + (used & 1);
            if (at + padded > end) {
                problem = "its compressed pixels stop before the end-of-picture mark";
                return std::nullopt;
            }
            if (y >= layout.height || x + value > layout.width) {
                problem = "its compressed pixels run outside the picture";
                return std::nullopt;
            }
            for (int i = 0; i < value; ++i)
                put(four ? (i % 2 == 0 ? bytes[at + i / 2] >> 4 : bytes[at + i / 2] & 0x0F) : bytes[at + i]);
            at += padded;
        }
    }
}

} // namespace

BmpReport readBmp(Bytes bytes) {
    BmpReport report;
    auto fail = [&](std::string problem) {
        report.problems.push_back(std::move(problem));
        return report;
    };
    if (bytes.empty())
        return fail("the file is empty");
    if (hasTag(bytes, 0, "BA"))
        return fail("an OS/2 bitmap array, not a single bitmap");
    if (!hasTag(bytes, 0, "BM"))
        return fail("it does not start like a bitmap (\"BM\")");
    const auto pixelOffset = readU32(bytes, 10);
    const auto headerSize = readU32(bytes, 14);
    if (!pixelOffset || !headerSize)
        return fail("the file ends inside its header");
    const std::uint32_t h = *headerSize;
    if (h != 12 && h != 16 && h != 40 && h != 52 && h != 56 && h != 64 && h != 108 && h != 124)
        return fail(format("its header size %lld is not one of a bitmap", h));
    if (!fits(bytes, 14, h))
        return fail("the file ends inside its header");

    Layout layout;
    layout.pixelOffset = *pixelOffset;
    const bool core = h == 12;
    const bool os2 = h == 16 || h == 64;
    std::uint32_t coloursUsed = 0;
    std::int64_t densityX = 0, densityY = 0;
    std::uint32_t imageSize = 0;
    int planes = 0;
    if (core) {
        layout.width = *readU16(bytes, 18);
        layout.height = *readU16(bytes, 20);
        planes = *readU16(bytes, 22);
        layout.bitCount = *readU16(bytes, 24);
    } else {
        layout.width = static_cast<std::int32_t>(*readU32(bytes, 18));
        layout.height = static_cast<std::int32_t>(*readU32(bytes, 22));
        planes = *readU16(bytes, 26);
        layout.bitCount = *readU16(bytes, 28);
        if (h >= 40) {
            layout.compression = *readU32(bytes, 30);
            imageSize = *readU32(bytes, 34);
            densityX = static_cast<std::int32_t>(*readU32(bytes, 38));
            densityY = static_cast<std::int32_t>(*readU32(bytes, 42));
            coloursUsed = *readU32(bytes, 46);
        }
    }
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;
    }
    layout.compressedSize = imageSize;
    report.width = layout.width;
    report.height = layout.height;
    report.bitCount = layout.bitCount;

    if (layout.width <= 0)
        return fail(format("its width is %lld pixels", layout.width));
    if (layout.height == 0)
        return fail("its height is 0 pixels");
    if (layout.width > BMP_MAX_SIDE || layout.height > BMP_MAX_SIDE)
        return fail(format("it claims to be %lld x %lld pixels, far too large", layout.width, layout.height));
    if (planes != 1)
        return fail(format("it claims %lld colour planes (a bitmap has 1)", planes));
    const int bits = layout.bitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(format("%lld bits per pixel is not a depth bitmaps use", bits));

    const std::uint32_t c = layout.compression;
    if (os2 && c == 3)
        return fail("it uses OS/2 Huffman compression");
    if (os2 && c == 4)
        return fail("it uses OS/2 RLE24 compression");
    if (c == BI_JPEG)
        return fail("it holds a JPEG picture inside");
    if (c == BI_PNG)
        return fail("it holds a PNG picture inside");
    if (c > BI_ALPHABITFIELDS)
        return fail(format("it uses an unknown compression (%lld)", c));
    if (c == BI_RLE8 && bits != 8)
        return fail(format("RLE8 compression with %lld bits per pixel", bits));
    if (c == BI_RLE4 && bits != 4)
        return fail(format("RLE4 compression with %lld bits per pixel", bits));
    if ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && bits != 16 && bits != 32)
        return fail(format("colour masks with %lld bits per pixel", bits));
    const bool runLength = c == BI_RLE8 || c == BI_RLE4;
    if (runLength && layout.topDown)
        return fail("a compressed bitmap cannot be stored top down");

    // Colour masks: inside the larger headers, after the 40-byte one.
    std::uint64_t tableStart = 14 + static_cast<std::uint64_t>(h);
    if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
        const std::uint64_t maskAt = 14 + 40;
        const auto r = readU32(bytes, maskAt), g = readU32(bytes, maskAt + 4), b = readU32(bytes, maskAt + 8);
        if (!r || !g || !b)
            return fail("the file ends inside its colour masks");
        layout.red = Channel(*r);
        layout.green = Channel(*g);
        layout.blue = Channel(*b);
        if (h == 40)
            tableStart += c == BI_ALPHABITFIELDS ? 16 : 12;
        if (*r == 0 || *g == 0 || *b == 0)
            report.problems.push_back("one of its colour masks is empty");
        if ((*r & *g) != 0 || (*r & *b) != 0 || (*g & *b) != 0)
            report.problems.push_back("its colour masks overlap");
    } else if (bits == 16) {
        layout.red = Channel(0x7C00);
        layout.green = Channel(0x03E0);
        layout.blue = Channel(0x001F);
    } else if (bits == 32) {
        layout.red = Channel(0x00FF0000);
        layout.green = Channel(0x0000FF00);
        layout.blue = Channel(0x000000FF);
    }

    if (bits <= 8) {
        const std::uint64_t entrySize = core ? 3 : 4;
        const std::uint64_t full = std::uint64_t{1} << bits;
        std::uint64_t entries = coloursUsed != 0 ? coloursUsed : full;
        if (!fits(bytes, tableStart, entries * entrySize))
            return fail(format("its palette of %lld colours runs past the end of the file", entries));
        if (entries > full)
            entries = full;
        // A short palette shows by where the pixels begin.
        if (layout.pixelOffset > tableStart && layout.pixelOffset < tableStart + entries * entrySize)
            entries = (layout.pixelOffset - tableStart) / entrySize;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t at = tableStart + i * entrySize;
            layout.palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});
        }
    }

    if (layout.pixelOffset < 14 + static_cast<std::uint64_t>(h))
        return fail("its pixels would start inside its header");
    if (layout.pixelOffset >= bytes.size())
        return fail("its pixels would start past the end of the file");
    if (!runLength) {
        const std::uint64_t stride = ((static_cast<std::uint64_t>(layout.width) * bits + 31) / 32) * 4;
        const std::uint64_t need = stride * static_cast<std::uint64_t>(layout.height);
        const std::uint64_t have = bytes.size() - layout.pixelOffset;
        if (need > have)
            return fail(format("the file ends before its pixels do (%lld of %lld bytes)", have, need));
        if (imageSize > have)
            report.problems.push_back(
                format("its header claims %lld bytes of pixels, the file holds %lld", imageSize, have));
    }
    const std::uint32_t declaredSize = *readU32(bytes, 2);
    if (declaredSize > bytes.size() && declaredSize > 14 + h)
        report.problems.push_back(
            format("its header claims a file of %lld bytes, the file has %lld", declaredSize, bytes.size()));
    if (densityX > 0 && densityY > 0 && (densityX > 1000 * densityY || densityY > 1000 * densityX))
        report.problems.push_back(
            format("its pixel density of %lld by %lld pixels per metre is absurd", densityX, densityY));

    if (layout.width * layout.height > BMP_MAX_DECODED_PIXELS)
        return report;
    std::string problem;
    std::optional<Picture> picture =
        runLength ? decodeRunLength(bytes, layout, problem) : decodeUncompressed(bytes, layout);
    if (!problem.empty())
        report.problems.push_back(problem);
    if (picture && picture->badIndexes > 0)
        report.problems.push_back(format("%lld of its pixels use colours missing from its palette",
                                         static_cast<long long>(picture->badIndexes)));
    if (report.problems.empty())
        report.picture = std::move(picture);
    return report;
}

std::size_t countVanishingPixels(const Picture& picture) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb& p = picture.pixels[i];
        const bool black = p.r == 0 && p.g == 0 && p.b == 0;
        if (picture.defined[i] && !black && p.r < 8 && p.g < 4 && p.b < 8)
            ++count;
    }
    return count;
}

} // namespace check
