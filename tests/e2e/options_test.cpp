// The player's options on the real program: what it prints and how it ends
// without a game, and what the options and the settings file do to the game
// in a real X server, with its sound captured by SDL's disk audio driver.
#include "run_process.h"

#include <gtest/gtest.h>
// After the test framework, whose names Xlib's macros would take.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using checktest::Child;
using checktest::RunOptions;

// Runs the built game as a child process and judges it from outside, by its exit status, its
// printed text, the files it leaves, its X window and its captured sound. The runs without a game
// go through checktest::run and are examined after they end. The fixture's runs follow one path:
// write a settings file, start the game, wait for its window, send keys, stop it, then examine
// what it said and played. Each test points the game's configuration and sound output into a fresh
// scratch directory, so neither the user's own settings nor an earlier test's files can affect a
// result.
const std::string gameDir = MORVANTA_GAME_DIR;
const std::string game = gameDir + "/morvanta";
const char* const title = "Morvanta by the Keldwyn";

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A file that can't be opened gives an empty string, so a caller can poll for text before the file
// exists.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Scratch {
  public:
    Scratch() {
        // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/morvanta-options-e2e-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// ---- without a game ----------------------------------------------------------

// The display named does not exist and the sound goes to a file: neither
// may be touched.
RunOptions noGame(const Scratch& scratch) {
    RunOptions options;
    options.cwd = gameDir;
    // With XDG_CONFIG_HOME set to the scratch directory, settings would land in its "morvanta"
    // subdirectory, which is what the help and version test looks for afterwards.
    options.env = {"DISPLAY=:4093", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                   "SDL_DISKAUDIOFILE=" + (scratch.path() / "audio.raw").string(),
                   "XDG_CONFIG_HOME=" + scratch.path().string()};
    options.timeoutSeconds = 20;
    return options;
}

TEST(ProgramTest, HelpAndVersionPrintOnStdoutAndOpenNothing) {
    Scratch scratch;
    const checktest::RunResult help = checktest::run({game, "--help"}, noGame(scratch));
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: morvanta [OPTION]...\n")) << help.out;
    for (const char* option :
         {"--fullscreen", "--window", "--scale", "--no-sound", "--no-music", "--sound-volume", "--music-volume",
          "--soundfont", "--no-pause-on-focus-loss", "--no-run-ahead", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("--no-record            Do not keep"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("1 when its display went away"), std::string::npos) << "as the manual has";
    EXPECT_EQ(help.err, "");

    const checktest::RunResult version = checktest::run({game, "--version"}, noGame(scratch));
    EXPECT_EQ(version.status, 0);
    // The version macro is joined to its neighbours by the compiler, so it must expand to a string
    // literal. The comparison is exact, so nothing else may be printed.
    EXPECT_EQ(version.out, "morvanta " MORVANTA_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(fs::exists(scratch.path() / "audio.raw")) << "no sound device was opened";
    EXPECT_FALSE(fs::exists(scratch.path() / "morvanta")) << "no settings were written";
}

TEST(ProgramTest, AMistakeOnTheCommandLineIsOneLineAndExitStatusTwo) {
    Scratch scratch;
    // Three kinds of mistake: options with a value that is refused, an option that doesn't exist,
    // and a plain word. The first element of each is the text the error message has to quote, so
    // for "--scale huge" the message must name "--scale".
    const std::vector<std::vector<std::string>> mistakes = {
        {"--scale", "huge"}, {"--sound-volume", "101"}, {"--soundfont", "/no/such.sf2"}, {"--colour"}, {"play"}};
    for (const std::vector<std::string>& mistake : mistakes) {
        std::vector<std::string> argv{game};
        argv.insert(argv.end(), mistake.begin(), mistake.end());
        const checktest::RunResult r = checktest::run(argv, noGame(scratch));
        EXPECT_EQ(r.status, 2) << mistake[0];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("morvanta: ")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(mistake[0]), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "audio.raw"));
}

// ---- in a real X server (1280x1024) ------------------------------------------

struct Geometry {
    int x, y, width, height;
};

// Drives one game at a time in the X server that DISPLAY names. The test's own connection,
// display_, only looks at windows; input goes through xdotool. The scratch directory is a member
// and so outlives TearDown, which releases the game first.
class GameWithOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "no X display; run under tools/with-xvfb.sh";
        config_ = scratch_.path() / "config";
        audio_ = scratch_.path() / "audio.raw";
    }
    // Runs even when SetUp failed at its assertion, hence the check for a display that was never
    // opened.
    void TearDown() override {
        child_.reset();
        if (display_)
            XCloseDisplay(display_);
    }

    fs::path settingsFile() const { return config_ / "morvanta" / "morvanta.conf"; }
    // Replaces the whole file. The stream is a temporary, so the text is flushed and closed before
    // this returns and a game started next reads all of it.
    void writeSettings(const std::string& text) const {
        fs::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile(), std::ios::binary) << text;
    }

    void start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), game);
        RunOptions options;
        options.cwd = gameDir;
        options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio_.string(),
                       "XDG_CONFIG_HOME=" + config_.string()};
        // The new Child is made before the old one is released, so an earlier game must be stopped
        // first or two would run at once, with the same window title and the same sound file.
        child_ = std::make_unique<Child>(arguments, options);
    }
    // Keeps child_, so that what the game wrote on stderr can still be read after it has ended.
    void stop() {
        if (child_)
            child_->stop(SIGTERM);
    }
    // What the game wrote on stderr, less the disk driver's notice that it
    // writes to a file.
    std::string said() const {
        std::string kept;
        std::istringstream lines(child_->err());
        // Every kept line gets a newline, even a last one that came without it, so expected texts
        // end in "\n".
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("CRITICAL: "))
                kept += line + "\n";
        return kept;
    }

    // The game window's place and size once it has settled: it opens at
    // the picture's size, then takes the size the display mode gives it.
    std::optional<Geometry> windowGeometry() {
        for (int waited = 0; waited < 20000; waited += 50) {
            if (Window w = findWindow()) {
                Window root;
                int x = 0, y = 0;
                unsigned width = 0, height = 0, border = 0, depth = 0;
                // A window still at 640x480 counts as not settled, so one that stays at that size
                // ends in nullopt after 20 seconds of waiting.
                if (XGetGeometry(display_, w, &root, &x, &y, &width, &height, &border, &depth) &&
                    (width != 640 || height != 480)) {
                    Window child;
                    // XGetGeometry gives a position relative to the parent and outside the border;
                    // this replaces it with the place of the window's inner corner on the screen.
                    XTranslateCoordinates(display_, w, root, 0, 0, &x, &y, &child);
                    return Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
                }
            }
            sleepMs(50);
        }
        return std::nullopt;
    }
    bool windowGoneWithin(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (!findWindow())
                return true;
            sleepMs(50);
        }
        return false;
    }

    // Looks only at the root's direct children, so it relies on no window manager having put the
    // game's window inside a frame. Returns 0 when no title matches exactly. The names and the
    // child list are Xlib's allocations and are released with XFree.
    Window findWindow() {
        Window root = DefaultRootWindow(display_), parent;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(display_, children[i], &name) && name) {
                    if (std::string(name) == title)
                        found = children[i];
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    static void xdotool(const std::string& arguments) {
        const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
        // A fatal assertion leaves only this function; the calling test carries on, with the
        // failure recorded.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Stereo frames of 32-bit floats the disk driver has written so far.
    std::size_t framesWritten() const {
        std::error_code ec;
        const auto bytes = fs::file_size(audio_, ec);
        // A frame is two samples of four bytes, hence 8; a frame half written is not counted.
        // Before the file exists the answer is 0.
        return ec ? 0 : static_cast<std::size_t>(bytes / 8);
    }
    // The loudest sample of frames [from, to) of the captured sound.
    float loudest(std::size_t from, std::size_t to) const {
        // Frames 100 to 300 start at byte 800 and make 400 samples, or 1600 bytes. The buffer is
        // then cut to what was really read. `to` must not be below `from`, as the unsigned
        // difference would wrap. An empty range gives 0, just like silence, so tests that expect
        // silence also check that enough frames were written.
        std::ifstream in(audio_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from * 8));
        std::vector<float> samples((to - from) * 2);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
        samples.resize(static_cast<std::size_t>(in.gcount()) / 4);
        float most = 0.0f;
        for (float s : samples)
            most = std::max(most, std::fabs(s));
        return most;
    }
    // Fires (so the effects sound whatever the music does) for `ms`, and
    // returns the frames written meanwhile.
    std::pair<std::size_t, std::size_t> fireFor(int ms) {
        const std::size_t from = framesWritten();
        xdotool("keydown space");
        sleepMs(ms);
        xdotool("keyup space");
        return {from, framesWritten()};
    }

    Scratch scratch_;
    fs::path config_, audio_;
    Display* display_ = nullptr;
    std::unique_ptr<Child> child_;
};

// Full screen covers the whole screen; a window is twice the picture's size
// when that fits, and leaves the screen's edges free.
TEST_F(GameWithOptions, FullScreenOrWindowComesFromTheCommandLineOverTheSettingsFile) {
    // fullScreen is the expected outcome, not an input.
    struct Case {
        std::string settings;
        std::vector<std::string> arguments;
        bool fullScreen;
    };
    // In order: the default, the option alone, the file alone, and the option winning over the
    // file.
    const Case cases[] = {
        {"", {}, true},
        {"", {"--window"}, false},
        {"# mine\nfullscreen = no\n", {}, false},
        {"fullscreen = no\n", {"--fullscreen"}, true},
    };
    for (const Case& c : cases) {
        // Written for the empty cases too, which clears the settings of the case before.
        writeSettings(c.settings);
        start(c.arguments);
        const std::optional<Geometry> g = windowGeometry();
        stop();
        ASSERT_TRUE(g) << "no game window; stderr:\n" << child_->err();
        // The width is 1280 either way, since twice 640 is the screen's full width; only the
        // height, 1024 against 960, tells the two modes apart.
        if (c.fullScreen) {
            EXPECT_EQ(g->width, 1280) << c.settings;
            EXPECT_EQ(g->height, 1024) << c.settings;
        } else {
            EXPECT_EQ(g->width, 1280) << c.settings;
            EXPECT_EQ(g->height, 960) << c.settings;
        }
        EXPECT_EQ(said(), "") << c.settings;
        // The next case searches by the same title, so this window must be gone or its size could
        // be taken for the new one's.
        ASSERT_TRUE(windowGoneWithin(10000)) << "the window outlived the game";
    }
}

TEST_F(GameWithOptions, AltEnterIsRememberedInTheSettingsFileWithThePlayersLinesKept) {
    writeSettings("# my settings\nmy-own-key = 7\nfullscreen = no   # a window at work\n");
    start({});
    ASSERT_TRUE(windowGeometry()) << child_->err();
    // The centre of the 1280x1024 screen, so the pointer is over the game's window when the keys
    // are sent.
    xdotool("mousemove 640 512");
    xdotool("key alt+Return");
    std::string now;
    for (int waited = 0; waited < 5000; waited += 100) {
        now = readAll(settingsFile());
        if (now.find("fullscreen = yes") != std::string::npos)
            break;
        sleepMs(100);
    }
    stop();
    // The text was read before the game was stopped, so the change has to be saved while the game
    // runs and not merely at exit. Only the value may differ; the comment behind it and its
    // spacing stay.
    EXPECT_EQ(now, "# my settings\nmy-own-key = 7\nfullscreen = yes   # a window at work\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFile().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
    // The unknown key was reported once, at start.
    EXPECT_NE(child_->err().find(settingsFile().string() + ":2: unknown key 'my-own-key'"), std::string::npos)
        << child_->err();
}

TEST_F(GameWithOptions, ABadSettingIsOneLineAndTheGameStartsWithTheDefault) {
    writeSettings("scale = bigger\n");
    start({"--window"});
    ASSERT_TRUE(windowGeometry()) << child_->err();
    EXPECT_TRUE(child_->waitFor(0.5) == false) << "the game still runs";
    stop();
    // The whole of stderr is compared, so a second complaint would fail the test as well. The 1 is
    // the line number in the settings file.
    EXPECT_EQ(said(), "morvanta: " + settingsFile().string() +
                          ":1: 'bigger' is not accepted: scale takes auto, integer or fit; the default is used\n");
}

// M silences the effects and the music at once, and brings them back.
TEST_F(GameWithOptions, MMutesEverythingAndBringsItBack) {
    start({});
    ASSERT_TRUE(windowGeometry()) << child_->err();
    xdotool("mousemove 640 512");
    // The same firing is captured three times, so only the M key can account for a difference
    // between the ranges.
    const auto before = fireFor(1500);
    xdotool("key m");
    // Gives the key time to take effect, so that sound from before the switch stays out of the
    // next range.
    sleepMs(300);
    const auto muted = fireFor(1500);
    xdotool("key m");
    sleepMs(300);
    const auto after = fireFor(1500);
    stop();
    EXPECT_GT(loudest(before.first, before.second), 0.05f) << "heard before";
    // 44100 frames are one second at 44100 a second, well under the 1.5 seconds of firing. Without
    // this, a stopped device would pass as silence.
    EXPECT_GT(muted.second - muted.first, 44100u) << "the sound keeps running while muted";
    EXPECT_EQ(loudest(muted.first, muted.second), 0.0f) << "silent while muted";
    EXPECT_GT(loudest(after.first, after.second), 0.05f) << "heard again after";
}

TEST_F(GameWithOptions, SoundAndMusicSwitchedOffPlayTheSameGameInSilence) {
    start({"--no-sound", "--no-music"});
    ASSERT_TRUE(windowGeometry()) << child_->err();
    xdotool("mousemove 640 512");
    fireFor(1000);
    EXPECT_FALSE(child_->waitFor(0.2)) << "the game runs on";
    stop();
    // Has to be checked before the second start, which uses the same path and does open the sound
    // output.
    EXPECT_FALSE(fs::exists(audio_)) << "no sound device is opened for nothing";
    EXPECT_EQ(said(), "");

    start({"--no-music"});
    ASSERT_TRUE(windowGeometry()) << child_->err();
    xdotool("mousemove 640 512");
    sleepMs(1000); // past any sound of the start
    const std::size_t from = framesWritten();
    sleepMs(1500);
    // Nothing is fired during this range, so any sound in it would be music; the firing that
    // follows shows that the effects were not switched off along with it.
    const auto music = std::make_pair(from, framesWritten());
    const auto fired = fireFor(1500);
    stop();
    EXPECT_GT(music.second - music.first, 44100u);
    EXPECT_EQ(loudest(music.first, music.second), 0.0f) << "no music";
    EXPECT_GT(loudest(fired.first, fired.second), 0.05f) << "the effects still sound";
}

} // namespace
