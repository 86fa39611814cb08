// The player's choices for the port: from the command line, the environment
// and the settings file, each level overriding the ones below it, over the
// defaults. None of them changes the game's rules.
#pragma once

#include "platform/port_options.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

// The settings one level gives; an unset one falls through to the next.
struct OptionLayer {
    std::optional<bool> fullscreen;
    std::optional<platform::ScaleMode> scale;
    std::optional<bool> pauseOnFocusLoss;
    std::optional<bool> runAhead;
    std::optional<bool> instantInput;
    std::optional<bool> sound;
    std::optional<bool> music;
    std::optional<int> soundVolume;
    std::optional<int> musicVolume;
    std::optional<std::string> soundFont;
    std::optional<bool> record; // keep finished games in the replays folder
    std::optional<int> speed;
    std::optional<bool> fireToggle;
    std::optional<bool> captions;
    std::optional<bool> speak;
};

struct CommandLine {
    enum class Action { Play, Help, Version, UsageError, Best };
    Action action = Action::Play;
    OptionLayer options;
    std::string recordFile; // absolute, or empty
    std::string replayFile; // absolute, or empty
    bool verify = false;
    std::string error; // one line without the program's name, for UsageError
};

// The arguments after the program's name. A relative SoundFont path is
// taken from `workingDir`.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& workingDir);

std::string helpText();
std::string versionText();

// The environment's level: MORVANTA_SOUNDFONT when set and not empty, a
// relative path taken from `workingDir`. A SoundFont that cannot be used is
// left out, so the settings file's choice stands, and `problem` says why.
OptionLayer environmentLayer(const char* soundFontVariable, const std::string& workingDir = "/",
                             std::string* problem = nullptr);

// The levels from the most important to the least, over the defaults.
platform::PortOptions combine(std::initializer_list<const OptionLayer*> highestFirst);

// Values as the command line and the settings file write them; nullopt for
// anything else.
std::optional<bool> parseSwitch(std::string_view text);
std::optional<platform::ScaleMode> parseScale(std::string_view text);
std::optional<int> parseVolume(std::string_view text);
// 50 to 100 in steps of 10.
std::optional<int> parseSpeed(std::string_view text);
// "hold" (false) or "toggle" (true).
std::optional<bool> parseFire(std::string_view text);
const char* scaleName(platform::ScaleMode mode);

// Why a SoundFont path cannot be used (not absolute, unreadable, a folder),
// or empty when it can.
std::string soundFontProblem(const std::string& path);

} // namespace frontend
