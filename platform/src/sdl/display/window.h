// Shows the game's 640x480 RGB565 picture in its window: in desktop full
// screen or in a window, scaled by display/scale.h with black bars around.
//
// Alt+Enter switches between full screen and a window, which comes back
// where the player left it; F12 saves the game's picture in the pictures
// folder. Losing the focus leaves the window as it is, full screen or not:
// the pause lets the pointer go.
//
// The picture goes into the window's framebuffer (on X11 shared memory the
// server reads while the game sleeps) and only the blocks that changed since
// the last picture are converted, scaled and sent: most of a playing frame
// is the same background.
#pragma once

#include "display/scale.h"
#include "display/x11_present.h"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::sdl {

class DisplayWindow {
  public:
    // Takes over the SDL window for a picture of width x height, in full
    // screen when asked. False (cause noted) when SDL cannot render to it.
    bool open(SDL_Window* window, int width, int height, bool fullScreen);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }

    // Uploads and shows one picture of the opened size.
    bool present(const std::uint16_t* pixels, int pitchBytes);
    // Waits until the pictures sent have reached the screen.
    void finishShowing() { x11_.finish(); }

    // While paused the last picture stays, with a "Paused" line over it;
    // refreshPaused keeps it shown (after the window was uncovered or
    // switched) between frames that do not come.
    // With a pause menu, the picture holds the menu over the darkened game;
    // redrawPaused draws it again after the menu changed.
    void showPaused(bool on);
    void refreshPaused();
    void redrawPaused();
    // A point of the window in the picture's own coordinates; false outside
    // the picture.
    bool toPicture(int windowX, int windowY, int& x, int& y) const;
    bool showingPaused() const { return paused_; }

    bool fullScreen() const { return fullScreen_; }
    // As the keys ask: acted on by the next present.
    void requestFullScreenSwitch() { toggleRequested_ = true; }
    void requestScreenshot() { saveRequested_ = true; }
    void setFullScreen(bool on);
    static DisplayWindow& instance();

  private:
    static int watch(void* self, SDL_Event* event);
    void applyRequests();
    // Puts the window back at windowed_ once the window manager has framed it.
    void place();
    // The paused picture from the frame the pause kept.
    void composePaused();
    // Fits the picture to a new framebuffer; false for one it cannot use.
    bool layout(SDL_Surface* surface);
    // Whether rows y0..y1 differ from the picture last shown.
    bool bandDiffers(const std::uint16_t* pixels, int pitchBytes, int y0, int y1) const;
    // Sets columnChanged_ for the block columns that differ in rows y0..y1.
    void markChangedColumns(const std::uint16_t* pixels, int pitchBytes, int y0, int y1);
    bool shrinkToChange(const std::uint16_t* pixels, int pitchBytes, int& x0, int& x1, int& y0, int& y1) const;
    // Our own framebuffer on X11, else SDL's window surface; null (cause
    // noted) when there is none to draw into.
    SDL_Surface* framebuffer();
    // Scales source columns x0..x1, rows y0..y1 into the framebuffer,
    // remembers them as shown, and notes their target rectangle.
    void drawBlock(SDL_Surface* surface, const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1);

    SDL_Window* window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // Our own framebuffer on X11; SDL's where it cannot be had.
    X11Presenter x11_;
    // The framebuffer the layout was made for.
    SDL_Surface* surface_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    Uint32 surfaceFormat_ = 0;
    // The scale option the layout was made for.
    int scaleMode_ = -1;
    DisplayScaler scaler_;
    // The picture as last shown, to find what changed.
    std::vector<std::uint16_t> shown_;
    std::vector<SDL_Rect> changed_;
    // Picture blocks that changed, still growing down the picture.
    std::vector<SDL_Rect> open_;
    std::vector<std::uint8_t> columnChanged_;
    // The last picture with the pause line over it, and as the game drew it.
    std::vector<std::uint16_t> pausedPicture_;
    std::vector<std::uint16_t> pausedFrame_;
    // F12 was pressed: the next picture shown is saved.
    bool saveRequested_ = false;
    // What became of it, across the foot of the pictures shown until then,
    // and those pictures with it.
    std::string notice_;
    Uint64 noticeUntil_ = 0;
    std::vector<std::uint16_t> noticed_;
    // The game's last picture under it, for a pause to keep; empty when the
    // picture last shown is the game's own.
    std::vector<std::uint16_t> underNotice_;
    bool paused_ = false;
    // The next present draws and sends everything.
    bool stale_ = true;
    bool fullScreen_ = false;
    // Full screen was asked of the window manager or compositor, not made
    // by a borderless window.
    bool byDesktop_ = false;
    // The window's place and size when last shown as a window; known once
    // it has been one.
    SDL_Rect windowed_{};
    bool shownAsWindow_ = false;
    // Set by the event watch, acted on by the next present.
    bool toggleRequested_ = false;
    // Back from full screen under a window manager, the window still to be
    // put at windowed_ once its frame is known, until placeUntil_ (ticks).
    bool placing_ = false;
    int placeTries_ = 0;
    Uint32 placeUntil_ = 0;
};

} // namespace platform::sdl
