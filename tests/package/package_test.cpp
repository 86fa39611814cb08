// The Debian package: what it holds, the game started the way a menu starts
// it, and its checker on its own assets. Unpacked into a temporary root; on
// a disposable machine (CI=true, as root) also installed and purged.
#include "run_process.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using checktest::inFolder;
using checktest::run;
using checktest::RunResult;

namespace {

const std::string DEB = MORVANTA_DEB;
const std::string APP_ID = MORVANTA_APP_ID;
const std::string GAME_TITLE = "Morvanta by the Keldwyn";

// A file that cannot be opened gives an empty string, not an error, so callers see it as a failed
// size or search check. Binary mode keeps the bytes as they are, which the bitmap and gzip checks
// need.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// stat follows symbolic links, so a link counts by its target, and one that leads nowhere gives
// false. Only the execute bit for others is looked at, since the player is neither the file's
// owner nor in its group.
bool executable(const fs::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH);
}

std::string controlField(const std::string& field) {
    const RunResult r = run({"/usr/bin/dpkg-deb", "--field", DEB, field});
    // When the output is nothing but newlines, find_last_not_of gives npos, and adding 1 wraps it
    // to 0, so the result is empty. A failed dpkg-deb gives the same empty string, which no
    // expected value matches.
    return r.status == 0 ? r.out.substr(0, r.out.find_last_not_of('\n') + 1) : "";
}

// The menu entry's command, split into words, with its field codes dropped.
std::vector<std::string> execLine(const fs::path& desktopFile) {
    std::istringstream entry(readText(desktopFile));
    for (std::string line; std::getline(entry, line);) {
        // Looking only at position 0 makes this a prefix test, so a TryExec= line is passed over.
        // The first match is used and later ones are never read.
        if (line.rfind("Exec=", 0) != 0)
            continue;
        std::vector<std::string> words;
        std::istringstream split(line.substr(5));
        for (std::string word; split >> word;)
            if (!(word.size() == 2 && word[0] == '%'))
                words.push_back(word);
        return words;
    }
    return {};
}

// A command as the menu runs it: a bare name is looked up in the folders
// on a player's PATH that hold programs, all under `root`.
std::optional<fs::path> resolve(const fs::path& root, const std::string& command) {
    // The leading slash has to go, because joining a path with an absolute one throws the left
    // side away. With root /tmp/r, /usr/games/morvanta becomes /tmp/r/usr/games/morvanta. Such a
    // path is returned without asking whether it can be executed.
    if (!command.empty() && command[0] == '/')
        return root / command.substr(1);
    for (const char* folder : {"usr/local/games", "usr/games", "usr/local/bin", "usr/bin"})
        if (executable(root / folder / command))
            return root / folder / command;
    return std::nullopt;
}

// The background picture: a 24-bit bottom-up bitmap.
struct Picture {
    int width = 0, height = 0;
    std::vector<e2e::Rgb> pixels;
};

std::optional<Picture> readBitmap(const fs::path& file) {
    const std::string data = readText(file);
    // Reads four bytes, lowest first, by starting at the highest: 54 0 0 0 gives 54. The cast
    // keeps bytes above 127 from being sign-extended over the rest. It checks no bounds, so it may
    // only be called once the size test below has passed.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(data[at + i]);
        return v;
    };
    // The two headers take 14 and 40 bytes, so this test makes every header offset read here
    // valid. It must stay ahead of the u32 calls.
    if (data.size() < 54 || data.compare(0, 2, "BM") != 0 || data[28] != 24)
        return std::nullopt;
    Picture p;
    p.width = static_cast<int>(u32(18));
    p.height = static_cast<int>(u32(22));
    // Each row in the file is padded to a multiple of four bytes: 5 pixels are 15 bytes and take
    // 16. A width or height that is not positive makes nonsense here, but the next test refuses it
    // before the stride is used.
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4, offset = u32(10);
    // A top-down bitmap stores a negative height and is refused here too. The size test covers the
    // whole pixel area, so the loops below need no checks of their own.
    if (p.width <= 0 || p.height <= 0 || data.size() < offset + stride * p.height)
        return std::nullopt;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Row 0 of the picture is the last row in the file, hence height - 1 - y. Pixels are
            // stored blue, green, red, so they are read back to front; the result runs from the
            // top left, row by row.
            const std::size_t at = offset + (p.height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
            p.pixels.push_back({static_cast<unsigned char>(data[at + 2]), static_cast<unsigned char>(data[at + 1]),
                                static_cast<unsigned char>(data[at])});
        }
    return p;
}

// The share of the background's pixels found on the screen, wherever the
// game's picture sits and at whatever whole scale: the non-black bounds
// give both, since the night sky is never black.
double backgroundShown(const e2e::Screenshot& shot, const Picture& background) {
    // The bounds start inside out, so a screen with nothing bright on it leaves maxX at -1, which
    // the test below catches.
    int minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const e2e::Rgb c = shot.at(x, y);
            if (c.r >= 8 || c.g >= 8 || c.b >= 8)
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                maxY = std::max(maxY, y);
        }
    // Whole division alone would accept a near miss: for a 640 wide background, bounds of 1281
    // also give scale 2. The test after it therefore wants exact multiples in both directions, and
    // anything else, such as a half-drawn picture, counts as not shown.
    const int scale = (maxX - minX + 1) / background.width;
    if (maxX < 0 || scale < 1 || maxX - minX + 1 != scale * background.width ||
        maxY - minY + 1 != scale * background.height)
        return 0.0;
    int shown = 0, total = 0;
    // Every third pixel both ways, a ninth of the picture, keeps each look at the screen cheap
    // enough to repeat.
    for (int y = 0; y < background.height; y += 3)
        for (int x = 0; x < background.width; x += 3) {
            const e2e::Rgb want = background.pixels[static_cast<std::size_t>(y) * background.width + x];
            // Samples the middle of the block that one picture pixel covers: at scale 3 that is 1
            // pixel in from its corner.
            const e2e::Rgb got = shot.at(minX + x * scale + scale / 2, minY + y * scale + scale / 2);
            // The game shows it in 16-bit colour.
            shown += std::abs(got.r - (want.r >> 3 << 3)) <= 12 && std::abs(got.g - (want.g >> 2 << 2)) <= 12 &&
                     std::abs(got.b - (want.b >> 3 << 3)) <= 12;
            ++total;
        }
    return static_cast<double>(shown) / total;
}

// Starts the game from the menu entry under `root` ("/" for an installed
// game) and waits for its window and its background.
void startsFromItsMenuEntry(const fs::path& root) {
    const fs::path entry = root / "usr/share/applications" / (APP_ID + ".desktop");
    std::vector<std::string> command = execLine(entry);
    ASSERT_FALSE(command.empty()) << "no Exec line in " << entry;
    const std::optional<fs::path> program = resolve(root, command[0]);
    ASSERT_TRUE(program) << "'" << command[0] << "' is not in the package's program folders";
    command[0] = program->string();
    const fs::path data = root / "usr/share/games/morvanta";
    const std::optional<Picture> background = readBitmap(data / "Graphics/BackGround.bmp");
    ASSERT_TRUE(background) << data;

    e2e::XSession x;
    ASSERT_TRUE(x.connected()) << "no X display; run under tools/with-xvfb.sh";
    // The menu starts it in the player's home folder.
    checktest::Child game(command, inFolder(fs::temp_directory_path().string()));
    const bool window = x.waitForWindow(GAME_TITLE, 15000) != 0;
    double best = 0.0;
    // Keeps the best share seen, since things drawn over the background make it vary from one look
    // to the next. The limit counts only the sleeps, so slow screen grabs stretch the real time.
    for (int waited = 0; window && waited < 20000 && best < 0.9; waited += 100) {
        best = std::max(best, backgroundShown(x.grab(), *background));
        e2e::sleepMs(100);
    }
    std::error_code error;
    const std::string proc = "/proc/" + std::to_string(game.pid());
    // These links can only be read while the process lives, so they come before the stop. With an
    // error code given, a failed read yields an empty path instead of throwing, and the
    // comparisons below report it.
    const fs::path cwd = fs::read_symlink(proc + "/cwd", error), exe = fs::read_symlink(proc + "/exe", error);
    // Has to be asked before SIGTERM, after which the game would have ended in any case.
    const bool running = !game.waitFor(0);
    game.stop(SIGTERM);
    EXPECT_TRUE(window) << "no window titled '" << GAME_TITLE << "'; stderr:\n" << game.err();
    EXPECT_GT(best, 0.9) << "the background never filled the picture; stderr:\n" << game.err();
    ASSERT_TRUE(running) << "the game ended on its own; stderr:\n" << game.err();
    // The game was started in the temporary folder, so finding it in the data folder shows that it
    // moved there itself. The kernel reports resolved paths, hence canonical on the expected side.
    EXPECT_EQ(cwd, fs::canonical(data));
    EXPECT_EQ(exe, fs::canonical(root / "usr/lib/games/morvanta/morvanta"));
}

// Unpacks the package once for all its tests, which share the one tree and so must leave it
// unchanged.
class Unpacked : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        char name[] = "/tmp/morvanta-package-testXXXXXX";
        root_ = new fs::path(mkdtemp(name));
        const RunResult r = run({"/usr/bin/dpkg-deb", "-x", DEB, root_->string()});
        // A failure is only noted here, with the output kept; SetUp then fails each test with that
        // text before its body runs.
        unpacked_ = r.status == 0;
        log_ = new std::string(r.out + r.err);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(*root_, ignored);
        delete root_;
        delete log_;
    }
    void SetUp() override { ASSERT_TRUE(unpacked_) << DEB << ": " << *log_; }
    static fs::path root() { return *root_; }

  private:
    static inline fs::path* root_ = nullptr;
    static inline std::string* log_ = nullptr;
    static inline bool unpacked_ = false;
};

TEST_F(Unpacked, HoldsTheGameItsAssetsMenuEntryIconsAndDocumentation) {
    for (const char* program : {"usr/games/morvanta", "usr/games/morvanta-check", "usr/lib/games/morvanta/morvanta",
                                "usr/lib/games/morvanta/morvanta-check"})
        EXPECT_TRUE(executable(root() / program)) << program;
    std::set<std::string> assets;
    for (const auto& file : fs::recursive_directory_iterator(root() / "usr/share/games/morvanta"))
        if (file.is_regular_file())
            assets.insert(fs::relative(file.path(), root() / "usr/share/games/morvanta").string());
    // The same count appears in the checker's summary line and as the lower bound after the purge,
    // so adding or removing an asset means changing all three.
    EXPECT_EQ(assets.size(), 74u);
    for (const char* sample : {"Graphics/BackGround.bmp", "Sound/go0.wav", "Music/BGM0.mid"})
        EXPECT_EQ(assets.count(sample), 1u) << sample;

    std::vector<std::string> files = {"usr/share/applications/" + APP_ID + ".desktop",
                                      "usr/share/metainfo/" + APP_ID + ".metainfo.xml",
                                      "usr/share/doc/morvanta/copyright"};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files.push_back("usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" +
                        APP_ID + ".png");
    for (const std::string& file : files)
        EXPECT_TRUE(fs::is_regular_file(root() / file)) << file;

    // Compressed the reproducible way: gzip with no name and no time.
    for (const char* file : {"usr/share/man/man6/morvanta.6.gz", "usr/share/man/man6/morvanta-check.6.gz",
                             "usr/share/doc/morvanta/changelog.gz"}) {
        const std::string gz = readText(root() / file);
        // The fixed gzip header is ten bytes long, so this guards the indexing below; a missing
        // file reads as empty and stops here.
        ASSERT_GE(gz.size(), 10u) << file;
        EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << file;
        EXPECT_EQ(gz[3] & 0x08, 0) << file << " keeps its name";
        // Built from a count because a literal of zero bytes would end at the first one.
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << file << " keeps its time";
        EXPECT_EQ(run({"/usr/bin/gzip", "-t", (root() / file).string()}).status, 0) << file;
    }
}

TEST_F(Unpacked, ControlFieldsNameTheVersionAndWhatTheGameNeeds) {
    EXPECT_EQ(controlField("Package"), "morvanta");
    EXPECT_EQ(controlField("Version"), MORVANTA_VERSION);
    EXPECT_EQ(controlField("Architecture"), "amd64");
    EXPECT_EQ(controlField("Section"), "games");
    const std::string depends = controlField("Depends");
    // Names are searched for as text because version limits may stand between them, whereas
    // Recommends and Suggests must match whole, order included.
    for (const char* package :
         {"libc6", "libstdc++6", "libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libfluidsynth3", "fonts-dejavu-core"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << " not in: " << depends;
    EXPECT_EQ(controlField("Recommends"), "timgm6mb-soundfont, libdecor-0-plugin-1-cairo");
    EXPECT_EQ(controlField("Suggests"), "speech-dispatcher, libspeechd2");

    const std::string metainfo = readText(root() / "usr/share/metainfo" / (APP_ID + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<release version=\"" MORVANTA_VERSION "\""), std::string::npos) << metainfo;
    EXPECT_NE(readText(root() / "usr/share/doc/morvanta/copyright").find("License: Expat"), std::string::npos);
}

TEST_F(Unpacked, CheckerPassesItsOwnAssetsAndTellsItsVersion) {
    // Run from the root folder, so the assets cannot be found through the working folder.
    const RunResult r = run({(root() / "usr/games/morvanta-check").string()}, inFolder("/"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Checking " + fs::canonical(root() / "usr/share/games/morvanta").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("74 files checked: 74 OK, 0 with warnings, 0 failed"), std::string::npos) << r.out;

    const RunResult version = run({(root() / "usr/games/morvanta-check").string(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "morvanta-check " MORVANTA_VERSION "\n");
}

TEST_F(Unpacked, GameStartsFromItsMenuEntry) { startsFromItsMenuEntry(root()); }

// What a player goes through: install, play, check, read the manual, purge.
TEST(InstallCycle, InstallsStartsChecksAndPurgesWithoutALeftover) {
    const char* ci = std::getenv("CI");
    if (!ci || std::string(ci) != "true" || geteuid() != 0)
        GTEST_SKIP() << "installs into the system: only on a disposable machine (CI=true, as root)";
    // Without this, the purge at the end would remove a copy that was there before the test.
    ASSERT_NE(run({"/usr/bin/dpkg-query", "-W", "morvanta"}).status, 0) << "morvanta is installed already";

    const std::vector<std::string> apt = {"DEBIAN_FRONTEND=noninteractive"};
    const RunResult installed = run({"/usr/bin/apt-get", "install", "-y", "-q", DEB}, inFolder("/", apt));
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

    startsFromItsMenuEntry("/");

    // By name, the way a player types it: /usr/games is on a player's PATH.
    const std::optional<fs::path> check = resolve("/", "morvanta-check");
    ASSERT_TRUE(check);
    const RunResult checked = run({check->string()}, inFolder("/tmp"));
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    // Minimal system images often tell dpkg to leave manual pages out.
    std::string excluded;
    std::error_code noConfig;
    // With the error code, a missing folder gives an empty loop instead of an exception. What is
    // found only explains a failure of the manual page check; it does not excuse one.
    for (const auto& config : fs::directory_iterator("/etc/dpkg/dpkg.cfg.d", noConfig))
        if (readText(config.path()).find("path-exclude=/usr/share/man") != std::string::npos)
            excluded = "; " + config.path().string() + " keeps dpkg from installing manual pages";
    const RunResult page = run({"/usr/bin/man", "-w", "morvanta"});
    EXPECT_EQ(page.status, 0) << page.err << excluded;
    EXPECT_NE(page.out.find("/usr/share/man/man6/morvanta.6.gz"), std::string::npos) << page.out;

    const RunResult purged = run({"/usr/bin/apt-get", "purge", "-y", "-q", "morvanta"}, inFolder("/", apt));
    ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
    // The list comes from the package file, because after a purge dpkg no longer knows what it had
    // installed.
    const RunResult listed = run({"/usr/bin/dpkg-deb", "--contents", DEB});
    int files = 0;
    for (const std::string& line : checktest::linesOf(listed.out)) {
        // "-rw-r--r-- root/root 1234 2026-12-16 09:00 ./usr/games/morvanta"
        const std::size_t at = line.find(" ./");
        // Folders are skipped because many, such as /usr/games, are shared with other packages and
        // may rightly stay.
        if (at == std::string::npos || line[0] == 'd')
            continue;
        // Skipping the space and the dot turns " ./usr/games/morvanta" into the absolute path
        // /usr/games/morvanta.
        const fs::path file = line.substr(at + 2);
        ++files;
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file << " is left behind";
    }
    // Keeps the loop from passing on an empty or misread list: the 74 assets and the programs must
    // all have been counted.
    EXPECT_GT(files, 74);
    for (const char* folder : {"/usr/lib/games/morvanta", "/usr/share/games/morvanta", "/usr/share/doc/morvanta"})
        EXPECT_FALSE(fs::exists(folder)) << folder << " is left behind";
}

} // namespace
