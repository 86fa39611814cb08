// The pause's menu as a player meets it: the real game in a real X server on
// a 1366x768 screen (where integer scaling and fit differ), driven by real X
// input or by a controller alone, its sound captured by SDL's disk driver
// and its settings file read back.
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

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";

class MenuSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        scratch = fs::temp_directory_path() / ("morvanta-menu-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "config/morvanta");
        settingsFile = scratch / "config/morvanta/morvanta.conf";
        audioFile = (scratch / "audio.raw").string();
        stderrFile = (scratch / "stderr.txt").string();
        padFile = (scratch / "pad.txt").string();
        std::ofstream(padFile).close();
    }
    void TearDown() override {
        game.reset();
        if (HasFailure() && std::getenv("MORVANTA_KEEP_SCREEN"))
            x.grab().savePpm(std::getenv("MORVANTA_KEEP_SCREEN"));
        if (HasFailure())
            std::fprintf(stderr, "stderr: %s\nsettings:\n%s\n", readFile(stderrFile).c_str(),
                         readFile(settingsFile.string()).c_str());
        fs::remove_all(scratch);
    }

    void start(bool withPad = false) {
        std::vector<std::string> environment{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioFile,
                                             "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                                             "XDG_STATE_HOME=" + (scratch / "state").string()};
        if (withPad) {
            environment.push_back("LD_PRELOAD=" + std::string(VIRTUAL_PAD));
            environment.push_back("MORVANTA_TEST_PAD=" + padFile);
            if (!padId.empty())
                environment.push_back("MORVANTA_TEST_PAD_ID=" + padId);
            // A sanitized game wants its runtime first; the preloaded
            // controller comes before it and needs none.
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                  "verify_asan_link_order=0");
        }
        game = std::make_unique<Child>(gameDir + "/morvanta", gameDir, environment, stderrFile);
        window = x.waitForWindow(gameTitle, 15000);
        ASSERT_NE(window, 0ul) << readFile(stderrFile);
        for (int waited = 0; waited < 20000 && pictureWidth(x.grab()) < 640; waited += 100)
            sleepMs(100);
        ASSERT_GE(pictureWidth(x.grab()), 640) << "no picture on the screen";
        xdotool("windowfocus --sync " + std::to_string(window));
        sleepMs(300);
        view = findView(x.grab());
    }
    // How wide the picture is on the screen: the night sky is never black.
    static int pictureWidth(const Screenshot& shot) {
        int left = shot.width, right = -1;
        for (int y = 0; y < shot.height; y += 4)
            for (int x = 0; x < shot.width; ++x)
                if (!black(shot.at(x, y)))
                    left = std::min(left, x), right = std::max(right, x);
        return right < 0 ? 0 : right - left + 1;
    }
    void keys(const std::string& names) {
        xdotool("key --delay 120 " + names);
        sleepMs(250);
    }
    // A controller's button, held until the menu shows it took it (the
    // pause reads the controllers at its slow wake-ups), then let go long
    // enough for the next press to be a press of its own.
    void pad(const std::string& button) { send("down " + button, "up " + button); }
    void stick(const std::string& axis, int value) {
        send("axis " + axis + " " + std::to_string(value), "axis " + axis + " 0");
    }
    void send(const std::string& press, const std::string& release) {
        const Screenshot before = x.grab();
        std::ofstream(padFile, std::ios::app) << press << "\n";
        for (int waited = 0; waited < 5000 && x.grab().pixels == before.pixels; waited += 50)
            sleepMs(50);
        std::ofstream(padFile, std::ios::app) << release << "\n";
        sleepMs(700);
    }
    std::string settings() const { return readFile(settingsFile.string()); }
    bool settingsHold(const std::string& line, int timeoutMs = 3000) const {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (settings().find(line + "\n") != std::string::npos)
                return true;
            sleepMs(50);
        }
        return false;
    }
    // The loudest sample the device played over the next `ms`.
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
    double scoreReads(const char* text) {
        const Screenshot shot = x.grab();
        const std::optional<View> now = findView(shot);
        return now ? readsAs(shot, *now, text, SCORE_FONT) : 0.0;
    }
    // Whether the score comes to read `text` within the time.
    bool scoreBecomes(const char* text, int timeoutMs = 1500) {
        for (int waited = 0; waited < timeoutMs; waited += 60) {
            if (scoreReads(text) > 0.8)
                return true;
            sleepMs(60);
        }
        return false;
    }

    static XSession x;
    fs::path scratch, settingsFile;
    std::string audioFile, stderrFile, padFile;
    std::string padId; // vendor:product of the controller, when it matters
    std::unique_ptr<Child> game;
    unsigned long window = 0;
    std::optional<View> view;
};
XSession MenuSession::x;

// P opens the menu; its Settings change the music's level, the scaling and
// full screen at once, and the settings file holds each.
TEST_F(MenuSession, SettingsTakeEffectAtOnceAndAreKept) {
    start();
    EXPECT_EQ(pictureWidth(x.grab()), 1024) << "auto is fit on this screen: 1024x768";
    const float before = loudestOver(2000);
    ASSERT_GT(before, 0.01f) << "the game is silent";

    keys("p");
    keys("Down Return"); // Settings
    // Scaling: auto to integer. The picture shrinks to 640x480, centred.
    keys("Down Right");
    EXPECT_TRUE(settingsHold("scale = integer"));
    const std::optional<View> integer = findView(x.grab());
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->scale, 1);
    EXPECT_EQ(integer->left, ((1366 - 640) / 2) & ~3) << "centred, on a word's boundary";
    // Sound effects off; the music down to 30.
    keys("Down Return Down Down Down Left Left Left Left Left Left Left");
    EXPECT_TRUE(settingsHold("sound = no"));
    EXPECT_TRUE(settingsHold("music-volume = 30"));
    // Full screen off: a window of 640x480.
    keys("Up Up Up Up Up Return");
    EXPECT_TRUE(settingsHold("fullscreen = no"));
    sleepMs(500);
    // With no window manager, the window's new shape may take the focus away.
    xdotool("windowfocus --sync " + std::to_string(window));
    const XSession::Geometry inWindow = x.geometry(window);
    EXPECT_EQ(inWindow.width, 640);
    EXPECT_EQ(inWindow.height, 480);
    keys("Escape Escape"); // back to the game

    const float after = loudestOver(2000);
    EXPECT_LT(after, before * 0.5f) << "the music at 30 and no effects: " << after << " against " << before;
    EXPECT_GT(after, 0.0f) << "the music still plays";

    // Started again, the game comes up as the menu left it.
    game.reset();
    start();
    EXPECT_EQ(x.geometry(window).width, 640);
    EXPECT_EQ(pictureWidth(x.grab()), 640);
}

// Fire moves to Left Ctrl: it fires (the score drops by the shot's cost),
// Space no longer does; a new game keeps the binding.
TEST_F(MenuSession, FireRebound) {
    std::ofstream(settingsFile) << "scale = integer\n";
    start();
    ASSERT_TRUE(view);
    ASSERT_GT(scoreReads("1500"), 0.8);
    keys("p Down Down Return");         // Controls
    keys("Down Down Return Control_L"); // Fire's first key
    EXPECT_TRUE(settingsHold("key-fire = Left Ctrl"));
    keys("Escape Escape");
    sleepMs(300);
    keys("space");
    sleepMs(600);
    EXPECT_GT(scoreReads("1500"), 0.8) << "Space no longer fires";
    xdotool("keydown Control_L sleep 0.06 keyup Control_L");
    EXPECT_TRUE(scoreBecomes("1490")) << "Left Ctrl fires, a shot costs 10";

    game.reset();
    start();
    ASSERT_GT(scoreReads("1500"), 0.8);
    keys("space");
    sleepMs(600);
    EXPECT_GT(scoreReads("1500"), 0.8) << "the new game keeps the binding";
    xdotool("keydown Control_L sleep 0.06 keyup Control_L");
    EXPECT_TRUE(scoreBecomes("1490"));
}

// A line written by hand works as the menu's does.
TEST_F(MenuSession, AHandWrittenBindingWorksTheSame) {
    std::ofstream(settingsFile)
        << "# mine\nscale = integer\nkey-fire = X, Right Ctrl   # the X key\nkey-mute = Spacebar\n";
    start();
    ASSERT_TRUE(view);
    EXPECT_NE(readFile(stderrFile).find("morvanta.conf:4: 'Spacebar' is not a key's name"), std::string::npos)
        << readFile(stderrFile);
    // Left on Settings with P, the menu opens again on its first page:
    // Enter is Resume.
    keys("p Down Return p");
    keys("p Return");
    keys("space");
    sleepMs(600);
    EXPECT_GT(scoreReads("1500"), 0.8) << "Space does not fire";
    xdotool("keydown x sleep 0.06 keyup x");
    EXPECT_TRUE(scoreBecomes("1490")) << "X fires, in play again";
}

// The mouse: a click chooses, the wheel moves the cursor (which Enter then
// chooses), the right button goes back, and Quit ends the game as closing
// the window does.
TEST_F(MenuSession, TheMouseReachesASettingAndQuits) {
    std::ofstream(settingsFile) << "scale = fit\n";
    start();
    keys("p");
    // Rows of the picture are 20 pixels apart from y = 56; it fills
    // 1024x768 from x = 171.
    auto click = [&](int button, int x, int y) {
        xdotool("mousemove " + std::to_string(171 + x * 1024 / 640) + " " + std::to_string(y * 768 / 480) +
                " click " + std::to_string(button));
        sleepMs(300);
    };
    click(1, 320, 56 + 20 + 10); // Settings
    click(1, 320, 56 + 20 + 10); // Scaling: fit to auto
    EXPECT_TRUE(settingsHold("scale = auto"));
    xdotool("click 5"); // the wheel, down to Sound effects
    sleepMs(300);
    keys("Return");
    EXPECT_TRUE(settingsHold("sound = no"));
    click(3, 320, 240);              // back
    click(1, 320, 56 + 4 * 20 + 10); // Quit
    EXPECT_EQ(game->waitExit(10000), 0);
}

// Start opens the menu; the D-pad, the stick, A and B reach a setting and a
// binding; Start resumes.
TEST_F(MenuSession, AControllerAloneDrivesTheMenu) {
    start(true);
    const Screenshot before = x.grab();
    pad("start");
    sleepMs(300);
    const Screenshot menu = x.grab();
    EXPECT_NE(menu.pixels, before.pixels) << "the menu shows";
    pad("dpdown");
    pad("a");              // Settings
    stick("lefty", 30000); // Scaling
    pad("dpright");        // integer
    EXPECT_TRUE(settingsHold("scale = integer"));
    pad("b");
    stick("lefty", 30000); // Controls
    pad("a");
    pad("dpdown");
    pad("dpdown"); // Fire
    stick("leftx", 30000);
    pad("dpright"); // its button
    pad("a");
    pad("x");
    EXPECT_TRUE(settingsHold("pad-fire = x"));
    pad("b");
    pad("start");
    sleepMs(300);
    const Screenshot after = x.grab();
    std::optional<View> now = findView(after);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->scale, 1) << "integer scaling";
    ASSERT_GT(scoreReads("1500"), 0.8);
    pad("x");
    EXPECT_TRUE(scoreBecomes("1490")) << "X on the controller fires";
}

// A controller of each kind, by the vendor and product of a real one.
struct PadKind {
    const char* name;
    const char* id;
    const char* choose; // SDL's name of the button its players choose with
    const char* back;
    const char* help; // the Controls page's line, in its words
    const char* fire; // Fire's button, in its words
};

class ControllerWords : public MenuSession, public ::testing::WithParamInterface<PadKind> {
  protected:
    double readsAt(const std::string& text, int left, int y, Rgb colour) {
        const Screenshot shot = x.grab();
        const std::optional<View> now = findView(shot);
        return now ? readsAsAt(shot, *now, text, SCORE_FONT, left, y, colour) : 0.0;
    }
};

// The Controls page in the words of the controller in hand; a key pressed
// turns them to the keyboard's. The D-pad or the stick held walks the rows.
TEST_P(ControllerWords, TheControlsPageNamesItsButtonsAndTheDPadOrStickHeldRepeats) {
    const PadKind& kind = GetParam();
    padId = kind.id;
    std::ofstream(settingsFile) << "scale = integer\n";
    start(true);
    constexpr Rgb PLAIN{0xC8, 0xC8, 0xC8}, VALUE{0xFF, 0xD8, 0x60};
    constexpr int HELP_ROW = 459, FIRE_ROW = 56 + 2 * 20 + 2, BUTTON_COLUMN = 490 + 4;
    pad("start");
    pad("dpdown");
    pad("dpdown");
    pad(kind.choose); // Controls
    EXPECT_GT(readsAt(kind.help, -1, HELP_ROW, PLAIN), 0.8) << kind.help;
    EXPECT_GT(readsAt(kind.fire, BUTTON_COLUMN, FIRE_ROW, VALUE), 0.8) << kind.fire;

    // Up from the first row reaches Back; held on, it climbs into the actions.
    std::ofstream(padFile, std::ios::app) << "down dpup\n";
    sleepMs(1000);
    std::ofstream(padFile, std::ios::app) << "up dpup\n";
    sleepMs(400);
    EXPECT_LT(readsAt("Back to the first page", -1, HELP_ROW, PLAIN), 0.5) << "held, the D-pad did not repeat";
    EXPECT_GT(readsAt(kind.help, -1, HELP_ROW, PLAIN), 0.8);

    keys("Down");
    EXPECT_GT(readsAt("Enter: choose a new key or button; Delete: none", -1, HELP_ROW, PLAIN), 0.8)
        << "a key did not bring the keyboard's words";
    // The stick held up, from the first row again, as the D-pad.
    pad(kind.back);
    pad(kind.choose);
    std::ofstream(padFile, std::ios::app) << "axis lefty -30000\n";
    sleepMs(1000);
    std::ofstream(padFile, std::ios::app) << "axis lefty 0\n";
    sleepMs(400);
    EXPECT_LT(readsAt("Back to the first page", -1, HELP_ROW, PLAIN), 0.5) << "held, the stick did not repeat";
    EXPECT_GT(readsAt(kind.help, -1, HELP_ROW, PLAIN), 0.8);
    pad(kind.back);
    pad(kind.back);
    EXPECT_TRUE(settings().find("pad-") == std::string::npos) << "nothing was bound: " << settings();
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, ControllerWords,
    ::testing::Values(PadKind{"PlayStation", "054c:09cc", "a", "b", "Cross: choose a new key or button; Square: none",
                              "Cross"},
                      PadKind{"Xbox", "045e:02ea", "a", "b", "A: choose a new key or button; X: none", "A"},
                      PadKind{"Nintendo", "057e:2009", "b", "a", "A: choose a new key or button; Y: none", "B"}),
    [](const ::testing::TestParamInfo<PadKind>& info) { return info.param.name; });

} // namespace
