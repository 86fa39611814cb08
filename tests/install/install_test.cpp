// `cmake --install` into a prefix with spaces and shell characters in its
// name: the layout, the menu entry, and that both launchers start their
// program with the installed assets whatever the caller's folder is.
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace checktest;
namespace fs = std::filesystem;

namespace {

// The paths and the id arrive as macros, so this source fixes no location of its own.
const fs::path BUILD_DIR = MORVANTA_BUILD_DIR;
const fs::path GAME_DIR = MORVANTA_GAME_DIR;
const std::string APP_ID = MORVANTA_APP_ID;

// One installation serves the whole suite: made before the first test, removed after the last. A
// test that changed something under the prefix would change what later tests see.
class Install : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        char name[] = "/tmp/morvanta-install-testXXXXXX";
        // mkdtemp writes its chosen letters over the X's, so the name has to be a writable array,
        // not a pointer to a literal.
        root_ = new fs::path(mkdtemp(name));
        // Nothing in a path may be taken for shell syntax by the launchers.
        prefix_ = new fs::path(*root_ / "my games $(touch pwned) 'it''s' `id` \"x\" *");
        // The install writes its list of files over the one `make uninstall`
        // reads; the player's own install must stay the one listed there.
        const fs::path manifest = BUILD_DIR / "install_manifest.txt";
        // Besides keeping the copy from throwing, this remembers whether there was a list to save:
        // if not, the one the install writes is deleted again; if so, the saved one is put back
        // over it.
        std::error_code noManifest;
        fs::copy_file(manifest, *root_ / "manifest", noManifest);
        const RunResult r = run({CMAKE_COMMAND, "--install", BUILD_DIR.string(), "--prefix", prefix_->string()});
        if (noManifest)
            fs::remove(manifest, noManifest);
        else
            fs::copy_file(*root_ / "manifest", manifest, fs::copy_options::overwrite_existing);
        // A failed install is noted here, not asserted; SetUp then fails each test with the
        // captured output as the reason, before its body runs.
        installed_ = r.status == 0;
        installLog_ = new std::string(r.out + r.err);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // Removal comes before the deletes because it still reads root_, and the error code keeps
        // a stubborn file from throwing out of the teardown.
        fs::remove_all(*root_, ignored);
        delete root_;
        delete prefix_;
        delete installLog_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << *installLog_; }

    static fs::path prefix() { return *prefix_; }
    // The folder macros here and below must be relative: joining an absolute path drops the left
    // side, which would lead out of the prefix.
    static fs::path launchers() { return *prefix_ / MORVANTA_INSTALL_LAUNCHERDIR; }
    static fs::path programDir() { return *prefix_ / MORVANTA_INSTALL_PROGRAMDIR; }
    static fs::path dataDir() { return *prefix_ / MORVANTA_INSTALL_GAMEDATADIR; }
    static fs::path root() { return *root_; }

  private:
    // Static, because GoogleTest builds a new fixture object for each test while the installation
    // has to outlive them all.
    static inline fs::path* root_ = nullptr;
    static inline fs::path* prefix_ = nullptr;
    static inline std::string* installLog_ = nullptr;
    static inline bool installed_ = false;
};

// stat follows links, so a link to a program counts, while a folder fails S_ISREG even though its
// execute bit is set. A missing file gives false.
bool executable(const fs::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// Names are kept relative, such as "Music/BGM0.mid", so that sets taken from two different roots
// can be compared directly. A missing subfolder throws, which fails the test.
std::set<std::string> assetFilesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const char* sub : {"Graphics", "Sound", "Music"})
        for (const auto& entry : fs::directory_iterator(folder / sub))
            files.insert(std::string(sub) + "/" + entry.path().filename().string());
    return files;
}

// A file that cannot be opened reads as an empty string, so callers see a failed search or size
// check, not an exception.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(Install, PutsTheGameItsAssetsLaunchersMenuEntryAndIconsInPlace) {
    for (const fs::path& program : {launchers() / "morvanta", launchers() / "morvanta-check",
                                    programDir() / "morvanta", programDir() / "morvanta-check"})
        EXPECT_TRUE(executable(program)) << program;

    const std::set<std::string> built = assetFilesUnder(GAME_DIR);
    // The fixed count keeps the comparison below from passing on two equally incomplete folders.
    EXPECT_EQ(built.size(), 74u);
    EXPECT_EQ(assetFilesUnder(dataDir()), built);

    const std::string entry = readText(prefix() / "share/applications" / (APP_ID + ".desktop"));
    // The line breaks on both sides pin whole lines: "\nExec=morvanta\n" matches neither
    // "TryExec=morvanta" nor "Exec=morvanta-check".
    for (const std::string& line : std::vector<std::string>{
             "[Desktop Entry]\n", "\nType=Application\n", "\nName=Morvanta\n", "\nExec=morvanta\n",
             "\nIcon=" + APP_ID + "\n", "\nCategories=Game;ArcadeGame;\n", "\nTerminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;

    for (const char* file : {"share/man/man6/morvanta.6.gz", "share/man/man6/morvanta-check.6.gz",
                             "share/doc/morvanta/copyright", "share/doc/morvanta/changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    EXPECT_NE(readText(prefix() / "share/metainfo" / (APP_ID + ".metainfo.xml")).find("<id>" + APP_ID + "</id>"),
              std::string::npos);

    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const fs::path icon = prefix() / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                              "apps" / (APP_ID + ".png");
        const std::string png = readText(icon);
        // A PNG starts with 8 signature bytes, a 4-byte chunk length and "IHDR" at 12, then width
        // at 16 and height at 20. The reads below reach byte 23, hence 24 as the least size.
        ASSERT_GE(png.size(), 24u) << icon;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // Sizes are big-endian 32-bit numbers, and the low two bytes are enough here: 256 is 00 00
        // 01 00, so 1 << 8 | 0. The casts matter for 128, whose byte 0x80 would be negative in a
        // signed char.
        const auto side = [&](std::size_t at) {
            return static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(side(16), size);
        EXPECT_EQ(side(20), size);
    }
}

TEST_F(Install, MenuEntryPassesDesktopFileValidate) {
    const char* validators[] = {"/usr/bin/desktop-file-validate", "/usr/local/bin/desktop-file-validate"};
    for (const char* validator : validators) {
        if (!executable(validator))
            continue;
        const RunResult r = run({validator, (prefix() / "share/applications" / (APP_ID + ".desktop")).string()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // One validator's verdict is enough; the skip below is reached when neither path holds a
        // program.
        return;
    }
    GTEST_SKIP() << "desktop-file-validate is not installed";
}

TEST_F(Install, CheckLauncherChecksTheInstalledAssetsFromAnywhere) {
    const RunResult r = run({(launchers() / "morvanta-check").string()}, inFolder("/"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Checking " + fs::canonical(dataDir()).string() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("74 files checked: 74 OK, 0 with warnings, 0 failed"), std::string::npos) << r.out;
    // Had a shell run the `touch pwned` in the prefix's name, the file would appear in the folder
    // it stood in, which is "/" for this run.
    EXPECT_FALSE(fs::exists(root() / "pwned"));
    EXPECT_FALSE(fs::exists("/pwned"));

    // Arguments reach the checker intact, relative to the caller's folder;
    // a file named, even after options, replaces the installed folder.
    const RunResult one = run({(launchers() / "morvanta-check").string(), "--as", "music", "--", "Music/BGM0.mid"},
                              inFolder(dataDir().string()));
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_NE(one.out.find("OK   Music/BGM0.mid ("), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("1 file checked"), std::string::npos) << one.out;

    // Only options: the installed folder is still the one checked.
    const RunResult forced = run({(launchers() / "morvanta-check").string(), "--as", "picture"}, inFolder("/"));
    // The count alone is looked at, not the status or the verdicts on the files.
    EXPECT_NE(forced.out.find("74 files checked"), std::string::npos) << forced.out << forced.err;
}

TEST_F(Install, GameLauncherStartsTheGameInItsAssetFolder) {
    Child game({(launchers() / "morvanta").string()},
               inFolder("/", {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}));
    // A start-up that fails ends the game at once; one that works plays on.
    const bool ended = game.waitFor(5);
    // With an error code, a game that dies just before the reads gives empty paths, not an
    // exception.
    std::error_code error;
    const fs::path cwd = ended ? fs::path() : fs::read_symlink("/proc/" + std::to_string(game.pid()) + "/cwd", error);
    // The links under /proc vanish with the process, so both are read before the stop. The exe
    // link must name the program itself, so the launcher has to replace its own process with the
    // game; a waiting shell would show up here instead.
    const fs::path exe = ended ? fs::path() : fs::read_symlink("/proc/" + std::to_string(game.pid()) + "/exe", error);
    game.stop(SIGTERM);
    EXPECT_FALSE(ended) << "the game ended on its own, status " << game.status() << "\n" << game.err();
    EXPECT_EQ(cwd, fs::canonical(dataDir()));
    EXPECT_EQ(exe, fs::canonical(programDir() / "morvanta"));
    EXPECT_EQ(game.err().find("Error"), std::string::npos) << game.err();
    EXPECT_FALSE(fs::exists(root() / "pwned"));
}

namespace {

// Options reach the game through the launcher, and a relative SoundFont is
// found from the player's folder, not from the game's.
TEST_F(Install, GameLauncherPassesTheOptionsOn) {
    const fs::path here = root() / "player";
    fs::create_directories(here);
    // Four bytes will do as a font, since the run below ends after telling its version. The space
    // in the name shows whether the launcher splits arguments.
    std::ofstream(here / "my font.sf2") << "RIFF";
    const std::string launcher = (launchers() / "morvanta").string();
    const RunResult version = run({launcher, "--soundfont", "my font.sf2", "--version"}, inFolder(here.string()));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(version.out.starts_with("morvanta ")) << version.out;
    const RunResult missing = run({launcher, "--soundfont", "gone.sf2", "--version"}, inFolder(here.string()));
    EXPECT_EQ(missing.status, 2);
    // The message must hold the full path under the player's folder, which shows where the
    // relative name was looked up.
    EXPECT_NE(missing.err.find((here / "gone.sf2").string()), std::string::npos) << missing.err;
}

} // namespace
