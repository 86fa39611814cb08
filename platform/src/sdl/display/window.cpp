#include "display/window.h"

#include "display/canvas.h"
#include "display/overlay.h"
#include "display/screenshot.h"
#include "display/text.h"
#include "display/x11_desktop.h"
#include "sdl_backend.h"
#include "sound/port_sound.h"

#include "platform/port_controls.h"
#include "platform/port_menu.h"
#include "platform/port_options.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {

namespace {
// Blocks the picture is compared in, to find what changed.
constexpr int TILE_WIDTH = 16;
constexpr int TILE_HEIGHT = 8;
// How long the line saying where F12 saved the picture stays, and its height.
constexpr Uint64 NOTICE_MS = 2000;
constexpr int NOTICE_HEIGHT = 22;
// How long a window manager may take to frame the window again, and how
// often it may put it elsewhere than asked, before the place is left as it is.
constexpr Uint32 PLACE_MS = 3000;
constexpr int PLACE_TRIES = 3;

bool driverIs(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, name) == 0;
}
} // namespace

DisplayWindow& DisplayWindow::instance() {
    static DisplayWindow display;
    return display;
}

bool DisplayWindow::open(SDL_Window* window, int width, int height, bool fullScreen) {
    if (window_ && (window != window_ || width != width_ || height != height_))
        close();
    if (!window_) {
        // Where ours cannot be had, SDL's own framebuffer on X11 is shared
        // memory too; SDL would otherwise go through OpenGL, which costs a
        // whole frame's upload and scaling even when little changed. The
        // environment can still ask for OpenGL.
        if (driverIs("x11"))
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window_ = window;
        width_ = width;
        height_ = height;
        shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        pausedPicture_.assign(shown_.size(), 0);
        pausedFrame_.assign(shown_.size(), 0);
        const int columns = (width + TILE_WIDTH - 1) / TILE_WIDTH;
        const int bands = (height + TILE_HEIGHT - 1) / TILE_HEIGHT;
        changed_.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(bands));
        open_.reserve(static_cast<std::size_t>(columns) * 2);
        columnChanged_.assign(static_cast<std::size_t>(columns), 0);
        stale_ = true;
        SDL_AddEventWatch(&DisplayWindow::watch, this);
        fullScreen_ = !fullScreen; // a new window: the switch below acts
    }
    setFullScreen(fullScreen);
    if (!x11_.isOpen() && driverIs("x11"))
        x11_.open(window_);
    if (!framebuffer()) {
        close();
        return false;
    }
    return true;
}

void DisplayWindow::close() {
    if (window_)
        SDL_DelEventWatch(&DisplayWindow::watch, this);
    x11_.close();
    window_ = nullptr;
    surface_ = nullptr;
    surfaceWidth_ = surfaceHeight_ = 0;
    stale_ = true;
    paused_ = saveRequested_ = false;
    toggleRequested_ = placing_ = false;
    fullScreen_ = byDesktop_ = shownAsWindow_ = false;
}

void DisplayWindow::showPaused(bool on) {
    if (!window_ || on == paused_)
        return;
    paused_ = on;
    if (!on)
        return; // the next frame replaces the line, as it differs from it
    // The game's own picture, without the line F12 put over it.
    const std::vector<std::uint16_t>& last = underNotice_.empty() ? shown_ : underNotice_;
    std::copy(last.begin(), last.end(), pausedFrame_.begin());
    composePaused();
    present(pausedPicture_.data(), width_ * 2);
}

namespace {

// A quarter of the brightness, as the pause band always had.
void darken(std::uint16_t& p) { p = static_cast<std::uint16_t>((p >> 2) & 0x39E7); }

} // namespace

void DisplayWindow::composePaused() {
    std::copy(pausedFrame_.begin(), pausedFrame_.end(), pausedPicture_.begin());
    PixelCanvas canvas(pausedPicture_.data(), width_, height_);
    const PauseMenu* menu = pauseMenu();
    if (!menu) {
        // A darker band across the middle, the word in white on it.
        const int line = std::max(displayLineHeight(), 16);
        const int top = std::max(0, height_ / 2 - line), bottom = std::min(height_, height_ / 2 + line);
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width_; ++x)
                darken(pausedPicture_[static_cast<std::size_t>(y) * width_ + x]);
        static constexpr char TEXT[] = "Paused";
        drawCanvasText(canvas, width_ / 2 - 24, height_ / 2 - line / 2, TEXT, static_cast<int>(sizeof TEXT - 1),
                       0xFFFFFF, false, 0);
        return;
    }
    for (std::uint16_t& p : pausedPicture_)
        darken(p);
    drawMenuPicture(canvas, menu->picture());
}

void DisplayWindow::redrawPaused() {
    if (!window_ || !paused_)
        return;
    composePaused();
    present(pausedPicture_.data(), width_ * 2);
}

bool DisplayWindow::toPicture(int windowX, int windowY, int& x, int& y) const {
    if (!window_ || !surface_)
        return false;
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    if (windowWidth <= 0 || windowHeight <= 0)
        return false;
    // The framebuffer may have more pixels than the window has points.
    const long fx = static_cast<long>(windowX) * surfaceWidth_ / windowWidth;
    const long fy = static_cast<long>(windowY) * surfaceHeight_ / windowHeight;
    const SDL_Rect area = scaler_.area();
    if (area.w <= 0 || area.h <= 0 || fx < area.x || fy < area.y || fx >= area.x + area.w || fy >= area.y + area.h)
        return false;
    x = static_cast<int>((fx - area.x) * width_ / area.w);
    y = static_cast<int>((fy - area.y) * height_ / area.h);
    return true;
}

void DisplayWindow::refreshPaused() {
    if (window_ && paused_)
        present(pausedPicture_.data(), width_ * 2);
}

// Full screen is asked of the window manager or compositor, which then
// keeps the window over everything, panels included, and knows it is full
// screen. On an X server where no manager does that, a borderless window
// over the whole screen does the same by itself. Neither changes the mode.
void DisplayWindow::setFullScreen(bool on) {
    if (!window_ || on == fullScreen_)
        return;
    fullScreen_ = on;
    const int screen = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (on) {
        // The window as the player left it, to come back to; one not yet
        // put back in its place is still to go to the same place.
        if (shownAsWindow_ && !placing_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        }
        placing_ = false;
        byDesktop_ = !driverIs("x11") || windowManagerDoesFullScreen(window_);
        if (byDesktop_ && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
            return;
        byDesktop_ = false;
        SDL_Rect bounds{0, 0, width_, height_};
        if (SDL_GetDisplayBounds(screen, &bounds) != 0)
            bounds = SDL_Rect{0, 0, width_, height_};
        SDL_SetWindowResizable(window_, SDL_FALSE);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
        return;
    }
    SDL_SetWindowGrab(window_, SDL_FALSE);
    if (!shownAsWindow_) {
        // The first time: the largest whole multiple of the picture that
        // fits the desktop, in its middle.
        SDL_Rect usable{0, 0, width_, height_};
        if (SDL_GetDisplayUsableBounds(screen, &usable) != 0)
            usable = SDL_Rect{0, 0, width_, height_};
        const int factor = std::max(1, std::min(usable.w / width_, usable.h / height_));
        windowed_.w = width_ * factor;
        windowed_.h = height_ * factor;
        windowed_.x = usable.x + (usable.w - windowed_.w) / 2;
        windowed_.y = usable.y + (usable.h - windowed_.h) / 2;
        shownAsWindow_ = true;
    }
    if (byDesktop_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
        // Set while still in full screen, this is where SDL puts the window
        // back, in one step.
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowFullscreen(window_, 0);
        byDesktop_ = false;
    }
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_TRUE); // the picture follows the window's size
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    if (driverIs("x11") && windowManagerDoesFullScreen(window_)) {
        placing_ = true;
        placeTries_ = 0;
        placeUntil_ = SDL_GetTicks() + PLACE_MS;
        place();
    } else {
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
}

// SDL places a window by its frame's corner, from the frame it last heard
// of; a window manager takes the frame away in full screen and gives it back
// some time after. A place asked for in between lands off by the frame's
// width and title bar, each time. So the place is asked for only once SDL
// knows the frame the manager has put back, and again should the manager
// have put the window elsewhere.
void DisplayWindow::place() {
    if (!placing_)
        return;
    X11Placement now;
    if (fullScreen_ || placeTries_ >= PLACE_TRIES || SDL_TICKS_PASSED(SDL_GetTicks(), placeUntil_) ||
        !x11Placement(window_, now)) {
        placing_ = false;
        return;
    }
    if (now.fullScreen || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)))
        return; // not back yet
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    if (top != now.frameTop || left != now.frameLeft)
        return; // SDL has not heard of the frame yet
    if (now.x == windowed_.x && now.y == windowed_.y) {
        placing_ = false;
        return;
    }
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    ++placeTries_;
}

SDL_Surface* DisplayWindow::framebuffer() {
    if (x11_.isOpen()) {
        if (SDL_Surface* surface = x11_.surface())
            return surface;
        x11_.close(); // SDL's framebuffer from now on, drawn afresh
        stale_ = true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface)
        noteSdlFailure("cannot draw into the game window");
    return surface;
}

bool DisplayWindow::layout(SDL_Surface* surface) {
    const ScaleMode mode = portOptions().scale;
    if (!scaler_.layout(width_, height_, surface->w, surface->h, *surface->format, mode)) {
        noteSdlFailure("cannot draw into the game window");
        return false;
    }
    scaleMode_ = static_cast<int>(mode);
    surface_ = surface;
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    surfaceFormat_ = surface->format->format;
    return true;
}

namespace {

// One block's row: 16 pixels compared as four 64-bit words, which is
// cheaper than a library call for so few bytes.
static_assert(TILE_WIDTH == 16);
inline bool tileRowDiffers(const std::uint16_t* a, const std::uint16_t* b) {
    std::uint64_t x[4], y[4];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0;
}

const std::uint16_t* pictureRow(const std::uint16_t* pixels, int pitchBytes, int y) {
    return reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * pitchBytes);
}

} // namespace

// Rows y0..y1 of columns x0..x1 shrunk to the pixels that differ from the
// picture shown, to four pixels across; false when none do. Blocks are
// coarse, and at large scales every pixel saved is many written and sent.
bool DisplayWindow::shrinkToChange(const std::uint16_t* pixels, int pitchBytes, int& x0, int& x1, int& y0,
                                   int& y1) const {
    auto same = [](const std::uint16_t* a, const std::uint16_t* b, int n) {
        if (n == 4) { // inline, unlike a library call
            std::uint64_t x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return x == y;
        }
        return std::memcmp(a, b, static_cast<std::size_t>(n) * 2) == 0;
    };
    int top = -1, bottom = -1, left = x1, right = x0;
    for (int y = y0; y < y1; ++y) {
        const std::uint16_t* now = pictureRow(pixels, pitchBytes, y);
        const std::uint16_t* was = shown_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        int a = x0;
        while (a < x1 && same(now + a, was + a, std::min(4, x1 - a)))
            a += 4;
        if (a >= x1)
            continue;
        int b = x0 + (x1 - x0 - 1) / 4 * 4; // the last group of four
        while (b > a && same(now + b, was + b, std::min(4, x1 - b)))
            b -= 4;
        left = std::min(left, a);
        right = std::max(right, std::min(b + 4, x1));
        if (top < 0)
            top = y;
        bottom = y + 1;
    }
    if (top < 0)
        return false;
    x0 = left, x1 = right, y0 = top, y1 = bottom;
    return true;
}

void DisplayWindow::drawBlock(SDL_Surface* surface, const std::uint16_t* pixels, int pitchBytes, int x0, int x1,
                              int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        std::memcpy(shown_.data() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                    pictureRow(pixels, pitchBytes, y) + x0, static_cast<std::size_t>(x1 - x0) * 2);
    const SDL_Rect rect =
        scaler_.draw(pixels, pitchBytes, x0, x1, y0, y1, static_cast<std::uint8_t*>(surface->pixels), surface->pitch);
    if (rect.w > 0 && rect.h > 0)
        changed_.push_back(rect);
}

bool DisplayWindow::bandDiffers(const std::uint16_t* pixels, int pitchBytes, int y0, int y1) const {
    for (int y = y0; y < y1; ++y)
        if (std::memcmp(pictureRow(pixels, pitchBytes, y), shown_.data() + static_cast<std::ptrdiff_t>(y) * width_,
                        static_cast<std::size_t>(width_) * 2) != 0)
            return true;
    return false;
}

void DisplayWindow::markChangedColumns(const std::uint16_t* pixels, int pitchBytes, int y0, int y1) {
    std::fill(columnChanged_.begin(), columnChanged_.end(), std::uint8_t{0});
    const int whole = width_ / TILE_WIDTH;
    for (int y = y0; y < y1; ++y) {
        const std::uint16_t* now = pictureRow(pixels, pitchBytes, y);
        const std::uint16_t* was = shown_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        for (int c = 0; c < whole; ++c)
            if (!columnChanged_[static_cast<std::size_t>(c)])
                columnChanged_[static_cast<std::size_t>(c)] =
                    tileRowDiffers(now + c * TILE_WIDTH, was + c * TILE_WIDTH);
        if (whole * TILE_WIDTH < width_ && !columnChanged_[static_cast<std::size_t>(whole)])
            columnChanged_[static_cast<std::size_t>(whole)] =
                std::memcmp(now + whole * TILE_WIDTH, was + whole * TILE_WIDTH,
                            static_cast<std::size_t>(width_ - whole * TILE_WIDTH) * 2) != 0;
    }
}

bool DisplayWindow::present(const std::uint16_t* pixels, int pitchBytes) {
    if (!window_)
        return false;
    applyRequests();
    if (saveRequested_) {
        saveRequested_ = false;
        std::string savedAs;
        const bool saved = paused_ ? saveScreenshot(pausedFrame_.data(), width_ * 2, width_, height_, &savedAs)
                                   : saveScreenshot(pixels, pitchBytes, width_, height_, &savedAs);
        const std::size_t slash = savedAs.rfind('/');
        notice_ = saved ? "Picture saved as " + savedAs.substr(slash == std::string::npos ? 0 : slash + 1)
                        : "The picture could not be saved";
        noticeUntil_ = SDL_GetTicks64() + NOTICE_MS;
    }
    if (!notice_.empty() && SDL_GetTicks64() >= noticeUntil_)
        notice_.clear(); // the next picture differs where it was, and is sent
    if (notice_.empty() || paused_)
        underNotice_.clear();
    if (!notice_.empty()) {
        noticed_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        for (int y = 0; y < height_; ++y)
            std::copy_n(pictureRow(pixels, pitchBytes, y), width_,
                        noticed_.data() + static_cast<std::ptrdiff_t>(y) * width_);
        if (!paused_)
            underNotice_ = noticed_;
        PixelCanvas canvas(noticed_.data(), width_, height_);
        MenuPicture line;
        line.boxes.push_back({0, height_ - NOTICE_HEIGHT, width_, NOTICE_HEIGHT, 0x000000});
        line.texts.push_back({8, height_ - NOTICE_HEIGHT + 3, notice_, 0xFFFFFF});
        drawMenuPicture(canvas, line);
        pixels = noticed_.data();
        pitchBytes = width_ * 2;
    }
    SDL_Surface* surface = framebuffer();
    if (!surface)
        return false;
    if (surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_ ||
        surface->format->format != surfaceFormat_ || scaleMode_ != static_cast<int>(portOptions().scale)) {
        if (!layout(surface))
            return false;
        stale_ = true;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    changed_.clear();
    scaler_.newPicture();
    if (stale_) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        drawBlock(surface, pixels, pitchBytes, 0, width_, 0, height_);
    } else {
        // A run of changed blocks along a band is one rectangle, which
        // grows down while the band below changes in the same columns: a
        // moving sprite is then scaled and sent once, not band by band.
        auto draw = [&](const SDL_Rect& r) {
            int x0 = r.x, x1 = r.x + r.w, y0 = r.y, y1 = r.y + r.h;
            if (shrinkToChange(pixels, pitchBytes, x0, x1, y0, y1))
                drawBlock(surface, pixels, pitchBytes, x0, x1, y0, y1);
        };
        auto flush = [&] {
            for (const SDL_Rect& r : open_)
                draw(r);
            open_.clear();
        };
        open_.clear();
        for (int y0 = 0; y0 < height_; y0 += TILE_HEIGHT) {
            const int y1 = std::min(y0 + TILE_HEIGHT, height_);
            if (!bandDiffers(pixels, pitchBytes, y0, y1)) {
                flush();
                continue; // most bands: one long comparison each
            }
            markChangedColumns(pixels, pitchBytes, y0, y1);
            // The runs open so far come first, those that grow ahead of the rest.
            std::size_t grown = 0;
            const std::size_t before = open_.size();
            auto addRun = [&](int x0, int x1) {
                for (std::size_t i = grown; i < before; ++i)
                    if (open_[i].x == x0 && open_[i].w == x1 - x0 && open_[i].y + open_[i].h == y0) {
                        open_[i].h += y1 - y0;
                        std::swap(open_[i], open_[grown++]);
                        return;
                    }
                open_.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
            };
            int run = -1;
            for (int x0 = 0; x0 < width_; x0 += TILE_WIDTH) {
                const bool differs = columnChanged_[static_cast<std::size_t>(x0 / TILE_WIDTH)] != 0;
                if (differs && run < 0)
                    run = x0;
                else if (!differs && run >= 0) {
                    addRun(run, x0);
                    run = -1;
                }
            }
            if (run >= 0)
                addRun(run, width_);
            // Runs that did not grow end here; the new ones move up behind the grown.
            for (std::size_t i = grown; i < before; ++i)
                draw(open_[i]);
            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(grown),
                        open_.begin() + static_cast<std::ptrdiff_t>(before));
        }
        flush();
    }
    scaler_.finishPicture(); // before the server reads it
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    int result = 0;
    if (x11_.isOpen()) {
        const SDL_Rect whole{0, 0, surface->w, surface->h};
        if (stale_ ? !x11_.show(&whole, 1) : !x11_.show(changed_.data(), static_cast<int>(changed_.size())))
            result = SDL_SetError("the X server refused the picture");
    } else if (stale_)
        result = SDL_UpdateWindowSurface(window_);
    else if (!changed_.empty())
        result = SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
    if (result != 0) {
        noteSdlFailure("cannot show the picture");
        stale_ = true;
        return false;
    }
    stale_ = false;
    return true;
}

// Runs inside SDL's event pump; only notes what to do, so the window is
// never changed from within the pump.
int DisplayWindow::watch(void* self, SDL_Event* event) {
    auto* display = static_cast<DisplayWindow*>(self);
    if (!display->window_)
        return 0;
    const Uint32 id = SDL_GetWindowID(display->window_);
    // While the menu waits for a key to bind, the key is the menu's.
    const bool capturing = display->paused_ && pauseMenu() && pauseMenu()->capturing();
    if (event->type == SDL_KEYDOWN && event->key.windowID == id && !event->key.repeat && !capturing) {
        const SDL_Keysym& key = event->key.keysym;
        const bool plain = (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
        const Bindings chosen = bindings();
        auto bound = [&](Action action) {
            const Binding& b = chosen[static_cast<std::size_t>(action)];
            return key.scancode != SDL_SCANCODE_UNKNOWN && (b.keys[0] == key.scancode || b.keys[1] == key.scancode);
        };
        // Alt+Enter always switches, whatever else the player chose.
        if (((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) ||
            (plain && bound(Action::FullScreen)))
            display->toggleRequested_ = true;
        // The game itself has no use for the mute key.
        if (plain && bound(Action::Mute))
            toggleMute();
        if (bound(Action::Screenshot))
            display->saveRequested_ = true;
    }
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == id) {
        // The window's contents may be gone, or its framebuffer new.
        if (event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.event == SDL_WINDOWEVENT_SHOWN ||
            event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event->window.event == SDL_WINDOWEVENT_RESTORED)
            display->stale_ = true;
    }
    return 0;
}

void DisplayWindow::applyRequests() {
    if (toggleRequested_) {
        toggleRequested_ = false;
        setFullScreen(!fullScreen_);
        notifyFullscreenChanged(fullScreen_); // the player's choice, kept for the next start
        if (paused_)
            composePaused(); // the menu shows the new choice in the picture about to be shown
    }
    place();
}

} // namespace platform::sdl
