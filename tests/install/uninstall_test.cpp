// `make uninstall` in a prefix whose name holds pattern and list characters:
// what the install listed goes, the game's folders go once empty, and a file
// the player put in one of them stays with its folder.
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

using namespace checktest;
namespace fs = std::filesystem;

namespace {

TEST(Uninstall, RemovesOnlyWhatWasListedAndFoldersLeftEmpty) {
    char name[] = "/tmp/morvanta-uninstall-XXXXXX";
    const fs::path root = mkdtemp(name);
    for (const char* prefixName : {"games[old]", "games[*]", "games *", "games;old", "games[old"}) {
        SCOPED_TRACE(prefixName);
        const fs::path prefix = root / prefixName;
        const fs::path data = prefix / "share/games/morvanta";
        const fs::path programs = prefix / "lib/games/morvanta";
        const fs::path listed[] = {data / "Graphics/ship.bmp", data / "Sound/shot.wav", programs / "morvanta",
                                   prefix / "games/morvanta"};
        const fs::path mine = data / "Sound/my-shot.wav";
        std::ofstream manifest(root / "manifest");
        for (const fs::path& file : listed) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "x";
            manifest << file.string() << "\n";
        }
        manifest.close();
        std::ofstream(mine) << "the player's own";

        const RunResult r = run({CMAKE_COMMAND, "-DMANIFEST=" + (root / "manifest").string(), "-P", UNINSTALL_SCRIPT},
                                inFolder(root.string(), {"DESTDIR="}));
        ASSERT_EQ(r.status, 0) << r.out << r.err;

        for (const fs::path& file : listed)
            EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_TRUE(fs::exists(mine));
        EXPECT_FALSE(fs::exists(data / "Graphics")) << "emptied";
        EXPECT_FALSE(fs::exists(programs)) << "emptied";
        EXPECT_TRUE(fs::exists(prefix / "games")) << "not the game's own folder";
        fs::remove_all(prefix);
    }
    fs::remove_all(root);
}

} // namespace
