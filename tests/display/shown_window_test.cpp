// The display in a real X server: the picture fills the screen by a whole
// factor with black bars, Alt+Enter switches to a window and back, and
// losing the focus in full screen gives the desktop back.
#include "hresult_names.h"
#include "real_display.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <utility>

namespace display_test {
namespace {

SDL_Window* gameSdlWindow() {
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            return w;
    return nullptr;
}

// The colour on the X screen at (x, y), as 0xRRGGBB.
unsigned long screenPixel(int x, int y) {
    Display* x11 = XOpenDisplay(nullptr);
    if (!x11)
        return ~0ul;
    XSync(x11, False);
    XImage* image = XGetImage(x11, DefaultRootWindow(x11), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : ~0ul;
    if (image)
        XDestroyImage(image);
    XCloseDisplay(x11);
    return pixel;
}

// Where full screen puts the picture on this server: the largest whole
// factor, centred, the left edge moved back to a multiple of four pixels.
struct Placement {
    int factor = 0, left = 0, top = 0;
};
Placement pictureOnScreen() {
    Display* x11 = XOpenDisplay(nullptr);
    if (!x11)
        return {};
    const int w = DisplayWidth(x11, DefaultScreen(x11)), h = DisplayHeight(x11, DefaultScreen(x11));
    XCloseDisplay(x11);
    const int factor = std::min(w / 640, h / 480);
    return {factor, ((w - 640 * factor) / 2) & ~3, (h - 480 * factor) / 2};
}

void sendEvent(SDL_Event event) {
    SDL_PushEvent(&event); // the display's event watch sees it here
}

class ShownDisplay : public RealDisplay {
  protected:
    void frame(std::uint16_t colour) {
        display.fill(colour);
        presentFrame(context);
        SDL_Delay(50);
    }
};

TEST_F(ShownDisplay, PictureFillsTheScreenByAWholeFactorWithBlackBars) {
    frame(0xF800);
    // The server is 1400x1000: factor 2 gives 1280x960, centred.
    EXPECT_EQ(screenPixel(700, 500), 0xFF0000ul) << "the middle shows the picture";
    EXPECT_EQ(screenPixel(60, 20), 0xFF0000ul) << "top-left of the picture at (60, 20)";
    EXPECT_EQ(screenPixel(59, 500), 0ul) << "bar on the left";
    EXPECT_EQ(screenPixel(700, 19), 0ul) << "bar on the top";
    EXPECT_EQ(screenPixel(1339, 979), 0xFF0000ul);
    EXPECT_EQ(screenPixel(1340, 979), 0ul) << "bar on the right";
}

// Every RGB565 value, in each of its screen pixels, expanded to 8 bits per
// channel by repeating its top bits. Also run on a screen whose rows do not
// all start on 16 bytes, where the rows are written in two ways.
TEST_F(ShownDisplay, EveryColourArrivesExactly) {
    const Placement at = pictureOnScreen();
    ASSERT_GE(at.factor, 1);
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    ASSERT_HR(DD_OK, display.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr));
    for (int y = 0; y < 480; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(static_cast<char*>(desc.lpSurface) + y * desc.lPitch);
        for (int x = 0; x < 640; ++x)
            row[x] = static_cast<std::uint16_t>((y * 640 + x) * 7);
    }
    display.surface->Unlock(nullptr);
    presentFrame(context);
    SDL_Delay(50);

    Display* x11 = XOpenDisplay(nullptr);
    ASSERT_NE(x11, nullptr);
    XSync(x11, False);
    XImage* image = XGetImage(x11, DefaultRootWindow(x11), at.left, at.top, static_cast<unsigned>(640 * at.factor),
                              static_cast<unsigned>(480 * at.factor), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (int y = 0; y < 480 && wrong < 5; ++y)
        for (int x = 0; x < 640 && wrong < 5; ++x) {
            const unsigned p = static_cast<std::uint16_t>((y * 640 + x) * 7);
            const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            const unsigned long want = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
            for (int k = 0; k < at.factor * at.factor; ++k) {
                const unsigned long got =
                    XGetPixel(image, at.factor * x + k % at.factor, at.factor * y + k / at.factor) & 0xFFFFFF;
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "picture (" << x << ", " << y << ") shows " << std::hex << got << " for "
                                  << want;
            }
        }
    XDestroyImage(image);
    XCloseDisplay(x11);
}

// Only changed blocks are sent after the first frame: what moves must reach
// the screen, and what it leaves must come back.
TEST_F(ShownDisplay, MovingPictureReachesTheScreenAndLeavesNoTrail) {
    Surface& square = makePicture(10, 10, [](int, int) { return 0x0000FFu; });
    auto screenAt = [](int x, int y) { return screenPixel(60 + 2 * x, 20 + 2 * y); };
    frame(0xF800);
    const std::pair<int, int> places[] = {{100, 100}, {101, 100}, {400, 250}, {630, 470}};
    for (auto [x, y] : places) {
        display.fill(0xF800);
        display.blitAt(square, x, y, 0);
        presentFrame(context);
        SDL_Delay(50);
        EXPECT_EQ(screenAt(x, y), 0x0000FFul) << x << "," << y;
        EXPECT_EQ(screenAt(x + 9, y + 9), 0x0000FFul) << x << "," << y;
        EXPECT_EQ(screenAt(x - 1, y), 0xFF0000ul) << x << "," << y;
        EXPECT_EQ(screenAt(x + 10, y + 9), x + 10 < 640 ? 0xFF0000ul : 0ul) << x << "," << y;
    }
    EXPECT_EQ(screenAt(100, 100), 0xFF0000ul) << "the first place is clean again";
    EXPECT_EQ(screenAt(405, 255), 0xFF0000ul);
}

TEST_F(ShownDisplay, AltEnterSwitchesToAWindowAndBack) {
    SDL_Window* window = gameSdlWindow();
    ASSERT_NE(window, nullptr);
    frame(0x07E0);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1400);
    EXPECT_EQ(h, 1000);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = KMOD_LALT;
    sendEvent(key);
    frame(0x07E0);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1280) << "a window of the largest whole factor";
    EXPECT_EQ(h, 960);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(screenPixel(x + 640, y + 480), 0x00FF00ul) << "the resized window is drawn whole";
    EXPECT_EQ(screenPixel(x, y), 0x00FF00ul);

    sendEvent(key);
    frame(0x07E0);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1400);
}

TEST_F(ShownDisplay, LosingFocusInFullScreenGivesTheDesktopBack) {
    SDL_Window* window = gameSdlWindow();
    ASSERT_NE(window, nullptr);
    frame(0x001F);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.windowID = SDL_GetWindowID(window);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sendEvent(focus);
    frame(0x001F);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_LT(w, 1400) << "full screen is left";
    EXPECT_EQ(SDL_GetWindowGrab(window), SDL_FALSE) << "the pointer is free";

    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    sendEvent(focus);
    frame(0x001F);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1400) << "full screen again with the focus";
}

} // namespace
} // namespace display_test
