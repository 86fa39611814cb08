// The menu icon: made from the game's art and written as a PNG by libpng;
// read back by libpng, every pixel must be what was written, transparency
// included.
#include "fit.h"
#include "icon_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <string>

namespace {

std::optional<icon::Image> decodePng(const std::vector<std::uint8_t>& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    icon::Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return std::nullopt;
    return image;
}

bool operator==(const icon::Rgba& a, const icon::Rgba& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

// Not square, so a swapped width and height shows; every alpha level, so
// neither premultiplying nor dropping the alpha channel goes unseen.
TEST(IconPng, ReadsBackAsWrittenWithItsTransparency) {
    icon::Image image;
    image.width = 300;
    image.height = 200;
    for (int i = 0; i < image.width * image.height; ++i)
        image.pixels.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i % 256)});
    std::string error;
    const std::vector<std::uint8_t> png = icon::encodePng(image, error);
    ASSERT_FALSE(png.empty()) << error;
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

    const std::optional<icon::Image> back = decodePng(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 300);
    EXPECT_EQ(back->height, 200);
    ASSERT_EQ(back->pixels.size(), image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        ASSERT_TRUE(back->pixels[i] == image.pixels[i]) << "pixel " << i;
    }
}

TEST(IconPng, RefusesAnImageWithoutOnePixelPerPoint) {
    struct Case {
        const char* what;
        int width, height;
        std::size_t pixels;
    };
    for (const Case& c : {Case{"no width", 0, 4, 0}, Case{"no height", 4, 0, 0}, Case{"too few pixels", 4, 4, 15},
                          Case{"too many pixels", 4, 4, 17}}) {
        icon::Image image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.resize(c.pixels);
        std::string error;
        EXPECT_TRUE(icon::encodePng(image, error).empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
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
