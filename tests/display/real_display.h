// The real display stand-in, as the game starts it: a window, DirectDraw
// at 640x480x16 with one back buffer, and the display Surface clipped to the
// screen. Pixels are read back through Lock.
#pragma once

#include "hresult_names.h"
#include "media/surface.h"
#include "media_result_names.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace display_test {

inline LRESULT testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Takes components from 0 to 255 and drops their low bits. For example rgb565(100, 200, 0) gives
// 12 << 11 | 50 << 5, which is 0x6640.
inline std::uint16_t rgb565(int r, int g, int b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Reads every pixel of a platform surface.
struct PixelCopy {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;
    // There is no range check: x and y must lie inside width and height.
    std::uint16_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline PixelCopy readPixels(IDirectDrawSurface7* surface) {
    PixelCopy copy;
    DDSURFACEDESC2 desc{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
    const HRESULT locked = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
    EXPECT_HR(DD_OK, locked) << "Lock gave " << std::hex << locked;
    // A failed Lock has been reported by the EXPECT above and yields an empty copy with width 0,
    // which has no pixel to ask for through at().
    if (locked != DD_OK)
        return copy;
    copy.width = static_cast<int>(desc.dwWidth);
    copy.height = static_cast<int>(desc.dwHeight);
    copy.pixels.resize(static_cast<std::size_t>(copy.width) * copy.height);
    const auto* base = static_cast<const std::uint8_t*>(desc.lpSurface);
    for (int y = 0; y < copy.height; ++y) {
        // Rows are found by lPitch, which counts bytes and may exceed width * 2. The copy drops
        // such padding, so at() can count in plain widths.
        const auto* row = reinterpret_cast<const std::uint16_t*>(base + static_cast<std::ptrdiff_t>(y) * desc.lPitch);
        std::copy(row, row + copy.width, copy.pixels.begin() + static_cast<std::ptrdiff_t>(y) * copy.width);
    }
    surface->Unlock(nullptr);
    return copy;
}

// Writes a 24-bit bottom-up bitmap file.
inline void writeBmp24(const std::string& path, int width, int height,
                       const std::function<std::uint32_t(int, int)>& rgbAt) {
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 9 needs 27 bytes and takes 28.
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(rowBytes * height);
    // 54 is the 14-byte file header plus the 40-byte info header. Filling with zeros also provides
    // the row padding and the header fields not written below.
    std::vector<std::uint8_t> file(54 + dataBytes, 0);
    // Writes the value lowest byte first, as the format demands, whatever the byte order of the
    // machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1, file[28] = 24;
    put32(34, dataBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = rgbAt(x, y);
            // Rows are stored from the bottom up: picture row 0 goes into the last row of the
            // file.
            const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * rowBytes + x * 3;
            // The format stores blue first, so the low byte of 0xRRGGBB leads.
            file[at] = c & 0xFF, file[at + 1] = (c >> 8) & 0xFF, file[at + 2] = (c >> 16) & 0xFF;
        }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // Ends just this function when the file cannot be opened; makePicture carries on and reports
    // the failed load.
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

inline std::string scratchPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/morvanta-display-" + std::to_string(::getpid()) + "-" + name;
}

class RealDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = WND_CLASS_SIZE;
        windowClass.lpfnWndProc = testWindowProc;
        windowClass.lpszClassName = "DISPLAYTEST";
        // Runs again for each test with the same class name, so the result is not checked. What
        // counts is that the window below can be created.
        RegisterClassExA(&windowClass);
        mainWindow = CreateWindowExA(0, "DISPLAYTEST", "display test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(mainWindow, nullptr);
        ASSERT_MEDIA(MEDIA_OK, context.init(MEDIA_NO_INPUT | MEDIA_NO_SOUND | MEDIA_NO_MUSIC));
        ASSERT_MEDIA(MEDIA_OK, context.setVideoMode(display, 640, 480, 16, 1));
        RECT screen{0, 0, 640, 480};
        // Comes after setVideoMode, since the clip list is attached to the surface that call puts
        // into display.
        ASSERT_MEDIA(MEDIA_OK, display.setClipList(&screen, 1));
    }
    // The library gives every platform object back: with one reference of
    // our own taken first, ours is the last one left.
    void TearDown() override {
        // Holds one extra reference per object while the owners let go. An object released
        // properly then stands at 1, and the Release further down returns 0; a larger result means
        // a reference was lost.
        std::vector<IUnknown*> held;
        const auto hold = [&held](IUnknown* object) {
            if (object) {
                object->AddRef();
                held.push_back(object);
            }
        };
        for (Surface& s : pictures)
            hold(s.surface);
        hold(context.primarySurface);
        hold(display.clipper);
        hold(context.directDraw);
        // Pictures and display go before the context, whose shutdown releases the DirectDraw
        // object that made their surfaces.
        for (Surface& s : pictures)
            s.release();
        display.release();
        context.shutdown();
        for (IUnknown* object : held)
            EXPECT_EQ(object->Release(), 0u) << "leaked references";
        if (mainWindow)
            DestroyWindow(mainWindow);
        mainWindow = nullptr;
        for (const std::string& path : files)
            std::remove(path.c_str());
    }

    // A picture loaded from a bitmap file made of rgbAt; released with the
    // fixture.
    Surface& makePicture(int width, int height, const std::function<std::uint32_t(int, int)>& rgbAt) {
        // The number of files so far makes the name unique within a test, and the process id in
        // scratchPath does so between processes.
        const std::string path = scratchPath(std::to_string(files.size()) + ".bmp");
        files.push_back(path);
        writeBmp24(path, width, height, rgbAt);
        Surface& picture = pictures.emplace_back();
        EXPECT_MEDIA(MEDIA_OK, picture.loadImage(context, path.c_str())) << path;
        return picture;
    }

    // Reads the back buffer, so a drawing can be checked without a flip.
    PixelCopy screen() { return readPixels(display.surface); }

    MediaContext context;
    Surface display;
    // A list, because makePicture returns references: adding to a list leaves earlier elements in
    // place, where a growing vector would move them.
    std::list<Surface> pictures;
    std::vector<std::string> files;
};

} // namespace display_test
