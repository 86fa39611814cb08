// The program started from a folder that does not hold the game's files, as
// `./build/default/run/morvanta` from the source tree is: it finds them
// beside itself or in the installed data folder and starts there; with them
// nowhere, it says which file it could not read and where it looked.
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace checktest;
namespace fs = std::filesystem;

namespace {

const fs::path GAME_DIR = MORVANTA_GAME_DIR;
const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

class StartFolder : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/morvanta-start-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        environment_ = HEADLESS;
        // Nothing of the tester's own may change how the game starts.
        environment_.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        environment_.push_back("XDG_STATE_HOME=" + (root_ / "state").string());
    }
    void TearDown() override { fs::remove_all(root_); }

    // Starts the program from `folder`; the folder it then runs in while it
    // plays on, or empty when it ended within a few seconds.
    fs::path runningIn(const fs::path& program, const fs::path& folder, std::string& err) {
        Child game({program.string(), "--no-record"}, inFolder(folder.string(), environment_));
        const bool ended = game.waitFor(5);
        std::error_code error;
        const fs::path cwd =
            ended ? fs::path() : fs::read_symlink("/proc/" + std::to_string(game.pid()) + "/cwd", error);
        game.stop(SIGTERM);
        err = game.err();
        return cwd;
    }

    fs::path root_;
    std::vector<std::string> environment_;
};

// From an empty folder, and from one that holds only part of the files
// (their first, the music), the built program starts beside itself.
TEST_F(StartFolder, TheBuiltProgramStartsBesideItselfFromAnotherFolder) {
    const fs::path empty = root_ / "empty", partial = root_ / "partial";
    fs::create_directories(empty);
    fs::create_directories(partial);
    fs::copy(GAME_DIR / "Music", partial / "Music");
    for (const fs::path& folder : {empty, partial}) {
        SCOPED_TRACE(folder.string());
        std::string err;
        EXPECT_EQ(runningIn(GAME_DIR / "morvanta", folder, err), fs::canonical(GAME_DIR)) << err;
        EXPECT_EQ(err.find("Error"), std::string::npos) << err;
    }
}

// A copy of the program in a folder laid out as the installed one is, with
// the data folder in its place, starts there; without it, and with nothing
// beside the program or in the working folder, start-up fails on the first
// file and names it and each folder looked in, besides the box's own words.
TEST_F(StartFolder, TheProgramFindsTheInstalledDataFolderOrNamesWhatItLackedAndWhere) {
    const fs::path programs = root_ / "prefix" / MORVANTA_INSTALL_PROGRAMDIR;
    const fs::path data = root_ / "prefix" / MORVANTA_INSTALL_GAMEDATADIR;
    const fs::path here = root_ / "player";
    fs::create_directories(programs);
    fs::create_directories(here);
    fs::copy_file(GAME_DIR / "morvanta", programs / "morvanta");

    const RunResult nowhere =
        run({(programs / "morvanta").string(), "--no-record"}, inFolder(here.string(), environment_));
    EXPECT_EQ(nowhere.status, 0) << nowhere.err;
    for (const std::string& named :
         {std::string("cannot read ./Music/BGM0.mid"), fs::canonical(here).string() + " (the working folder)",
          fs::canonical(programs).string() + " (beside the program)",
          fs::weakly_canonical(data).string() + " (the installed data folder)", std::string("Failed to load music")})
        EXPECT_NE(nowhere.err.find(named), std::string::npos) << named << "\n" << nowhere.err;

    fs::create_directories(data);
    for (const char* sub : {"Graphics", "Sound", "Music"})
        fs::copy(GAME_DIR / sub, data / sub);
    std::string err;
    EXPECT_EQ(runningIn(programs / "morvanta", here, err), fs::canonical(data)) << err;
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
}

} // namespace
