// What the tests on real desktops read off a screenshot: where the game's
// picture lies and whether it moves.
#pragma once

#include "x11_session.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

namespace e2e {

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Bounds& b) {
    return out << b.width << "x" << b.height << " at (" << b.left << ", " << b.top << ")";
}

// The non-black pixels inside the rectangle: once play has begun the night
// sky is never black, so these are the picture's bounds.
inline Bounds pictureBounds(const Screenshot& shot, Bounds within) {
    int minX = within.left + within.width, minY = within.top + within.height, maxX = -1, maxY = -1;
    for (int y = std::max(0, within.top); y < std::min(shot.height, within.top + within.height); ++y)
        for (int x = std::max(0, within.left); x < std::min(shot.width, within.left + within.width); ++x) {
            const Rgb c = shot.at(x, y);
            if (c.r >= 8 || c.g >= 8 || c.b >= 8) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    return maxX < 0 ? Bounds{} : Bounds{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

inline Bounds pictureBounds(const Screenshot& shot) { return pictureBounds(shot, {0, 0, shot.width, shot.height}); }

// Asks every 50 ms until `done`, for at most `timeoutMs`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done())
            return true;
        sleepMs(50);
    }
    return done();
}

// Where the 640x480 picture lies in a `width` x `height` area at (left, top)
// by the game's rule: a whole factor while it fills three quarters of the
// side that limits it, else the largest 4:3 area; in the middle.
inline Bounds expectedPicture(int left, int top, int width, int height) {
    const int factor = std::min(width / 640, height / 480);
    const bool widthLimits = width * 480 <= height * 640;
    int w = widthLimits ? width : height * 640 / 480, h = widthLimits ? width * 480 / 640 : height;
    if (factor >= 1 && (widthLimits ? factor * 640 * 4 >= width * 3 : factor * 480 * 4 >= height * 3))
        w = 640 * factor, h = 480 * factor;
    return {left + (width - w) / 2, top + (height - h) / 2, w, h};
}

// How many pixels differ between two screenshots of the same size.
inline long differingPixels(const Screenshot& a, const Screenshot& b) {
    if (a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

// A binary PPM (P6, 8 bits) such as grim writes; empty when it is not one.
inline Screenshot readPpm(const std::string& path) {
    Screenshot shot;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 ||
        height <= 0 || width > 16384 || height > 16384)
        return shot;
    in.get();
    std::string bytes(static_cast<std::size_t>(width) * height * 3, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 3])) << 16 |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i * 3 + 1])) << 8 |
                         static_cast<unsigned char>(bytes[i * 3 + 2]);
    return shot;
}

} // namespace e2e
