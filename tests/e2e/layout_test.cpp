// The game on a French (AZERTY) layout, as a player there meets it: the real
// game in a real X server whose layout setxkbmap set, keys pressed through
// the X server by their labels, the sound captured by SDL's disk driver.
#include "game_screen.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";
// The Controls page's key names.
constexpr Rgb VALUE{0xFF, 0xD8, 0x60};
constexpr int FIRST_ROW = 56, LINE = 20, KEY_SLOT_X = 250 + 4;

// Where the X server has a keysym now: the key a player presses for it.
int keycodeOf(KeySym symbol) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const int code = XKeysymToKeycode(display, symbol);
    XCloseDisplay(display);
    return code;
}

class FrenchLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        ASSERT_EQ(std::system(SETXKBMAP " fr"), 0);
        // The keys that differ from a US keyboard's: M where US has ";",
        // the comma where US has M, A where US has Q.
        ASSERT_EQ(keycodeOf(XK_m), 47) << "the layout is not French";
        ASSERT_EQ(keycodeOf(XK_comma), 58);
        ASSERT_EQ(keycodeOf(XK_a), 24);
        scratch = fs::temp_directory_path() / ("morvanta-layout-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "config/morvanta");
        settingsFile = scratch / "config/morvanta/morvanta.conf";
        audioFile = (scratch / "audio.raw").string();
        stderrFile = (scratch / "stderr.txt").string();
        std::ofstream(settingsFile) << "scale = integer\n";
    }
    void TearDown() override {
        game.reset();
        if (HasFailure())
            std::fprintf(stderr, "stderr: %s\nsettings:\n%s\n", readFile(stderrFile).c_str(),
                         readFile(settingsFile.string()).c_str());
        fs::remove_all(scratch);
        std::system(SETXKBMAP " us");
    }

    void start() {
        const std::vector<std::string> environment{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioFile,
                                                   "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                                                   "XDG_STATE_HOME=" + (scratch / "state").string()};
        game = std::make_unique<Child>(gameDir + "/morvanta", gameDir, environment, stderrFile);
        window = x.waitForWindow(gameTitle, 15000);
        ASSERT_NE(window, 0ul) << readFile(stderrFile);
        for (int waited = 0; waited < 20000 && !findView(x.grab()); waited += 100)
            sleepMs(100);
        xdotool("windowfocus --sync " + std::to_string(window));
        sleepMs(300);
        view = findView(x.grab());
        ASSERT_TRUE(view) << "no picture on the screen";
    }
    // Keys by their keysyms, each held as a person holds one.
    void keys(const std::string& names) {
        xdotool("key --delay 150 " + names);
        sleepMs(300);
    }
    void tap(const std::string& name) {
        xdotool("keydown " + name + " sleep 0.12 keyup " + name);
        sleepMs(300);
    }
    float loudestOver(int ms) {
        const auto from = fs::file_size(audioFile);
        sleepMs(ms);
        const auto to = fs::file_size(audioFile);
        std::ifstream in(audioFile, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from / sizeof(float) * sizeof(float)));
        std::vector<float> samples((to - from) / sizeof(float));
        in.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        float loudest = 0;
        for (float v : samples)
            loudest = std::max(loudest, std::fabs(v));
        return loudest;
    }
    bool scoreBecomes(const char* text, int timeoutMs = 1500) {
        for (int waited = 0; waited < timeoutMs; waited += 60) {
            const Screenshot shot = x.grab();
            const std::optional<View> now = findView(shot);
            if (now && readsAs(shot, *now, text, SCORE_FONT) > 0.8)
                return true;
            sleepMs(60);
        }
        return false;
    }
    // How well a Controls row's first key reads as `name`.
    double firstKeyReads(int row, const std::string& name) {
        return readsAsAt(x.grab(), *view, name, SCORE_FONT, KEY_SLOT_X, FIRST_ROW + row * LINE + 2, VALUE);
    }
    bool settingsHold(const std::string& line) const {
        for (int waited = 0; waited < 3000; waited += 50) {
            if (readFile(settingsFile.string()).find(line + "\n") != std::string::npos)
                return true;
            sleepMs(50);
        }
        return false;
    }

    static XSession x;
    fs::path scratch, settingsFile;
    std::string audioFile, stderrFile;
    std::unique_ptr<Child> game;
    unsigned long window = 0;
    std::optional<View> view;
};
XSession FrenchLayout::x;

// The key labelled M mutes, the one where US keyboards have M (labelled ",")
// does not; the Controls page names the keys by their French labels.
TEST_F(FrenchLayout, TheKeyLabelledMMutesAndThePageShowsTheLabels) {
    start();
    ASSERT_GT(loudestOver(1500), 0.01f) << "the game is silent";
    tap("comma");
    EXPECT_GT(loudestOver(1500), 0.01f) << "the key labelled , is not Mute";
    tap("m");
    EXPECT_EQ(loudestOver(1500), 0.0f) << "the key labelled M mutes";
    tap("m");
    EXPECT_GT(loudestOver(1500), 0.01f) << "and again sounds";

    keys("p Down Down Return"); // Controls
    const int mute = 14, weapon1 = 3, pause = 13;
    EXPECT_GT(firstKeyReads(mute, "M"), 0.7);
    EXPECT_LT(firstKeyReads(mute, ";"), 0.5) << "not the US label of its place";
    EXPECT_GT(firstKeyReads(weapon1, "1"), 0.7) << "the number row is 1 to 7";
    EXPECT_GT(firstKeyReads(pause, "P"), 0.7);
}

// Fire bound in the menu to the key labelled A and to the comma: the file
// keeps both by their labels, and the next game fires with each.
TEST_F(FrenchLayout, KeysBoundByTheirLabelsComeBackAtTheNextStart) {
    start();
    keys("p Down Down Return"); // Controls
    keys("Down Down Return a"); // Fire's first key
    EXPECT_TRUE(settingsHold("key-fire = A"));
    keys("Right Return comma"); // and its other key
    EXPECT_TRUE(settingsHold("key-fire = A, \",\""));
    EXPECT_GT(firstKeyReads(2, "A"), 0.7);

    game.reset();
    start();
    EXPECT_EQ(readFile(stderrFile).find("morvanta.conf"), std::string::npos) << readFile(stderrFile);
    ASSERT_TRUE(scoreBecomes("1500"));
    tap("a");
    EXPECT_TRUE(scoreBecomes("1490")) << "the key labelled A fires";
    tap("comma");
    EXPECT_TRUE(scoreBecomes("1480")) << "the comma fires";
}

// A layout switched while the game runs: the Controls page, open, names the
// keys by the new layout's labels, and the place kept stays the place.
TEST_F(FrenchLayout, TheNamesFollowALayoutSwitchedWhileTheGameRuns) {
    std::ofstream(settingsFile, std::ios::app) << "key-fire = US Q\n";
    start();
    keys("p Down Down Return"); // Controls
    const int fire = 2;
    EXPECT_GT(firstKeyReads(fire, "A"), 0.7) << "French labels the key A";
    ASSERT_EQ(std::system(SETXKBMAP " us"), 0);
    bool followed = false;
    for (int waited = 0; waited < 10000 && !followed; waited += 100) {
        sleepMs(100);
        followed = firstKeyReads(fire, "Q") > 0.7;
    }
    EXPECT_TRUE(followed) << "the page shows the US label";
    keys("Escape Escape");
    ASSERT_TRUE(scoreBecomes("1500"));
    tap("q");
    EXPECT_TRUE(scoreBecomes("1490")) << "the same key fires";
}

} // namespace
