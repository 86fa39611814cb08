// Start-up from a real asset folder on the real backend (headless), with the
// message box and the quit message observed through a double.
#include "game/behaviours.h"
#include "game/controls.h"
#include "game/score.h"
#include "game/world.h"
#include "mock_backend.h"
#include "shell/assets.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "shell/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::HasSubstr;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

// What each entity template is made of: how it behaves and the pictures of
// its animation, by file.
struct Wired {
    const Entity* entity;
    Behaviour behaviour;
    std::vector<std::string> files;
};

// Lists the expected wiring by hand, so start-up's own tables are checked against something
// independent: 11 aliens, the parachute, 7 projectiles and 4 ships, 23 entries in all.
std::vector<Wired> wired() {
    const char* aliens[] = {"A-claw",  "A-frog", "A-head", "A-hop",     "A-werid", "A-blob",
                            "A-thumb", "A-hand", "A-fish", "A-eyewing", "A-ball"};
    const char* shots[] = {"IMac", "selfdoubt", "skoolfud", "beetleg", "weapone", "AssultPenguin"};
    const char* ships[] = {"spaceship2", "BlueSS", "GreenSS", "OrangeSS"};
    // The path has to match the asset table letter for letter, "./" included, because
    // pictureLoadedFrom compares the strings.
    const auto file = [](const std::string& name) { return "./Graphics/" + name + ".bmp"; };
    std::vector<Wired> all;
    for (int i = 0; i < 11; ++i)
        all.push_back({&alienTemplates[i], alienBehaviour, {file(aliens[i])}});
    all.push_back({&parachuteTemplate, parachuteBehaviour, {file("parachute")}});
    // Projectile 0 is the animated one, with sixteen frames from Sp1 to Sp16 in that order; the
    // other entries have a single picture.
    Wired spinning{&projectileTemplates[0], projectileBehaviour, {}};
    for (int i = 1; i <= 16; ++i)
        spinning.files.push_back(file("Sp" + std::to_string(i)));
    all.push_back(spinning);
    // Index 0 is already taken, so the names are shifted by one: projectile 1 uses shots[0],
    // "IMac", and projectile 6 uses shots[5].
    for (int w = 1; w < 7; ++w)
        all.push_back({&projectileTemplates[w], projectileBehaviour, {file(shots[w - 1])}});
    for (int k = 0; k < 4; ++k)
        all.push_back({&shipTemplates[k], shipBehaviour, {file(ships[k])}});
    return all;
}

// The picture slot start-up filled from `file`.
const Surface* pictureLoadedFrom(const std::string& file) {
    for (const AssetRow& row : assetTable)
        if (file == row.fileName)
            return std::get<Surface*>(row.object);
    // A fatal assertion cannot be used in a function that returns a value, so this records the
    // failure and returns null.
    ADD_FAILURE() << file << " is not loaded";
    return nullptr;
}

// Width and height from a bitmap file's own header.
std::pair<std::int32_t, std::int32_t> bitmapSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[26] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto at = [&](int i) {
        // The bytes are stored lowest first: 0x80 0x02 0 0 gives 0x280, or 640. The top byte is
        // made unsigned before the shift, as a value of 0x80 or more would not fit a signed int.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(header[i]) | (header[i + 1] << 8) |
                                         (header[i + 2] << 16) | (static_cast<std::uint32_t>(header[i + 3]) << 24));
    };
    // A negative height in a bitmap means that its rows are stored from the top down; the
    // picture's size is the absolute value.
    return {at(18), std::abs(at(22))};
}

// Each test starts from a copy of the game's folder, so it can take files
// away, and runs start-up there.
class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        // Headless: no window shown, no sound played.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // The final 0 in both calls keeps a driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The process number keeps test programs running at the same time apart. Tests within one
        // process share the name, so remains are removed first.
        folder = fs::temp_directory_path() / ("morvanta-startup-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* sub : {"Music", "Sound", "Graphics"})
            fs::copy(fs::path(MORVANTA_GAME_DIR) / sub, folder / sub, fs::copy_options::recursive);
        previous = fs::current_path();
        // Calls go through to the real backend unless a test says otherwise. The message box is
        // set up afterwards because the newest matching ON_CALL wins; it records the text and
        // answers at once, where a real box would wait for a click.
        platform::testing::delegateTo(backend, platform::sdlBackend());
        ON_CALL(backend, MessageBoxA).WillByDefault(Invoke([this](HWND, LPCSTR text, LPCSTR caption, UINT type) {
            boxes.push_back(text);
            EXPECT_STREQ(caption, "Error");
            EXPECT_EQ(type, MB_ICONERROR);
            return IDOK;
        }));
    }
    void TearDown() override {
        // Leaves the folder before deleting it; otherwise the next test would begin in a current
        // folder that no longer exists.
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    // Not part of SetUp, because a test first removes files and sets its expectations. The asset
    // paths are relative, so the current folder decides what is loaded.
    void start() {
        fs::current_path(folder);
        static char process;
        instanceHandle = reinterpret_cast<HINSTANCE>(&process); // as WinMain stores it
        startGame();
    }

    NiceMock<platform::testing::MockBackend> backend;
    // Declared after the mock, so it is destroyed first and the mock outlives it.
    platform::ScopedBackend guard{backend};
    fs::path folder, previous;
    std::vector<std::string> boxes;
};

TEST_F(Startup, CompleteStartLeavesTheGameReadyToPlay) {
    EXPECT_CALL(backend, PostQuitMessage(_)).Times(0);
    start();
    EXPECT_TRUE(boxes.empty()) << "box: " << (boxes.empty() ? "" : boxes.front());
    EXPECT_STREQ(scoreText, "1500");
    EXPECT_EQ(score, 1500);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(currentWeapon, 0);
    EXPECT_EQ(scoreColour, 0xC864u);

    for (const Wired& w : wired()) {
        const Entity& t = *w.entity;
        SCOPED_TRACE(w.files.front());
        EXPECT_EQ(t.behaviour, w.behaviour);
        ASSERT_EQ(t.frameCount, static_cast<std::int32_t>(w.files.size()));
        // Compares addresses: a frame has to point at the very picture slot the asset table
        // filled, not at an equal copy.
        for (std::size_t i = 0; i < w.files.size(); ++i)
            EXPECT_EQ(t.frames[i], pictureLoadedFrom(w.files[i])) << "frame " << i;
        const auto [width, height] = bitmapSize(folder / w.files.front());
        EXPECT_GT(width, 0);
        EXPECT_EQ(t.width, width);
        EXPECT_EQ(t.height, height);
        EXPECT_EQ(t.x, 0.0f);
        EXPECT_EQ(t.frameIndex, 0);
    }
    // A successful start leaves everything loaded, so the test releases it here; after a failed
    // start the game has already shut itself down.
    shutdownGame();
}

struct MissingFile {
    const char* file;
    const char* box;
    int picturesTried; // LoadImageA calls before start-up stops
};

class StartupWithoutAFile : public Startup, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(StartupWithoutAFile, ShowsOneBoxShutsDownAndStops) {
    const MissingFile& c = GetParam();
    fs::remove(folder / c.file);
    // Without an action of its own the expectation still falls through to the real loader, so the
    // calls are counted and the pictures are really loaded.
    EXPECT_CALL(backend, LoadImageA).Times(c.picturesTried);
    EXPECT_CALL(backend, CoUninitialize()).Times(1);
    EXPECT_CALL(backend, PostQuitMessage(0)).Times(1);
    start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], c.box);
    // 1500 is the score a completed start sets.
    EXPECT_NE(score, 1500) << "start-up went on after the failure";
    // Pictures loaded before the failure must be released too. With A-werid missing, the fifth try
    // fails, so four were already held.
    for (int row = ASSET_FIRST_PICTURE_ROW; row < ASSET_ROWS; ++row)
        EXPECT_EQ(std::get<Surface*>(assetTable[row].object)->surface, nullptr) << "row " << row << " still held";
}

// The counts show the loading order. Missing music or sound stops start-up before the first
// picture, hence 0. For pictures the failing try is counted as well: A-werid is the fifth,
// BackGround the fortieth.
INSTANTIATE_TEST_SUITE_P(Files, StartupWithoutAFile,
                         ::testing::Values(MissingFile{"Music/BGM0.mid", "Failed to load music", 0},
                                           MissingFile{"Music/BGM1.mid", "Failed to load music", 0},
                                           MissingFile{"Sound/icload3.wav", "Failed to load sound", 0},
                                           MissingFile{"Sound/go4.wav", "Failed to load sound", 0},
                                           MissingFile{"Graphics/A-werid.bmp", "./Graphics/A-werid.bmp", 5},
                                           MissingFile{"Graphics/BackGround.bmp", "./Graphics/BackGround.bmp", 40}),
                         [](const ::testing::TestParamInfo<MissingFile>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "Music/BGM0.mid" becomes "Music_BGM0_mid".
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(Startup, WithoutAssetFoldersOnlyTheFirstTrackIsTried) {
    for (const char* sub : {"Music", "Sound", "Graphics"})
        fs::remove_all(folder / sub);
    // Sounds are opened after the music, so a failure on the first track must keep both sounds and
    // pictures from being tried.
    EXPECT_CALL(backend, mmioOpenA).Times(0);
    EXPECT_CALL(backend, LoadImageA).Times(0);
    EXPECT_CALL(backend, PostQuitMessage(0)).Times(1);
    start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Failed to load music");
}

} // namespace
