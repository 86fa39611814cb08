// Where saved pictures go: $XDG_PICTURES_DIR, else the folder that
// user-dirs.dirs names, else ~/Pictures.
#include "display/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty home folder of its own and points the three variables that decide the
// pictures folder at it. The tests may then change those variables freely, because SetUp has saved
// their values.
class PicturesFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        home = fs::temp_directory_path() / ("morvanta-home-" + std::to_string(::getpid()));
        fs::create_directories(home / "config");
        keep("HOME", home.string());
        keep("XDG_CONFIG_HOME", (home / "config").string());
        keep("XDG_PICTURES_DIR", std::nullopt);
    }
    void TearDown() override {
        // An empty optional means the variable did not exist, so it is removed again and not set
        // to an empty string.
        for (auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        fs::remove_all(home);
    }
    void keep(const std::string& name, const std::optional<std::string>& value) {
        const char* was = std::getenv(name.c_str());
        // The value is copied before setenv runs, because the pointer from getenv may not survive
        // a change to the environment.
        saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // picturesFolder reads it.
    void userDirs(const std::string& text) { std::ofstream(home / "config" / "user-dirs.dirs") << text; }

    fs::path home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(PicturesFolder, ComesFromTheEnvironmentTheUserDirsFileOrTheHomeFolder) {
    const std::string h = home.string();
    struct Case {
        const char* name;
        const char* userDirs; // null: no file
        const char* variable; // null: not set
        std::string folder;
    };
    // Some rows are easy to misread. "$HOME/" with nothing after it means switched off and falls
    // back to Pictures. "$HOMEDIR" is a different name from $HOME and stays as written. A
    // backslash goes away before a quote but stays before a letter. Relative results are returned
    // as they are; refusing them is left to saveScreenshot.
    const Case cases[] = {
        {"nothing set up", nullptr, nullptr, h + "/Pictures"},
        {"named under home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr,
         h + "/Bilder"},
        {"named absolute", "XDG_PICTURES_DIR=\"/srv/shots\"\n", nullptr, "/srv/shots"},
        {"switched off", "XDG_PICTURES_DIR=\"$HOME/\"\n", nullptr, h + "/Pictures"},
        {"the variable first", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/tmp/elsewhere", "/tmp/elsewhere"},
        // The file is shell: its own quoting rules, and the last line wins.
        {"an escaped quote", "XDG_PICTURES_DIR=\"$HOME/My \\\"best\\\" shots\"\n", nullptr, h + "/My \"best\" shots"},
        {"a kept backslash", "XDG_PICTURES_DIR=\"$HOME/a\\b\"\n", nullptr, h + "/a\\b"},
        {"the last line", "XDG_PICTURES_DIR=\"$HOME/First\"\nXDG_PICTURES_DIR=\"$HOME/Last\"\n", nullptr,
         h + "/Last"},
        {"another variable", "XDG_PICTURES_DIR=\"$HOMEDIR/Shots\"\n", nullptr, "$HOMEDIR/Shots"},
        {"a relative variable", nullptr, "Shots", "Shots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file, so a case with null userDirs does not read the text
        // of the one before.
        fs::remove(home / "config" / "user-dirs.dirs");
        if (c.userDirs)
            userDirs(c.userDirs);
        c.variable ? setenv("XDG_PICTURES_DIR", c.variable, 1) : unsetenv("XDG_PICTURES_DIR");
        EXPECT_EQ(platform::sdl::picturesFolder(), c.folder);
    }
}

TEST_F(PicturesFolder, WithoutHomeItIsTheAccountsHomeFolder) {
    const passwd* account = getpwuid(getuid());
    // Without an absolute folder in the password entry there is nothing to compare with, so the
    // test is skipped.
    if (!account || !account->pw_dir || account->pw_dir[0] != '/')
        GTEST_SKIP() << "this account has no home folder";
    // Empty and relative values count as no HOME at all. The cast gives the list one element type,
    // which nullptr beside string literals would not.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative"}) {
        SCOPED_TRACE(value ? value : "unset");
        value ? setenv("HOME", value, 1) : unsetenv("HOME");
        EXPECT_EQ(platform::sdl::picturesFolder(), std::string(account->pw_dir) + "/Pictures");
    }
}

// Relative to nothing, it would land in the folder the game runs from: its
// data folder.
TEST_F(PicturesFolder, ARelativeFolderIsRefusedInOneLine) {
    const fs::path here = fs::current_path();
    // The working folder is moved into the temporary home, so a picture saved relative to it would
    // land where the last two checks look and where TearDown removes it.
    fs::current_path(home);
    std::uint16_t pixels[4] = {};
    for (const char* folder : {"Shots", "$HOMEDIR/Shots"}) {
        SCOPED_TRACE(folder);
        // The two folders come by different ways: "$HOMEDIR/Shots" through the file, with the
        // variable unset because it would win, and "Shots" through the variable.
        if (std::string(folder).find('$') != std::string::npos) {
            userDirs(std::string("XDG_PICTURES_DIR=\"") + folder + "\"\n");
            unsetenv("XDG_PICTURES_DIR");
        } else {
            setenv("XDG_PICTURES_DIR", folder, 1);
        }
        ::testing::internal::CaptureStderr();
        // A 2x2 picture with a pitch of 4 bytes, two 16-bit pixels a row.
        EXPECT_FALSE(platform::sdl::saveScreenshot(pixels, 4, 2, 2));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, std::string("morvanta: cannot save the picture: the pictures folder '") + folder +
                            "' is not an absolute path\n");
    }
    // Leaves the temporary home before TearDown deletes it.
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(home / "Shots"));
    EXPECT_FALSE(fs::exists(home / "$HOMEDIR"));
}

TEST_F(PicturesFolder, IsMadeWhenMissingAndAPictureNeverReplacesAnother) {
    std::uint16_t pixels[4 * 3];
    for (int i = 0; i < 12; ++i)
        pixels[i] = static_cast<std::uint16_t>(i * 0x1111);
    ::testing::internal::CaptureStderr();
    // Three saves in quick succession must give three files. The pitch of 8 is 4 pixels of 2
    // bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(platform::sdl::saveScreenshot(pixels, 8, 4, 3));
    ::testing::internal::GetCapturedStderr();
    int count = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(home / "Pictures"))
        ++count;
    EXPECT_EQ(count, 3);
}

} // namespace
