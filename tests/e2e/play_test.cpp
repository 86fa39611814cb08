// End-to-end: start the real game in a real X server, play it with real X
// input, and read the results off the screen and the captured sound.
#include "game_screen.h"
#include "x11_session.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";

// A picture from the game's own folder: 24-bit bottom-up bitmaps.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::optional<Picture> readPicture(const std::string& path) {
    const std::string data = readFile(path);
    auto u32 = [&](std::size_t o) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[o])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(data[o + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(data[o + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(data[o + 3])) << 24;
    };
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M' || u32(14) != 40 ||
        (static_cast<unsigned char>(data[28]) | static_cast<unsigned char>(data[29]) << 8) != 24)
        return std::nullopt;
    Picture p;
    p.width = static_cast<int>(u32(18));
    const auto rawHeight = static_cast<std::int32_t>(u32(22));
    p.height = std::abs(rawHeight);
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
    const std::size_t offset = u32(10);
    if (data.size() < offset + stride * p.height)
        return std::nullopt;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        const int row = rawHeight > 0 ? p.height - 1 - y : y;
        for (int x = 0; x < p.width; ++x) {
            const std::size_t o = offset + row * stride + static_cast<std::size_t>(x) * 3;
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = {static_cast<unsigned char>(data[o + 2]),
                                                                   static_cast<unsigned char>(data[o + 1]),
                                                                   static_cast<unsigned char>(data[o])};
        }
    }
    return p;
}

bool keyed(Rgb c) { return c.r < 8 && c.g < 4 && c.b < 8; }

// The share of the picture's opaque pixels found at (x, y) on the screen.
double matchAt(const Screenshot& shot, const View& view, const Picture& picture, int x, int y) {
    int shown = 0, total = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const Rgb want = picture.at(px, py);
            if (keyed(want) || x + px < 0 || x + px >= 640 || y + py < 0 || y + py >= 480)
                continue;
            ++total;
            shown += near(view.at(shot, x + px, y + py), through565(want)) ? 1 : 0;
        }
    return total ? static_cast<double>(shown) / total : 0.0;
}

// The crosshair's top-left corner: the best match around the pivot.
std::optional<std::pair<int, int>> findCrosshair(const Screenshot& shot, const View& view, const Picture& crosshair) {
    double best = 0.9;
    std::optional<std::pair<int, int>> where;
    for (int y = 270; y <= 360; ++y)
        for (int x = 210; x <= 375; ++x) {
            const double m = matchAt(shot, view, crosshair, x, y);
            if (m > best)
                best = m, where = std::make_pair(x, y);
        }
    return where;
}

double readsAs(const Screenshot& shot, const View& view, const char* text) {
    return e2e::readsAs(shot, view, text, SCORE_FONT);
}

// Pixels of a band that differ from the background picture.
int changedPixels(const Screenshot& shot, const View& view, const Picture& background, int x0, int y0, int x1,
                  int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += near(view.at(shot, x, y), through565(background.at(x, y))) ? 0 : 1;
    return n;
}

int changedColumnsCentre(const Screenshot& shot, const View& view, const Picture& background, int y0, int y1) {
    long sum = 0, count = 0;
    for (int x = 0; x < 640; ++x)
        for (int y = y0; y < y1; ++y)
            if (!near(view.at(shot, x, y), through565(background.at(x, y))))
                sum += x, ++count;
    return count ? static_cast<int>(sum / count) : -1;
}

class GameSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        scratch = fs::temp_directory_path() / ("morvanta-e2e-" + std::to_string(getpid()));
        fs::create_directories(scratch);
        audioFile = (scratch / "audio.raw").string();
        stderrFile = (scratch / "stderr.txt").string();
        background = readPicture(gameDir + "/Graphics/BackGround.bmp");
        crosshair = readPicture(gameDir + "/Graphics/crosshair.bmp");
        ASSERT_TRUE(background && crosshair) << "the game's pictures are not in " << gameDir;
    }
    void TearDown() override {
        if (HasFailure() && !last.pixels.empty())
            last.savePpm((scratch / "last.ppm").string()),
                std::fprintf(stderr, "screen kept in %s\n", (scratch / "last.ppm").c_str());
        else
            fs::remove_all(scratch);
    }
    std::unique_ptr<Child> start(const std::string& dir, const std::string& program = gameDir + "/morvanta") {
        return std::make_unique<Child>(
            program, dir, std::vector<std::string>{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioFile},
            stderrFile);
    }
    // A copy of the game with its files nowhere: not beside it, not in a data
    // folder where an installed one would have it.
    std::string programWithoutAssets() {
        const fs::path alone = scratch / "alone/a/b/c";
        fs::create_directories(alone);
        fs::copy_file(gameDir + "/morvanta", alone / "morvanta", fs::copy_options::skip_existing);
        return (alone / "morvanta").string();
    }
    Screenshot grab() { return last = x.grab(); }
    // Waits until the picture is on the screen with play begun.
    std::optional<View> waitForPlay(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (auto view = findView(grab()); view && matchAt(last, *view, *background, 0, 0) > 0.5)
                return view;
            sleepMs(50);
        }
        return std::nullopt;
    }
    void press(const std::string& key, int holdMs = 120) {
        xdotool("keydown " + key);
        sleepMs(holdMs);
        xdotool("keyup " + key);
    }

    static XSession x; // one connection for the run, so the server never resets
    fs::path scratch;
    std::string audioFile, stderrFile;
    std::optional<Picture> background, crosshair;
    Screenshot last;
};
XSession GameSession::x;

TEST_F(GameSession, PlaysFromStartToTheEndScreen) {
    auto game = start(gameDir);
    ASSERT_NE(x.waitForWindow(gameTitle, 15000), 0ul) << "no window titled '" << gameTitle << "'; stderr:\n"
                                                      << readFile(stderrFile);

    // Before play draws anything the screen is black.
    bool sawBlack = false;
    std::optional<View> view;
    for (int waited = 0; waited < 20000 && !view; waited += 20) {
        const Screenshot& shot = grab();
        if (allBlack(shot))
            sawBlack = true;
        else if (auto v = findView(shot); v && matchAt(shot, *v, *background, 0, 0) > 0.5)
            view = v;
        else
            sleepMs(20);
    }
    ASSERT_TRUE(view) << "play never showed the background; stderr:\n" << readFile(stderrFile);
    EXPECT_TRUE(sawBlack) << "the first frames were not black";
    EXPECT_GE(view->scale, 1);

    // Background, crosshair at the starting aim point, score 1500.
    EXPECT_GT(matchAt(last, *view, *background, 0, 0), 0.9);
    EXPECT_GT(matchAt(last, *view, *crosshair, 295, 280), 0.9) << "crosshair not at (295, 280)";
    EXPECT_GT(readsAs(last, *view, "1500"), 0.8) << "the score does not read 1500";

    // Turning with the arrows and with the mouse.
    xdotool("windowfocus --sync " + std::to_string(x.findWindow(gameTitle)));
    press("Right", 400);
    sleepMs(150);
    auto aim = findCrosshair(grab(), *view, *crosshair);
    ASSERT_TRUE(aim) << "crosshair lost after turning right";
    EXPECT_GT(aim->first, 300) << "right arrow should move the aim to the right";
    const int afterRight = aim->first;
    for (int i = 0; i < 10; ++i) {
        xdotool("mousemove_relative -- -20 0");
        sleepMs(40);
    }
    sleepMs(150);
    aim = findCrosshair(grab(), *view, *crosshair);
    ASSERT_TRUE(aim) << "crosshair lost after moving the mouse";
    EXPECT_LT(aim->first, afterRight) << "moving the mouse left should turn the aim left";

    // A shot: it leaves the turret and costs 10 points. The score is read
    // while the shot is still near the turret, before it can hit anything.
    auto shoot = [&](const std::string& how) {
        xdotool(how);
        for (int i = 0; i < 20; ++i) {
            sleepMs(30);
            if (changedPixels(grab(), *view, *background, 200, 200, 400, 350) > 20)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(shoot("keydown space sleep 0.06 keyup space")) << "no projectile above the turret";
    EXPECT_GT(readsAs(last, *view, "1490"), readsAs(last, *view, "1500")) << "the score should read 1490";
    EXPECT_GT(readsAs(last, *view, "1490"), 0.8);

    // At 1490 only weapon 0 is there: the key of weapon 1 is refused, and
    // the left mouse button fires another spinning shot for 10 more.
    sleepMs(1000); // the first shot is gone and the fire gate open again
    press("2", 60);
    ASSERT_TRUE(shoot("click 1")) << "the left mouse button did not fire";
    const double as1480 = readsAs(last, *view, "1480");
    EXPECT_GT(as1480, 0.8) << "the score should read 1480";
    EXPECT_GT(as1480, readsAs(last, *view, "1470")) << "a shot of weapon 1 costs 20";
    EXPECT_GT(as1480, readsAs(last, *view, "1490"));

    // Music plays on while nothing is fired: the sound captured over two
    // quiet seconds (32-bit float frames, in real time) is not silence.
    sleepMs(1000); // the end of the shot's sound
    const auto quietFrom = fs::file_size(audioFile);
    sleepMs(2000);
    const auto quietTo = fs::file_size(audioFile);
    ASSERT_GT(quietTo - quietFrom, 44100u * 2 * sizeof(float)) << "no sound captured for a second";
    {
        std::ifstream in(audioFile, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(quietFrom / sizeof(float) * sizeof(float)));
        std::vector<float> samples((quietTo - quietFrom) / sizeof(float));
        in.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        double energy = 0;
        for (float v : samples)
            energy += static_cast<double>(v) * v;
        EXPECT_GT(std::sqrt(energy / static_cast<double>(samples.size())), 0.005) << "no music while nothing happens";
    }

    // A ship crosses the top of the screen from the left.
    int firstCentre = -1, laterCentre = -1;
    for (int waited = 0; waited < 8000 && laterCentre < 0; waited += 200) {
        sleepMs(200);
        grab();
        if (changedPixels(last, *view, *background, 0, 0, 640, 75) > 300) {
            const int centre = changedColumnsCentre(last, *view, *background, 0, 75);
            if (firstCentre < 0)
                firstCentre = centre;
            else if (centre > firstCentre + 10)
                laterCentre = centre;
        }
    }
    EXPECT_GE(firstCentre, 0) << "no ship appeared";
    EXPECT_GT(laterCentre, firstCentre) << "the ship did not move right";

    // Esc: the end screen; Esc again ends the game with code 0. A key
    // still down in the first end-screen frame would leave at once, so tap
    // it, down and up together (a press that comes between two frames plays
    // at once, and the end screen's first frame may follow within a
    // millisecond), as often as it takes to be seen.
    bool endScreen = false;
    for (int tap = 0; tap < 20 && !endScreen && game->running(); ++tap) {
        xdotool("keydown --delay 0 Escape keyup --delay 0 Escape");
        for (int i = 0; i < 4 && !endScreen; ++i) {
            sleepMs(50);
            endScreen = e2e::endScreenShown(grab());
        }
    }
    EXPECT_TRUE(endScreen) << "Esc did not lead to the end screen";
    sleepMs(300);
    EXPECT_TRUE(game->running()) << "the end screen should wait for Esc";
    press("Escape", 150);
    EXPECT_EQ(game->waitExit(5000), 0) << readFile(stderrFile);
}

TEST_F(GameSession, ClosingTheWindowDuringPlayExitsWithZero) {
    auto game = start(gameDir);
    ASSERT_NE(x.waitForWindow(gameTitle, 15000), 0ul);
    ASSERT_TRUE(waitForPlay(20000)) << readFile(stderrFile);
    x.requestClose(x.findWindow(gameTitle));
    EXPECT_EQ(game->waitExit(5000), 0) << readFile(stderrFile);
    EXPECT_EQ(x.findWindow(gameTitle), 0ul);
}

// The player's environment as it is: no driver is named, so none that shows
// nothing may stand in for the missing display.
TEST_F(GameSession, WithoutADisplayItSaysSoAndEnds) {
    const fs::path runtime = scratch / "runtime"; // holds no display of any kind
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* cause;
    };
    const Case cases[] = {
        {"DISPLAY unset", {"DISPLAY", "WAYLAND_DISPLAY"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"no server at DISPLAY", {"DISPLAY=:4093", "WAYLAND_DISPLAY"}, "nothing answers at DISPLAY=:4093"},
        {"nothing at WAYLAND_DISPLAY",
         {"DISPLAY", "WAYLAND_DISPLAY=nothing-here"},
         "nothing answers at WAYLAND_DISPLAY=nothing-here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> environment = {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
                                                "XDG_RUNTIME_DIR=" + runtime.string()};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        Child game(gameDir + "/morvanta", gameDir, environment, stderrFile);
        EXPECT_EQ(game.waitExit(20000), 0);
        const std::string said = readFile(stderrFile);
        EXPECT_NE(said.find("morvanta: Error: DirectX 7.0 or higher is required.\n"), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("morvanta: cannot open the display: ") + c.cause + "\n"), std::string::npos)
            << said;
    }
}

// SDL draws its box with this core font; a server without it shows none.
const char* const boxFont = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In an X server without a window manager, as on the bare server of a test
// run: the box takes the focus, the game pauses, and the focus does not
// come back to the game when the box goes.
TEST_F(GameSession, WithoutAssetsItReportsTheMusicAndAnyAnswerEndsTheGame) {
    if (!x.hasFont(boxFont))
        GTEST_SKIP() << "the X server has no font for SDL's message box; install xfonts-base";
    const fs::path empty = scratch / "empty";
    fs::create_directories(empty);
    auto key = [](const char* name) {
        return [name](unsigned long box) {
            xdotool("windowfocus --sync " + std::to_string(box));
            xdotool(std::string("key ") + name);
        };
    };
    struct Case {
        const char* name;
        std::function<void(unsigned long box)> answer;
    };
    const Case cases[] = {
        {"Enter", key("Return")},
        {"Esc", key("Escape")},
        // OK sits in the middle of the box's lower half; a click beside it
        // does nothing, so try down that line until the box goes.
        {"a click on OK",
         [](unsigned long box) {
             const XSession::Geometry g = x.geometry(box);
             for (int y = g.height / 2; y < g.height && x.findWindow("Error"); y += 4) {
                 xdotool("mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y + y) +
                         " click 1");
                 sleepMs(50);
             }
         }},
        {"the window manager's close", [](unsigned long box) { x.requestClose(box); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = start(empty.string(), programWithoutAssets());
        const unsigned long box = x.waitForWindow("Error", 15000);
        ASSERT_NE(box, 0ul) << readFile(stderrFile);
        c.answer(box);
        const auto answered = std::chrono::steady_clock::now();
        EXPECT_EQ(game->waitExit(20000), 0);
        std::printf("%s: ended %.2f s after the answer\n", c.name, secondsSince(answered));
        EXPECT_NE(readFile(stderrFile).find("Failed to load music"), std::string::npos) << readFile(stderrFile);
        EXPECT_EQ(x.findWindow(gameTitle), 0ul);
    }
}

// Logging out sends TERM: the game ends with 0 in every state, with the
// window and any box gone.
TEST_F(GameSession, TermEndsTheGameInEveryState) {
    const fs::path empty = scratch / "empty";
    fs::create_directories(empty);
    struct Case {
        const char* name;
        std::string folder;
        std::function<bool(Child&)> reach;
    };
    const Case cases[] = {
        {"error box open", empty.string(), [](Child&) { return x.waitForWindow("Error", 15000) != 0; }},
        {"starting", gameDir, [](Child&) { return x.waitForWindow(gameTitle, 15000) != 0; }},
        {"playing", gameDir, [this](Child&) { return x.waitForWindow(gameTitle, 15000) && waitForPlay(20000); }},
        {"paused", gameDir,
         [this](Child&) {
             if (!x.waitForWindow(gameTitle, 15000) || !waitForPlay(20000))
                 return false;
             xdotool("windowfocus --sync " + std::to_string(x.findWindow(gameTitle)));
             xdotool("key p");
             // Paused once the picture stands still.
             for (int waited = 0; waited < 10000; waited += 300) {
                 const Screenshot before = grab();
                 sleepMs(300);
                 if (grab().pixels == before.pixels)
                     return true;
             }
             return false;
         }},
        {"end screen", gameDir,
         [this](Child& game) {
             if (!x.waitForWindow(gameTitle, 15000) || !waitForPlay(20000))
                 return false;
             xdotool("windowfocus --sync " + std::to_string(x.findWindow(gameTitle)));
             // Down and up together: the game's own end screen still runs.
             for (int tap = 0; tap < 20 && game.running(); ++tap) {
                 xdotool("keydown --delay 0 Escape keyup --delay 0 Escape");
                 // A slow machine may take a while to show the result; a tap that
                 // came meanwhile would leave it.
                 for (int i = 0; i < 20; ++i) {
                     sleepMs(50);
                     if (e2e::endScreenShown(grab()))
                         return true;
                 }
             }
             return false;
         }},
    };
    const bool boxShown = x.hasFont(boxFont);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!boxShown && c.folder == empty.string()) {
            std::printf("%s: skipped, the X server has no font for SDL's message box\n", c.name);
            continue;
        }
        // On a loaded machine a case may not be reached in time: start it
        // again.
        std::unique_ptr<Child> game;
        bool reached = false;
        for (int attempt = 1; attempt <= 3 && !reached; ++attempt) {
            game.reset();
            game = c.folder == empty.string() ? start(c.folder, programWithoutAssets()) : start(c.folder);
            reached = c.reach(*game) && game->running();
            if (!reached)
                std::printf("%s: not reached on attempt %d\n", c.name, attempt);
        }
        ASSERT_TRUE(reached) << readFile(stderrFile);
        kill(game->pid(), SIGTERM);
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(game->waitExit(20000), 0) << readFile(stderrFile);
        std::printf("%s: ended %.2f s after TERM\n", c.name, secondsSince(sent));
        EXPECT_EQ(x.findWindow(gameTitle), 0ul);
        EXPECT_EQ(x.findWindow("Error"), 0ul);
    }
}

} // namespace
