// The game on native Wayland, as a player on a Wayland desktop meets it
// with SDL_VIDEODRIVER=wayland: a compositor of its own (sway, headless,
// drawing in memory), a virtual keyboard and pointer, its screenshots and
// its view of the window. Full screen is the compositor's, Alt+Enter gives a
// window and back, P pauses, F12 saves the picture, Esc Esc ends the game,
// and the mouse aims and ends it too.
//
// sway refuses to run as root: as root every program here runs as the
// unprivileged user 65534, on a copy of the game that user can read.
#include "desktop_screen.h"
#include "game_screen.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using e2e::Bounds;
using e2e::waitUntil;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";
constexpr uid_t NOBODY = 65534;

// What the compositor says of the game window.
struct WindowState {
    int fullScreenMode = -1;
    Bounds rect;
};

class NativeWayland : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/morvanta-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        scratch_ = name;
        fs::permissions(scratch_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        runtime_ = scratch_ / "runtime";
        home_ = scratch_ / "home";
        game_ = scratch_ / "game";
        fs::create_directories(runtime_);
        fs::create_directories(home_);
        fs::permissions(runtime_, fs::perms::owner_all);
        fs::copy(gameDir, game_, fs::copy_options::recursive);
        std::ofstream(scratch_ / "sway.conf") << "output HEADLESS-1 mode 1366x768\n";
        const std::string keys = (scratch_ / "keys").string(), pointer = (scratch_ / "pointer").string();
        ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(pointer.c_str(), 0600), 0);
        // Each program ends with the test, however the test ends.
        asUser_ = {"/usr/bin/setpriv", "--pdeathsig", "TERM"};
        if (geteuid() == 0) {
            asUser_.insert(asUser_.end(), {"--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                                           "--clear-groups"});
            ASSERT_EQ(lchown(scratch_.c_str(), NOBODY, NOBODY), 0);
            for (const auto& entry : fs::recursive_directory_iterator(scratch_))
                ASSERT_EQ(lchown(entry.path().c_str(), NOBODY, NOBODY), 0) << entry.path();
        }
        // Held open for writing, so the keyboard's input never ends.
        keysFd_ = open(keys.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(keysFd_, 0);
        pointerFd_ = open(pointer.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(pointerFd_, 0);

        checktest::RunOptions options;
        options.env = environment({"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"});
        sway_ = std::make_unique<checktest::Child>(command({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                            SWAY, "-c", (scratch_ / "sway.conf").string()}),
                                                   options);
        const bool up = waitUntil(
            [this] {
                for (const auto& entry : fs::directory_iterator(runtime_)) {
                    const std::string file = entry.path().filename().string();
                    if (file.starts_with("wayland-") && !file.ends_with(".lock"))
                        wayland_ = file;
                    if (file.starts_with("sway-ipc."))
                        ipc_ = entry.path().string();
                }
                return !wayland_.empty() && !ipc_.empty();
            },
            15000);
        if (!up) {
            sway_->stop(SIGTERM);
            GTEST_SKIP() << "sway cannot start here:\n" << sway_->err();
        }
        // One keyboard for the whole session: the seat has a keyboard before
        // the game starts, and keeps it while each key below is typed by a
        // keyboard of its own that comes and goes.
        keyboard_ = std::make_unique<checktest::Child>(
            command({"/bin/sh", "-c", "exec \"$0\" - <\"$1\"", WTYPE, keys}), clientOptions());
        ASSERT_TRUE(
            waitUntil([this] { return swaymsg("get_inputs").find("\"keyboard\"") != std::string::npos; }, 10000))
            << keyboard_->err();
        pointer_ = std::make_unique<checktest::Child>(
            command({"/bin/sh", "-c", "exec \"$0\" <\"$1\"", POINTER, pointer}), clientOptions());
        ASSERT_TRUE(
            waitUntil([this] { return swaymsg("get_inputs").find("\"pointer\"") != std::string::npos; }, 10000))
            << pointer_->err();
    }

    void TearDown() override {
        if (player_)
            player_->stop(SIGTERM);
        if (keyboard_)
            keyboard_->stop(SIGTERM);
        if (pointer_)
            pointer_->stop(SIGTERM);
        if (sway_)
            sway_->stop(SIGTERM);
        for (const int fd : {keysFd_, pointerFd_})
            if (fd >= 0)
                close(fd);
        if (HasFailure() && !last_.pixels.empty()) {
            std::error_code ignored;
            fs::remove_all(game_, ignored); // the screen is what tells
            last_.savePpm((scratch_ / "last.ppm").string());
            std::fprintf(stderr, "screen kept in %s\n", (scratch_ / "last.ppm").c_str());
        } else {
            fs::remove_all(scratch_);
        }
    }

    std::vector<std::string> command(std::vector<std::string> words) const {
        words.insert(words.begin(), asUser_.begin(), asUser_.end());
        return words;
    }
    std::vector<std::string> environment(std::vector<std::string> more) const {
        more.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        more.push_back("HOME=" + home_.string());
        return more;
    }
    checktest::RunOptions clientOptions() const {
        checktest::RunOptions options;
        options.env = environment({"WAYLAND_DISPLAY=" + wayland_, "SWAYSOCK=" + ipc_});
        options.timeoutSeconds = 20;
        return options;
    }

    // One line for the pointer: "move DX DY", "press N" or "release N".
    void point(const std::string& line) const {
        const std::string text = line + "\n";
        ASSERT_EQ(write(pointerFd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    void startGame() {
        checktest::RunOptions options = clientOptions();
        options.cwd = game_.string();
        options.env.push_back("SDL_VIDEODRIVER=wayland");
        options.env.push_back("SDL_AUDIODRIVER=dummy");
        player_ = std::make_unique<checktest::Child>(
            command({"/usr/bin/env", "-u", "DISPLAY", (game_ / "morvanta").string(), "--no-record"}), options);
    }

    std::string swaymsg(const std::string& type) const {
        return checktest::run(command({SWAYMSG, "-t", type}), clientOptions()).out;
    }
    void type(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), WTYPE);
        const checktest::RunResult typed = checktest::run(command(arguments), clientOptions());
        ASSERT_EQ(typed.status, 0) << typed.err;
    }

    // The game window in the compositor's tree: its name, then (its lists
    // of children being empty) its full-screen mode; its rectangle before.
    std::optional<WindowState> windowState() const {
        const std::string tree = swaymsg("get_tree");
        const std::size_t name = tree.find("\"name\": \"" + gameTitle + "\"");
        if (name == std::string::npos)
            return std::nullopt;
        WindowState state;
        std::smatch m;
        const std::string after = tree.substr(name, 2000);
        if (std::regex_search(after, m, std::regex("\"fullscreen_mode\": (\\d+)")))
            state.fullScreenMode = std::stoi(m[1]);
        const std::size_t rect = tree.rfind("\"rect\": {", name);
        const std::string from = rect == std::string::npos ? std::string() : tree.substr(rect, 200);
        if (std::regex_search(from, m,
                              std::regex("\"x\": (-?\\d+),\\s*\"y\": (-?\\d+),\\s*\"width\": (\\d+),\\s*\"height\": "
                                         "(\\d+)")))
            state.rect = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
        return state;
    }

    e2e::Screenshot grab() {
        const std::string file = (scratch_ / "shot.ppm").string();
        const checktest::RunResult shot = checktest::run(command({GRIM, "-t", "ppm", file}), clientOptions());
        last_ = shot.status == 0 ? e2e::readPpm(file) : e2e::Screenshot{};
        if (last_.pixels.empty())
            ADD_FAILURE() << "grim: " << shot.status << " " << shot.err;
        return last_;
    }

    static bool placed(const Bounds& got, const Bounds& wanted) {
        return got.width == wanted.width && got.height == wanted.height && got.top == wanted.top &&
               got.left <= wanted.left && got.left >= wanted.left - 3;
    }

    // Waits for the compositor to show the game window in full screen with
    // the whole picture over the screen.
    void expectFullScreen(const char* when) {
        SCOPED_TRACE(when);
        std::optional<WindowState> state;
        Bounds picture, wanted;
        const bool settled = waitUntil(
            [&] {
                state = windowState();
                const e2e::Screenshot shot = grab();
                wanted = e2e::expectedPicture(0, 0, shot.width, shot.height);
                picture = e2e::pictureBounds(shot);
                return state && state->fullScreenMode == 1 && state->rect == Bounds{0, 0, shot.width, shot.height} &&
                       placed(picture, wanted);
            },
            15000);
        EXPECT_TRUE(settled) << "full-screen mode " << (state ? state->fullScreenMode : -1) << ", window "
                             << (state ? state->rect : Bounds{}) << ", picture " << picture << "; wanted " << wanted;
    }

    // Two pictures a little apart differ while play goes on.
    bool moving() {
        const e2e::Screenshot before = grab();
        e2e::sleepMs(300);
        return e2e::differingPixels(before, grab()) > 0;
    }

    std::vector<std::string> asUser_;
    fs::path scratch_, runtime_, home_, game_;
    std::string wayland_, ipc_;
    int keysFd_ = -1, pointerFd_ = -1;
    std::unique_ptr<checktest::Child> sway_, keyboard_, pointer_, player_;
    e2e::Screenshot last_;
};

// Mean brightness of rows y0..y1 of the picture's middle half.
double brightness(const e2e::Screenshot& shot, const Bounds& picture, int y0, int y1) {
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = picture.left + picture.width / 4; x < picture.left + picture.width * 3 / 4; ++x, ++n) {
            const e2e::Rgb c = shot.at(x, y);
            sum += c.r + c.g + c.b;
        }
    return n ? sum / static_cast<double>(n) : 0.0;
}

TEST_F(NativeWayland, PlaysInTheCompositorsFullScreenPausesSavesAndEnds) {
    startGame();
    expectFullScreen("at the start");
    EXPECT_TRUE(waitUntil([&] { return moving(); }, 15000)) << "play goes on";

    type({"-M", "alt", "-k", "Return", "-m", "alt"});
    std::optional<WindowState> state;
    EXPECT_TRUE(waitUntil(
        [&] {
            state = windowState();
            return state && state->fullScreenMode == 0 && state->rect.width < last_.width;
        },
        15000))
        << "Alt+Enter gives a window";
    if (state) {
        // The compositor frames the window: the whole picture lies inside.
        const Bounds picture = e2e::pictureBounds(grab(), state->rect);
        EXPECT_GE(picture.width, 640) << picture << " in " << state->rect;
        EXPECT_GE(picture.height, 480) << picture << " in " << state->rect;
    }
    type({"-M", "alt", "-k", "Return", "-m", "alt"});
    expectFullScreen("after Alt+Enter twice");

    // P holds the picture still, darkened under the menu. Rows 200 to 440
    // of the picture hold no part of the menu.
    Bounds picture = e2e::pictureBounds(grab());
    const e2e::Screenshot playing = last_;
    const int clearTop = picture.top + picture.height * 200 / 480;
    const int clearBottom = picture.top + picture.height * 440 / 480;
    type({"-k", "p"});
    EXPECT_TRUE(waitUntil([&] { return !moving(); }, 5000)) << "P pauses";
    EXPECT_LT(brightness(last_, picture, clearTop, clearBottom),
              0.6 * brightness(playing, picture, clearTop, clearBottom))
        << "the game darkened under the menu";
    e2e::sleepMs(500);
    EXPECT_FALSE(moving()) << "still paused";
    type({"-k", "p"});
    EXPECT_TRUE(waitUntil([&] { return moving(); }, 5000)) << "P again goes on";

    type({"-k", "F12"});
    const fs::path pictures = home_ / "Pictures";
    EXPECT_TRUE(waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(pictures, ec))
                if (entry.path().extension() == ".png" &&
                    e2e::readFile(entry.path().string()).starts_with("\x89PNG\r\n"))
                    return true;
            return false;
        },
        5000))
        << "F12 saves the picture in " << pictures << "; the game said:\n"
        << player_->err();

    type({"-k", "Escape"});
    e2e::sleepMs(1000);
    type({"-k", "Escape"});
    ASSERT_TRUE(player_->waitFor(15)) << "Esc Esc ends the game";
    EXPECT_EQ(player_->status(), 0) << player_->err();
}

// The mouse: moving it turns the turret, its right button ends the game and
// then quits from the end screen.
// Where the sight is across the screen: the middle of its yellow pixels in
// the band of the picture it moves along, -1 when it is not there.
int sightAt(const e2e::Screenshot& shot) {
    const Bounds picture = e2e::pictureBounds(shot);
    long sum = 0, count = 0;
    for (int y = picture.top + picture.height / 2; y < picture.top + picture.height * 7 / 10; ++y)
        for (int x = picture.left; x < picture.left + picture.width; ++x) {
            const e2e::Rgb c = shot.at(x, y);
            if (c.r > 150 && c.g > 150 && c.b < 120)
                sum += x, ++count;
        }
    return count ? static_cast<int>(sum / count) : -1;
}

TEST_F(NativeWayland, TheMouseAimsAndItsRightButtonEndsTheGame) {
    startGame();
    expectFullScreen("at the start");
    ASSERT_TRUE(waitUntil([&] { return moving(); }, 15000)) << "play goes on";
    point("move 1 0"); // the pointer comes into the window
    e2e::sleepMs(500);
    // Moved one way for a while, the sight goes that way.
    auto aimedAt = [&](int dx) {
        for (int i = 0; i < 40; ++i) {
            point("move " + std::to_string(dx) + " 0");
            e2e::sleepMs(30);
        }
        e2e::sleepMs(500);
        return sightAt(grab());
    };
    const int left = aimedAt(-40), right = aimedAt(40);
    EXPECT_LT(left + 50, right) << "the sight follows the mouse";
    // After a pause the mouse aims again.
    type({"-k", "p"});
    ASSERT_TRUE(waitUntil([&] { return !moving(); }, 5000));
    type({"-k", "p"});
    ASSERT_TRUE(waitUntil([&] { return moving(); }, 5000));
    EXPECT_LT(aimedAt(-40) + 50, right) << "the sight follows the mouse after a pause";

    point("press 3");
    point("release 3");
    EXPECT_TRUE(waitUntil([&] { return e2e::endScreenShown(grab()); }, 10000))
        << "the right button ends the game: the end screen";
    point("press 3");
    point("release 3");
    ASSERT_TRUE(player_->waitFor(15)) << "the right button again quits";
    EXPECT_EQ(player_->status(), 0) << player_->err();
}

} // namespace
