// Sends the window's framebuffer to an X server through shared memory, on a
// connection of its own, without waiting for the server's reply.
//
// SDL's own framebuffer waits for the server at every update: the game's
// thread wakes once more per frame and the present lasts until the server
// has copied the picture. Here the server copies while the game sleeps; the
// next frame waits only if the server has not finished reading the last
// picture 33 ms later, and a frame drawn into a buffer the server still
// reads would tear.
#pragma once

#include <SDL.h>

#include <memory>

namespace platform::sdl {

class X11Presenter {
  public:
    X11Presenter();
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Takes over the SDL window's X11 window. False when the window is not
    // on X11 or its server cannot read our memory (a remote display): SDL's
    // framebuffer is then the way.
    bool open(SDL_Window* window);
    void close();
    bool isOpen() const;

    // A framebuffer of the window's size in pixels, holding what was last
    // sent, that the server no longer reads. Null when the server refused
    // it (the window gone, memory refused): close() and fall back.
    SDL_Surface* surface();
    // Sends these rectangles of the framebuffer to the window, without
    // waiting for the server to take them.
    bool show(const SDL_Rect* rects, int count);
    // Waits until the server has shown everything sent.
    void finish();

  private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

} // namespace platform::sdl
