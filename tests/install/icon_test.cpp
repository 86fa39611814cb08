// The menu icon: made from the game's art, written as a PNG by our own
// encoder, so the encoder's checksums and block framing must be exact.
#include "fit.h"
#include "png.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::uint32_t bigEndian(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) << 24 | static_cast<std::uint32_t>(b.at(at + 1)) << 16 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

TEST(IconPng, ChecksumsMatchTheirPublishedCheckValues) {
    EXPECT_EQ(icon::crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(icon::adler32(bytesOf("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(icon::adler32({}), 1u);
}

// Large enough for two stored blocks: the framing of both and the checksums
// over the whole stream are what a viewer checks.
TEST(IconPng, StoresEveryRowUnchangedInValidChunks) {
    icon::Image image;
    image.width = 200;
    image.height = 100;
    for (int i = 0; i < image.width * image.height; ++i)
        image.pixels.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7,
                                static_cast<std::uint8_t>(255 - i % 256)});
    const std::vector<std::uint8_t> png = icon::encodePng(image);

    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    std::vector<std::string> types;
    std::vector<std::uint8_t> header, zlib;
    for (std::size_t at = 8; at < png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string type(png.begin() + static_cast<long>(at + 4), png.begin() + static_cast<long>(at + 8));
        const std::vector<std::uint8_t> typeAndData(png.begin() + static_cast<long>(at + 4),
                                                    png.begin() + static_cast<long>(at + 8 + length));
        EXPECT_EQ(icon::crc32(typeAndData), bigEndian(png, at + 8 + length)) << type;
        const std::vector<std::uint8_t> data(typeAndData.begin() + 4, typeAndData.end());
        if (type == "IHDR")
            header = data;
        if (type == "IDAT")
            zlib.insert(zlib.end(), data.begin(), data.end());
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(bigEndian(header, 0), 200u);
    EXPECT_EQ(bigEndian(header, 4), 100u);
    EXPECT_EQ(header[8], 8);
    EXPECT_EQ(header[9], 6);

    ASSERT_GE(zlib.size(), 6u);
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0) << "zlib header check bits";
    std::vector<std::uint8_t> raw;
    std::size_t at = 2;
    int blocks = 0;
    for (bool last = false; !last; ++blocks) {
        ASSERT_LE(at + 5, zlib.size());
        last = zlib[at] & 1;
        EXPECT_EQ(zlib[at] >> 1, 0) << "stored block type";
        const unsigned length = zlib[at + 1] | zlib[at + 2] << 8;
        const unsigned inverse = zlib[at + 3] | zlib[at + 4] << 8;
        EXPECT_EQ(length ^ 0xFFFFu, inverse);
        ASSERT_LE(at + 5 + length, zlib.size());
        raw.insert(raw.end(), zlib.begin() + static_cast<long>(at + 5),
                   zlib.begin() + static_cast<long>(at + 5 + length));
        at += 5 + length;
    }
    EXPECT_EQ(blocks, 2);
    ASSERT_EQ(at + 4, zlib.size());
    EXPECT_EQ(icon::adler32(raw), bigEndian(zlib, at));

    ASSERT_EQ(raw.size(), 100u * (1 + 200 * 4));
    for (int y = 0; y < 100; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * (1 + 200 * 4);
        ASSERT_EQ(raw[row], 0) << "filter of row " << y;
        for (int x = 0; x < 200; ++x) {
            const icon::Rgba& p = image.pixels[static_cast<std::size_t>(y) * 200 + x];
            const std::size_t at4 = row + 1 + static_cast<std::size_t>(x) * 4;
            ASSERT_TRUE(raw[at4] == p.r && raw[at4 + 1] == p.g && raw[at4 + 2] == p.b && raw[at4 + 3] == p.a)
                << "pixel " << x << "," << y;
        }
    }
}

// A 4x2 red picture with a black right half: the icon keeps its proportions
// (empty bands above and below) and leaves the colour key out.
TEST(IconFit, KeepsProportionsAndLeavesTheColourKeyOut) {
    check::Picture picture;
    picture.width = 4;
    picture.height = 2;
    for (int i = 0; i < 8; ++i) {
        picture.pixels.push_back(i % 4 < 2 ? check::Rgb{255, 0, 0} : check::Rgb{0, 0, 0});
        picture.defined.push_back(true);
    }
    const icon::Image image = icon::fitIcon(picture, 8);
    ASSERT_EQ(image.pixels.size(), 64u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const icon::Rgba& p = image.pixels[static_cast<std::size_t>(y) * 8 + x];
            const bool red = y >= 2 && y < 6 && x < 4;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(p.a, red ? 255 : 0);
            if (red) {
                EXPECT_TRUE(p.r == 255 && p.g == 0 && p.b == 0);
            }
        }
    }

    // Stacked under a 2x1 white picture, centred: the white sits in the middle
    // two columns above the red.
    check::Picture white;
    white.width = 2;
    white.height = 1;
    white.pixels = {{255, 255, 255}, {255, 255, 255}};
    white.defined = {true, true};
    const check::Picture stacked = icon::stack({white, picture});
    ASSERT_EQ(stacked.width, 4);
    ASSERT_EQ(stacked.height, 3);
    EXPECT_EQ(std::vector<bool>(stacked.defined.begin(), stacked.defined.begin() + 4),
              (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(stacked.pixels[1].g, 255);
    EXPECT_EQ(stacked.pixels[4].r, 255);
}
