// Full screen and window under a real window manager (openbox): the game
// asks the manager for full screen, which then covers the whole screen from
// (0, 0) with the whole picture, and Alt+Enter brings the window back where
// and as large as the player left it.
#include "desktop_screen.h"
#include "run_process.h"
#include "x11_session.h"

#include <gtest/gtest.h>
// After the test library: its names collide with Xlib's macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using e2e::Bounds;
using e2e::waitUntil;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";

class UnderWindowManager : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        manager_ = new checktest::Child({OPENBOX}, checktest::RunOptions{});
        waitUntil([] { return managerRuns(); }, 10000);
    }
    static void TearDownTestSuite() {
        delete manager_;
        manager_ = nullptr;
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(display_, nullptr) << "no X display";
        ASSERT_TRUE(managerRuns()) << "openbox did not start: " << manager_->err();
        char name[] = "/tmp/morvanta-wm-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        scratch_ = name;
    }
    void TearDown() override {
        if (game_)
            game_->stop(SIGTERM);
        if (HasFailure() && !last_.pixels.empty()) {
            last_.savePpm((scratch_ / "last.ppm").string());
            std::fprintf(stderr, "screen kept in %s\n", (scratch_ / "last.ppm").c_str());
        } else {
            fs::remove_all(scratch_);
        }
    }

    // The manager's own window names itself, as on a running desktop.
    static bool managerRuns() {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        const Window root = DefaultRootWindow(display_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return false;
        const bool named = count == 1;
        XFree(data);
        return named;
    }

    void start(const std::string& option) {
        checktest::RunOptions options;
        options.cwd = gameDir;
        options.env = {"SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + (scratch_ / "config").string(),
                       "XDG_STATE_HOME=" + (scratch_ / "state").string()};
        game_ = std::make_unique<checktest::Child>(
            std::vector<std::string>{gameDir + "/morvanta", "--no-record", option}, options);
    }

    // The game's own window (not the frame the manager puts around it).
    Window gameWindow() const { return x_.findWindow(gameTitle); }

    bool fullScreenState(Window window) const {
        const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return false;
        bool found = false;
        for (unsigned long i = 0; i < count; ++i)
            found = found || reinterpret_cast<const unsigned long*>(data)[i] == fullScreen;
        XFree(data);
        return found;
    }

    // Rows of 32-bit pixels start on 16 bytes: the picture may lie up to
    // three pixels left of the middle.
    static bool placed(const Bounds& got, const Bounds& wanted) {
        return got.width == wanted.width && got.height == wanted.height && got.top == wanted.top &&
               got.left <= wanted.left && got.left >= wanted.left - 3;
    }

    Bounds geometry(Window window) const {
        const e2e::XSession::Geometry g = x_.geometry(window);
        return {g.x, g.y, g.width, g.height};
    }

    // Waits for the window to settle in full screen with the whole picture
    // over the screen, and checks it.
    void expectFullScreen(const char* when) {
        SCOPED_TRACE(when);
        const Window window = gameWindow();
        ASSERT_NE(window, 0ul);
        const e2e::Screenshot screen = x_.grab();
        const Bounds whole{0, 0, screen.width, screen.height};
        const Bounds picture = e2e::expectedPicture(0, 0, screen.width, screen.height);
        const bool settled = waitUntil(
            [&] { return geometry(window) == whole && placed(e2e::pictureBounds(last_ = x_.grab()), picture); },
            10000);
        EXPECT_TRUE(settled) << "window " << geometry(window) << ", picture " << e2e::pictureBounds(last_)
                             << "; wanted " << whole << " and " << picture;
        EXPECT_TRUE(fullScreenState(window)) << "the window manager knows it is full screen";
    }

    // Waits for the window to settle at `where`, then checks the picture
    // fills it by the game's rule.
    void expectWindow(const char* when, const Bounds& where) {
        SCOPED_TRACE(when);
        const Window window = gameWindow();
        ASSERT_NE(window, 0ul);
        const Bounds picture = e2e::expectedPicture(where.left, where.top, where.width, where.height);
        const bool settled = waitUntil(
            [&] {
                return geometry(window) == where && placed(e2e::pictureBounds(last_ = x_.grab(), where), picture);
            },
            10000);
        EXPECT_TRUE(settled) << "window " << geometry(window) << ", picture " << e2e::pictureBounds(last_, where)
                             << "; wanted " << where << " and " << picture;
        EXPECT_FALSE(fullScreenState(window));
    }

    static void altEnter() { ASSERT_TRUE(e2e::xdotool("key alt+Return")); }
    // A key held as long as a person holds it.
    static void press(const std::string& key) {
        ASSERT_TRUE(e2e::xdotool("keydown " + key));
        e2e::sleepMs(120);
        ASSERT_TRUE(e2e::xdotool("keyup " + key));
        e2e::sleepMs(250);
    }

    static Display* display_;
    static checktest::Child* manager_;
    e2e::XSession x_;
    fs::path scratch_;
    std::unique_ptr<checktest::Child> game_;
    e2e::Screenshot last_;
};
Display* UnderWindowManager::display_ = nullptr;
checktest::Child* UnderWindowManager::manager_ = nullptr;

// The first window is the largest whole multiple of the picture that fits,
// in the middle of the screen (its frame shifts it by a few pixels).
bool firstWindow(const Bounds& got, int screenWidth, int screenHeight) {
    const int factor = std::max(1, std::min(screenWidth / 640, screenHeight / 480));
    return got.width == 640 * factor && got.height == 480 * factor &&
           std::abs(got.left + got.width / 2 - screenWidth / 2) <= 24 &&
           std::abs(got.top + got.height / 2 - screenHeight / 2) <= 24;
}

TEST_F(UnderWindowManager, FullScreenCoversTheScreenAndTheWindowComesBackAsThePlayerLeftIt) {
    for (const std::string option : {"--window", "--fullscreen"}) {
        SCOPED_TRACE(option);
        start(option);
        ASSERT_NE(x_.waitForWindow(gameTitle, 15000), 0ul) << game_->err();
        const e2e::Screenshot screen = x_.grab();
        if (option == "--fullscreen") {
            expectFullScreen("at the start");
            altEnter();
        }
        Bounds first;
        EXPECT_TRUE(waitUntil(
            [&] {
                first = geometry(gameWindow());
                return firstWindow(first, screen.width, screen.height);
            },
            10000))
            << first;
        expectWindow("the first window", first);

        altEnter();
        expectFullScreen("after Alt+Enter");
        altEnter();
        expectWindow("back in a window", first);

        // The player moves and resizes it; full screen and back keeps that.
        const Window window = gameWindow();
        ASSERT_TRUE(e2e::xdotool("windowsize " + std::to_string(window) + " 800 600"));
        ASSERT_TRUE(e2e::xdotool("windowmove " + std::to_string(window) + " 100 50"));
        Bounds moved;
        ASSERT_TRUE(waitUntil(
            [&] {
                moved = geometry(window);
                return moved.width == 800 && moved.height == 600 && moved.left != first.left;
            },
            10000))
            << geometry(window);
        expectWindow("moved and resized", moved);
        for (int round = 0; round < 2; ++round) {
            altEnter();
            expectFullScreen("again");
            altEnter();
            expectWindow("where the player left it", moved);
        }
        game_->stop(SIGTERM);
        EXPECT_EQ(game_->status(), 0) << game_->err();
        game_.reset();
    }
}

// The window goes to full screen and back under a pointer the player does
// not touch: the pointer is then elsewhere in the picture, and the menu's
// cursor stays where the keys put it.
TEST_F(UnderWindowManager, AWindowMovingUnderAStillPointerLeavesTheMenusCursorAlone) {
    start("--window");
    ASSERT_NE(x_.waitForWindow(gameTitle, 15000), 0ul) << game_->err();
    const Window window = gameWindow();
    ASSERT_TRUE(e2e::xdotool("windowmove --sync " + std::to_string(window) + " 0 0"));
    Bounds at;
    ASSERT_TRUE(waitUntil(
        [&] {
            at = geometry(window);
            return at.width == 640 && at.left < 40 && at.top < 40;
        },
        10000))
        << at;
    ASSERT_TRUE(e2e::xdotool("windowfocus --sync " + std::to_string(window)));
    press("p");
    // The pause lets the pointer go: the player puts it over the window,
    // below the first page's rows, over one of the Settings page in the
    // window and over another once full screen puts the picture in the
    // middle of the screen.
    for (int x : {500, 504}) {
        ASSERT_TRUE(e2e::xdotool("mousemove " + std::to_string(at.left + x) + " " + std::to_string(at.top + 200)));
        e2e::sleepMs(300);
    }
    press("Down");
    press("Return"); // Settings, the cursor on Full screen
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        press("Right");
        const bool wanted = round % 2 == 1;
        EXPECT_TRUE(waitUntil([&] { return fullScreenState(gameWindow()) == wanted; }, 10000));
        e2e::sleepMs(700); // for what the window manager's moves make SDL report
    }
    const fs::path file = scratch_ / "config/morvanta/morvanta.conf";
    std::string settings;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::ifstream in(file);
            std::stringstream all;
            all << in.rdbuf();
            settings = all.str();
            return settings.find("fullscreen = yes\n") != std::string::npos;
        },
        3000))
        << settings;
    std::istringstream lines(settings);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.empty() || line[0] == '#' || line.starts_with("fullscreen = "))
            << "nothing but full screen changed: " << line;
    game_->stop(SIGTERM);
    EXPECT_EQ(game_->status(), 0) << game_->err();
    game_.reset();
}

} // namespace
