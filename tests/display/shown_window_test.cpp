// The display in a real X server: the picture fills the screen by a whole
// factor with black bars, Alt+Enter switches to a window and back, and
// losing the focus in full screen gives the desktop back.
#include "real_display.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
