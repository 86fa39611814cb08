// Pausing, as a player meets it in a real X server: another window taking
// the focus, or the P key, stops play where it is (the screen stands still,
// the sound device is given nothing, the pointer is free) until the focus comes
// back or P is pressed again. And F12, which saves the picture as a PNG.
#include "x11_session.h"

#include <gtest/gtest.h>
#include <png.h>

// After the test library: its names collide with Xlib's macros.
#include <X11/Xlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string gameDir = MORVANTA_GAME_DIR;
const std::string gameTitle = "Morvanta by the Keldwyn";

class PauseSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
        own = XOpenDisplay(nullptr);
        ASSERT_NE(own, nullptr);
        scratch = fs::temp_directory_path() / ("morvanta-pause-" + std::to_string(getpid()));
        fs::create_directories(scratch);
        audioFile = (scratch / "audio.raw").string();
        stderrFile = (scratch / "stderr.txt").string();
        game =
            std::make_unique<Child>(gameDir + "/morvanta", gameDir,
                                    std::vector<std::string>{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioFile,
                                                             "XDG_PICTURES_DIR=" + (scratch / "pictures").string()},
                                    stderrFile);
        window = x.waitForWindow(gameTitle, 15000);
        ASSERT_NE(window, 0ul) << readFile(stderrFile);
        // Play has begun once most of the screen is the night sky.
        bool playing = false;
        for (int waited = 0; waited < 20000 && !playing; waited += 100) {
            const Screenshot shot = x.grab();
            std::size_t lit = 0;
            for (std::uint32_t p : shot.pixels)
                lit += (p & 0xF8F8F8u) != 0;
            playing = lit > shot.pixels.size() / 2;
            sleepMs(100);
        }
        ASSERT_TRUE(playing) << readFile(stderrFile);
        focusGame();
        ASSERT_TRUE(movingWithin(10000)) << "nothing moves on the screen in play";
    }
    void TearDown() override {
        if (awayWindow)
            XDestroyWindow(own, awayWindow);
        if (own)
            XCloseDisplay(own);
        game.reset();
        fs::remove_all(scratch);
    }

    void focusGame() { xdotool("windowfocus --sync " + std::to_string(window)); }
    // A window of another program takes the focus.
    void focusAway() {
        Window root = DefaultRootWindow(own);
        awayWindow = XCreateSimpleWindow(own, root, 0, 0, 64, 64, 0, 0, 0);
        XSelectInput(own, awayWindow, StructureNotifyMask);
        XMapRaised(own, awayWindow);
        XEvent event;
        do
            XWindowEvent(own, awayWindow, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(own, awayWindow, RevertToPointerRoot, CurrentTime);
        XSync(own, False);
    }
    // Whether the screen changes within a third of a second, tried until the
    // time is up.
    bool movingWithin(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 300) {
            const Screenshot before = x.grab();
            sleepMs(300);
            if (x.grab().pixels != before.pixels)
                return true;
        }
        return false;
    }
    bool settledWithin(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 300) {
            const Screenshot before = x.grab();
            sleepMs(300);
            if (x.grab().pixels == before.pixels)
                return true;
        }
        return false;
    }
    // The loudest sample the device played over the next `ms`.
    float loudestOver(int ms) {
        const auto from = fs::file_size(audioFile);
        sleepMs(ms);
        const auto to = fs::file_size(audioFile);
        EXPECT_GT(to - from, static_cast<std::uintmax_t>(44100 * ms / 1000)) << "the device stopped playing";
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
    // Whether another program could take the pointer now.
    bool pointerFree() {
        const int result = XGrabPointer(own, DefaultRootWindow(own), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess)
            XUngrabPointer(own, CurrentTime);
        XSync(own, False);
        return result == GrabSuccess;
    }
    bool pointerFreeWithin(bool wanted, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (pointerFree() == wanted)
                return true;
            sleepMs(50);
        }
        return false;
    }

    // While paused: the screen and the score stand still, the device is
    // given nothing to play, the pointer is free.
    void expectStopped() {
        ASSERT_TRUE(settledWithin(3000)) << "the screen kept changing";
        const Screenshot before = x.grab();
        const auto from = fs::file_size(audioFile);
        sleepMs(1200);
        const std::uintmax_t oneBuffer = 1024 * 2 * sizeof(float);
        EXPECT_LE(fs::file_size(audioFile) - from, oneBuffer) << "the device was fed while paused";
        EXPECT_TRUE(x.grab().pixels == before.pixels) << "the screen changed while paused";
        EXPECT_TRUE(pointerFree()) << "the pointer is still held";
    }
    // And afterwards: play moves, the music sounds, the pointer is held.
    void expectGoingOn() {
        EXPECT_TRUE(movingWithin(8000)) << "play did not go on";
        EXPECT_GT(loudestOver(1500), 0.01f) << "no music after the pause";
        EXPECT_TRUE(pointerFreeWithin(false, 2000)) << "the pointer was not taken back";
        EXPECT_TRUE(game->running()) << readFile(stderrFile);
    }

    static XSession x;
    Display* own = nullptr;
    Window awayWindow = 0;
    unsigned long window = 0;
    fs::path scratch;
    std::string audioFile, stderrFile;
    std::unique_ptr<Child> game;
};
XSession PauseSession::x;

TEST_F(PauseSession, AnotherWindowTakingTheFocusPausesUntilItComesBack) {
    EXPECT_TRUE(pointerFreeWithin(false, 2000)) << "the game does not hold the pointer in play";
    focusAway();
    expectStopped();
    focusGame();
    expectGoingOn();
}

TEST_F(PauseSession, PKeyPausesAndResumes) {
    xdotool("key p");
    expectStopped();
    xdotool("key p");
    expectGoingOn();
}

// Saved while paused, so that the picture on the screen is the one saved:
// every pixel outside the menu matches the screen, darkened as the pause darkens it.
TEST_F(PauseSession, F12SavesThePictureOnTheScreen) {
    xdotool("key p");
    ASSERT_TRUE(settledWithin(3000));
    xdotool("key F12");
    // The line comes once the file is written and closed.
    const std::string savedAs = "morvanta: picture saved as ";
    fs::path saved;
    for (int waited = 0; waited < 10000 && saved.empty(); waited += 50) {
        const std::string said = readFile(stderrFile);
        if (const std::size_t at = said.find(savedAs);
            at != std::string::npos && said.find('\n', at) != std::string::npos)
            saved = said.substr(at + savedAs.size(), said.find('\n', at) - at - savedAs.size());
        else
            sleepMs(50);
    }
    ASSERT_FALSE(saved.empty()) << readFile(stderrFile);
    EXPECT_EQ(saved.parent_path(), scratch / "pictures");
    // The screen says so across its foot for two seconds: white on black,
    // then the menu's own line over the darkened game again.
    const auto foot = [this](int& white, int& lit) {
        const Screenshot shot = x.grab();
        const int factor = std::min(shot.width / 640, shot.height / 480);
        const int left = ((shot.width - 640 * factor) / 2) & ~3, top = (shot.height - 480 * factor) / 2;
        white = lit = 0;
        for (int y = 459; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const Rgb p = shot.at(left + factor * x, top + factor * y);
                white += p.r > 200 && p.g > 200 && p.b > 200;
                lit += x < 6 && (p.r | p.g | p.b) > 8;
            }
    };
    // The notice follows the line on stderr at the next redraw, which a
    // loaded machine may take a while to make.
    int white = 0, lit = 0;
    foot(white, lit);
    for (int waited = 0; waited < 1500 && !(white > 100 && lit == 0); waited += 20) {
        sleepMs(20);
        foot(white, lit);
    }
    EXPECT_GT(white, 100) << "the file's name";
    EXPECT_EQ(lit, 0) << "on black";
    sleepMs(3000);
    foot(white, lit);
    EXPECT_GT(lit, 0) << "gone after two seconds";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, saved.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);

    // Full screen, by a whole factor on this screen.
    const Screenshot shot = x.grab();
    const int factor = std::min(shot.width / 640, shot.height / 480);
    const int left = ((shot.width - 640 * factor) / 2) & ~3, top = (shot.height - 480 * factor) / 2;
    // The screen shows the menu over the game darkened to a quarter; the
    // picture saved is the game's own, at the 16-bit colour it has.
    int differing = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if ((y < 170 && x >= 190 && x < 450) || y >= 450)
                continue; // the menu's panel and its line at the bottom
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
            const Rgb got = shot.at(left + factor * x, top + factor * y);
            differing += (got.r >> 3) != (p[0] >> 5) || (got.g >> 2) != (p[1] >> 4) || (got.b >> 3) != (p[2] >> 5);
        }
    }
    EXPECT_EQ(differing, 0);
    xdotool("key p");
}

} // namespace
