// The settings file: plain 'key = value' lines and '#' comments, which the
// player may edit. The game rewrites only the values it keeps (Alt+Enter's
// choice, and what the player changes in the menu) and leaves every other
// line as the player wrote it.
#pragma once

#include "frontend/options.h"
#include "platform/port_controls.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

// $XDG_CONFIG_HOME/morvanta/morvanta.conf, or $HOME/.config/morvanta/
// morvanta.conf when XDG_CONFIG_HOME is unset, empty or relative. Empty when
// neither gives an absolute folder.
std::filesystem::path settingsPath(const char* xdgConfigHome, const char* home);

struct SettingsRead {
    OptionLayer options;
    // The controls: the defaults, with the file's lines over them.
    platform::Bindings bindings = platform::defaultBindings();
    // One line each: the file, the line and what is accepted there.
    std::vector<std::string> problems;
};

// A value the file's syntax would misread (a '#', a blank at either end, a
// quote, a line end, and in a list of keys a comma) is written in double
// quotes, with \" \\ \n \r for those inside; any other as it is.
std::string quotedIfNeeded(std::string_view text, bool inList);
// A value as the file has it, in quotes or not, into `text`. Empty when it
// reads, else what is wrong.
std::string unquoted(std::string_view written, std::string& text);
// A comma-separated list, each item in quotes or not; an empty item stays
// empty. Empty when it reads, else what is wrong.
std::string splitList(std::string_view written, std::vector<std::string>& items);

// Reads settings text; `fileName` is what the problems call the file.
SettingsRead parseSettings(std::string_view text, const std::string& fileName);

// Reads the file; a missing file gives no settings and no problem, one that
// cannot be read gives one problem.
SettingsRead readSettingsFile(const std::filesystem::path& file);

// The text with `key` set to `value`: the key's lines change their value in
// place, keeping what follows it; a missing key is added at the end.
std::string withSetting(std::string_view text, std::string_view key, std::string_view value);

// Replaces the file's contents in one step: a temporary file in the same
// folder, flushed to the disk, then renamed over the old one, so the old
// file stays whole until the new one is complete. The folder is made when
// missing. Empty on success, else one line saying what failed.
// `beforeRename` runs once the temporary file is complete.
std::string writeAtomically(const std::filesystem::path& file, std::string_view contents,
                            const std::function<void()>& beforeRename = {});

// Sets one key in the file as it is on the disk now; empty on success, else
// one line saying what failed (the file is then unchanged).
std::string keepSetting(const std::filesystem::path& file, std::string_view key, std::string_view value);
// Sets several in one replace.
std::string keepSettings(const std::filesystem::path& file,
                         const std::vector<std::pair<std::string, std::string>>& lines);

} // namespace frontend
