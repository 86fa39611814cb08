/*
 * Turns the command line and the MORVANTA_SOUNDFONT variable into option layers, and builds the
 * help and version text. The rows from settingRows drive both the parsing and the help, so a flag
 * or key is spelled in one place for the two. Values pass through readSetting into an OptionLayer,
 * and combine lays several layers over each other, highest first. The parse functions answer
 * nullopt for a word they refuse, while the functions that can explain a failure return a message
 * that is empty on success. Only soundFontProblem looks at the file system; the other path work is
 * done on the text alone.
 */
#include "frontend/options.h"

#include "frontend/controls_file.h"
#include "frontend/settings_table.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace frontend {

namespace {

using platform::ScaleMode;

std::string inQuotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// A relative path starts from where the player started the game.
std::string resolveSoundFont(const std::string& value, const std::string& workingDir, std::string& path) {
    // With workingDir /home/p, the value ../fonts/a.sf2 becomes /home/fonts/a.sf2. The normalising
    // works on the text and follows no links. If workingDir is empty, the path stays relative and
    // soundFontProblem refuses it. `path` is filled in even when a problem is returned, so callers
    // must look at the result before they use it.
    std::filesystem::path full(value);
    if (full.is_relative())
        full = std::filesystem::path(workingDir) / full;
    path = full.lexically_normal().string();
    return soundFontProblem(path);
}

// Sets one option that takes a value; the error line when the value is bad.
std::string setValued(OptionLayer& layer, const SettingRow& row, const std::string& value,
                      const std::string& workingDir) {
    const std::string name = "--" + std::string(row.key);
    // readSetting answers with an empty string when it took the value, and otherwise with text
    // that starts at the key and says what is accepted. That is why the dashes are put in front of
    // it here.
    if (row.kind != SettingKind::SoundFont) {
        const std::string takes = readSetting(row, value, layer);
        return takes.empty() ? "" : "--" + takes + ", not " + inQuotes(value);
    }
    // Without this test an empty value would resolve to the working folder itself, and the message
    // would complain about a folder the player never named.
    if (value.empty())
        return name + " needs the path of a SoundFont file";
    std::string path;
    const std::string problem = resolveSoundFont(value, workingDir, path);
    if (!problem.empty())
        return name + ": " + problem;
    // The layer gets the resolved path, not the word as typed, so it means the same file whatever
    // folder the program is in later.
    return readSetting(row, path, layer);
}

} // namespace

// The match is exact and minds upper and lower case: "on" gives true, "On" gives nullopt. The
// caller must tell nullopt from a plain false, since both are false when tested carelessly.
std::optional<bool> parseSwitch(std::string_view text) {
    for (const char* yes : {"yes", "true", "on", "1"})
        if (text == yes)
            return true;
    for (const char* no : {"no", "false", "off", "0"})
        if (text == no)
            return false;
    return std::nullopt;
}

// Compares against scaleName instead of holding its own words, so reading and writing a mode
// cannot drift apart. A new mode has to be added to this list as well as to the switch in
// scaleName.
std::optional<ScaleMode> parseScale(std::string_view text) {
    for (ScaleMode mode : {ScaleMode::Auto, ScaleMode::Integer, ScaleMode::Fit})
        if (text == scaleName(mode))
            return mode;
    return std::nullopt;
}

const char* scaleName(ScaleMode mode) {
    switch (mode) {
    case ScaleMode::Integer:
        return "integer";
    case ScaleMode::Fit:
        return "fit";
    // Auto leaves the switch and shares the last return, which also gives a value outside the
    // enumeration a usable name instead of running off the end of the function.
    case ScaleMode::Auto:
        break;
    }
    return "auto";
}

// Takes whole numbers from 0 to 100. "75" builds up as 7, then 7 * 10 + 5 = 75; "007" passes as 7;
// "101" has few enough digits but fails the range test; "-5" and "5 " fail on a character that is
// no digit.
std::optional<int> parseVolume(std::string_view text) {
    // Digits only, and few of them, so nothing can overflow.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 100)
        return std::nullopt;
    return value;
}

// Accepts 50, 60 and so on up to 100. The digits and the upper bound come from parseVolume, so
// raising the limit there would raise it here too. "70" passes, "40" is too low, and "75" fails
// because 75 % 10 is 5.
std::optional<int> parseSpeed(std::string_view text) {
    const std::optional<int> value = parseVolume(text);
    if (!value || *value < 50 || *value % 10 != 0)
        return std::nullopt;
    return value;
}

// The result answers whether fire is a toggle: "hold" is false, and nullopt is kept for words that
// are neither.
std::optional<bool> parseFire(std::string_view text) {
    if (text == "hold")
        return false;
    if (text == "toggle")
        return true;
    return std::nullopt;
}

// Returns an empty string when the file can be used, else the reason. The tests go from cheap to
// specific, and the first one that fails gives the message. A relative path is refused outright,
// because its meaning would change with the current folder.
std::string soundFontProblem(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return inQuotes(path) + " is not an absolute path";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return "cannot read " + inQuotes(path) + ": " + std::strerror(errno);
    // Readable folders would pass the access test below, so the kind of file has to be checked
    // separately. stat follows links, so a link to a regular file is accepted.
    if (!S_ISREG(info.st_mode))
        return inQuotes(path) + " is not a file";
    if (access(path.c_str(), R_OK) != 0)
        return "cannot read " + inQuotes(path) + ": " + std::strerror(errno);
    return "";
}

// Goes through the arguments once, from left to right, and stops at the first error. The actions
// have a rank that does not depend on their order: Help beats Version, Version beats Best, and
// Best replaces only Play. An error beats them all, even a --help seen earlier.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& workingDir) {
    CommandLine result;
    // Marks the shared result as failed and returns a copy of it, so each error can leave the
    // function in one statement. Options read before the error are still in that copy.
    auto fail = [&result](std::string error) {
        result.action = CommandLine::Action::UsageError;
        result.error = std::move(error);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            result.action = CommandLine::Action::Help;
            continue;
        }
        // Splits "--name=value" at the first equals sign, so the value may contain more of them.
        // Without one, find gives npos and substr yields the whole argument as the name.
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        // These compare the whole argument, not the name, so "--best=1" matches nothing here and
        // ends up as an unknown option.
        if (argument == "--best" || argument == "--verify") {
            if (argument == "--verify")
                result.verify = true;
            else if (result.action == CommandLine::Action::Play)
                result.action = CommandLine::Action::Best;
            continue;
        }
        // The path comes after the equals sign or as the next argument, which is taken whatever it
        // looks like, a leading dash included. `argument` and `name` still refer to the old
        // element after ++i, so the messages name the right option.
        if (name == "--record" || name == "--replay") {
            std::string value;
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            if (value.empty())
                return fail(std::string(name) + " needs the path of a replay file");
            // Made absolute against the folder the player started from, since the process may be
            // running in another one. If the option is repeated, the last path stands.
            std::filesystem::path path(value);
            if (path.is_relative())
                path = std::filesystem::path(workingDir) / path;
            (name == "--record" ? result.recordFile : result.replayFile) = path.lexically_normal().string();
            continue;
        }
        if (argument == "--version") {
            if (result.action != CommandLine::Action::Help)
                result.action = CommandLine::Action::Version;
            continue;
        }
        bool known = false;
        for (const SettingRow& row : settingRows()) {
            if (row.kind == SettingKind::Switch) {
                // A row may lack one of its two flags. An argument such as "" or "=x" has an empty
                // name, which would equal a missing flag if it were not ruled out first.
                if (name.empty() || (name != row.onFlag && name != row.offFlag))
                    continue;
                if (equals != std::string::npos)
                    return fail(std::string(name) + " takes no value");
                readSetting(row, name == row.onFlag ? "yes" : "no", result.options);
                known = true;
                continue;
            }
            // At least three characters are needed, so a bare "--" cannot match a key. Switch rows
            // never get here: they are set by their flags, not as "--key value".
            if (name.size() < 3 || name.substr(0, 2) != "--" || name.substr(2) != row.key)
                continue;
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return fail(std::string(name) + " needs a value");
            }
            std::string error = setValued(result.options, row, value, workingDir);
            if (!error.empty())
                return fail(std::move(error));
            known = true;
        }
        if (known)
            continue;
        // A lone "-" and an empty argument are not treated as options, and get the message about
        // unexpected arguments below.
        if (argument.size() > 1 && argument.front() == '-')
            return fail("unknown option " + inQuotes(argument));
        return fail("unexpected argument " + inQuotes(argument) + "; the game takes options only");
    }
    // Both tests wait until the loop is done, because the options may come in any order: --verify
    // may stand before the --replay it needs.
    if (result.verify && result.replayFile.empty())
        return fail("--verify needs --replay FILE");
    if (!result.recordFile.empty() && !result.replayFile.empty())
        return fail("--record and --replay cannot go together");
    return result;
}

namespace {

// Words wrapped into lines of at most 80 columns, each after `indent`
// spaces; the first line goes on from `start` columns in.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t start) {
    std::string out;
    std::size_t column = start;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // A word goes on the line if it and its space end at column 80 or before: from column 70,
        // nine letters make 70 + 1 + 9 = 80 and fit, ten make 81 and wrap. A word too long for any
        // line is left whole, and `column > indent` keeps an empty line from being put before it.
        if (column > indent && column + 1 + word.size() > 80) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent || (column == indent && !out.empty() && out.back() != ' ')) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + "\n";
}

// The fixed lines in helpText for --record, --replay and the others are spaced by hand to this
// column, so they must change with it.
constexpr std::size_t HELP_COLUMN = 29;

// "      --scale MODE" with the text after it, at the help column.
std::string helpLine(const std::string& names, std::string_view text) {
    std::string line = "      " + names;
    // At least two spaces must part the names from the text. After the six leading ones, names of
    // up to 21 characters fit: 6 + 21 + 2 = 29. "--scale MODE" has 12 and gets 11 spaces of
    // padding. Longer names have a line to themselves, and the text starts below.
    if (line.size() + 2 > HELP_COLUMN)
        return line + "\n" + std::string(HELP_COLUMN, ' ') + wrapped(text, HELP_COLUMN, HELP_COLUMN).substr(0);
    line += std::string(HELP_COLUMN - line.size(), ' ');
    return line + wrapped(text, HELP_COLUMN, HELP_COLUMN);
}

const char* metavariable(SettingKind kind) {
    switch (kind) {
    case SettingKind::Scale:
        return "MODE";
    case SettingKind::Volume:
    case SettingKind::Speed:
        return "N";
    case SettingKind::Fire:
        return "MODE";
    case SettingKind::SoundFont:
        return "FILE";
    case SettingKind::Switch:
        break;
    }
    return "";
}

} // namespace

std::string helpText() {
    std::string text = "Usage: morvanta [OPTION]...\n"
                       "Play Morvanta, a 2D arcade shooter: defend the ground from the ships and the\n"
                       "aliens they drop.\n"
                       "\n"
                       "Options:\n";
    // The help lists the settings in the table's order. A switch shows the flags it has, other
    // rows their key and a metavariable.
    for (const SettingRow& row : settingRows()) {
        std::string names;
        if (row.kind == SettingKind::Switch) {
            names = std::string(row.onFlag);
            if (!row.offFlag.empty())
                names += (names.empty() ? "" : ", ") + std::string(row.offFlag);
        } else {
            names = "--" + std::string(row.key) + " " + metavariable(row.kind);
        }
        // A default-made Settings supplies the value shown as default, so the help follows the
        // real defaults. An empty one is left out of the line.
        const std::string byDefault = settingText(row, Settings{});
        // A row with only an off flag is described by what that flag does, if it has such a text.
        const std::string_view help = row.onFlag.empty() && !row.offHelp.empty() ? row.offHelp : row.help;
        text += helpLine(names, std::string(help) + " (settings file: " + std::string(row.key) + " = " +
                                    std::string(row.values) +
                                    (byDefault.empty() ? "" : "; the default: " + byDefault) + ")");
    }
    text += "      --record FILE          also write this game to FILE as a replay\n"
            "      --replay FILE          show the game recorded in FILE again; only Esc,\n"
            "                             P, M, F12 and Alt+Enter act while it plays\n"
            "      --verify               with --replay: play it unseen and as fast as\n"
            "                             possible, print 'score N after M frames'\n"
            "      --best                 list the ten best games kept, and exit\n"
            "  -h, --help                 show this help and exit\n"
            "      --version              show the version and exit\n"
            "\n"
            "Keys:\n"
            "  Left, Right or the mouse turn the turret; Space or the left button fires;\n"
            "  1 to 7 choose a weapon; Esc or the right button ends the game. P or Pause\n"
            "  pauses and opens the menu (Settings, Controls, Best games), M mutes, F12\n"
            "  saves a screenshot, Alt+Enter or F11 switches between full screen and a\n"
            "  window.\n"
            "  A game controller: the D-pad or left stick turns, A or the right trigger\n"
            "  fires, B or Back ends the game, Start pauses, the shoulder buttons choose\n"
            "  the previous or next weapon.\n"
            "\n"
            "Settings file:\n"
            "  $XDG_CONFIG_HOME/morvanta/morvanta.conf, or ~/.config/morvanta/morvanta.conf,\n"
            "  holds 'key = value' lines and '#' comments with the settings above.\n"
            "  The menu's changes and Alt+Enter's choice are kept there. The command line\n"
            "  overrides the environment, which overrides the file.\n"
            "\n"
            "Controls in the settings file:\n"
            "  key-ACTION = KEY[, KEY]    at most two keys: A, M, ... the key your layout\n"
            "                             labels so; Space, Left Ctrl, 1, Keypad 1, F11 by\n"
            "                             their place; \",\" for the comma key\n"
            "  pad-ACTION = BUTTON        a controller button, by SDL's names: a, b, x, y,\n"
            "                             back, start, leftshoulder, rightshoulder, dpup,\n"
            "                             dpdown, dpleft, dpright, leftstick, rightstick\n"
            "  An empty value leaves the action without. The actions:\n"
            "  " +
            wrapped(actionNames(), 2, 2) +
            "  For example: key-fire = Space, Left Ctrl\n"
            "               pad-fire = a\n"
            "\n"
            "Environment:\n"
            "  MORVANTA_SOUNDFONT         the SoundFont, when --soundfont is not given\n"
            "\n"
            "Replays:\n"
            "  Every finished game is recorded; the ten best by final score are kept in\n"
            "  $XDG_STATE_HOME/morvanta/replays/, or ~/.local/state/morvanta/replays/.\n"
            "\n"
            "Exit status:\n"
            "  0 when the game ends normally, 1 when its display went away during the\n"
            "  game (the game is kept), 2 for a mistake on the command line or a --record\n"
            "  file that cannot be written.\n"
            "  With --verify: 0 when the replay played to its recorded end and score, 1\n"
            "  when the game left the recording, 2 for a file that is not a replay this\n"
            "  game can play.\n";
    return text;
}

std::string versionText() { return "morvanta " MORVANTA_VERSION "\n"; }

// A variable that is not set and one that is empty count the same: the layer stays empty and there
// is no problem. A SoundFont that cannot be used also leaves the layer empty, so a lower layer can
// still choose one. `problem` may be null when the caller does not want the reason.
OptionLayer environmentLayer(const char* soundFontVariable, const std::string& workingDir, std::string* problem) {
    OptionLayer layer;
    if (!soundFontVariable || !*soundFontVariable)
        return layer;
    std::string path;
    const std::string why = resolveSoundFont(soundFontVariable, workingDir, path);
    if (why.empty())
        layer.soundFont = path;
    else if (problem)
        *problem = "MORVANTA_SOUNDFONT: " + why + "; it is not used";
    return layer;
}

platform::PortOptions combine(std::initializer_list<const OptionLayer*> highestFirst) {
    return combineSettings(highestFirst);
}

} // namespace frontend
