// The end of a game as the player meets it, with real X input: the result
// and its rank over the end screen, another game at once, and a kept game
// watched in the same window as --replay shows it.
#include "game_screen.h"
#include "run_process.h"
#include "x11_session.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using e2e::findView;
using e2e::Rgb;
using e2e::View;

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";
constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb GOLD{0xFF, 0xD0, 0x40};
constexpr Rgb GREY{0xA0, 0xA0, 0xA0};
// The line over a game being watched takes the picture's bottom rows.
constexpr int WATCH_LINE_ROWS = 22;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture readPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr))
        return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

// The pictures a run saved, oldest first.
std::vector<Picture> pictures(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".png")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    std::vector<Picture> read;
    for (const fs::path& p : found)
        read.push_back(readPng(p));
    return read;
}

// Whether two pictures agree above their last `spared` rows.
bool sameAbove(const Picture& a, const Picture& b, int spared) {
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return false;
    const std::size_t row = static_cast<std::size_t>(a.width) * 3;
    return std::equal(a.rgb.begin(), a.rgb.end() - static_cast<std::ptrdiff_t>(row * spared), b.rgb.begin());
}

std::string grouped(int n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

class BestGames : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        char name[] = "/tmp/morvanta-best-e2e-XXXXXX";
        scratch = mkdtemp(name);
        for (const char* folder : {"state", "played", "replayed"})
            fs::create_directories(scratch / folder);
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(scratch, ec);
        else
            std::fprintf(stderr, "files kept in %s\n", scratch.c_str());
    }
    checktest::RunOptions options(const char* pictureFolder, const std::string& frames = "",
                                  bool withPad = false) const {
        std::vector<std::string> env{"SDL_AUDIODRIVER=dummy", "XDG_STATE_HOME=" + (scratch / "state").string(),
                                     "XDG_CONFIG_HOME=" + (scratch / "state").string(),
                                     "XDG_PICTURES_DIR=" + (scratch / pictureFolder).string()};
        if (!frames.empty())
            env.push_back("MORVANTA_FRAME_PICTURES=" + frames);
        if (withPad) {
            env.push_back("LD_PRELOAD=" + std::string(VIRTUAL_PAD));
            env.push_back("MORVANTA_TEST_PAD=" + (scratch / "pad").string());
            // A game built with AddressSanitizer wants its runtime first.
            const char* asan = std::getenv("ASAN_OPTIONS");
            env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
        }
        return checktest::inFolder(gameDir, env);
    }
    fs::path keptFolder() const { return scratch / "state/morvanta/replays"; }
    std::vector<fs::path> kept() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(keptFolder(), ec))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end()); // named by the time the game began
        return files;
    }
    void press(const std::string& key, int holdMs) {
        e2e::xdotool("keydown " + key);
        e2e::sleepMs(holdMs);
        e2e::xdotool("keyup " + key);
    }
    // A button of the controller preloaded into the game.
    void pad(const std::string& button, int holdMs = 350) {
        std::ofstream(scratch / "pad", std::ios::app) << "down " << button << "\n";
        e2e::sleepMs(holdMs);
        std::ofstream(scratch / "pad", std::ios::app) << "up " << button << "\n";
        e2e::sleepMs(350);
    }
    // Play has begun: the window is there and the picture found.
    std::optional<View> waitForPlay() {
        const unsigned long window = x.waitForWindow(gameTitle, 15000);
        if (!window)
            return std::nullopt;
        std::optional<View> view;
        for (int waited = 0; waited < 20000 && !view; waited += 50) {
            view = findView(x.grab());
            if (!view)
                e2e::sleepMs(50);
        }
        e2e::xdotool("windowfocus --sync " + std::to_string(window));
        return view;
    }
    // Esc tapped, down and up together, until the end screen shows: the
    // game's own end screen then still runs behind the result. A key still
    // down in its first frame would leave it, and that frame may come a
    // millisecond after the press.
    bool toTheEndScreen(const std::string& key = "Escape") {
        for (int tap = 0; tap < 20; ++tap) {
            e2e::xdotool("keydown --delay 0 " + key + " keyup --delay 0 " + key);
            // A slow machine may take a while to show the result; a tap that
            // came meanwhile would leave it.
            for (int i = 0; i < 20; ++i) {
                e2e::sleepMs(50);
                if (e2e::endScreenShown(x.grab()))
                    return true;
            }
        }
        return false;
    }
    double reads(const e2e::Screenshot& shot, const View& view, const std::string& text, int y, Rgb colour,
                 int scale = 1) {
        return e2e::readsAsAt(shot, view, text, SCORE_FONT, -1, y, colour, scale);
    }
    // The unseen run of a kept game: its exit status and score.
    std::pair<int, int> verify(const fs::path& file) {
        const checktest::RunResult run =
            checktest::run({gameDir + "/morvanta", "--replay", file.string(), "--verify"}, options("replayed"));
        int score = 0;
        unsigned frames = 0;
        EXPECT_EQ(std::sscanf(run.out.c_str(), "score %d after %u frames", &score, &frames), 2) << run.out << run.err;
        return {run.status, score};
    }

    static e2e::XSession x;
    fs::path scratch;
};
e2e::XSession BestGames::x;

TEST_F(BestGames, PlayAgainStartsTheNextGameAtOnceAndBothAreKeptAndVerify) {
    // Frames only the second game reaches, past two ships whose kinds and
    // drops the random numbers decide.
    const std::string frames = "200,230,260,290";
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played", frames));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();

    // A few shots, and time for them to leave the screen.
    press("space", 1000);
    e2e::sleepMs(2500);
    const e2e::Screenshot played = x.grab();
    ASSERT_TRUE(toTheEndScreen()) << "Esc did not lead to the end screen";
    e2e::sleepMs(300);
    const e2e::Screenshot end = x.grab();
    EXPECT_GT(reads(end, *view, "Game over", 36, WHITE, 3), 0.8);
    EXPECT_GT(reads(end, *view, "a new best", 150, GOLD), 0.8) << "the first game kept is the best";
    EXPECT_GT(reads(end, *view, "Enter chooses, the arrows move, Esc leaves", 452, GREY), 0.8);

    // Enter: Play again, which is selected.
    e2e::xdotool("key Return");
    const auto chosen = std::chrono::steady_clock::now();
    bool playing = false;
    for (int waited = 0; waited < 5000 && !playing; waited += 20) {
        const e2e::Screenshot shot = x.grab();
        playing = !e2e::endScreenShown(shot) && findView(shot) && e2e::readsAs(shot, *view, "1500", SCORE_FONT) > 0.8;
        if (!playing)
            e2e::sleepMs(20);
    }
    ASSERT_TRUE(playing) << "no new game at 1500 after Play again";
    std::printf("Play again to a playing picture at 1500: %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - chosen)
                        .count()));
    EXPECT_FALSE(game.waitFor(0)) << "the game ended";

    // The second game turns, fires and lives past its second ship, so that
    // its random numbers decide what it draws.
    for (int round = 0; round < 7; ++round) {
        press(round % 2 ? "Left" : "Right", 300);
        press("space", 400);
        e2e::sleepMs(700);
    }
    e2e::sleepMs(1500);
    ASSERT_TRUE(toTheEndScreen()) << "Esc did not lead to the second end screen";
    e2e::sleepMs(300);
    press("Escape", 150);
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();

    // Both games kept; each plays unseen to its end, the second as a game
    // of its own from a first start.
    const std::vector<fs::path> files = kept();
    ASSERT_EQ(files.size(), 2u);
    const auto [firstStatus, firstScore] = verify(files[0]);
    EXPECT_EQ(firstStatus, 0);
    const auto [secondStatus, secondScore] = verify(files[1]);
    EXPECT_EQ(secondStatus, 0);
    EXPECT_LT(firstScore, 1500) << "the shots of the first game cost nothing";
    EXPECT_LT(secondScore, 1500 + 2000) << secondScore;
    EXPECT_GT(e2e::readsAs(played, *view, std::to_string(firstScore), SCORE_FONT), 0.8);
    EXPECT_GT(reads(end, *view, "Score " + grouped(firstScore), 104, WHITE, 2), 0.8)
        << "the end screen did not show the score " << firstScore;

    // The second game shown again draws what was played: its own seed.
    checktest::Child replay({gameDir + "/morvanta", "--no-pause-on-focus-loss", "--replay", files[1].string()},
                            options("replayed", frames));
    ASSERT_TRUE(replay.waitFor(60)) << "the replay did not end";
    const std::vector<Picture> playedPictures = pictures(scratch / "played");
    const std::vector<Picture> replayed = pictures(scratch / "replayed");
    ASSERT_EQ(playedPictures.size(), 4u) << "the second game did not reach frames " << frames;
    ASSERT_EQ(replayed.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(sameAbove(playedPictures[i], replayed[i], 0)) << "picture " << i << " of " << frames;
    EXPECT_FALSE(sameAbove(replayed[0], replayed[3], 0)) << "the frames compared show nothing happening";
}

TEST_F(BestGames, WatchingFromTheEndScreenShowsWhatReplayShowsAndReturnsWhereItWasChosen) {
    // Ships come every 101 frames: the two pictures differ.
    const std::string frames = "60,150";
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played", frames));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    for (int round = 0; round < 4; ++round) {
        press(round % 2 ? "Left" : "Right", 300);
        press("space", 300);
        e2e::sleepMs(600);
    }
    e2e::sleepMs(2000);
    ASSERT_TRUE(toTheEndScreen());
    e2e::sleepMs(300);

    // Watch this game: it plays to its end, then the end screen again.
    e2e::xdotool("key Down");
    e2e::sleepMs(100);
    e2e::xdotool("key Return");
    e2e::sleepMs(1000);
    bool result = false;
    for (int waited = 0; waited < 30000 && !result; waited += 100) {
        e2e::sleepMs(100);
        result = reads(x.grab(), *view, "Game over", 36, WHITE, 3) > 0.8;
    }
    ASSERT_TRUE(result) << "the end screen did not follow the game watched";
    e2e::xdotool("key Down Down Return"); // Best games
    bool list = false;
    for (int waited = 0; waited < 2000 && !list; waited += 50) {
        e2e::sleepMs(50);
        list = reads(x.grab(), *view, "Best games", 30, WHITE, 2) > 0.8;
    }
    ASSERT_TRUE(list) << "Best games did not show the list";

    // From the list, the same game again; Esc leaves it for the list at once.
    e2e::xdotool("key Return");
    e2e::sleepMs(800);
    EXPECT_LT(reads(x.grab(), *view, "Best games", 30, WHITE, 2), 0.5) << "the game chosen was not shown";
    e2e::xdotool("key Escape");
    list = false;
    for (int waited = 0; waited < 2000 && !list; waited += 50) {
        e2e::sleepMs(50);
        list = reads(x.grab(), *view, "Best games", 30, WHITE, 2) > 0.8;
    }
    EXPECT_TRUE(list) << "Esc did not return to the list";
    // Esc: the result again; Esc once more leaves.
    e2e::xdotool("key Escape");
    e2e::sleepMs(300);
    EXPECT_GT(reads(x.grab(), *view, "Game over", 36, WHITE, 3), 0.8);
    e2e::xdotool("key Escape");
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();

    // The same game shown by --replay saves its pictures at the same frames.
    const std::vector<fs::path> files = kept();
    ASSERT_EQ(files.size(), 1u);
    checktest::Child replay({gameDir + "/morvanta", "--no-pause-on-focus-loss", "--replay", files[0].string()},
                            options("replayed", frames));
    ASSERT_TRUE(replay.waitFor(60)) << "the replay did not end";
    const std::vector<Picture> played = pictures(scratch / "played");
    const std::vector<Picture> replayed = pictures(scratch / "replayed");
    // Played, then watched to its end; the second watch was left before.
    ASSERT_EQ(played.size(), 4u);
    ASSERT_EQ(replayed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(sameAbove(played[2 + i], replayed[i], WATCH_LINE_ROWS))
            << "frame " << frames << " #" << i << " watched differs from --replay";
        EXPECT_TRUE(sameAbove(played[i], played[2 + i], WATCH_LINE_ROWS))
            << "frame #" << i << " watched differs from the game played";
        EXPECT_FALSE(sameAbove(played[2 + i], replayed[i], 0)) << "no line over the game watched";
    }
    EXPECT_FALSE(sameAbove(replayed[0], replayed[1], 0)) << "the frames compared show nothing happening";
}

// Whether two pictures of the screen differ anywhere.
bool differ(const e2e::Screenshot& a, const e2e::Screenshot& b) { return a.pixels != b.pixels; }

// The keys of a game watched, from the keyboard or from the controller.
class WatchingKeys : public BestGames, public ::testing::WithParamInterface<bool> {
  protected:
    bool withPad() const { return GetParam(); }
    void pauseKey() {
        // SDL's virtual controller has no device file to wake a pause: it is
        // read at the pause's wake-ups, every 250 ms, so a press must outlast one.
        if (withPad())
            pad("start", 400);
        else
            e2e::xdotool("key p");
    }
    void holdFast(bool down) {
        if (withPad())
            std::ofstream(scratch / "pad", std::ios::app) << (down ? "down" : "up") << " rightshoulder\n";
        else
            e2e::xdotool(down ? "keydown f" : "keyup f");
    }
};

// When each picture of `folder` was saved, the first first.
std::vector<fs::file_time_type> savedTimes(const fs::path& folder) {
    std::vector<fs::file_time_type> times;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".png")
            times.push_back(fs::last_write_time(entry.path()));
    std::sort(times.begin(), times.end());
    return times;
}

// While a game is watched, P (or Start) stops it where it is and P again
// goes on; F (or the right shoulder) held plays it at four times the speed,
// to its end and the end screen.
TEST_P(WatchingKeys, PPausesAndFHeldPlaysFaster) {
    // Two frames late in the game, pictured as played and as watched with
    // the fast key held: the frames between them timed both ways.
    const int from = 200, to = 270;
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"},
                          options("played", std::to_string(from) + "," + std::to_string(to), withPad()));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    // Twelve seconds or so: the first ship comes after three and crosses
    // the sky for the rest.
    const auto began = std::chrono::steady_clock::now();
    for (int round = 0; round < 6; ++round) {
        press(round % 2 ? "Left" : "Right", 300);
        press("space", 300);
        e2e::sleepMs(1400);
    }
    ASSERT_TRUE(toTheEndScreen());
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    e2e::sleepMs(300);

    e2e::xdotool("key Down");
    e2e::sleepMs(100);
    e2e::xdotool("key Return"); // Watch this game
    const auto watched = std::chrono::steady_clock::now();
    e2e::sleepMs(4500);
    const e2e::Screenshot a = x.grab();
    e2e::sleepMs(300);
    ASSERT_TRUE(differ(a, x.grab())) << "nothing moves in the game watched: the pause would not show";

    pauseKey();
    const auto pausedAt = std::chrono::steady_clock::now();
    e2e::sleepMs(500);
    const e2e::Screenshot paused = x.grab();
    e2e::sleepMs(1500);
    EXPECT_FALSE(differ(paused, x.grab())) << "P did not pause the game watched";
    pauseKey();
    const double pausedFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - pausedAt).count();
    e2e::sleepMs(300);
    const e2e::Screenshot going = x.grab();
    e2e::sleepMs(300);
    EXPECT_TRUE(differ(going, x.grab())) << "P again did not go on";

    // What is left of the game, seen at its own speed, takes `left` seconds;
    // at four times the speed a quarter of that.
    const double left =
        played - std::chrono::duration<double>(std::chrono::steady_clock::now() - watched).count() + pausedFor;
    ASSERT_GT(left, 4) << "the game played was too short to tell";
    ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - watched).count() - pausedFor,
              from * 0.033)
        << "the frames timed were watched before the fast key was held";
    ASSERT_GT(played, to * 0.034) << "the game played was too short for the frames timed";
    holdFast(true);
    const auto fast = std::chrono::steady_clock::now();
    bool result = false;
    for (int waited = 0; waited < 30000 && !result; waited += 50) {
        e2e::sleepMs(50);
        result = reads(x.grab(), *view, "Game over", 36, WHITE, 3) > 0.8;
    }
    holdFast(false);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - fast).count();
    ASSERT_TRUE(result) << "the end screen did not follow the game watched";
    std::printf("the rest of the game watched, %.1f s long, with the fast key held: %.1f s\n", left, took);
    const std::vector<fs::file_time_type> saved = savedTimes(scratch / "played");
    ASSERT_EQ(saved.size(), 4u) << "frames " << from << " and " << to << ", played and watched";
    const double asPlayed = std::chrono::duration<double>(saved[1] - saved[0]).count();
    const double asWatched = std::chrono::duration<double>(saved[3] - saved[2]).count();
    std::printf("frames %d to %d: %.2f s played, %.2f s watched fast\n", from, to, asPlayed, asWatched);
    // A quarter of the time, with room for the pictures' own saving; twice
    // as fast would take half.
    EXPECT_LT(asWatched, asPlayed * 0.35) << "held, the fast key did not play four times as fast";
    EXPECT_GT(asWatched, asPlayed * 0.2) << "faster than four times";

    e2e::xdotool("key Escape");
    e2e::sleepMs(300);
    e2e::xdotool("key Escape");
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();
}

INSTANTIATE_TEST_SUITE_P(KeyboardAndController, WatchingKeys, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Controller" : "Keyboard";
                         });

// How a game is ended: a key, the right mouse button or the controller's
// B, held as long as a person holds it.
struct HeldEnd {
    const char* name;
    enum class By { Key, Mouse, Pad } by;
    int holdMs;
};

class HeldEnds : public BestGames, public ::testing::WithParamInterface<HeldEnd> {
  protected:
    void hold(int ms) {
        switch (GetParam().by) {
        case HeldEnd::By::Key:
            press("Escape", ms);
            break;
        case HeldEnd::By::Mouse:
            e2e::xdotool("mousedown 3");
            e2e::sleepMs(ms);
            e2e::xdotool("mouseup 3");
            break;
        case HeldEnd::By::Pad:
            pad("b", ms);
            break;
        }
    }
};

// The press that ends the game is still down in the end screen's first
// frame, which ends the game's loop there: the result stays all the same,
// and only a second press leaves. The game kept ends where the game ended.
TEST_P(HeldEnds, ThePressThatEndsTheGameShowsTheResultAndASecondLeaves) {
    const HeldEnd& end = GetParam();
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"},
                          options("played", "", end.by == HeldEnd::By::Pad));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    press("space", 300);
    e2e::sleepMs(1500);

    hold(end.holdMs);
    e2e::sleepMs(500);
    const e2e::Screenshot shown = x.grab();
    EXPECT_GT(reads(shown, *view, "Game over", 36, WHITE, 3), 0.8) << "no result after the press";
    e2e::sleepMs(1000);
    EXPECT_FALSE(game.waitFor(0)) << "the program ended at the press that ended the game: " << game.err();
    EXPECT_GT(reads(x.grab(), *view, "Game over", 36, WHITE, 3), 0.8) << "the result went";

    // The result page sleeps, and a controller that lives only inside SDL
    // has no device file to wake it: it is read at the page's wake-ups, a
    // quarter of a second apart, so its press must outlast one.
    hold(end.by == HeldEnd::By::Pad ? 400 : 150);
    ASSERT_TRUE(game.waitFor(10)) << "the second press did not leave";
    EXPECT_EQ(game.status(), 0) << game.err();
    const std::vector<fs::path> files = kept();
    ASSERT_EQ(files.size(), 1u);
    const auto [status, score] = verify(files[0]);
    EXPECT_EQ(status, 0);
    EXPECT_GT(reads(shown, *view, "Score " + grouped(score), 104, WHITE, 2), 0.8)
        << "the game kept does not end with the score shown, " << score;
}

INSTANTIATE_TEST_SUITE_P(AsHeld, HeldEnds,
                         ::testing::Values(HeldEnd{"Esc100ms", HeldEnd::By::Key, 100},
                                           HeldEnd{"Esc250ms", HeldEnd::By::Key, 250},
                                           HeldEnd{"RightButton150ms", HeldEnd::By::Mouse, 150},
                                           HeldEnd{"ControllerB150ms", HeldEnd::By::Pad, 150}),
                         [](const ::testing::TestParamInfo<HeldEnd>& info) { return info.param.name; });

// The end screen's keys are the menu's: Esc leaves it though the game is
// ended by another key, with the game's own end screen still running or
// after it.
TEST_F(BestGames, EscLeavesTheEndScreenWithTheEndOnAnotherKey) {
    fs::create_directories(scratch / "state/morvanta");
    std::ofstream(scratch / "state/morvanta/morvanta.conf") << "key-end-game = Q\n";
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played"));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    press("space", 300);
    e2e::sleepMs(1000);
    ASSERT_TRUE(toTheEndScreen("q")) << "Q did not end the game";
    e2e::sleepMs(300);
    press("Escape", 150);
    ASSERT_TRUE(game.waitFor(10)) << "Esc did not leave the end screen";
    EXPECT_EQ(game.status(), 0) << game.err();

    checktest::Child second({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played"));
    ASSERT_TRUE(waitForPlay()) << second.err();
    e2e::sleepMs(1000);
    press("q", 150);
    e2e::sleepMs(500);
    EXPECT_GT(reads(x.grab(), *view, "Game over", 36, WHITE, 3), 0.8) << "Q held did not end the game";
    EXPECT_FALSE(second.waitFor(0)) << second.err();
    press("Escape", 150);
    ASSERT_TRUE(second.waitFor(10)) << "Esc did not leave the end screen";
    EXPECT_EQ(second.status(), 0) << second.err();
    ASSERT_EQ(kept().size(), 2u);
    for (const fs::path& file : kept())
        EXPECT_EQ(verify(file).first, 0) << file;
}

// From the pause menu of a game in progress, watching asks first; no leaves
// the game as it was, yes ends it (kept, and verified) and shows the game.
TEST_F(BestGames, WatchingFromThePauseMenuEndsTheGameOnlyAfterAYes) {
    // One game kept first, to be watched.
    {
        checktest::Child first({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played"));
        const std::optional<View> view = waitForPlay();
        ASSERT_TRUE(view) << first.err();
        press("space", 300);
        e2e::sleepMs(1500);
        ASSERT_TRUE(toTheEndScreen());
        e2e::sleepMs(300);
        press("Escape", 150);
        ASSERT_TRUE(first.waitFor(10));
    }
    ASSERT_EQ(kept().size(), 1u);

    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played"));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << game.err();
    press("space", 300);
    e2e::sleepMs(1000);
    // P, then Best games (the fourth item), then the kept game.
    e2e::xdotool("key p");
    e2e::sleepMs(500);
    e2e::xdotool("key Down Down Down Return");
    e2e::sleepMs(500);
    auto asked = [&] {
        e2e::xdotool("key Return");
        e2e::sleepMs(500);
        return reads(x.grab(), *view, "End this game to watch?", 20, WHITE) > 0.8;
    };
    ASSERT_TRUE(asked()) << "watching did not ask first";
    // No: back to the list, and the game is not ended.
    e2e::xdotool("key Down Return");
    e2e::sleepMs(500);
    EXPECT_GT(reads(x.grab(), *view, "Best games", 20, WHITE), 0.8);
    EXPECT_EQ(kept().size(), 1u) << "a game was ended without a yes";
    EXPECT_FALSE(game.waitFor(0));

    ASSERT_TRUE(asked());
    e2e::xdotool("key Return"); // yes
    bool watching = false;
    for (int waited = 0; waited < 3000 && !watching; waited += 50) {
        e2e::sleepMs(50);
        watching = e2e::readsAsAt(x.grab(), *view, "Watching your 1st best", SCORE_FONT, 8, 461, WHITE) > 0.5;
    }
    EXPECT_TRUE(watching) << "the kept game was not shown";
    EXPECT_EQ(kept().size(), 2u) << "the game ended was not kept";
    e2e::xdotool("key Escape");
    e2e::sleepMs(400);
    EXPECT_GT(reads(x.grab(), *view, "Best games", 30, WHITE, 2), 0.8);
    e2e::xdotool("key Escape");
    e2e::sleepMs(300);
    e2e::xdotool("key Escape");
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();
    for (const fs::path& file : kept())
        EXPECT_EQ(verify(file).first, 0) << file;
}

// The controller's D-pad, A and B drive the end screen; the A that chose
// another game does not fire in it.
TEST_F(BestGames, AControllerChoosesOnTheEndScreen) {
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played", "", true));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << game.err();
    ASSERT_TRUE(toTheEndScreen());
    e2e::sleepMs(300);
    // Pressed as a person presses, short of the D-pad's repeat.
    pad("dpdown", 150);
    EXPECT_GT(reads(x.grab(), *view, "A chooses, the D-pad moves, B leaves", 452, GREY), 0.8)
        << "not in the controller's words";
    pad("dpdown", 150);
    pad("a"); // Best games
    EXPECT_GT(reads(x.grab(), *view, "Best games", 30, WHITE, 2), 0.8) << "A did not choose Best games";
    EXPECT_GT(reads(x.grab(), *view, "A watches, B goes back", 452, GREY), 0.8);
    pad("b");
    EXPECT_GT(reads(x.grab(), *view, "Game over", 36, WHITE, 3), 0.8) << "B did not go back";
    pad("a", 1000); // Play again, held on into the game's first second
    e2e::sleepMs(500);
    const e2e::Screenshot again = x.grab();
    EXPECT_FALSE(e2e::endScreenShown(again));
    EXPECT_GT(e2e::readsAs(again, *view, "1500", SCORE_FONT), 0.8) << "no new game at 1500, or it fired";
    ASSERT_TRUE(toTheEndScreen());
    e2e::sleepMs(300);
    press("Escape", 150);
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();
    EXPECT_EQ(kept().size(), 2u);
}

// A game among the best that cannot be written (a full disk, a folder that
// cannot be made) is not called a new best: the end screen says it was not
// kept.
TEST_F(BestGames, TheEndScreenSaysAGameThatCouldNotBeWrittenWasNotKept) {
    std::ofstream(scratch / "blocked") << "a file where the folder should be";
    checktest::RunOptions run = options("played");
    for (std::string& entry : run.env)
        if (entry.starts_with("XDG_STATE_HOME="))
            entry = "XDG_STATE_HOME=" + (scratch / "blocked").string();
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, run);
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    press("space", 300);
    e2e::sleepMs(1000);
    ASSERT_TRUE(toTheEndScreen());
    e2e::sleepMs(300);
    const e2e::Screenshot end = x.grab();
    EXPECT_GT(reads(end, *view, "this game was not kept: Not a directory", 150, GOLD), 0.8);
    EXPECT_LT(reads(end, *view, "a new best", 150, GOLD), 0.5);
    press("Escape", 150);
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();
    EXPECT_NE(game.err().find("the game was not kept"), std::string::npos) << game.err();
}

// Keep my games switched off in the menu holds for the rest of the run:
// neither the game it was switched in nor the next one is kept.
TEST_F(BestGames, KeepMyGamesSwitchedOffInTheMenuHoldsForTheGamesThatFollow) {
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss"}, options("played"));
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    press("p", 120);
    e2e::sleepMs(400);
    for (const char* key : {"Down", "Return"}) { // Settings
        press(key, 120);
        e2e::sleepMs(250);
    }
    // Down to Keep my games, known by the line at the foot.
    constexpr Rgb PLAIN{0xC8, 0xC8, 0xC8};
    for (int row = 0; row < 20; ++row) {
        if (reads(x.grab(), *view, "Whether to keep the ten best finished games, to watch them again", 459, PLAIN) >
            0.8)
            break;
        press("Down", 120);
        e2e::sleepMs(250);
    }
    for (const char* key : {"Return", "Escape", "Escape"}) { // off, back to the game
        press(key, 120);
        e2e::sleepMs(250);
    }
    std::string settings;
    for (int waited = 0; waited < 3000 && settings.find("record = no\n") == std::string::npos; waited += 50) {
        e2e::sleepMs(50);
        std::ifstream in(scratch / "state/morvanta/morvanta.conf");
        settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(settings.find("record = no\n"), std::string::npos) << settings;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press("space", 300);
        e2e::sleepMs(1000);
        ASSERT_TRUE(toTheEndScreen());
        e2e::sleepMs(300);
        EXPECT_GT(reads(x.grab(), *view, "games are not being kept", 150, GOLD), 0.8);
        press(round == 0 ? "Return" : "Escape", 150); // Play again, then leave
        e2e::sleepMs(500);
    }
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();
    EXPECT_TRUE(kept().empty()) << kept().size() << " games kept";
}

} // namespace
