/*
 * Runs a bitmap through the platform decoder and splits its 32-bit pixels into separate 8-bit
 * channels, then counts the pixels that collapse to 0 in 16-bit colour.
 */
#include "bmp_file.h"

#include "display/bmp_decode.h"
#include "display/canvas.h"

namespace check {

BmpReport readBmp(Bytes bytes) {
    BmpReport report;
    platform::bmp::Picture decoded;
    std::string why;
    if (!platform::bmp::decode(bytes.data(), bytes.size(), decoded, &why)) {
        // The decoder's reason becomes the sole problem, and the picture stays unset.
        report.problems.push_back(why);
        return report;
    }
    Picture picture;
    picture.width = decoded.width;
    picture.height = decoded.height;
    picture.pixels.reserve(decoded.pixels.size());
    // The casts keep the low byte of each shift: 0x00F80408 gives r 0xF8, g 0x04, b 0x08.
    for (const std::uint32_t p : decoded.pixels)
        picture.pixels.push_back(
            {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)});
    picture.defined.assign(picture.pixels.size(), true);
    report.picture = std::move(picture);
    return report;
}

std::size_t countVanishingPixels(const Picture& picture) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb& p = picture.pixels[i];
        const bool black = p.r == 0 && p.g == 0 && p.b == 0;
        // (7, 3, 7) packs to 0 and counts; (8, 0, 0) does not.
        if (picture.defined[i] && !black && platform::sdl::toRgb565(p.r, p.g, p.b) == 0)
            ++count;
    }
    return count;
}

} // namespace check
