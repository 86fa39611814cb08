// The player's options: the command line, the environment and the settings
// file, which of them wins, and how the file is read and rewritten.
#include "frontend/options.h"
#include "frontend/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using frontend::CommandLine;
using frontend::OptionLayer;
using platform::PortOptions;
using platform::ScaleMode;

// A new folder for one test, deleted with everything in it when the object goes out of scope.
// Paths taken from it are dead after that, and a copy would delete the folder while the first
// object still uses it, so keep one object per test.
class Scratch {
  public:
    Scratch() {
        // mkdtemp overwrites the six X's in place, so the name has to be a writable array and not
        // a pointer to a literal. The folder it makes has mode 0700.
        char name[] = "/tmp/morvanta-options-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ec;
        // A folder without write permission would keep its contents from being removed, so the
        // owner's rights come back first. This covers the top folder alone; a test that locks a
        // folder further down has to unlock it itself. The error_code forms keep the destructor
        // from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // The name may contain folders, as in "fonts/my.sf2"; they are made first. The stream is a
    // temporary that is closed at the end of its statement, so the bytes are in the file before
    // the path is returned.
    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

  private:
    fs::path path_;
};

// Binary mode and stream buffer iterators give the bytes as they are, line ends and blanks
// included, so a comparison shows any changed byte. A file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names directly inside a folder, hidden ones included, so a leftover temporary file shows up.
// Directory order is unspecified; sorting makes the result comparable with a fixed list.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Parses the arguments and combines that single layer, so a setting that no argument mentions
// comes out with its default.
PortOptions fromCommandLine(const std::vector<std::string>& arguments) {
    const CommandLine line = frontend::parseCommandLine(arguments, "/");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_EQ(line.action, CommandLine::Action::Play) << line.error;
    return frontend::combine({&line.options});
}

// ---- command line ----------------------------------------------------------

TEST(CommandLineTest, EachOptionSetsItsSettingAndTheLastOfTwoWins) {
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    struct Case {
        std::vector<std::string> arguments;
        bool (*holds)(const PortOptions&);
    };
    // The first row, with no arguments, pins down the defaults. Several later rows also look at a
    // neighbouring setting: --no-sound must leave music on, and --no-run-ahead must leave the
    // pause on focus loss on. In the repeated volume row 7 is followed by 100, and 100 has to win.
    const Case cases[] = {
        {{},
         [](const PortOptions& o) {
             return o.fullscreen && o.scale == ScaleMode::Auto && o.pauseOnFocusLoss && o.runAhead &&
                    o.instantInput && o.sound && o.music && o.soundVolume == 100 && o.musicVolume == 100 &&
                    o.soundFont.empty();
         }},
        {{"--window"}, [](const PortOptions& o) { return !o.fullscreen; }},
        {{"--window", "--fullscreen"}, [](const PortOptions& o) { return o.fullscreen; }},
        {{"--scale", "fit"}, [](const PortOptions& o) { return o.scale == ScaleMode::Fit; }},
        {{"--scale=integer"}, [](const PortOptions& o) { return o.scale == ScaleMode::Integer; }},
        {{"--no-sound"}, [](const PortOptions& o) { return !o.sound && o.music; }},
        {{"--no-music"}, [](const PortOptions& o) { return o.sound && !o.music; }},
        {{"--no-music", "--music"}, [](const PortOptions& o) { return o.music; }},
        {{"--sound-volume", "0", "--music-volume=37"},
         [](const PortOptions& o) { return o.soundVolume == 0 && o.musicVolume == 37; }},
        {{"--sound-volume", "7", "--sound-volume", "100", "--music-volume=100"},
         [](const PortOptions& o) { return o.soundVolume == 100 && o.musicVolume == 100; }},
        {{"--no-pause-on-focus-loss"}, [](const PortOptions& o) { return !o.pauseOnFocusLoss; }},
        {{"--no-run-ahead"}, [](const PortOptions& o) { return !o.runAhead && o.pauseOnFocusLoss; }},
        {{"--no-run-ahead", "--run-ahead"}, [](const PortOptions& o) { return o.runAhead; }},
        {{"--no-instant-input"}, [](const PortOptions& o) { return !o.instantInput && o.runAhead; }},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        EXPECT_TRUE(c.holds(fromCommandLine(c.arguments))) << shown;
    }
}

TEST(CommandLineTest, HelpAndVersionAreActionsNotSettings) {
    EXPECT_EQ(frontend::parseCommandLine({"--help"}, "/").action, CommandLine::Action::Help);
    EXPECT_EQ(frontend::parseCommandLine({"-h"}, "/").action, CommandLine::Action::Help);
    EXPECT_EQ(frontend::parseCommandLine({"--version"}, "/").action, CommandLine::Action::Version);
    // An ordinary option in front does not turn the action back into Play.
    EXPECT_EQ(frontend::parseCommandLine({"--window", "--version"}, "/").action, CommandLine::Action::Version);
}

// Each mistake is one line that names what was wrong and what is accepted.
TEST(CommandLineTest, AMistakeIsOneLineNamingTheOptionAndWhatItTakes) {
    Scratch scratch;
    // A folder with a SoundFont's name: the path exists, so the check has to tell a file from a
    // folder and not just look for the name.
    fs::create_directories(scratch.path() / "folder.sf2");
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    // "--scale" with nothing after it lacks a value, while "--scale=" has an empty one, and the
    // two get different messages. 101 is one past the range, and the twenty nines exceed what 64
    // bits hold (about 1.8e19), so the number must be refused and not wrap into range. For
    // --speed, 75 lies between two accepted steps and 110 above the last.
    const Case cases[] = {
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "big"}, "auto, integer or fit, not 'big'"},
        {{"--scale="}, "auto, integer or fit, not ''"},
        {{"--sound-volume", "101"}, "--sound-volume takes a whole number from 0 to 100, not '101'"},
        {{"--music-volume", "-1"}, "--music-volume takes a whole number from 0 to 100"},
        {{"--music-volume", "50%"}, "not '50%'"},
        {{"--sound-volume", "99999999999999999999"}, "from 0 to 100"},
        {{"--speed", "40"}, "--speed takes 50, 60, 70, 80, 90 or 100, not '40'"},
        {{"--speed", "75"}, "not '75'"},
        {{"--speed", "110"}, "not '110'"},
        {{"--fire", "press"}, "--fire takes hold or toggle, not 'press'"},
        {{"--window=yes"}, "--window takes no value"},
        {{"--fullscren"}, "unknown option '--fullscren'"},
        {{"-w"}, "unknown option '-w'"},
        {{"level2"}, "unexpected argument 'level2'"},
        {{""}, "unexpected argument ''"},
        {{"--soundfont", ""}, "--soundfont needs the path"},
        {{"--soundfont", "missing.sf2"}, "No such file"},
        {{"--soundfont", (scratch.path() / "folder.sf2").string()}, "is not a file"},
    };
    for (const Case& c : cases) {
        // The scratch folder is the starting folder here, so "missing.sf2" is looked up where no
        // such file exists, wherever the tests are run from.
        const CommandLine line = frontend::parseCommandLine(c.arguments, scratch.path().string());
        EXPECT_EQ(line.action, CommandLine::Action::UsageError) << c.arguments[0];
        EXPECT_NE(line.error.find(c.said), std::string::npos) << line.error;
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
    }
}

TEST(CommandLineTest, ARelativeSoundFontIsTakenFromTheFolderTheGameWasStartedIn) {
    Scratch scratch;
    scratch.write("fonts/my.sf2", "RIFF");
    // The path goes down, up and down again: the result must be absolute and have the "fonts/.."
    // taken out, which is why it is compared as text. Four bytes are enough for the font, since
    // the parser accepts it without a complete SoundFont inside.
    const CommandLine line = frontend::parseCommandLine({"--soundfont", "fonts/../fonts/my.sf2"}, scratch.path());
    ASSERT_EQ(line.action, CommandLine::Action::Play) << line.error;
    EXPECT_EQ(line.options.soundFont, (scratch.path() / "fonts/my.sf2").string());
}

// ---- which level wins --------------------------------------------------------

TEST(PrecedenceTest, CommandLineBeatsEnvironmentBeatsFileBeatsDefaults) {
    Scratch scratch;
    // The three files have to exist, because a SoundFont path that leads nowhere is reported as a
    // mistake and not taken as a choice.
    const std::string line = scratch.write("line.sf2", "x").string();
    const std::string env = scratch.write("env.sf2", "x").string();
    const std::string file = scratch.write("file.sf2", "x").string();
    struct Case {
        bool onLine, inEnvironment, inFile;
        std::string expected;
    };
    // Each row expects the strongest source that is present. The fourth leaves out the middle one,
    // so the command line must also beat the file when the environment says nothing; with no
    // source at all the path stays empty.
    const Case cases[] = {
        {true, true, true, line},  {false, true, true, env},  {false, false, true, file},
        {true, false, true, line}, {false, false, false, ""},
    };
    for (const Case& c : cases) {
        const CommandLine commandLine = frontend::parseCommandLine(
            c.onLine ? std::vector<std::string>{"--soundfont", line} : std::vector<std::string>{}, "/");
        // A null pointer stands for a variable that is not set, which is what getenv returns for
        // one.
        const OptionLayer environment = frontend::environmentLayer(c.inEnvironment ? env.c_str() : nullptr);
        const frontend::SettingsRead settings =
            frontend::parseSettings(c.inFile ? "soundfont = " + file + "\n" : "", "morvanta.conf");
        // The text after << is evaluated only when the assertion fails, so problems[0] is not
        // touched while the list is empty.
        ASSERT_TRUE(settings.problems.empty()) << settings.problems[0];
        // The order of the list is the order of precedence, strongest first. The layers are handed
        // over by address and so have to be alive during the call. A failing row is named by its
        // three flags, 101 for line and file without environment.
        EXPECT_EQ(frontend::combine({&commandLine.options, &environment, &settings.options}).soundFont, c.expected)
            << c.onLine << c.inEnvironment << c.inFile;
    }
}

// The variable is checked as the option is, from the folder the game was
// started in; one that cannot be used is one line and does not hide the
// file's SoundFont.
TEST(PrecedenceTest, TheEnvironmentIsResolvedAndCheckedAndAFaultyOneLetsTheFileChoose) {
    Scratch scratch;
    const std::string file = scratch.write("file.sf2", "x").string();
    const std::string env = scratch.write("fonts/env.sf2", "x").string();
    fs::create_directories(scratch.path() / "folder.sf2");
    struct Case {
        std::string variable;
        std::string expected;
        std::string problem; // part of the line, empty for none
    };
    // The second row reaches the same file by a detour and must give the same cleaned-up path as
    // the first. In the last two the variable is unusable, so the file's SoundFont is expected
    // along with a message; for the missing one that message shows the full path that was tried,
    // not the relative text.
    const Case cases[] = {
        {env, env, ""},
        {"fonts/../fonts/env.sf2", env, ""},
        {"missing.sf2", file, "cannot read '" + (scratch.path() / "missing.sf2").string() + "'"},
        {"folder.sf2", file, "is not a file"},
    };
    const frontend::SettingsRead settings = frontend::parseSettings("soundfont = " + file + "\n", "morvanta.conf");
    ASSERT_TRUE(settings.problems.empty()) << settings.problems[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        std::string problem;
        const OptionLayer environment = frontend::environmentLayer(c.variable.c_str(), scratch.path(), &problem);
        EXPECT_EQ(frontend::combine({&environment, &settings.options}).soundFont, c.expected);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // rfind with position 0 can match only at the very start, so this checks a prefix: the
            // message has to open with the variable's name.
            EXPECT_EQ(problem.rfind("MORVANTA_SOUNDFONT: ", 0), 0u) << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(PrecedenceTest, TheCommandLineOverridesEachSettingOfTheFileAndLeavesTheOthers) {
    const frontend::SettingsRead settings = frontend::parseSettings("fullscreen = no\n"
                                                                    "sound = no\n"
                                                                    "music-volume = 20\n"
                                                                    "scale = fit\n",
                                                                    "morvanta.conf");
    // --fullscreen and --sound ask for what is already the default, against a file that says no.
    // They win only if a layer tells "set to yes" from "not set"; comparing values with the
    // defaults would lose them.
    const CommandLine line = frontend::parseCommandLine({"--fullscreen", "--sound", "--scale", "integer"}, "/");
    const OptionLayer environment = frontend::environmentLayer("");
    const PortOptions o = frontend::combine({&line.options, &environment, &settings.options});
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.sound);
    EXPECT_EQ(o.scale, ScaleMode::Integer);
    EXPECT_EQ(o.musicVolume, 20);
    EXPECT_EQ(o.soundFont, "") << "an empty variable is no choice";
}

// ---- where the file is -------------------------------------------------------

TEST(SettingsPathTest, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // A relative XDG_CONFIG_HOME counts as unset, as an empty one does, and the path falls back to
    // .config under HOME. If HOME is relative or missing as well, the result is an empty path and
    // not one that depends on the current folder.
    const Case cases[] = {
        {"/cfg", "/home/p", "/cfg/morvanta/morvanta.conf"},
        {nullptr, "/home/p", "/home/p/.config/morvanta/morvanta.conf"},
        {"", "/home/p", "/home/p/.config/morvanta/morvanta.conf"},
        {"relative/cfg", "/home/p", "/home/p/.config/morvanta/morvanta.conf"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend::settingsPath(c.xdg, c.home).string(), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// ---- reading the file --------------------------------------------------------

TEST(SettingsFileTest, ReadsEverySettingWithCommentsBlanksAndOddSpacing) {
    Scratch scratch;
    // The '#' is in the middle of a word here. In the settings text below, a '#' after blanks
    // starts a comment, while this one has to stay in the path.
    const std::string font = scratch.write("my#1.sf2", "x").string();
    // Between them the lines cover no blanks around '=', tabs, a Windows line end, a comment after
    // a value, the words yes, no, off and false, a key given twice (90, then 70), and a last line
    // without a newline.
    const frontend::SettingsRead read = frontend::parseSettings("# my settings\n"
                                                                "\n"
                                                                "   fullscreen=no   # a window at work\r\n"
                                                                "scale = integer\n"
                                                                "\tpause-on-focus-loss =\toff\n"
                                                                "run-ahead = no\n"
                                                                "sound = yes\n"
                                                                "music = false\n"
                                                                "sound-volume = 5\n"
                                                                "music-volume = 90\n"
                                                                "music-volume = 70\n"
                                                                "soundfont = " +
                                                                    font,
                                                                "morvanta.conf");
    EXPECT_TRUE(read.problems.empty()) << read.problems[0];
    const PortOptions o = frontend::combine({&read.options});
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.scale, ScaleMode::Integer);
    EXPECT_FALSE(o.pauseOnFocusLoss);
    EXPECT_FALSE(o.runAhead);
    EXPECT_TRUE(o.sound);
    EXPECT_FALSE(o.music);
    EXPECT_EQ(o.soundVolume, 5);
    EXPECT_EQ(o.musicVolume, 70) << "the last line of a key counts";
    EXPECT_EQ(o.soundFont, font) << "a '#' inside a path is part of it";
}

// A bad line is one message naming the file, the line and what is accepted;
// the setting keeps its default and the rest of the file still counts.
TEST(SettingsFileTest, ABadLineIsReportedAndItsSettingKeepsItsDefault) {
    struct Case {
        std::string line;
        std::string said;
        bool (*isDefault)(const PortOptions&);
    };
    // Each row's function tests that the setting is at its default, so a half-accepted value would
    // show: 150 must not be cut to some other number. The unknown key "volume" resembles two real
    // ones, and neither may take the 3.
    const Case cases[] = {
        {"fullscreen = maybe", "fullscreen takes yes or no", [](const PortOptions& o) { return o.fullscreen; }},
        {"scale = huge", "scale takes auto, integer or fit",
         [](const PortOptions& o) { return o.scale == ScaleMode::Auto; }},
        {"sound-volume = 150", "from 0 to 100", [](const PortOptions& o) { return o.soundVolume == 100; }},
        {"music-volume =", "from 0 to 100", [](const PortOptions& o) { return o.musicVolume == 100; }},
        {"soundfont = fonts/gm.sf2", "not an absolute path",
         [](const PortOptions& o) { return o.soundFont.empty(); }},
        {"soundfont = /nowhere/gm.sf2", "No such file", [](const PortOptions& o) { return o.soundFont.empty(); }},
        {"volume = 3", "unknown key 'volume'; the keys are fullscreen, scale",
         [](const PortOptions& o) { return o.soundVolume == 100 && o.musicVolume == 100; }},
        {"fullscreen no", "not a 'key = value' line", [](const PortOptions& o) { return o.fullscreen; }},
    };
    for (const Case& c : cases) {
        // The bad line comes after a comment and a good line, so it is the third, and the message
        // must say ":3:". Comment lines therefore have to be counted too.
        const frontend::SettingsRead read =
            frontend::parseSettings("# mine\nmusic = no\n" + c.line + "\n", "/cfg/m.conf");
        // Fatal, because the next line takes the first element. Exactly one message also means
        // that the two lines before it raise none.
        ASSERT_EQ(read.problems.size(), 1u) << c.line;
        const std::string& said = read.problems[0];
        EXPECT_TRUE(said.starts_with("/cfg/m.conf:3: ")) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        const PortOptions o = frontend::combine({&read.options});
        EXPECT_TRUE(c.isDefault(o)) << c.line;
        EXPECT_FALSE(o.music) << "the good line before it still counts";
    }
}

TEST(SettingsFileTest, AMissingFileIsNoSettingsAndAnUnreadableOneIsOneLine) {
    Scratch scratch;
    // Even the folder "none" does not exist. That is the state before anything has been saved, so
    // it must not be reported.
    const frontend::SettingsRead missing = frontend::readSettingsFile(scratch.path() / "none/morvanta.conf");
    EXPECT_TRUE(missing.problems.empty());
    fs::create_directories(scratch.path() / "dir.conf");
    const frontend::SettingsRead folder = frontend::readSettingsFile(scratch.path() / "dir.conf");
    ASSERT_EQ(folder.problems.size(), 1u);
    EXPECT_NE(folder.problems[0].find("dir.conf is not a regular file"), std::string::npos) << folder.problems[0];
    // A pipe would block a plain read for ever.
    ASSERT_EQ(mkfifo((scratch.path() / "pipe.conf").c_str(), 0600), 0);
    // Nobody opens the other end of this pipe, so a reader that opened it without checking the
    // file's type first would hang the test and not fail it.
    const frontend::SettingsRead pipe = frontend::readSettingsFile(scratch.path() / "pipe.conf");
    ASSERT_EQ(pipe.problems.size(), 1u);
    EXPECT_NE(pipe.problems[0].find("pipe.conf is not a regular file"), std::string::npos) << pipe.problems[0];
    // 2 << 20 is 2,097,152 bytes, twice the limit. The text is one long comment line that would
    // parse without complaint, so the single problem can come only from the size.
    const frontend::SettingsRead huge =
        frontend::readSettingsFile(scratch.write("big.conf", std::string(2 << 20, '#')));
    ASSERT_EQ(huge.problems.size(), 1u);
    EXPECT_NE(huge.problems[0].find("larger than 1 MiB"), std::string::npos) << huge.problems[0];
}

// ---- rewriting it --------------------------------------------------------------

TEST(SettingsFileTest, ChangingOneValueKeepsEveryOtherLineAsThePlayerWroteIt) {
    struct Case {
        std::string before, after;
    };
    // An existing line changes in its value alone: blanks, a trailing comment and a missing final
    // newline stay, and "fullscreen =" gains a blank before the value. A commented-out line is not
    // a setting, so the key is appended, after a newline has been added to the unfinished "sound =
    // no". Empty text gets a heading line first.
    const Case cases[] = {
        {"# mine\nsound = no\nmy-own = 3\nfullscreen = yes   # at home\n\n",
         "# mine\nsound = no\nmy-own = 3\nfullscreen = no   # at home\n\n"},
        {"fullscreen=yes", "fullscreen=no"},
        {"fullscreen =\n", "fullscreen = no\n"},
        {"#fullscreen = yes\nsound = no", "#fullscreen = yes\nsound = no\nfullscreen = no\n"},
        {"", "# Morvanta's settings: 'key = value' lines; morvanta --help lists the keys.\nfullscreen = no\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend::withSetting(c.before, "fullscreen", "no"), c.after) << c.before;
}

TEST(SettingsFileTest, KeepingASettingRewritesTheFileAndItReadsBack) {
    Scratch scratch;
    const fs::path file = scratch.write("cfg/morvanta/morvanta.conf", "# mine\nbogus = 1\nfullscreen = yes\n");
    // Mode 0640 differs from the 0600 and 0644 that new files commonly get, so a replacement that
    // did not take over the old file's mode would be noticed below.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(frontend::keepSetting(file, "fullscreen", "no"), "");
    EXPECT_EQ(readAll(file), "# mine\nbogus = 1\nfullscreen = no\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{"morvanta.conf"}) << "no temporary file is left";

    // Neither "new" nor the folder inside it exists; keepSetting has to make both before it can
    // write.
    const fs::path fresh = scratch.path() / "new/morvanta/morvanta.conf";
    ASSERT_EQ(frontend::keepSetting(fresh, "fullscreen", "yes"), "");
    const frontend::SettingsRead read = frontend::readSettingsFile(fresh);
    EXPECT_TRUE(frontend::combine({&read.options}).fullscreen);
}

// A new file is as private as the player's umask makes new files; a file the
// player made read-only is left as it is, with one line saying why.
TEST(SettingsFileTest, ANewFileFollowsTheUmaskAndAReadOnlyOneIsLeftAlone) {
    Scratch scratch;
    // New files start from 0666 with the mask's bits taken away: 077 leaves 0600 and 022 leaves
    // 0644. The two results differ, so no fixed mode could pass both rounds.
    for (const mode_t mask : {mode_t{077}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        const fs::path fresh = scratch.path() / std::to_string(mask) / "morvanta.conf";
        // The mask belongs to the whole process. It is put back before the first assertion, since
        // a failing one leaves the function and would let the mask leak into later tests.
        const mode_t was = umask(mask);
        const std::string problem = frontend::keepSetting(fresh, "fullscreen", "no");
        umask(was);
        ASSERT_EQ(problem, "");
        struct stat info {};
        ASSERT_EQ(stat(fresh.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }

    // Putting a new file in place of an old one by renaming needs write permission on the folder,
    // not on the file, so mode 0444 alone would not prevent it. The refusal has to be an explicit
    // check, and the text and the mode are compared to show that nothing was swapped.
    const fs::path kept = scratch.write("kept/morvanta.conf", "fullscreen = yes\n");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string problem = frontend::keepSetting(kept, "fullscreen", "no");
    EXPECT_EQ(problem, kept.string() + " is read-only; not replaced");
    EXPECT_EQ(readAll(kept), "fullscreen = yes\n");
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Like a link to /dev/null; a pipe of the test's own stands in for it.
TEST(SettingsFileTest, ALinkToSomethingElseThanAFileIsNeverReplaced) {
    Scratch scratch;
    const fs::path pipe = scratch.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path link = scratch.path() / "morvanta.conf";
    fs::create_symlink(pipe, link);
    // Both ways in are tried: keepSetting, which has existing text to take into account, and
    // writeAtomically, which is handed the complete new text. The second message must name the
    // pipe that the link leads to, not the link.
    EXPECT_NE(frontend::keepSetting(link, "fullscreen", "no").find("not a regular file"), std::string::npos);
    EXPECT_NE(frontend::writeAtomically(link, "fullscreen = no\n")
                  .find(pipe.string() + " is not a regular file; not replaced"),
              std::string::npos);
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(SettingsFileTest, ALinkedFileStaysALink) {
    Scratch scratch;
    const fs::path real = scratch.write("dotfiles/morvanta.conf", "sound = no\n");
    fs::create_directories(scratch.path() / "cfg");
    const fs::path link = scratch.path() / "cfg/morvanta.conf";
    fs::create_symlink(real, link);
    // Renaming a new file onto the link would put a plain file in its place and leave the real one
    // as it was. The write therefore has to go to the file the link points to.
    ASSERT_EQ(frontend::keepSetting(link, "fullscreen", "no"), "");
    // symlink_status looks at the link itself; status would follow it and describe the target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readAll(real), "sound = no\nfullscreen = no\n");
}

// Runs `body` in a child process and returns its exit status (128 + signal
// when it was killed); what it writes to `said` comes back too.
int inChild(const std::function<int(int said)>& body, std::string& said) {
    int pipeEnds[2];
    // -1 means that no child was started; a child's own result is never negative.
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // _exit skips exit handlers and the flushing of inherited stdio buffers, which belong to
        // the parent's test run, and keeps the child from carrying on with the tests.
        _exit(body(pipeEnds[1]));
    }
    // The parent's copy of the writing end has to go, or the read below would never see the end of
    // the data.
    close(pipeEnds[1]);
    char buffer[512];
    ssize_t got;
    // Read until the end before waiting: a child with more to say than the pipe holds would block,
    // and waiting for it first would then never finish.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The process dies with the new file complete but not yet in place: the old
// file is whole and still read as before.
TEST(AtomicWriteTest, AWriteCutOffBeforeItEndsLeavesTheOldFileWhole) {
    Scratch scratch;
    const std::string old = "# mine\nfullscreen = yes\nsound-volume = 40\n";
    const fs::path file = scratch.write("morvanta.conf", old);
    std::string said;
    const int status = inChild(
        [&](int) {
            // The hook runs when the new text is written but not yet in place. SIGKILL cannot be
            // caught, so no cleanup runs in the child. If the hook were never called, the child
            // would return 0 and the status check below would fail.
            frontend::writeAtomically(file, "fullscreen = no\n", [] { raise(SIGKILL); });
            return 0;
        },
        said);
    ASSERT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(readAll(file), old);
    // A second, undisturbed write must succeed whatever the killed one left in the folder.
    ASSERT_EQ(frontend::writeAtomically(file, "fullscreen = no\n"), "");
    EXPECT_EQ(readAll(file), "fullscreen = no\n");
}

// A disk that fills up during the write: one line, the old file as it was,
// no temporary file left. A file size limit makes the write fail for real.
TEST(AtomicWriteTest, AFullDiskIsOneLineAndLosesNothing) {
    Scratch scratch;
    const std::string old = "sound-volume = 40\n";
    const fs::path file = scratch.write("morvanta.conf", old);
    std::string said;
    const int status = inChild(
        [&](int out) {
            // By default SIGXFSZ kills a process that exceeds its file size limit. With the signal
            // ignored, write fails with an error instead, which the code can report.
            signal(SIGXFSZ, SIG_IGN);
            // Eight bytes are too few for the new text, which is the old 18 bytes plus 16 for
            // "fullscreen = no" and its newline. The limit is set in the child, so the test
            // process can go on writing files, and it does not apply to the pipe.
            const rlimit limit{8, 8};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            const std::string problem = frontend::keepSetting(file, "fullscreen", "no");
            // Status 0 needs a message that is not empty and a write that did not fail. A
            // keepSetting that reported success would end in 1, a limit that could not be set in
            // 3.
            return write(out, problem.data(), problem.size()) >= 0 && !problem.empty() ? 0 : 1;
        },
        said);
    ASSERT_EQ(status, 0) << said;
    // The message names the settings file itself, the path the player knows, and not a temporary
    // one.
    EXPECT_NE(said.find("cannot write " + file.string()), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"morvanta.conf"});
}

// A folder that cannot be made because a file has its place: one line
// naming the folder, the file untouched. Unlike a read-only folder, this
// stops root too.
TEST(AtomicWriteTest, AFileInThePlaceOfTheFolderIsOneLineAndLosesNothing) {
    Scratch scratch;
    const fs::path inTheWay = scratch.write("morvanta", "a file, not a folder");
    const std::string problem = frontend::writeAtomically(inTheWay / "morvanta.conf", "fullscreen = no\n");
    // The prefix ends in a colon and a blank; the reason that follows is the system's wording and
    // is left unchecked.
    EXPECT_EQ(problem.rfind("cannot make the folder " + inTheWay.string() + ": ", 0), 0u) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    EXPECT_EQ(readAll(inTheWay), "a file, not a folder");
}

// A folder the game may not write in: one line, the file as it was, nothing
// left beside it. Root writes in any folder, so there the write is made in a
// child that has become a user without rights (nobody), the folder's owner.
TEST(AtomicWriteTest, AReadOnlyFolderIsOneLineAndLosesNothing) {
    Scratch scratch;
    const std::string old = "fullscreen = yes\n";
    const fs::path file = scratch.write("locked/morvanta.conf", old);
    const fs::path folder = file.parent_path();
    constexpr uid_t NOBODY = 65534;
    const bool root = geteuid() == 0;
    if (root) {
        // Folder and file go to the user the child will become, so the owner's permission bits,
        // the ones taken away below, are those that apply to it.
        ASSERT_EQ(chown(folder.c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(chown(file.c_str(), NOBODY, NOBODY), 0);
        // mkdtemp's 0700 would stop the other user at the top folder. Execute permission alone
        // lets it pass through to "locked" without being able to list what is there.
        fs::permissions(scratch.path(), fs::perms::others_exec, fs::perm_options::add);
    }
    // Read and execute without write: the file can still be found and read, but nothing can be
    // created, renamed or removed in the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports by exit code and not by assertion, since a failed ASSERT would return from
    // the test and leave a second process running the rest of the suite.
    if (child == 0) {
        close(said[0]);
        // The order matters: groups first and the user last, because after giving up root the
        // process may no longer change its groups. Real, effective and saved ids are all set, so
        // there is no way back to root.
        if (root && (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
                     setresuid(NOBODY, NOBODY, NOBODY) != 0))
            _exit(3);
        // Without this check a folder that stayed writable would look like a fault in keepSetting.
        // access goes by the real user id, which the call above has changed too.
        if (access(folder.c_str(), W_OK) == 0)
            _exit(4);
        const std::string problem = frontend::keepSetting(file, "fullscreen", "no");
        // 0 only if the whole message went into the pipe; its text is judged by the parent.
        _exit(write(said[1], problem.data(), problem.size()) == static_cast<ssize_t>(problem.size()) ? 0 : 5);
    }
    close(said[1]);
    std::string locked;
    char buffer[512];
    for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;)
        locked.append(buffer, static_cast<std::size_t>(n));
    close(said[0]);
    int status = 0;
    // The exit code is checked before the message, so a child that could not set up its conditions
    // is reported as that and not as a wrong text.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (exit 3: the user was not changed; 4: the folder stayed writable)";

    EXPECT_NE(locked.find("cannot write in " + folder.string()), std::string::npos) << locked;
    EXPECT_EQ(locked.find('\n'), std::string::npos) << locked;
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"morvanta.conf"});
    // Scratch restores rights on its top folder only. Without this, an ordinary user could not
    // delete the file in the locked folder and the scratch folder would remain in /tmp.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

} // namespace
