// Shows the game's 640x480 RGB565 picture in its window: in desktop full
// screen or in a window, scaled by the nearest pixel with its aspect kept
// (by a whole factor where one fits) and black bars around.
//
// Alt+Enter switches between full screen and a window. Losing the focus in
// full screen leaves full screen and minimises the window, so the desktop
// comes back with a free pointer; getting it back returns to full screen.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::sdl {

class DisplayWindow {
  public:
    // Takes over the SDL window for a picture of width x height, in full
    // screen when asked. False (cause noted) when SDL cannot render to it.
    bool open(SDL_Window* window, int width, int height, bool fullScreen);
    void close();
    bool isOpen() const { return renderer_ != nullptr; }
    SDL_Window* window() const { return window_; }
    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }

    // Uploads and shows one picture of the opened size.
    bool present(const std::uint16_t* pixels, int pitchBytes);

    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool on);
    // Where the picture lands in the window's drawable area.
    SDL_Rect pictureRect() const;

    static DisplayWindow& instance();

  private:
    static int watch(void* self, SDL_Event* event);
    void applyRequests();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool fullScreen_ = false;
    // Set by the event watch, acted on by the next present.
    bool toggleRequested_ = false;
    bool focusLost_ = false;
    bool focusGained_ = false;
    bool leftForFocus_ = false;
};

} // namespace platform::sdl
