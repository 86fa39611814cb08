// The ways to play otherwise, on the real program in a real X server: a
// slower game with the fire toggled, recorded, verified and listed with its
// speed.
#include "game_screen.h"
#include "run_process.h"
#include "x11_session.h"

#include "platform/replay_file.h"
#include "speech_service.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using e2e::findView;
using e2e::Rgb;
using e2e::View;
using namespace platform::replay;

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";
const Rgb WHITE{255, 255, 255};
const Rgb GOLD{0xFF, 0xD0, 0x40};

std::string grouped(int n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What the game read, frame by frame: whether Space was down, and the score
// it drew.
struct ReadFrame {
    bool space = false;
    bool weaponKey = false; // any of the weapons' keys down
    std::string score;
};

std::vector<ReadFrame> framesRead(const fs::path& file) {
    auto bytes = readFile(file.string());
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes));
    auto decoded = decodeReplay(std::get<std::vector<std::uint8_t>>(bytes));
    EXPECT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    std::vector<ReadFrame> out;
    if (!std::holds_alternative<Replay>(decoded))
        return out;
    const Replay& replay = std::get<Replay>(decoded);
    BodyReader reader(replay.body);
    Frame frame;
    ReadFrame last;
    while (reader.next(frame)) {
        for (const Event& e : frame) {
            if (e.kind == EventKind::Keys) {
                last.space = (e.keys[0x39] & 0x80) != 0;
                last.weaponKey = false;
                for (int key : {2, 3, 4, 5, 6, 7, 8, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47})
                    last.weaponKey = last.weaponKey || (e.keys[static_cast<std::size_t>(key)] & 0x80) != 0;
            } else if (e.kind == EventKind::Text)
                last.score = e.text;
        }
        out.push_back(last);
    }
    return out;
}

class PlayerAids : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        char name[] = "/tmp/morvanta-aids-e2e-XXXXXX";
        scratch = mkdtemp(name);
        fs::create_directories(scratch / "state");
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(scratch, ec);
        else
            std::fprintf(stderr, "files kept in %s\n", scratch.c_str());
    }
    checktest::RunOptions options() const {
        return checktest::inFolder(gameDir,
                                   {"SDL_AUDIODRIVER=dummy", "XDG_STATE_HOME=" + (scratch / "state").string(),
                                    "XDG_CONFIG_HOME=" + (scratch / "state").string()});
    }
    void press(const std::string& key, int holdMs) {
        e2e::xdotool("keydown " + key);
        e2e::sleepMs(holdMs);
        e2e::xdotool("keyup " + key);
    }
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
    // Firing, the game's controls are open to Esc one frame in ten: it
    // takes a few presses to meet one.
    bool toTheEndScreen() {
        for (int tap = 0; tap < 60; ++tap) {
            e2e::xdotool("keydown Escape sleep 0.12 keyup Escape");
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

    static e2e::XSession x;
    fs::path scratch;
};
e2e::XSession PlayerAids::x;

TEST_F(PlayerAids, ASlowerGameWithTheFireToggledVerifiesAndKeepsItsSpeed) {
    const fs::path file = scratch / "slow.replay";
    const auto launched = std::chrono::steady_clock::now();
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss", "--speed", "60", "--fire", "toggle",
                           "--record", file.string()},
                          options());
    const std::optional<View> view = waitForPlay();
    ASSERT_TRUE(view) << "play never began: " << game.err();
    e2e::sleepMs(1000);

    // Space pressed and let go starts the firing; pressed again, it stops.
    press("space", 120);
    e2e::sleepMs(3000);
    press("space", 120);
    e2e::sleepMs(1500);
    // The left button starts it; the pause stops it.
    e2e::xdotool("mousedown 1 sleep 0.12 mouseup 1");
    e2e::sleepMs(1500);
    press("p", 120);
    e2e::sleepMs(800);
    press("p", 120);
    e2e::sleepMs(1500);
    // Started once more, the end of the game stops it.
    press("space", 120);
    e2e::sleepMs(1000);
    ASSERT_TRUE(toTheEndScreen()) << "Esc did not lead to the end screen: " << game.err();
    const double played = msSince(launched);
    e2e::sleepMs(300);
    const e2e::Screenshot endScreen = x.grab();
    // Watched, it plays at the speed it was played, then the end screen
    // comes back.
    e2e::xdotool("key Down");
    e2e::sleepMs(100);
    e2e::xdotool("key Return");
    const auto watchFrom = std::chrono::steady_clock::now();
    bool left = false, back = false;
    for (int waited = 0; waited < 60000 && !back; waited += 100) {
        e2e::sleepMs(100);
        const bool shown = e2e::endScreenShown(x.grab());
        left = left || !shown;
        back = left && shown;
    }
    const double watched = msSince(watchFrom);
    ASSERT_TRUE(back) << "the end screen did not follow the game watched";
    // Best games lists it with its speed.
    e2e::xdotool("key Down");
    e2e::sleepMs(100);
    e2e::xdotool("key Down");
    e2e::sleepMs(100);
    e2e::xdotool("key Return");
    std::optional<e2e::Screenshot> list;
    for (int waited = 0; waited < 10000 && !list; waited += 100) {
        e2e::sleepMs(100);
        const e2e::Screenshot shot = x.grab();
        if (e2e::readsAsAt(shot, *view, "Best games", SCORE_FONT, -1, 30, WHITE, 2) > 0.8)
            list = shot;
    }
    ASSERT_TRUE(list) << "Best games did not open";
    press("Escape", 150);
    e2e::sleepMs(300);
    press("Escape", 150);
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();

    const checktest::RunResult verified =
        checktest::run({gameDir + "/morvanta", "--replay", file.string(), "--verify"}, options());
    EXPECT_EQ(verified.status, 0) << verified.err;
    int score = 0;
    unsigned frames = 0;
    ASSERT_EQ(std::sscanf(verified.out.c_str(), "score %d after %u frames", &score, &frames), 2) << verified.out;
    // Frames of 55 ms: a machine may make them longer, never shorter. At
    // full speed there would be two thirds more.
    EXPECT_LE(frames, played / 55 + 20) << "frames not slowed: " << played << " ms";

    EXPECT_GE(watched, 0.9 * 55 * frames) << "not watched at the speed played";
    const std::string row = grouped(score) + " at 60 %";
    EXPECT_GT(e2e::readsAsAt(*list, *view, row, SCORE_FONT, 150, 100, GOLD), 0.8) << "the list: " << row;

    // The end screen gave the speed beside the score.
    const std::string line = "Score " + grouped(score) + " at 60 %";
    EXPECT_GT(e2e::readsAsAt(endScreen, *view, line, SCORE_FONT, -1, 104, WHITE, 2), 0.8) << line;
    EXPECT_GT(e2e::readsAsAt(endScreen, *view, line, SCORE_FONT, -1, 104, WHITE, 2),
              e2e::readsAsAt(endScreen, *view, "Score " + grouped(score), SCORE_FONT, -1, 104, WHITE, 2));

    // What the game read: Space down in three runs, as if held, each ended
    // by the second press, the pause and the end.
    const std::vector<ReadFrame> read = framesRead(file);
    std::vector<std::pair<std::size_t, std::size_t>> runs; // first frame, length
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!read[i].space)
            continue;
        if (runs.empty() || runs.back().first + runs.back().second != i)
            runs.push_back({i, 0});
        ++runs.back().second;
    }
    ASSERT_EQ(runs.size(), 3u);
    // 3 s, 1.5 s and 1 s at 55 ms a frame, or fewer on a slow machine; the
    // pause, had it not stopped the second, would have doubled it.
    EXPECT_LE(runs[0].second, 3000u / 55 + 6);
    EXPECT_GE(runs[0].second, 20u);
    EXPECT_LE(runs[1].second, 1500u / 55 + 6);
    // The third lasts until Esc meets the open gate between two shots; nothing
    // but the end can have stopped it before the recording's last frame.
    EXPECT_LT(runs[2].first + runs[2].second, read.size()) << "the end did not stop it";
    // As many shots as holding gives: one each 10 frames while fired, each
    // costing 10 at the first level, a hit now and then aside.
    int shots = 0;
    for (std::size_t i = runs[0].first; i < runs[0].first + runs[0].second + 1 && i < read.size(); ++i)
        shots += i > 0 && std::atoi(read[i].score.c_str()) == std::atoi(read[i - 1].score.c_str()) - 10;
    const int expected = static_cast<int>((runs[0].second + 9) / 10);
    EXPECT_GE(shots, expected - 2) << "of " << runs[0].second << " frames";
    EXPECT_LE(shots, expected);

    // --best lists it at its speed.
    const checktest::RunResult best = checktest::run({gameDir + "/morvanta", "--best"}, options());
    EXPECT_NE(best.out.find(std::to_string(score) + " at 60 %"), std::string::npos) << best.out;
}

// A saved picture as a screenshot of the 640x480 picture alone.
e2e::Screenshot readPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    e2e::Screenshot shot;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return shot;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return shot;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        shot.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return shot;
}

// The level the game's rule gives a score, from the level before.
int levelFor(int level, int score) {
    for (int i = 0; i < 7; ++i) {
        if (i > level && score > 1000 * (i + 1))
            ++level;
        if (i < level && score < 1000 * (i + 1))
            --level;
    }
    return level;
}

// A recorded game, shown unseen with captions: each change of weapon level
// the score makes shows its line from the frame it happens, and not before.
TEST_F(PlayerAids, CaptionsShowEachLevelCrossedAtItsFrame) {
    const std::vector<ReadFrame> read = framesRead(SEEDED_REPLAY);
    ASSERT_GT(read.size(), 1000u);
    struct Change {
        std::size_t frame;
        std::string line;
    };
    std::vector<Change> changes;
    int level = 0;
    for (std::size_t i = 1; i < read.size(); ++i) {
        if (read[i].score == read[i - 1].score || read[i].score.empty())
            continue;
        const int next = levelFor(level, std::atoi(read[i].score.c_str()));
        if (next > level)
            changes.push_back({i, next == level + 1 ? "Weapon " + std::to_string(next + 1) + " ready"
                                                    : "Weapons " + std::to_string(level + 2) + " to " +
                                                          std::to_string(next + 1) + " ready"});
        else if (next < level)
            changes.push_back({i, next == level - 1 ? "Weapon " + std::to_string(level + 1) + " lost"
                                                    : "Weapons " + std::to_string(next + 2) + " to " +
                                                          std::to_string(level + 1) + " lost"});
        level = next;
    }
    // Those that nothing else replaces until the picture after: no other
    // change and no weapon key from the frame before it on, and not the same
    // line still showing from a change before.
    std::vector<Change> alone;
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const std::size_t f = changes[c].frame;
        bool clear = f > 100 && (c + 1 == changes.size() || changes[c + 1].frame > f + 31);
        for (std::size_t b = 0; b < c; ++b)
            clear = clear && !(changes[b].line == changes[c].line && changes[b].frame + 75 > f);
        for (std::size_t i = f - 1; i < std::min(read.size(), f + 31); ++i)
            clear = clear && !read[i].weaponKey;
        if (clear)
            alone.push_back(changes[c]);
    }
    const bool up = std::any_of(alone.begin(), alone.end(),
                                [](const Change& c) { return c.line.find("ready") != std::string::npos; });
    const bool down = std::any_of(alone.begin(), alone.end(),
                                  [](const Change& c) { return c.line.find("lost") != std::string::npos; });
    ASSERT_TRUE(up && down) << changes.size() << " changes, " << alone.size() << " alone";

    // Pictures a few frames before each, and some after.
    std::string frames;
    for (const Change& c : alone)
        for (std::size_t at : {c.frame - 5, c.frame + 3, c.frame + 30})
            frames += (frames.empty() ? "" : ",") + std::to_string(at);
    const fs::path folder = scratch / "pictures";
    checktest::RunOptions run = options();
    run.env.insert(run.env.end(), {"SDL_VIDEODRIVER=dummy", "XDG_PICTURES_DIR=" + folder.string(),
                                   "MORVANTA_FRAME_PICTURES=" + frames});
    const checktest::RunResult verified =
        checktest::run({gameDir + "/morvanta", "--replay", SEEDED_REPLAY, "--verify", "--captions"}, run);
    ASSERT_EQ(verified.status, 0) << verified.err;
    std::vector<fs::path> saved;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        saved.push_back(entry.path());
    std::sort(saved.begin(), saved.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    ASSERT_EQ(saved.size(), 3 * alone.size());
    const View whole{0, 0, 1};
    for (std::size_t c = 0; c < alone.size(); ++c) {
        SCOPED_TRACE(alone[c].line + " at frame " + std::to_string(alone[c].frame));
        const double before =
            e2e::readsAsAt(readPng(saved[3 * c]), whole, alone[c].line, SCORE_FONT, -1, 40, WHITE, 2);
        const double at =
            e2e::readsAsAt(readPng(saved[3 * c + 1]), whole, alone[c].line, SCORE_FONT, -1, 40, WHITE, 2);
        const double later =
            e2e::readsAsAt(readPng(saved[3 * c + 2]), whole, alone[c].line, SCORE_FONT, -1, 40, WHITE, 2);
        EXPECT_LT(before, 0.5);
        EXPECT_GT(at, 0.8);
        EXPECT_GT(later, 0.8) << "gone within a second";
    }
}

// Speech asked for with no service to speak through: one line, and the
// game plays on, silent, to its recorded end.
TEST_F(PlayerAids, SpeechWithoutItsServiceIsOneLineAndASilentGame) {
    checktest::RunOptions run = options();
    run.env.insert(run.env.end(), {"SDL_VIDEODRIVER=dummy",
                                   "SPEECHD_ADDRESS=unix_socket:" + (scratch / "no-service.sock").string()});
    const checktest::RunResult verified =
        checktest::run({gameDir + "/morvanta", "--replay", SEEDED_REPLAY, "--verify", "--speak"}, run);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "score 6440 after 13502 frames\n");
    EXPECT_EQ(std::count(verified.err.begin(), verified.err.end(), '\n'), 1) << verified.err;
    EXPECT_NE(verified.err.find("the speech service does not answer"), std::string::npos) << verified.err;
}

// The real game's pause menu read to a speech service of the test's own:
// the page and the item as it opens, one utterance a move, and F2 turning it
// off and on again, the choice kept.
TEST_F(PlayerAids, ThePauseMenuIsReadAloudAndF2SwitchesIt) {
    speechtest::StandInService service((scratch / "speech.sock").string());
    checktest::RunOptions run = options();
    run.env.push_back("SPEECHD_ADDRESS=unix_socket:" + (scratch / "speech.sock").string());
    checktest::Child game({gameDir + "/morvanta", "--no-pause-on-focus-loss", "--window", "--speak"}, run);
    ASSERT_TRUE(waitForPlay()) << "play never began: " << game.err();
    auto texts = [&service] {
        std::vector<std::string> said;
        for (const auto& h : service.heard())
            if (h.what != "CANCEL")
                said.push_back(h.what);
        return said;
    };
    press("p", 120);
    ASSERT_TRUE(service.waitForTexts(1)) << game.err();
    e2e::sleepMs(300);
    press("Down", 120);
    ASSERT_TRUE(service.waitForTexts(2));
    e2e::sleepMs(300);
    press("Return", 120);
    ASSERT_TRUE(service.waitForTexts(3));
    e2e::sleepMs(300);
    press("F2", 120); // off: nothing more is said
    e2e::sleepMs(300);
    press("Down", 120);
    e2e::sleepMs(600);
    EXPECT_EQ(texts().size(), 3u);
    press("F2", 120); // on again, where the cursor is now
    ASSERT_TRUE(service.waitForTexts(4));
    const std::vector<std::string> said = texts();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[0], "Paused. Resume");
    EXPECT_EQ(said[1], "Settings");
    EXPECT_EQ(said[2], "Settings. Full screen, Off");
    EXPECT_EQ(said[3], "Speech on. Settings. Scaling, auto");
    const checktest::RunResult file =
        checktest::run({"/bin/cat", (scratch / "state/morvanta/morvanta.conf").string()}, options());
    EXPECT_NE(file.out.find("speak = yes"), std::string::npos) << file.out;
}

} // namespace
