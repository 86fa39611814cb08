/*
 * Builds a square icon in two independent steps: pictures can first be joined into one column,
 * then a picture is scaled into the square by averaging point samples. The defined flags link the
 * two, as the gaps that stacking leaves undefined are skipped in sampling and lower the alpha.
 */
#include "fit.h"

#include <algorithm>

namespace icon {
namespace {

// Samples per pixel along each axis; enough to smooth a downscale by 3.
constexpr int ICON_SAMPLES = 4;

// The limits match 5, 6 and 5 bits a channel: red 7 >> 3 and green 3 >> 2 are both 0, while red 8
// or green 4 would survive.
bool keyedOut(const check::Rgb& p) { return p.r < 8 && p.g < 4 && p.b < 8; }

} // namespace

check::Picture stack(const std::vector<check::Picture>& pictures) {
    check::Picture out;
    for (const check::Picture& p : pictures) {
        out.width = std::max(out.width, p.width);
        out.height += p.height;
    }
    const auto count = static_cast<std::size_t>(out.width) * out.height;
    out.pixels.resize(count);
    out.defined.assign(count, false);
    int top = 0;
    for (const check::Picture& p : pictures) {
        // An odd difference rounds down: a picture 5 wide in a column of 8 gets 1 free column on
        // its left and 2 on its right.
        const int left = (out.width - p.width) / 2;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const std::size_t from = static_cast<std::size_t>(y) * p.width + x;
                const std::size_t to = static_cast<std::size_t>(top + y) * out.width + left + x;
                out.pixels[to] = p.pixels[from];
                out.defined[to] = p.defined[from];
            }
        }
        top += p.height;
    }
    return out;
}

Image fitIcon(const check::Picture& picture, int size) {
    Image image;
    image.width = size;
    image.height = size;
    image.pixels.resize(static_cast<std::size_t>(size) * size);
    // Returns before the divisions below, which an empty picture would turn into divisions by
    // zero.
    if (picture.width <= 0 || picture.height <= 0 || size <= 0)
        return image;
    // The tighter side decides: 64 x 32 into 32 gives min(0.5, 1) = 0.5, so it covers 32 x 16 with
    // top = 8.
    const double scale =
        std::min(static_cast<double>(size) / picture.width, static_cast<double>(size) / picture.height);
    const double left = (size - picture.width * scale) / 2;
    const double top = (size - picture.height * scale) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Premultiplied sums, so transparent samples add no colour.
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < ICON_SAMPLES; ++sy) {
                for (int sx = 0; sx < ICON_SAMPLES; ++sx) {
                    // Maps a sample's centre back into the picture. In that example, y = 8 with sy
                    // = 0 gives (8.125 - 8) / 0.5 = 0.25, hence row 0.
                    const double u = (x + (sx + 0.5) / ICON_SAMPLES - left) / scale;
                    const double v = (y + (sy + 0.5) / ICON_SAMPLES - top) / scale;
                    // Tested before the casts, which would truncate -0.25 to 0 and smear the edge
                    // into the margin.
                    if (u < 0 || v < 0 || u >= picture.width || v >= picture.height)
                        continue;
                    const std::size_t at = static_cast<std::size_t>(v) * picture.width + static_cast<std::size_t>(u);
                    const check::Rgb& p = picture.pixels[at];
                    if (!picture.defined[at] || keyedOut(p))
                        continue;
                    r += p.r;
                    g += p.g;
                    b += p.b;
                    covered += 1;
                }
            }
            Rgba& out = image.pixels[static_cast<std::size_t>(y) * size + x];
            if (covered == 0)
                continue;
            // Dividing by the covered samples alone keeps edge colours at full strength; coverage
            // goes into alpha, where 4 of 16 samples give 64.
            out.r = static_cast<std::uint8_t>(r / covered + 0.5);
            out.g = static_cast<std::uint8_t>(g / covered + 0.5);
            out.b = static_cast<std::uint8_t>(b / covered + 0.5);
            out.a = static_cast<std::uint8_t>(255 * covered / (ICON_SAMPLES * ICON_SAMPLES) + 0.5);
        }
    }
    return image;
}

} // namespace icon
