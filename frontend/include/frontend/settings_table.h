// Every setting the player can choose, once: the command line, the settings
// file, --help and the menu all read this list, so none of them can forget
// one or spell it otherwise.
#pragma once

#include "frontend/options.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace frontend {

// The values every level combines into: the platform's, and the front-end's
// own.
struct Settings : platform::PortOptions {
    bool record = true;      // keep finished games among the best
    int speed = 100;         // per cent: 50 to 100 in steps of 10
    bool fireToggle = false; // a press starts firing, the next stops it
    bool captions = false;   // a line in the picture for what the sounds tell
    bool speak = false;      // the menus read aloud
};

enum class SettingKind : std::uint8_t { Switch, Scale, Volume, SoundFont, Speed, Fire };

template <class T> struct SettingField {
    std::optional<T> OptionLayer::*layer;
    T Settings::*value;
};

struct SettingRow {
    std::string_view key; // in the settings file; the option is --key
    SettingKind kind;
    std::string_view onFlag;  // switches: the options that turn it on and off;
    std::string_view offFlag; // empty where there is none
    std::string_view label;   // on the menu's page; empty: not on it
    std::string_view help;    // one line, under the menu and in --help
    std::string_view values;  // what the file and --help say it takes
    std::variant<SettingField<bool>, SettingField<platform::ScaleMode>, SettingField<int>, SettingField<std::string>>
        field;
    std::string_view offHelp = {}; // --help's line for a switch that only turns off
};

std::span<const SettingRow> settingRows();
const SettingRow* settingRow(std::string_view key);

// The value as the file writes it.
std::string settingText(const SettingRow& row, const Settings& settings);

// Reads a value into the layer; empty when it was accepted, else what the
// setting takes. A SoundFont must be an absolute path here.
std::string readSetting(const SettingRow& row, std::string_view text, OptionLayer& layer);

// The levels from the most important to the least, over the defaults.
Settings combineSettings(std::initializer_list<const OptionLayer*> highestFirst);

} // namespace frontend
