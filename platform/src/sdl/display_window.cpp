#include "display_window.h"

#include "sdl_backend.h"

#include <algorithm>

namespace platform::sdl {

DisplayWindow& DisplayWindow::instance() {
    static DisplayWindow display;
    return display;
}

bool DisplayWindow::open(SDL_Window* window, int width, int height, bool fullScreen) {
    if (renderer_ && (window != window_ || width != width_ || height != height_))
        close();
    if (!renderer_) {
        window_ = window;
        // The game paces itself; waiting for the vertical blank would only
        // eat into its frame.
        renderer_ = SDL_CreateRenderer(window, -1, 0);
        if (!renderer_) {
            noteSdlFailure("cannot draw into the game window");
            window_ = nullptr;
            return false;
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) {
            noteSdlFailure("cannot make the display texture");
            close();
            return false;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        width_ = width;
        height_ = height;
        SDL_AddEventWatch(&DisplayWindow::watch, this);
    }
    fullScreen_ = !fullScreen; // force the switch below to act
    setFullScreen(fullScreen);
    return true;
}

void DisplayWindow::close() {
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_) {
        SDL_DelEventWatch(&DisplayWindow::watch, this);
        SDL_DestroyRenderer(renderer_);
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    toggleRequested_ = focusLost_ = focusGained_ = leftForFocus_ = false;
}

// Full screen is a borderless window over the whole desktop: it needs no
// mode change and no help from a window manager, so it also works where
// none runs.
void DisplayWindow::setFullScreen(bool on) {
    if (!window_ || on == fullScreen_)
        return;
    fullScreen_ = on;
    const int screen = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (on) {
        SDL_Rect bounds{0, 0, width_, height_};
        if (SDL_GetDisplayBounds(screen, &bounds) != 0)
            bounds = SDL_Rect{0, 0, width_, height_};
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
        return;
    }
    SDL_SetWindowGrab(window_, SDL_FALSE);
    // The largest whole multiple of the picture that fits the desktop.
    SDL_Rect usable{0, 0, width_, height_};
    if (SDL_GetDisplayUsableBounds(screen, &usable) != 0)
        usable = SDL_Rect{0, 0, width_, height_};
    const int factor = std::max(1, std::min(usable.w / width_, usable.h / height_));
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, width_ * factor, height_ * factor);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(screen), SDL_WINDOWPOS_CENTERED_DISPLAY(screen));
}

SDL_Rect DisplayWindow::pictureRect() const {
    int w = 0, h = 0;
    if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0)
        return SDL_Rect{0, 0, width_, height_};
    const int factor = std::min(w / width_, h / height_);
    int pw = width_ * factor, ph = height_ * factor;
    if (factor < 1) { // smaller than the picture: shrink, aspect kept
        if (static_cast<long>(w) * height_ <= static_cast<long>(h) * width_) {
            pw = w;
            ph = static_cast<int>(static_cast<long>(w) * height_ / width_);
        } else {
            ph = h;
            pw = static_cast<int>(static_cast<long>(h) * width_ / height_);
        }
    }
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

bool DisplayWindow::present(const std::uint16_t* pixels, int pitchBytes) {
    if (!renderer_)
        return false;
    applyRequests();
    if (SDL_UpdateTexture(texture_, nullptr, pixels, pitchBytes) != 0)
        return false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target = pictureRect();
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return true;
}

// Runs inside SDL's event pump; only notes what to do, so the window is
// never changed from within the pump.
int DisplayWindow::watch(void* self, SDL_Event* event) {
    auto* display = static_cast<DisplayWindow*>(self);
    if (!display->window_)
        return 0;
    const Uint32 id = SDL_GetWindowID(display->window_);
    if (event->type == SDL_KEYDOWN && event->key.windowID == id && !event->key.repeat &&
        (event->key.keysym.sym == SDLK_RETURN || event->key.keysym.sym == SDLK_KP_ENTER) &&
        (event->key.keysym.mod & KMOD_ALT))
        display->toggleRequested_ = true;
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == id) {
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            display->focusLost_ = true, display->focusGained_ = false;
        else if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            display->focusGained_ = true, display->focusLost_ = false;
    }
    return 0;
}

void DisplayWindow::applyRequests() {
    if (toggleRequested_) {
        toggleRequested_ = false;
        leftForFocus_ = false;
        setFullScreen(!fullScreen_);
    }
    if (focusLost_) {
        focusLost_ = false;
        if (fullScreen_) {
            setFullScreen(false);
            SDL_MinimizeWindow(window_);
            leftForFocus_ = true;
        }
    }
    if (focusGained_) {
        focusGained_ = false;
        if (leftForFocus_) {
            leftForFocus_ = false;
            setFullScreen(true);
        }
    }
}

} // namespace platform::sdl
