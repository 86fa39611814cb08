// Full screen and window under real window managers that frame windows each
// their own way (openbox, icewm, fluxbox): the game asks the manager for
// full screen, which then covers the whole screen from (0, 0) with the whole
// picture; Alt+Enter brings the window back where and as large as the player
// left it, however often; and looking away from the game in full screen
// leaves it there, paused.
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
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using e2e::Bounds;
using e2e::waitUntil;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";
// How long a window may take to be framed and drawn where it belongs: a
// manager just started, beside many other tests, was seen to take over ten
// seconds with the game's first window.
constexpr int SETTLE_MS = 30000;

struct Manager {
    const char* name;
    const char* program;
};
void PrintTo(const Manager& manager, std::ostream* out) { *out << manager.name; }

// One manager at a time on the test's X server, started for each test with
// a home folder of its own (some write their settings there).
class UnderWindowManager : public ::testing::TestWithParam<Manager> {
  protected:
    static void SetUpTestSuite() { display_ = XOpenDisplay(nullptr); }
    static void TearDownTestSuite() {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(display_, nullptr) << "no X display";
        char name[] = "/tmp/morvanta-wm-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        scratch_ = name;
        fs::create_directories(scratch_ / "home/.fluxbox");
        // Fluxbox's wallpaper fails on a bare server, and a box saying so
        // would take the focus from the game.
        std::ofstream(scratch_ / "home/.fluxbox/overlay") << "background: none\n";
        manager_ =
            std::make_unique<checktest::Child>(std::vector<std::string>{GetParam().program},
                                               checktest::RunOptions{"", {"HOME=" + (scratch_ / "home").string()}});
        ASSERT_TRUE(waitUntil([] { return managerRuns(); }, 15000))
            << GetParam().name << " did not start: " << manager_->err();
    }
    void TearDown() override {
        if (game_)
            game_->stop(SIGTERM);
        if (manager_) {
            manager_->stop(SIGTERM);
            // Its windows go with its connection; the next one starts afresh.
            waitUntil([] { return !managerRuns(); }, 10000);
        }
        if (HasFailure() && !last_.pixels.empty()) {
            last_.savePpm((scratch_ / "last.ppm").string());
            std::fprintf(stderr, "screen kept in %s\n", (scratch_ / "last.ppm").c_str());
        } else {
            fs::remove_all(scratch_);
        }
    }

    // The window the root names for the manager exists and names itself, as
    // on a running desktop (a manager that has gone leaves the root's name).
    static Window namedWindow(Window window) {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return None;
        const Window named = count == 1 && format == 32 ? *reinterpret_cast<const unsigned long*>(data) : None;
        XFree(data);
        return named;
    }
    static bool managerRuns() {
        const Window manager = namedWindow(DefaultRootWindow(display_));
        return manager != None && namedWindow(manager) == manager;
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

    // Whether the manager's _NET_WM_STATE of the window holds the state named.
    static bool hasState(Window window, const char* name) {
        const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        const Atom wanted = XInternAtom(display_, name, False);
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
            found = found || reinterpret_cast<const unsigned long*>(data)[i] == wanted;
        XFree(data);
        return found;
    }
    static bool fullScreenState(Window window) { return hasState(window, "_NET_WM_STATE_FULLSCREEN"); }

    // The window's WM_STATE as its manager set it: 1 normal, 3 iconic, -1
    // none.
    static long wmState(Window window) {
        const Atom property = XInternAtom(display_, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, property, 0, 2, False, property, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return -1;
        const long state = count >= 1 && format == 32 ? *reinterpret_cast<const long*>(data) : -1;
        XFree(data);
        return state;
    }

    // The window's geometry once it has stayed the same for half a second.
    Bounds settledGeometry(Window window, int timeoutMs) const {
        Bounds now = geometry(window), before;
        int still = 0;
        for (int waited = 0; waited < timeoutMs && still < 5; waited += 100) {
            e2e::sleepMs(100);
            before = now;
            now = geometry(window);
            still = now == before ? still + 1 : 0;
        }
        return now;
    }

    // Whether the screen changes within a third of a second, tried until the
    // time is up.
    bool movingWithin(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 300) {
            const e2e::Screenshot before = x_.grab();
            e2e::sleepMs(300);
            if (x_.grab().pixels != before.pixels)
                return true;
        }
        return false;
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
            SETTLE_MS);
        EXPECT_TRUE(settled) << "window " << geometry(window) << ", picture " << e2e::pictureBounds(last_)
                             << "; wanted " << whole << " and " << picture;
        if (!settled) // the last picture is kept by then
            last_.savePpm((scratch_ / (std::string(when) + ".ppm")).string());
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
            SETTLE_MS);
        EXPECT_TRUE(settled) << "window " << geometry(window) << ", picture " << e2e::pictureBounds(last_, where)
                             << "; wanted " << where << " and " << picture;
        EXPECT_FALSE(fullScreenState(window));
    }

    // Held as long as a person holds it.
    static void altEnter() { ASSERT_TRUE(e2e::xdotool("keydown alt+Return sleep 0.12 keyup alt+Return")); }
    static void press(const std::string& key) {
        ASSERT_TRUE(e2e::xdotool("keydown " + key));
        e2e::sleepMs(120);
        ASSERT_TRUE(e2e::xdotool("keyup " + key));
        e2e::sleepMs(250);
    }

    static Display* display_;
    std::unique_ptr<checktest::Child> manager_;
    e2e::XSession x_;
    fs::path scratch_;
    std::unique_ptr<checktest::Child> game_;
    e2e::Screenshot last_;
};
Display* UnderWindowManager::display_ = nullptr;

// The first window is the largest whole multiple of the picture that fits,
// in the middle of the screen (its frame shifts it by a few pixels).
bool firstWindow(const Bounds& got, int screenWidth, int screenHeight) {
    const int factor = std::max(1, std::min(screenWidth / 640, screenHeight / 480));
    return got.width == 640 * factor && got.height == 480 * factor &&
           std::abs(got.left + got.width / 2 - screenWidth / 2) <= 24 &&
           std::abs(got.top + got.height / 2 - screenHeight / 2) <= 24;
}

TEST_P(UnderWindowManager, FullScreenCoversTheScreenAndTheWindowComesBackAsThePlayerLeftIt) {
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
            SETTLE_MS))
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
            SETTLE_MS))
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

// From a 640x480 window, ten trips to full screen and back. A place asked
// for before the manager has framed the window again lands it off by the
// frame's width and title bar, further each trip; the place is looked at
// once the window has stopped moving, so passing through it is not enough.
TEST_P(UnderWindowManager, TenRoundTripsFromAWindowBringItBackWithinAPixel) {
    start("--window");
    ASSERT_NE(x_.waitForWindow(gameTitle, 15000), 0ul) << game_->err();
    const Window window = gameWindow();
    Bounds first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = geometry(window);
            return first.width == 640 && first.height == 480; // the largest multiple on 1366x768
        },
        10000))
        << first;
    first = settledGeometry(window, 5000);
    for (int trip = 1; trip <= 10; ++trip) {
        SCOPED_TRACE("trip " + std::to_string(trip));
        altEnter();
        expectFullScreen("in full screen");
        altEnter();
        ASSERT_TRUE(waitUntil([&] { return !fullScreenState(window); }, 10000));
        const Bounds back = settledGeometry(window, 10000);
        ASSERT_TRUE(std::abs(back.left - first.left) <= 1 && std::abs(back.top - first.top) <= 1 &&
                    back.width == first.width && back.height == first.height)
            << "back at " << back << ", left at " << first;
    }
}

// Another window takes the focus from the game in full screen, as a chat or
// a second screen would: the game stays mapped, in full screen over the
// screen, paused; with the focus back it plays on, still in full screen.
TEST_P(UnderWindowManager, LosingTheFocusInFullScreenLeavesTheGameThereAndPaused) {
    start("--fullscreen");
    ASSERT_NE(x_.waitForWindow(gameTitle, 15000), 0ul) << game_->err();
    expectFullScreen("at the start");
    const Window window = gameWindow();
    ASSERT_TRUE(e2e::xdotool("windowfocus --sync " + std::to_string(window)));
    ASSERT_TRUE(movingWithin(15000)) << "nothing moves on the screen in play";

    const Window away = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0, 0, 0);
    XMapRaised(display_, away);
    XSync(display_, False);
    ASSERT_TRUE(waitUntil(
        [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(display_, away, &attributes) && attributes.map_state == IsViewable;
        },
        10000));
    // Some managers hand the focus back to a full-screen window at first:
    // it is taken away again until the game stands still.
    bool paused = false;
    for (int waited = 0; waited < 10000 && !paused; waited += 600) {
        XSetInputFocus(display_, away, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        e2e::sleepMs(300);
        const e2e::Screenshot before = x_.grab();
        e2e::sleepMs(300);
        paused = x_.grab().pixels == before.pixels;
    }
    EXPECT_TRUE(paused) << "the game did not pause";
    e2e::sleepMs(1000); // time to be minimised, or to leave full screen
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(wmState(window), 1) << "WM_STATE: 1 is normal, 3 iconic";
    EXPECT_FALSE(hasState(window, "_NET_WM_STATE_HIDDEN"));
    EXPECT_TRUE(fullScreenState(window));
    const e2e::Screenshot screen = x_.grab();
    EXPECT_EQ(geometry(window), (Bounds{0, 0, screen.width, screen.height}));

    XDestroyWindow(display_, away);
    XSync(display_, False);
    ASSERT_TRUE(e2e::xdotool("windowfocus --sync " + std::to_string(window)));
    EXPECT_TRUE(movingWithin(10000)) << "the game did not go on with the focus back";
    expectFullScreen("with the focus back");
}

// The window goes to full screen and back under a pointer the player does
// not touch: the pointer is then elsewhere in the picture, and the menu's
// cursor stays where the keys put it.
TEST_P(UnderWindowManager, AWindowMovingUnderAStillPointerLeavesTheMenusCursorAlone) {
    start("--window");
    ASSERT_NE(x_.waitForWindow(gameTitle, 15000), 0ul) << game_->err();
    const Window window = gameWindow();
    settledGeometry(window, 5000); // placed by the game and framed by the manager first
    Bounds at;
    ASSERT_TRUE(waitUntil(
        [&] {
            e2e::xdotool("windowmove " + std::to_string(window) + " 0 0");
            e2e::sleepMs(200);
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

INSTANTIATE_TEST_SUITE_P(Managers, UnderWindowManager,
                         ::testing::Values(Manager{"openbox", OPENBOX}, Manager{"icewm", ICEWM},
                                           Manager{"fluxbox", FLUXBOX}),
                         [](const ::testing::TestParamInfo<Manager>& info) { return std::string(info.param.name); });

} // namespace
