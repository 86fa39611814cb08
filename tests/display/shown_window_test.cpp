// The display in a real X server: the picture fills the screen by a whole
// factor, or sharply to the largest 4:3 area where a whole factor would leave
// wide bars; Alt+Enter switches to a window and back, a resized window
// follows the same rule, and losing the focus in full screen gives the
// desktop back.
#include "hresult_names.h"
#include "real_display.h"

#include "display/window.h"
#include "platform/port_options.h"
#include "system/pause.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// The whole X screen, read once.
struct ScreenImage {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    unsigned long at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
ScreenImage grabScreen() {
    ScreenImage shot;
    Display* x11 = XOpenDisplay(nullptr);
    if (!x11)
        return shot;
    XSync(x11, False);
    shot.width = DisplayWidth(x11, DefaultScreen(x11));
    shot.height = DisplayHeight(x11, DefaultScreen(x11));
    XImage* image = XGetImage(x11, DefaultRootWindow(x11), 0, 0, static_cast<unsigned>(shot.width),
                              static_cast<unsigned>(shot.height), AllPlanes, ZPixmap);
    if (image) {
        shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                shot.pixels[static_cast<std::size_t>(y) * shot.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(x11);
    return shot;
}

// The bounds of what is not black within a part of the screen.
struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
};
Bounds pictureBounds(const ScreenImage& shot, int x0, int y0, int x1, int y1) {
    int minX = x1, minY = y1, maxX = x0 - 1, maxY = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (shot.at(x, y) != 0) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    return maxX < minX ? Bounds{} : Bounds{minX - x0, minY - y0, maxX - minX + 1, maxY - minY + 1};
}

// A line of the screen across a picture of one-pixel stripes, white and blue
// from the first: every stripe must be a solid run of its exact colour, one
// to ceil(scale) pixels long, and between two stripes at most one pixel that
// mixes them. Empty when it is so, else what is wrong.
std::string checkStripes(const std::vector<unsigned long>& line, int stripes) {
    const int longest = static_cast<int>(std::ceil(static_cast<double>(line.size()) / stripes));
    int runs = 0, run = 0, mixedInARow = 0;
    unsigned long colour = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned long p = line[i];
        const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        const bool solid = p == 0xFFFFFF || p == 0x0000FF;
        if (!solid) {
            if (r != g || b != 0xFF || r == 0 || r == 0xFF)
                return "pixel " + std::to_string(i) + " is neither a stripe nor a mix of two";
            if (++mixedInARow > 1 || runs == 0)
                return "blur wider than one line at " + std::to_string(i);
            continue;
        }
        if (runs > 0 && p == colour && mixedInARow == 0) {
            if (++run > longest)
                return "stripe " + std::to_string(runs - 1) + " longer than " + std::to_string(longest);
        } else {
            if (runs > 0 && p == colour)
                return "a mix inside stripe " + std::to_string(runs - 1);
            if (runs == 0 && p != 0xFFFFFF)
                return "the first stripe is not white";
            colour = p, run = 1, ++runs;
        }
        mixedInARow = 0;
    }
    if (mixedInARow > 0)
        return "the line ends in a mix";
    return runs == stripes ? std::string()
                           : std::to_string(runs) + " solid stripes for " + std::to_string(stripes) + " pixels";
}

void sendEvent(SDL_Event event) {
    SDL_PushEvent(&event); // the display's event watch sees it here
}

// The screenshot key pressed in the game's window.
SDL_Event screenshotKey() {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(gameSdlWindow());
    key.key.keysym.scancode = SDL_SCANCODE_F12;
    key.key.keysym.sym = SDLK_F12;
    return key;
}

class ShownDisplay : public RealDisplay {
  protected:
    void SetUp() override {
        saved = platform::portOptions();
        RealDisplay::SetUp();
    }
    void TearDown() override {
        RealDisplay::TearDown();
        platform::setPortOptions(saved);
    }
    void scaleBy(platform::ScaleMode mode) {
        platform::PortOptions options = platform::portOptions();
        options.scale = mode;
        platform::setPortOptions(options);
    }
    void paint(const std::function<std::uint16_t(int, int)>& pixelAt) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = DD_SURFACE_DESC_SIZE;
        ASSERT_EQ(display.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (int y = 0; y < 480; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(static_cast<char*>(desc.lpSurface) + y * desc.lPitch);
            for (int x = 0; x < 640; ++x)
                row[x] = pixelAt(x, y);
        }
        display.surface->Unlock(nullptr);
        presentFrame(context);
        SDL_Delay(50);
    }
    void altEnter() {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(gameSdlWindow());
        key.key.keysym.sym = SDLK_RETURN;
        key.key.keysym.mod = KMOD_LALT;
        sendEvent(key);
    }

    platform::PortOptions saved;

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

// Where the picture lands on the screens players have: a whole factor where
// it fills three quarters of the height, else the largest 4:3 area. Each
// screen size runs in an X server of its own.
TEST_F(ShownDisplay, PictureTakesTheWholeFactorOrTheLargestFourByThree) {
    struct Case {
        int screenWidth, screenHeight;
        Bounds picture;
    };
    const Case cases[] = {
        {1400, 1000, {60, 20, 1280, 960}},  // factor 2 fills 96 %
        {1920, 1080, {320, 60, 1280, 960}}, // factor 2 fills 89 %
        {2560, 1440, {320, 0, 1920, 1440}}, // factor 3 fills it all
        {1366, 768, {168, 0, 1024, 768}},   // factor 1 would fill 63 %
        {1280, 800, {104, 0, 1066, 800}},   // 60 %
        {1600, 900, {200, 0, 1200, 900}},   // 53 %
    };
    frame(0xFFFF);
    const ScreenImage shot = grabScreen();
    ASSERT_FALSE(shot.pixels.empty());
    const Case* expected = nullptr;
    for (const Case& c : cases)
        if (c.screenWidth == shot.width && c.screenHeight == shot.height)
            expected = &c;
    if (!expected)
        GTEST_SKIP() << "no expectation for a " << shot.width << "x" << shot.height << " screen";
    const Bounds got = pictureBounds(shot, 0, 0, shot.width, shot.height);
    EXPECT_EQ(got.left, expected->picture.left);
    EXPECT_EQ(got.top, expected->picture.top);
    EXPECT_EQ(got.width, expected->picture.width);
    EXPECT_EQ(got.height, expected->picture.height);
}

// Sharp at any size: one-pixel stripes across and down come out as solid
// blocks of their exact colours with at most one mixed line between two.
TEST_F(ShownDisplay, FitKeepsEveryPixelASolidBlock) {
    scaleBy(platform::ScaleMode::Fit);
    frame(0xFFFF);
    const ScreenImage blank = grabScreen();
    const Bounds at = pictureBounds(blank, 0, 0, blank.width, blank.height);
    ASSERT_GT(at.width, 640);

    paint([](int x, int) { return static_cast<std::uint16_t>(x % 2 ? 0x001F : 0xFFFF); });
    ScreenImage shot = grabScreen();
    for (int y : {at.top, at.top + at.height / 2, at.top + at.height - 1}) {
        std::vector<unsigned long> line;
        for (int x = at.left; x < at.left + at.width; ++x)
            line.push_back(shot.at(x, y));
        EXPECT_EQ(checkStripes(line, 640), "") << "across, screen row " << y;
    }

    paint([](int, int y) { return static_cast<std::uint16_t>(y % 2 ? 0x001F : 0xFFFF); });
    shot = grabScreen();
    for (int x : {at.left, at.left + at.width / 2, at.left + at.width - 1}) {
        std::vector<unsigned long> line;
        for (int y = at.top; y < at.top + at.height; ++y)
            line.push_back(shot.at(x, y));
        EXPECT_EQ(checkStripes(line, 480), "") << "down, screen column " << x;
    }
}

// Every RGB565 value, in each of its screen pixels, expanded to 8 bits per
// channel by repeating its top bits. Also run on a screen whose rows do not
// all start on 16 bytes, where the rows are written in two ways.
TEST_F(ShownDisplay, EveryColourArrivesExactly) {
    scaleBy(platform::ScaleMode::Integer);
    frame(0);
    const Placement at = pictureOnScreen();
    ASSERT_GE(at.factor, 1);
    DDSURFACEDESC2 desc{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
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

// The game's thread sleeps between frames. A present that waited for the X
// server's reply would wake it once more every frame, and last as long as
// the server takes to copy the picture.
TEST_F(ShownDisplay, PresentSendsThePictureWithoutWaitingForTheServer) {
    Surface& square = makePicture(10, 10, [](int, int) { return 0x0000FFu; });
    frame(0xF800);
    long waits = 0;
    for (int i = 0; i < 30; ++i) {
        display.fill(0xF800);
        display.blitAt(square, 20 * i, 200, 0);
        platform::sdl::DisplayWindow::instance().finishShowing(); // the server is done with the last one
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        presentFrame(context);
        getrusage(RUSAGE_THREAD, &after);
        waits += after.ru_nvcsw - before.ru_nvcsw;
    }
    EXPECT_EQ(waits, 0) << "times the present slept";
    SDL_Delay(50);
    EXPECT_EQ(screenPixel(60 + 2 * 585, 20 + 2 * 205), 0x0000FFul) << "the last picture reached the screen";
    EXPECT_EQ(screenPixel(60 + 2 * 565, 20 + 2 * 205), 0xFF0000ul);
}

// The shared-memory segments this process made that are not marked to go
// once every side has let go of them: each would outlive the game.
int segmentsLeftBehind() {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line); // the column names
    int left = 0;
    while (std::getline(table, line)) {
        long key = 0, id = 0, size = 0, creator = 0;
        unsigned perms = 0;
        if (std::sscanf(line.c_str(), "%ld %ld %o %ld %ld", &key, &id, &perms, &size, &creator) == 5 &&
            creator == getpid() && !(perms & 01000)) // SHM_DEST
            ++left;
    }
    return left;
}

// Each size of window gets a segment of its own. On a screen whose pixels
// SDL cannot draw (30-bit colour) none may be made, though the display mode
// is then refused.
TEST(SharedMemory, NoSegmentOutlivesTheGame) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = WND_CLASS_SIZE;
    windowClass.lpfnWndProc = testWindowProc;
    windowClass.lpszClassName = "SEGMENTTEST";
    RegisterClassExA(&windowClass);
    mainWindow = CreateWindowExA(0, "SEGMENTTEST", "segment test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    {
        MediaContext context;
        Surface display;
        ASSERT_MEDIA(MEDIA_OK, context.init(MEDIA_NO_INPUT | MEDIA_NO_SOUND | MEDIA_NO_MUSIC));
        if (context.setVideoMode(display, 640, 480, 16, 1) == MEDIA_OK) {
            for (int i = 0; i < 3; ++i) {
                display.fill(0xF800);
                presentFrame(context);
                SDL_Delay(20);
            }
        }
        display.release();
        context.shutdown();
    }
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
    EXPECT_EQ(segmentsLeftBehind(), 0);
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

// A window the player resizes keeps the rule of the full screen.
TEST_F(ShownDisplay, ResizedWindowFollowsTheSameRule) {
    SDL_Window* window = gameSdlWindow();
    ASSERT_NE(window, nullptr);
    frame(0xFFFF);
    altEnter();
    frame(0xFFFF);
    ASSERT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, SDL_WINDOW_RESIZABLE) << "the window can be resized";
    struct Case {
        int width, height;
        Bounds picture;
    };
    const Case cases[] = {
        {900, 700, {0, 12, 900, 675}},     // factor 1 would fill 71 % of the width
        {1300, 990, {8, 15, 1280, 960}},   // factor 2 fills 98 %
        {1000, 1000, {0, 125, 1000, 750}}, // 64 %
    };
    for (const Case& c : cases) {
        SDL_SetWindowPosition(window, 0, 0);
        SDL_SetWindowSize(window, c.width, c.height);
        frame(0xFFFF);
        frame(0xFFFF);
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        const ScreenImage shot = grabScreen();
        ASSERT_LE(x + w, shot.width);
        ASSERT_LE(y + h, shot.height);
        const Bounds got = pictureBounds(shot, x, y, x + w, y + h);
        EXPECT_EQ(got.left, c.picture.left) << c.width << "x" << c.height;
        EXPECT_EQ(got.top, c.picture.top) << c.width << "x" << c.height;
        EXPECT_EQ(got.width, c.picture.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.picture.height) << c.width << "x" << c.height;
    }
}

// F12 saves the picture as the game drew it, whatever the scaling, as a
// PNG named by the date and time in the pictures folder, which is made when
// missing; a picture saved again in the same second gets a number.
TEST_F(ShownDisplay, F12SavesThePictureAsAPngAndNeverReplacesOne) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(scratchPath("pictures")) / "made";
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{folder.parent_path()};
    ASSERT_EQ(setenv("XDG_PICTURES_DIR", folder.c_str(), 1), 0);
    auto colourAt = [](int x, int y) { return static_cast<std::uint16_t>((y * 640 + x) * 13); };
    paint(colourAt);
    const SDL_Event key = screenshotKey();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        sendEvent(key);
        paint(colourAt); // each frame is drawn anew, as the game does
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u) << said;
    // morvanta-YYYY-MM-DD-HHMMSS.png, then -2 and -3 for the same second.
    const auto named = [](const std::string& name) {
        const std::string shape = "morvanta-0000-00-00-000000";
        if (name.size() < shape.size() + 4 || name.compare(0, 9, "morvanta-") != 0)
            return false;
        for (std::size_t i = 9; i < shape.size(); ++i)
            if ((shape[i] == '0') != (std::isdigit(static_cast<unsigned char>(name[i])) != 0) ||
                (shape[i] == '-' && name[i] != '-'))
                return false;
        const std::string rest = name.substr(shape.size());
        return rest == ".png" || rest == "-2.png" || rest == "-3.png";
    };
    for (const std::string& name : names) {
        EXPECT_TRUE(named(name)) << name;
        EXPECT_NE(said.find((folder / name).string()), std::string::npos) << "stderr names " << name;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (folder / name).c_str())) << name;
        image.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << name;
        ASSERT_EQ(image.width, 640u);
        ASSERT_EQ(image.height, 480u);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const unsigned p = colourAt(x, y), r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                const std::uint8_t* got = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
                if ((got[0] != (r << 3 | r >> 2) || got[1] != (g << 2 | g >> 4) || got[2] != (b << 3 | b >> 2)) &&
                    wrong++ < 3)
                    ADD_FAILURE() << name << " (" << x << ", " << y << ")";
            }
    }
}

TEST_F(ShownDisplay, PictureThatCannotBeSavedSaysSoOnceAndPlayGoesOn) {
    ASSERT_EQ(setenv("XDG_PICTURES_DIR", "/dev/null/pictures", 1), 0);
    frame(0x001F);
    const SDL_Event key = screenshotKey();
    ::testing::internal::CaptureStderr();
    sendEvent(key);
    frame(0xF800);
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("/dev/null/pictures"), std::string::npos) << said;
    const Placement at = pictureOnScreen();
    frame(0x07E0);
    EXPECT_EQ(screenPixel(at.left + 10, at.top + 10), 0x00FF00ul) << "frames are still shown";
}

// A pause shows the last picture with a darker band and the word over its
// middle, drawn by the window and gone with the next frame; F12 meanwhile
// saves the picture as the game drew it, without the band.
TEST_F(ShownDisplay, PauseLineLiesOverTheLastPictureUntilTheNextFrame) {
    namespace fs = std::filesystem;
    const Placement at = pictureOnScreen();
    ASSERT_GE(at.factor, 1);
    auto shown = [&at](int x, int y) { return screenPixel(at.left + at.factor * x, at.top + at.factor * y); };
    frame(0xFFFF);
    platform::sdl::setPaused(platform::sdl::PauseReason::Player, true);
    SDL_Delay(50);
    EXPECT_EQ(shown(320, 30), 0xFFFFFFul) << "above the band the picture stays";
    EXPECT_EQ(shown(5, 240), 0x393C39ul) << "the band darkens the picture";
    const ScreenImage shot = grabScreen();
    int white = 0;
    for (int y = 225; y < 255; ++y)
        for (int x = 250; x < 390; ++x)
            white += shot.at(at.left + at.factor * x, at.top + at.factor * y) == 0xFFFFFF;
    EXPECT_GT(white, 40) << "the word on the band";

    const fs::path folder = scratchPath("paused-pictures");
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{folder};
    ASSERT_EQ(setenv("XDG_PICTURES_DIR", folder.c_str(), 1), 0);
    const SDL_Event key = screenshotKey();
    ::testing::internal::CaptureStderr();
    sendEvent(key);
    platform::sdl::refreshDisplayWhilePaused();
    ::testing::internal::GetCapturedStderr();
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_TRUE(fs::exists(folder));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, entry.path().c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0xFF), static_cast<long>(rgb.size())) << "no band in the file";
    }

    platform::sdl::setPaused(platform::sdl::PauseReason::Player, false);
    frame(0xFFFF);
    EXPECT_EQ(shown(5, 240), 0xFFFFFFul) << "the next frame replaces the band";
}

// Looking away leaves the game where it is: neither a window nor minimised.
TEST_F(ShownDisplay, LosingFocusInFullScreenStaysInFullScreen) {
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
    EXPECT_EQ(w, 1400) << "full screen is kept";
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED, 0u);

    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    sendEvent(focus);
    frame(0x001F);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1400) << "still full screen with the focus";
}

} // namespace
} // namespace display_test
