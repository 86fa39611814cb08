// What the settings file's syntax would misread: a value with a '#', blanks
// at its ends, quotes or a line end, and keys named by a comma or a '#',
// written by the game and read back at the next start; and a line that
// cannot be read, reported with its file and number.
#include "frontend/controls_file.h"
#include "frontend/settings_file.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::Action;

class Scratch {
  public:
    Scratch() {
        char name[] = "/tmp/morvanta-syntax-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A SoundFont chosen in the menu is written over the player's line and read
// back at the next start as the same path, whatever characters it holds.
TEST(SettingsSyntaxTest, EverySoundFontPathComesBackFromTheFile) {
    const Scratch scratch;
    const fs::path file = scratch.path() / "morvanta.conf";
    const char* names[] = {
        "plain.sf2",
        "a #b.sf2",
        "#first.sf2",
        "hash#inside.sf2",
        "ends with blank.sf2 ",
        "tab\there.sf2",
        "say \"hi\".sf2",
        "\"q.sf2",
        "back\\slash.sf2",
        "comma, then.sf2",
        "line\nend.sf2",
        "cr\rhere.sf2",
        "= sign.sf2",
        "\xC3\xBC.sf2",
        "'single'.sf2",
        "\\\"mixed\\.sf2",
        "x.sf2 # not a comment",
    };
    std::ofstream(file) << "# mine\nsoundfont = /old.sf2   # the old one\nmusic = no\n";
    for (const char* name : names) {
        const std::string path = (scratch.path() / name).string();
        SCOPED_TRACE(path);
        std::ofstream(path).close();
        ASSERT_EQ(frontend::keepSetting(file, "soundfont", path), "");
        const frontend::SettingsRead next = frontend::readSettingsFile(file);
        EXPECT_TRUE(next.problems.empty()) << next.problems[0];
        EXPECT_EQ(next.options.soundFont, path);
        EXPECT_EQ(next.options.music, false) << "the other lines are read too";
    }
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# mine") << "the player's comment stays";
}

// Keys whose names the syntax would take for its own are quoted, and read
// back; a plain name stays as it is.
TEST(SettingsSyntaxTest, KeysNamedByTheSyntaxOwnCharactersAreQuoted) {
    struct Case {
        platform::Binding binding;
        const char* written;
    };
    const Case cases[] = {
        {{{platform::LABELLED | ',', platform::keyFromName("Space")}}, "\",\", Space"},
        {{{platform::LABELLED | '#', platform::LABELLED | '"'}}, "\"#\", \"\\\"\""},
        {{{platform::keyFromName("Keypad ,"), platform::LABELLED | '='}}, "\"Keypad ,\", ="},
        {{{platform::keyFromName("Left Ctrl"), platform::NO_KEY}}, "Left Ctrl"},
    };
    for (const Case& c : cases) {
        const std::string text = frontend::keysText(c.binding);
        EXPECT_EQ(text, c.written);
        const frontend::SettingsRead read =
            frontend::parseSettings(frontend::withSetting("", "key-fire", text), "m.conf");
        EXPECT_TRUE(read.problems.empty()) << read.problems[0];
        EXPECT_EQ(read.bindings[static_cast<std::size_t>(Action::Fire)].keys, c.binding.keys) << text;
    }
}

// Names of ours read in any case; names that are none of them read as no key
// (and the line is reported) rather than as some other key.
TEST(SettingsSyntaxTest, KeyNamesOfOursReadAndOthersAreRefused) {
    struct Case {
        const char* name;
        int key;
    };
    const Case cases[] = {
        {"US ;", SDL_SCANCODE_SEMICOLON},
        {"us q", SDL_SCANCODE_Q},
        {"Key left of Z", SDL_SCANCODE_NONUSBACKSLASH},
        {"international 3", SDL_SCANCODE_INTERNATIONAL3},
        {"Lang 9", SDL_SCANCODE_LANG9},
        {"Scancode 300", 300},
        {"m", platform::LABELLED | 'm'},
        {"M", platform::LABELLED | 'm'},
        {"\xC3\xB9", platform::LABELLED | 0xF9}, // ù
        {"7", SDL_SCANCODE_7},
        {"Scancode 0", platform::NO_KEY},
        {"Scancode 512", platform::NO_KEY},
        {"Scancode 99999999999", platform::NO_KEY},
        {"Scancode 1x", platform::NO_KEY},
        {"US", platform::NO_KEY},
        {"US ab", platform::NO_KEY},
        {"International 10", platform::NO_KEY},
        {"\xC3", platform::NO_KEY},     // cut short
        {"\xC0\xAF", platform::NO_KEY}, // "/" written too long
        {"\x7F", platform::NO_KEY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::keyFromName(c.name), c.key) << c.name;
        if (c.key != platform::NO_KEY) {
            EXPECT_EQ(platform::keyFromName(platform::keySavedName(c.key)), c.key) << c.name;
        }
    }
}

// A line that cannot be read is one problem, naming the file and the line;
// the lines around it are read, and the setting keeps its default.
TEST(SettingsSyntaxTest, ALineThatCannotBeReadIsReportedInOneLine) {
    struct Case {
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"soundfont = \"/x.sf2", "is not closed"},
        {"soundfont = \"/x.sf2\" and more", "text after the closing quote"},
        {"soundfont = \"/x\\q.sf2\"", "is not an escape"},
        {"key-fire = \",\" Space", "text after the closing quote"},
        {"key-fire = Space,", "missing between the commas"},
        {"key-fire = ,", "missing between the commas"},
        {"key-fire = \"Space", "is not closed"},
        {"key-fire = \"Spacebar\"", "'Spacebar' is not a key's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("music = no\n") + c.line + "\nsound = no\n";
        const frontend::SettingsRead read = frontend::parseSettings(text, "/cfg/m.conf");
        ASSERT_EQ(read.problems.size(), 1u);
        const std::string& problem = read.problems[0];
        EXPECT_TRUE(problem.starts_with("/cfg/m.conf:2: ")) << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(read.options.music, false);
        EXPECT_EQ(read.options.sound, false);
        EXPECT_FALSE(read.options.soundFont);
        EXPECT_EQ(read.bindings, platform::defaultBindings());
    }
}

} // namespace
