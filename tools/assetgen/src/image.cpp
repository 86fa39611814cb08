#include "image.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace assetgen {

namespace {

// Thresholds of an 8x8 ordered (Bayer) pattern: neighbouring thresholds are
// far apart, so any mix of two levels is spread evenly.
constexpr int kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// What the game shows for level k of a channel with `top` + 1 levels: the
// level's bits repeated into eight.
int widened(int k, int top) { return top == 63 ? (k << 2 | k >> 4) : (k << 3 | k >> 2); }

} // namespace

Rgb ditherToRgb565(double r, double g, double b, int x, int y) {
    const double threshold = (kBayer8[y & 7][x & 7] + 0.5) / 64.0;
    // The two levels around the value as the game shows them, mixed in the
    // share that averages to the value.
    auto level = [threshold](double value, int top) {
        const double v = std::clamp(value, 0.0, 255.0);
        int k = std::clamp(static_cast<int>(v * top / 255.0), 0, top);
        while (k < top && widened(k + 1, top) <= v)
            ++k;
        while (k > 0 && widened(k, top) > v)
            --k;
        if (k == top)
            return k;
        const double share = (v - widened(k, top)) / (widened(k + 1, top) - widened(k, top));
        return share > threshold ? k + 1 : k;
    };
    int r5 = level(r, 31), g6 = level(g, 63), b5 = level(b, 31);
    // A pixel that would turn into the colour key takes the least step of
    // its strongest channel instead.
    if (r5 == 0 && g6 == 0 && b5 == 0 && (r > 0 || g > 0 || b > 0)) {
        if (b >= r && b >= g)
            b5 = 1;
        else if (r >= g)
            r5 = 1;
        else
            g6 = 1;
    }
    // Each level widened the way the game narrows it back (by dropping the
    // low bits), so the game sees exactly this level.
    return Rgb{static_cast<std::uint8_t>(widened(r5, 31)), static_cast<std::uint8_t>(widened(g6, 63)),
               static_cast<std::uint8_t>(widened(b5, 31))};
}
namespace {

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
std::uint32_t get16(const std::vector<std::uint8_t>& in, size_t at) { return in[at] | (in[at + 1] << 8); }
std::uint32_t get32(const std::vector<std::uint8_t>& in, size_t at) {
    return get16(in, at) | (get16(in, at + 2) << 16);
}

size_t rowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }

} // namespace

std::vector<std::uint8_t> encodeBmp(const Image& image) {
    const size_t stride = rowBytes(image.width);
    const auto dataSize = static_cast<std::uint32_t>(stride * image.height);
    std::vector<std::uint8_t> out;
    out.reserve(54 + dataSize);
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + dataSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, image.width);
    put32(out, image.height); // positive: bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // BI_RGB
    put32(out, dataSize);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            Rgb c = image.at(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (size_t pad = static_cast<size_t>(image.width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

Image decodeBmp(const std::vector<std::uint8_t>& in) {
    auto need = [](bool ok, const char* what) {
        if (!ok)
            throw Error(std::string("not a 24-bit bottom-up BI_RGB BMP: ") + what);
    };
    need(in.size() >= 54 && in[0] == 'B' && in[1] == 'M', "missing BM header");
    need(get32(in, 2) == in.size(), "file size field does not match");
    need(get32(in, 14) == 40, "info header is not 40 bytes");
    const auto width = static_cast<std::int32_t>(get32(in, 18));
    const auto height = static_cast<std::int32_t>(get32(in, 22));
    need(width > 0 && height > 0, "width and height must be positive (bottom-up)");
    need(get16(in, 26) == 1 && get16(in, 28) == 24, "must be 1 plane of 24 bits per pixel");
    need(get32(in, 30) == 0, "compression must be BI_RGB");
    const size_t offset = get32(in, 10);
    const size_t stride = rowBytes(width);
    need(offset >= 54 && offset + stride * height <= in.size(), "pixel data is truncated");
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        const size_t row = offset + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x)
            image.at(x, y) = Rgb{in[row + x * 3 + 2], in[row + x * 3 + 1], in[row + x * 3]};
    }
    return image;
}

void writeBmp(const std::filesystem::path& file, const Image& image) { writeFile(file, encodeBmp(image)); }

std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Error(file.string() + ": cannot open");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw Error(file.string() + ": cannot write");
}

} // namespace assetgen
