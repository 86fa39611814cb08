// A game played with real X input and recorded, then verified unseen and
// shown again in the window: the score the screen showed, and the same
// pictures at the same frames, run ahead in the window and each the next
// frame's when verified unseen.
#include "game_screen.h"
#include "run_process.h"
#include "x11_session.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using e2e::findView;
using e2e::View;

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";
// Ships come every 101 frames, so these pictures differ from each other.
const char* const PICTURE_FRAMES = "150,320,490";
// Run ahead, the picture a pass shows is the one the next frame draws (the
// game draws a frame before it reads the controls, so that picture follows
// from the frame before it alone): the frames after them, for a run that
// shows each frame as it plays.
const char* const NEXT_PICTURE_FRAMES = "151,321,491";

double readsAs(const e2e::Screenshot& shot, const e2e::View& view, const std::string& text) {
    return e2e::readsAs(shot, view, text, SCORE_FONT);
}

// The pictures saved in a folder, oldest first.
std::vector<std::string> pictures(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    std::vector<std::string> contents;
    for (const fs::path& p : found)
        contents.push_back(e2e::readFile(p.string()));
    return contents;
}

class Replay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        char name[] = "/tmp/morvanta-replay-e2e-XXXXXX";
        scratch = mkdtemp(name);
        for (const char* folder : {"state", "recorded", "replayed", "verified"})
            fs::create_directories(scratch / folder);
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(scratch, ec);
        else
            std::fprintf(stderr, "files kept in %s\n", scratch.c_str());
    }
    checktest::RunOptions options(const char* pictureFolder, const char* frames = PICTURE_FRAMES) const {
        return checktest::inFolder(gameDir,
                                   {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (scratch / "audio.raw").string(),
                                    "XDG_STATE_HOME=" + (scratch / "state").string(),
                                    "XDG_CONFIG_HOME=" + (scratch / "state").string(),
                                    "XDG_PICTURES_DIR=" + (scratch / pictureFolder).string(),
                                    std::string("MORVANTA_FRAME_PICTURES=") + frames});
    }
    void press(const std::string& key, int holdMs) {
        e2e::xdotool("keydown " + key);
        e2e::sleepMs(holdMs);
        e2e::xdotool("keyup " + key);
    }

    static e2e::XSession x;
    fs::path scratch;
};
e2e::XSession Replay::x;

TEST_F(Replay, APlayedGameVerifiesToTheScoreShownAndReplaysTheSameFrames) {
    const std::string file = (scratch / "game.replay").string();
    const std::vector<std::string> common{gameDir + "/morvanta", "--no-pause-on-focus-loss"};
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), {"--record", file});
    checktest::Child game(arguments, options("recorded"));

    const unsigned long window = x.waitForWindow(gameTitle, 15000);
    ASSERT_NE(window, 0ul) << game.err();
    std::optional<View> view;
    for (int waited = 0; waited < 20000 && !view; waited += 50) {
        view = findView(x.grab());
        if (!view)
            e2e::sleepMs(50);
    }
    ASSERT_TRUE(view) << "play never began";
    e2e::xdotool("windowfocus --sync " + std::to_string(window));

    // Twenty seconds of play: turning both ways, firing with Space and the
    // mouse, trying a weapon key.
    for (int round = 0; round < 10; ++round) {
        press(round % 2 ? "Left" : "Right", 300);
        e2e::xdotool("keydown space sleep 0.5 keyup space");
        e2e::xdotool("mousemove_relative -- " + std::to_string(round % 2 ? 40 : -40) + " 0");
        e2e::xdotool("click 1");
        press("2", 60);
        e2e::sleepMs(800);
        if (round == 4) {
            // A pause and the mute key are no part of the game.
            press("p", 60);
            e2e::sleepMs(1000);
            press("p", 60);
            press("m", 60);
        }
    }
    // Every shot has left the screen or hit by now, so the score stands.
    e2e::sleepMs(2500);
    const e2e::Screenshot atTheEnd = x.grab();

    bool endScreen = false;
    for (int tap = 0; tap < 20 && !endScreen; ++tap) {
        e2e::xdotool("keydown --delay 0 Escape keyup --delay 0 Escape");
        for (int i = 0; i < 4 && !endScreen; ++i) {
            e2e::sleepMs(50);
            endScreen = e2e::endScreenShown(x.grab());
        }
    }
    ASSERT_TRUE(endScreen) << "Esc did not lead to the end screen";
    e2e::sleepMs(300);
    press("Escape", 150);
    ASSERT_TRUE(game.waitFor(10)) << "the game did not end";
    EXPECT_EQ(game.status(), 0) << game.err();

    // Unseen, the recording plays to the score the screen showed. It plays
    // each frame once, so its pictures are those of the frames after.
    const checktest::RunResult verified = checktest::run({gameDir + "/morvanta", "--replay", file, "--verify"},
                                                         options("verified", NEXT_PICTURE_FRAMES));
    EXPECT_EQ(verified.status, 0) << verified.err;
    int score = 0;
    unsigned frames = 0;
    ASSERT_EQ(std::sscanf(verified.out.c_str(), "score %d after %u frames", &score, &frames), 2) << verified.out;
    EXPECT_GT(frames, 600u);
    const double shown = readsAs(atTheEnd, *view, std::to_string(score));
    EXPECT_GT(shown, 0.8) << "the screen did not show " << score;
    EXPECT_GT(shown, readsAs(atTheEnd, *view, std::to_string(score + 10)));
    EXPECT_GT(shown, readsAs(atTheEnd, *view, std::to_string(score - 10)));

    // The finished game was kept among the best too.
    std::size_t kept = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch / "state/morvanta/replays"))
        ++kept;
    EXPECT_EQ(kept, 1u);

    // Shown in the window, it ends by itself as the game did, and its
    // pictures at the chosen frames are those of the recording.
    arguments = common;
    arguments.insert(arguments.end(), {"--replay", file});
    checktest::Child replay(arguments, options("replayed"));
    const unsigned long shownWindow = x.waitForWindow(gameTitle, 15000);
    ASSERT_NE(shownWindow, 0ul) << replay.err();
    e2e::xdotool("windowfocus --sync " + std::to_string(shownWindow));
    e2e::sleepMs(2000);
    // The watcher pauses, mutes and presses the game's keys: only the pause
    // and the mute act, and neither changes what is shown.
    press("p", 60);
    e2e::sleepMs(1500);
    press("p", 60);
    press("m", 60);
    press("space", 200);
    press("Left", 300);
    ASSERT_TRUE(replay.waitFor(frames / 30.0 * 3 + 60)) << "the replay did not end";
    EXPECT_EQ(replay.status(), 0) << replay.err();
    const std::vector<std::string> recorded = pictures(scratch / "recorded");
    ASSERT_EQ(recorded.size(), 3u);
    const std::vector<std::string> replayed = pictures(scratch / "replayed");
    ASSERT_EQ(replayed.size(), 3u);
    const std::vector<std::string> verifiedPictures = pictures(scratch / "verified");
    ASSERT_EQ(verifiedPictures.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(recorded[i] == replayed[i]) << "the picture of frame " << i << " differs in the window";
        EXPECT_TRUE(recorded[i] == verifiedPictures[i]) << "the picture of frame " << i << " differs unseen";
    }
    EXPECT_FALSE(recorded[0] == recorded[1]) << "the frames compared show nothing happening";
}

} // namespace
