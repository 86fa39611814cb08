#include "frontend/options.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

using platform::ScaleMode;

struct Flag {
    const char* name;
    std::optional<bool> OptionLayer::*field;
    bool value;
};

const Flag FLAGS[] = {
    {"--fullscreen", &OptionLayer::fullscreen, true},
    {"--window", &OptionLayer::fullscreen, false},
    {"--sound", &OptionLayer::sound, true},
    {"--no-sound", &OptionLayer::sound, false},
    {"--music", &OptionLayer::music, true},
    {"--no-music", &OptionLayer::music, false},
    {"--pause-on-focus-loss", &OptionLayer::pauseOnFocusLoss, true},
    {"--no-pause-on-focus-loss", &OptionLayer::pauseOnFocusLoss, false},
    {"--no-record", &OptionLayer::record, false},
};

const char* const VALUED[] = {"--scale", "--sound-volume", "--music-volume", "--soundfont"};

std::string inQuotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// A relative path starts from where the player started the game.
std::string resolveSoundFont(const std::string& value, const std::string& workingDir, std::string& path) {
    std::filesystem::path full(value);
    if (full.is_relative())
        full = std::filesystem::path(workingDir) / full;
    path = full.lexically_normal().string();
    return soundFontProblem(path);
}

// Sets one option that takes a value; the error line when the value is bad.
std::string setValued(OptionLayer& layer, std::string_view name, const std::string& value,
                      const std::string& workingDir) {
    if (name == "--scale") {
        layer.scale = parseScale(value);
        return layer.scale ? "" : "--scale takes auto, integer or fit, not " + inQuotes(value);
    }
    if (name == "--sound-volume" || name == "--music-volume") {
        std::optional<int>& volume = name == "--sound-volume" ? layer.soundVolume : layer.musicVolume;
        volume = parseVolume(value);
        return volume ? "" : std::string(name) + " takes a whole number from 0 to 100, not " + inQuotes(value);
    }
    // --soundfont
    if (value.empty())
        return "--soundfont needs the path of a SoundFont file";
    std::string path;
    const std::string problem = resolveSoundFont(value, workingDir, path);
    if (!problem.empty())
        return "--soundfont: " + problem;
    layer.soundFont = path;
    return "";
}

} // namespace

std::optional<bool> parseSwitch(std::string_view text) {
    for (const char* yes : {"yes", "true", "on", "1"})
        if (text == yes)
            return true;
    for (const char* no : {"no", "false", "off", "0"})
        if (text == no)
            return false;
    return std::nullopt;
}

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
    case ScaleMode::Auto:
        break;
    }
    return "auto";
}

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

std::string soundFontProblem(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return inQuotes(path) + " is not an absolute path";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return "cannot read " + inQuotes(path) + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return inQuotes(path) + " is not a file";
    if (access(path.c_str(), R_OK) != 0)
        return "cannot read " + inQuotes(path) + ": " + std::strerror(errno);
    return "";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& workingDir) {
    CommandLine result;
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
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        if (argument == "--best" || argument == "--verify") {
            if (argument == "--verify")
                result.verify = true;
            else if (result.action == CommandLine::Action::Play)
                result.action = CommandLine::Action::Best;
            continue;
        }
        if (name == "--record" || name == "--replay") {
            std::string value;
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            if (value.empty())
                return fail(std::string(name) + " needs the path of a replay file");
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
        for (const Flag& flag : FLAGS) {
            if (name != flag.name)
                continue;
            if (equals != std::string::npos)
                return fail(std::string(name) + " takes no value");
            result.options.*flag.field = flag.value;
            known = true;
        }
        for (const char* valued : VALUED) {
            if (name != valued)
                continue;
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return fail(std::string(name) + " needs a value");
            }
            std::string error = setValued(result.options, name, value, workingDir);
            if (!error.empty())
                return fail(std::move(error));
            known = true;
        }
        if (known)
            continue;
        if (argument.size() > 1 && argument.front() == '-')
            return fail("unknown option " + inQuotes(argument));
        return fail("unexpected argument " + inQuotes(argument) + "; the game takes options only");
    }
    if (result.verify && result.replayFile.empty())
        return fail("--verify needs --replay FILE");
    if (!result.recordFile.empty() && !result.replayFile.empty())
        return fail("--record and --replay cannot go together");
    return result;
}

std::string helpText() {
    return "Usage: morvanta [OPTION]...\n"
           "Play Morvanta, a 2D arcade shooter: defend the ground from the ships and the\n"
           "aliens they drop.\n"
           "\n"
           "Options:\n"
           "      --fullscreen           play in full screen (the default)\n"
           "      --window               play in a window\n"
           "      --scale MODE           how the 640x480 picture fills the screen: auto\n"
           "                             (the default), integer (whole multiples, sharp)\n"
           "                             or fit (the largest 4:3 area)\n"
           "      --no-sound             no sound effects\n"
           "      --no-music             no music\n"
           "      --sound-volume N       volume of the effects, 0 to 100 (default 100)\n"
           "      --music-volume N       volume of the music, 0 to 100 (default 100)\n"
           "      --soundfont FILE       play the music with this General MIDI SoundFont\n"
           "      --no-pause-on-focus-loss\n"
           "                             keep playing when the window loses the focus\n"
           "      --sound, --music, --pause-on-focus-loss\n"
           "                             turn back on what the settings file turned off\n"
           "      --record FILE          also write this game to FILE as a replay\n"
           "      --replay FILE          show the game recorded in FILE again; only Esc,\n"
           "                             P, M, F12 and Alt+Enter act while it plays\n"
           "      --verify               with --replay: play it unseen and as fast as\n"
           "                             possible, print 'score N after M frames'\n"
           "      --best                 list the ten best games kept, and exit\n"
           "      --no-record            do not keep this game among the best ten\n"
           "  -h, --help                 show this help and exit\n"
           "      --version              show the version and exit\n"
           "\n"
           "Keys:\n"
           "  Left, Right or the mouse turn the turret; Space or the left button fires;\n"
           "  1 to 7 choose a weapon; Esc or the right button ends the game. P or Pause\n"
           "  pauses, M mutes, F12 saves a screenshot, Alt+Enter switches between full\n"
           "  screen and a window.\n"
           "  A game controller: the D-pad or left stick turns, A or the right trigger\n"
           "  fires, B or Back ends the game, Start pauses, the shoulder buttons choose\n"
           "  the previous or next weapon.\n"
           "\n"
           "Settings file:\n"
           "  $XDG_CONFIG_HOME/morvanta/morvanta.conf, or ~/.config/morvanta/morvanta.conf,\n"
           "  holds 'key = value' lines and '#' comments with the keys fullscreen, scale,\n"
           "  pause-on-focus-loss, sound, music (yes or no, or auto/integer/fit for scale),\n"
           "  sound-volume, music-volume (0 to 100), soundfont (an absolute path) and\n"
           "  record (yes or no: keep finished games).\n"
           "  Alt+Enter's choice is kept there. The command line overrides the\n"
           "  environment, which overrides the file.\n"
           "\n"
           "Environment:\n"
           "  MORVANTA_SOUNDFONT         the SoundFont, when --soundfont is not given\n"
           "\n"
           "Replays:\n"
           "  Every finished game is recorded; the ten best by final score are kept in\n"
           "  $XDG_STATE_HOME/morvanta/replays/, or ~/.local/state/morvanta/replays/.\n"
           "\n"
           "Exit status:\n"
           "  0 when the game ends normally, 2 for a mistake on the command line.\n"
           "  With --verify: 0 when the replay played to its recorded end and score, 1\n"
           "  when the game left the recording, 2 for a file that is not a replay this\n"
           "  game can play.\n";
}

std::string versionText() { return "morvanta " MORVANTA_VERSION "\n"; }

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
    platform::PortOptions options;
    // The least important level first, so each more important one overwrites it.
    for (auto it = std::rbegin(highestFirst); it != std::rend(highestFirst); ++it) {
        const OptionLayer& layer = **it;
        if (layer.fullscreen)
            options.fullscreen = *layer.fullscreen;
        if (layer.scale)
            options.scale = *layer.scale;
        if (layer.pauseOnFocusLoss)
            options.pauseOnFocusLoss = *layer.pauseOnFocusLoss;
        if (layer.sound)
            options.sound = *layer.sound;
        if (layer.music)
            options.music = *layer.music;
        if (layer.soundVolume)
            options.soundVolume = *layer.soundVolume;
        if (layer.musicVolume)
            options.musicVolume = *layer.musicVolume;
        if (layer.soundFont)
            options.soundFont = *layer.soundFont;
    }
    return options;
}

} // namespace shell
