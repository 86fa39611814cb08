// A typical playing frame through the game's Surface operations, side by
// side with the same blits through SDL's own blitter (colour key with and
// without RLE), and a plain copy of one frame as the limit. Ratios are
// printed after the run.
//
// Run under a real X server (tools/with-xvfb.sh) at 1280x1024 or larger to time
// presentFrame as well, in full screen and in windows of 1280x800 (sharp
// scaling) and 1280x960 (whole factor 2). A 3840x2160 screen shows the
// full-screen cases at factor 4, next to a plain copy of that 2560x1920
// picture.
#include "display/window.h"
#include "media/surface.h"
#include "platform/port_options.h"

#include "ratio_reporter.h"
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int SPRITES = 40;
constexpr int SHIPS = 4;

LRESULT benchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

std::uint16_t spritePixel(int x, int y) {
    const int dx = x - 24, dy = y - 24;
    return dx * dx + dy * dy < 22 * 22 ? static_cast<std::uint16_t>(0x4208 + x * 33 + y) : 0;
}
std::uint16_t shipPixel(int x, int y) {
    return y > 8 && y < 52 && x > 4 && x < 150 - y ? static_cast<std::uint16_t>(0x8410 + x) : 0;
}
std::uint16_t crosshairPixel(int x, int y) { return x == 10 || y == 10 ? 0xFFE0 : 0; }
std::uint16_t backgroundPixel(int x, int y) { return static_cast<std::uint16_t>(((x * 7) ^ (y * 3)) | 0x0821); }

struct Placement {
    int x;
    int y;
};

std::vector<Placement> spritePlaces() {
    std::vector<Placement> places;
    for (int i = 0; i < SPRITES; ++i)
        places.push_back({(i * 97) % 600, (i * 61) % 430});
    return places;
}
const Placement SHIP_PLACES[SHIPS] = {{-100, 0}, {200, 40}, {520, 80}, {300, -20}};

// The display and its pictures, made once.
struct Game {
    MediaContext context;
    Surface display, background, crosshair, sprite, ship;
    bool ready = false;

    static void paint(Surface& s, std::uint16_t (*pixel)(int, int)) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DD_SURFACE_DESC_SIZE;
        if (s.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK)
            return;
        for (int y = 0; y < s.height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(static_cast<char*>(desc.lpSurface) + y * desc.lPitch);
            for (int x = 0; x < s.width; ++x)
                row[x] = pixel(x, y);
        }
        s.surface->Unlock(nullptr);
    }

    Game() {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = WND_CLASS_SIZE;
        windowClass.lpfnWndProc = benchWindowProc;
        windowClass.lpszClassName = "DISPLAYBENCH";
        RegisterClassExA(&windowClass);
        mainWindow = CreateWindowExA(0, "DISPLAYBENCH", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                     nullptr, nullptr, nullptr);
        if (!mainWindow || context.init(MEDIA_NO_INPUT | MEDIA_NO_SOUND | MEDIA_NO_MUSIC) != MEDIA_OK ||
            context.setVideoMode(display, 640, 480, 16, 1) != MEDIA_OK)
            return;
        RECT screen{0, 0, 640, 480};
        display.setClipList(&screen, 1);
        background.createOffscreen(context, 640, 480, DDSCAPS_SYSTEMMEMORY);
        crosshair.createOffscreen(context, 21, 21, DDSCAPS_SYSTEMMEMORY);
        sprite.createOffscreen(context, 48, 48, DDSCAPS_SYSTEMMEMORY);
        ship.createOffscreen(context, 160, 60, DDSCAPS_SYSTEMMEMORY);
        paint(background, backgroundPixel);
        paint(crosshair, crosshairPixel);
        paint(sprite, spritePixel);
        paint(ship, shipPixel);
        display.drawText(300, 300, "1500", 0xC864); // glyphs are made once
        ready = true;
    }
};

Game& game() {
    static Game instance;
    return instance;
}

void BM_SurfaceFrame(benchmark::State& state) {
    Game& g = game();
    if (!g.ready)
        return state.SkipWithError("no display");
    const auto places = spritePlaces();
    for (auto _ : state) {
        g.display.fill(0);
        g.display.blitAt(g.background, 0, 0, 0);
        g.display.blitAt(g.crosshair, 295, 280, DDBLT_KEYSRC);
        for (const Placement& p : places)
            g.display.blitAt(g.sprite, p.x, p.y, DDBLT_KEYSRC);
        for (const Placement& p : SHIP_PLACES)
            g.display.blitAt(g.ship, p.x, p.y, DDBLT_KEYSRC);
        g.display.drawText(300, 300, "1500", 0xC864);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SurfaceFrame);

void BM_SurfaceBackground(benchmark::State& state) {
    Game& g = game();
    if (!g.ready)
        return state.SkipWithError("no display");
    for (auto _ : state) {
        g.display.blitAt(g.background, 0, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SurfaceBackground);

bool onRealServer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// The X server copies a picture after the present has returned. Frames
// come 33 ms apart, so each present finds the server done with the last
// one; `untilShown` times the present and the server's copy together.
void waitForServer() { platform::sdl::DisplayWindow::instance().finishShowing(); }

// Frames as the game presents them: everything but the background moves
// between presents, as in play (ships 2 px, aliens and parachutes falling
// 1 to 3 px, shots 8 px). In the game itself about a tenth of the picture
// changes from one frame to the next; `aliens` sets how busy the sky is.
void presentMoving(benchmark::State& state, int aliens, bool untilShown = false) {
    Game& g = game();
    if (!g.ready || !onRealServer())
        return state.SkipWithError("needs a real X server");
    const auto places = spritePlaces();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        g.display.blitAt(g.background, 0, 0, 0);
        g.display.blitAt(g.crosshair, 295 + n % 20, 280, DDBLT_KEYSRC);
        for (int i = 0; i < aliens; ++i)
            g.display.blitAt(g.sprite, places[static_cast<std::size_t>(i)].x,
                             (places[static_cast<std::size_t>(i)].y + n * (1 + i % 3)) % 430, DDBLT_KEYSRC);
        for (const Placement& p : SHIP_PLACES)
            g.display.blitAt(g.ship, (p.x + 2 * n) % 640 - 150, p.y, DDBLT_KEYSRC);
        for (int shot = 0; shot < 2; ++shot)
            g.display.blitAt(g.sprite, 295 + (8 * n + 40 * shot) % 300, 355 - (8 * n + 40 * shot) % 300,
                             DDBLT_KEYSRC);
        g.display.drawText(300, 300, "1500", 0xC864);
        waitForServer();
        state.ResumeTiming();
        presentFrame(g.context);
        if (untilShown)
            waitForServer();
    }
}

SDL_Window* gameWindow() {
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            return w;
    return nullptr;
}

// Full screen, or a window of width x height at the top left, with the
// picture scaled by `mode`; one frame is presented to settle the layout.
void showIn(bool windowed, int width, int height, platform::ScaleMode mode) {
    Game& g = game();
    SDL_Window* window = gameWindow();
    if (!window)
        return;
    platform::PortOptions options = platform::portOptions();
    options.scale = mode;
    platform::setPortOptions(options);
    if (((SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0) != windowed) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(window);
        key.key.keysym.sym = SDLK_RETURN;
        key.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&key);
        presentFrame(g.context);
    }
    if (windowed) {
        SDL_SetWindowPosition(window, 0, 0);
        SDL_SetWindowSize(window, width, height);
    }
    SDL_PumpEvents();
    presentFrame(g.context);
}

// Four ships, eight aliens under their parachutes, two shots.
void BM_PresentFrame(benchmark::State& state) {
    showIn(false, 0, 0, platform::ScaleMode::Auto);
    presentMoving(state, 16);
}
BENCHMARK(BM_PresentFrame);
void BM_PresentFrameShown(benchmark::State& state) {
    showIn(false, 0, 0, platform::ScaleMode::Auto);
    presentMoving(state, 16, true);
}
BENCHMARK(BM_PresentFrameShown);

// The same with forty moving sprites: over half the picture changes.
void BM_PresentBusyFrame(benchmark::State& state) {
    showIn(false, 0, 0, platform::ScaleMode::Auto);
    presentMoving(state, SPRITES);
}
BENCHMARK(BM_PresentBusyFrame);

// The worst case: every pixel differs from the frame before.
void presentWhole(benchmark::State& state, bool untilShown = false) {
    Game& g = game();
    if (!g.ready || !onRealServer())
        return state.SkipWithError("needs a real X server");
    std::uint16_t colour = 0x0841;
    for (auto _ : state) {
        state.PauseTiming();
        colour ^= 0x1863;
        g.display.fill(colour);
        waitForServer();
        state.ResumeTiming();
        presentFrame(g.context);
        if (untilShown)
            waitForServer();
    }
}
void BM_PresentWholePicture(benchmark::State& state) {
    showIn(false, 0, 0, platform::ScaleMode::Auto);
    presentWhole(state);
}
BENCHMARK(BM_PresentWholePicture);
void BM_PresentWholeShown(benchmark::State& state) {
    showIn(false, 0, 0, platform::ScaleMode::Auto);
    presentWhole(state, true);
}
BENCHMARK(BM_PresentWholeShown);

// Sharp scaling to 1066x800 (a 1280x800 screen) next to the whole factor 2
// at 1280x960, both in a window of that size.
void BM_PresentFitFrame(benchmark::State& state) {
    showIn(true, 1280, 800, platform::ScaleMode::Fit);
    presentMoving(state, 16);
}
BENCHMARK(BM_PresentFitFrame);
void BM_PresentIntegerFrame(benchmark::State& state) {
    showIn(true, 1280, 960, platform::ScaleMode::Integer);
    presentMoving(state, 16);
}
BENCHMARK(BM_PresentIntegerFrame);
void BM_PresentFitWhole(benchmark::State& state) {
    showIn(true, 1280, 800, platform::ScaleMode::Fit);
    presentWhole(state);
}
BENCHMARK(BM_PresentFitWhole);
void BM_PresentIntegerWhole(benchmark::State& state) {
    showIn(true, 1280, 960, platform::ScaleMode::Integer);
    presentWhole(state);
}
BENCHMARK(BM_PresentIntegerWhole);

// The same frame with SDL's blitter.
struct SdlFrame {
    SDL_Surface* screen = nullptr;
    SDL_Surface* background = nullptr;
    SDL_Surface* crosshair = nullptr;
    SDL_Surface* sprite = nullptr;
    SDL_Surface* ship = nullptr;
    SDL_Surface* text = nullptr;

    static SDL_Surface* make(int w, int h, std::uint16_t (*pixel)(int, int), bool keyed, bool rle) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<std::uint16_t*>(static_cast<char*>(s->pixels) + y * s->pitch)[x] = pixel(x, y);
        if (keyed)
            SDL_SetColorKey(s, SDL_TRUE, 0);
        SDL_SetSurfaceRLE(s, rle ? 1 : 0);
        return s;
    }
    explicit SdlFrame(bool rle) {
        screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
        background = make(640, 480, backgroundPixel, false, false);
        crosshair = make(21, 21, crosshairPixel, true, rle);
        sprite = make(48, 48, spritePixel, true, rle);
        ship = make(160, 60, shipPixel, true, rle);
        // The score, drawn once into a keyed picture of its size.
        text = make(
            40, 16, [](int x, int y) { return (x / 3 + y) % 4 == 0 ? std::uint16_t{0x67E0} : std::uint16_t{0}; },
            true, rle);
    }
    ~SdlFrame() {
        for (SDL_Surface* s : {screen, background, crosshair, sprite, ship, text})
            SDL_FreeSurface(s);
    }
    static void at(SDL_Surface* source, SDL_Surface* target, int x, int y) {
        SDL_Rect to{x, y, source->w, source->h};
        SDL_BlitSurface(source, nullptr, target, &to);
    }
    void draw(const std::vector<Placement>& places) {
        SDL_FillRect(screen, nullptr, 0);
        at(background, screen, 0, 0);
        at(crosshair, screen, 295, 280);
        for (const Placement& p : places)
            at(sprite, screen, p.x, p.y);
        for (const Placement& p : SHIP_PLACES)
            at(ship, screen, p.x, p.y);
        at(text, screen, 300, 300);
    }
};

void sdlFrame(benchmark::State& state, bool rle) {
    SdlFrame frame(rle);
    const auto places = spritePlaces();
    for (auto _ : state) {
        frame.draw(places);
        benchmark::ClobberMemory();
    }
}
void BM_SdlFrameRle(benchmark::State& state) { sdlFrame(state, true); }
void BM_SdlFrameNoRle(benchmark::State& state) { sdlFrame(state, false); }
BENCHMARK(BM_SdlFrameRle);
BENCHMARK(BM_SdlFrameNoRle);

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint16_t> from(640 * 480, 0x1234), to(640 * 480);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame);

// What showing a whole 2560x1920 picture cannot beat: copying it once.
void BM_MemcpyOutput(benchmark::State& state) {
    std::vector<std::uint32_t> from(2560 * 1920, 0x123456), to(2560 * 1920);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOutput);

} // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter;
    bench::runRepeated(argc, argv, reporter);
    auto ratio = [&](const char* name, const char* over, const char* peer) {
        if (double value = 0; reporter.ratio(over, peer, value))
            std::printf("%-48s %.2fx\n", name, value);
    };
    std::printf("\nRatios (lower is faster):\n");
    ratio("our frame / SDL blitter with RLE", "BM_SurfaceFrame", "BM_SdlFrameRle");
    ratio("our frame / SDL blitter without RLE", "BM_SurfaceFrame", "BM_SdlFrameNoRle");
    ratio("opaque background / memcpy of a frame", "BM_SurfaceBackground", "BM_MemcpyFrame");
    auto cpuRatio = [&](const char* name, const char* over, const char* peer) {
        const auto a = reporter.cpuTimes.find(over), b = reporter.cpuTimes.find(peer);
        if (a != reporter.cpuTimes.end() && b != reporter.cpuTimes.end())
            std::printf("%-48s %.2fx\n", name, a->second / b->second);
    };
    ratio("fit 1066x800 / integer 1280x960, playing frame", "BM_PresentFitFrame", "BM_PresentIntegerFrame");
    cpuRatio("  the same in CPU time", "BM_PresentFitFrame", "BM_PresentIntegerFrame");
    ratio("fit 1066x800 / integer 1280x960, every pixel", "BM_PresentFitWhole", "BM_PresentIntegerWhole");
    cpuRatio("  the same in CPU time", "BM_PresentFitWhole", "BM_PresentIntegerWhole");
    ratio("every pixel changed / copy of a 2560x1920 picture", "BM_PresentWholePicture", "BM_MemcpyOutput");
    cpuRatio("  the same in CPU time", "BM_PresentWholePicture", "BM_MemcpyOutput");
    if (SDL_Rect screen{}; onRealServer() && SDL_GetDisplayBounds(0, &screen) == 0)
        std::printf("full screen %dx%d:\n", screen.w, screen.h);
    if (reporter.times.count("BM_PresentFrame"))
        std::printf("%-48s %.3f ms (CPU %.3f ms)\n", "presentFrame, playing frame",
                    reporter.times["BM_PresentFrame"] / 1e6, reporter.cpuTimes["BM_PresentFrame"] / 1e6);
    if (reporter.times.count("BM_PresentFrameShown"))
        std::printf("%-48s %.3f ms\n", "  and the X server's copy", reporter.times["BM_PresentFrameShown"] / 1e6);
    if (reporter.times.count("BM_PresentBusyFrame"))
        std::printf("%-48s %.3f ms\n", "presentFrame, forty sprites moving",
                    reporter.times["BM_PresentBusyFrame"] / 1e6);
    if (reporter.times.count("BM_PresentWholePicture"))
        std::printf("%-48s %.3f ms (CPU %.3f ms)\n", "presentFrame, every pixel changed",
                    reporter.times["BM_PresentWholePicture"] / 1e6,
                    reporter.cpuTimes["BM_PresentWholePicture"] / 1e6);
    if (reporter.times.count("BM_PresentWholeShown"))
        std::printf("%-48s %.3f ms\n", "  and the X server's copy", reporter.times["BM_PresentWholeShown"] / 1e6);
    game().display.release();
    game().context.shutdown();
    return 0;
}
