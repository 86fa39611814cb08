/*
 * Gets the program ready to play, or answers the command line and tells the caller to exit.
 * preparePort parses the arguments, deals with help, version and errors, then combines command
 * line, environment and settings file into one Settings and hands it to the platform and the
 * player aids. After that it either lists the best games or sets up the replay request and the
 * pause menu. The menu objects live at file scope, because the platform and the hooks go on using
 * them after preparePort has returned.
 */
#include "frontend/port_start.h"

#include "frontend/game_folder.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/player_aids.h"
#include "frontend/replays.h"
#include "frontend/settings_file.h"
#include "frontend/settings_table.h"
#include "frontend/speech.h"

#include "platform/port_controls.h"
#include "platform/port_menu.h"
#include "platform/replay_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace frontend {

namespace {

constexpr int USAGE_ERROR = 2;

// HOME, or the account's home folder when HOME is not set.
const char* homeFolder() {
    // An empty HOME counts as not set. The result may be null, and it points into the environment
    // or the C library's own storage, so callers must not free it and should copy it if they keep
    // it.
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* account = getpwuid(getuid());
    return account ? account->pw_dir : nullptr;
}

// Where the player started the game: the launcher, which runs the game from
// its own folder, says where that was.
std::string startFolder() {
    // Only an absolute path is believed; anything else falls through to the current folder.
    const char* caller = std::getenv("MORVANTA_CALLER_DIR");
    if (caller && caller[0] == '/')
        return caller;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string() : here.string(); // a relative path then stays relative and is refused
}

// Messages go to stderr, which leaves stdout to the help, the version and the list of games.
void say(const std::string& line) {
    std::fprintf(stderr, "morvanta: %s\n", line.c_str());
    std::fflush(stderr);
}

// The General MIDI SoundFonts in the folders Debian's packages and players
// put them in.
std::vector<std::string> installedSoundFonts() {
    std::vector<std::filesystem::path> folders = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3",
                                                  "/usr/share/soundfonts"};
    if (const char* home = homeFolder())
        folders.push_back(std::filesystem::path(home) / ".local/share/soundfonts");
    return soundFontsIn(folders);
}

// The pause's menu, for as long as the program runs, and as it is spoken.
std::unique_ptr<Menu> theMenu;
// Built on a reference to *theMenu, so it must not outlive it. Being declared second, it is
// destroyed first when the program ends.
std::unique_ptr<SpokenMenu> spokenMenu;

} // namespace

// Null until preparePort has built the menu, so callers have to test it.
Menu* pauseMenu() { return theMenu.get(); }

std::vector<std::string> soundFontsIn(const std::vector<std::filesystem::path>& folders) {
    // Packages link one file under several names: each file once, by the
    // name it has itself.
    std::vector<std::string> found;
    for (const std::filesystem::path& folder : folders) {
        // With an error code, a folder that is missing or cannot be opened gives an empty range
        // instead of an exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".sf2" && extension != ".sf3")
                continue;
            std::error_code real;
            // Follows links to the real file; a broken link sets `real` and is skipped. The
            // extension was tested on the entry's own name, not on the name of its target.
            const std::filesystem::path file = std::filesystem::canonical(entry.path(), real);
            if (!real && soundFontProblem(file.string()).empty())
                found.push_back(file.string());
        }
    }
    // unique drops only neighbours that are equal, so the sort must come first. If b.sf2 links to
    // a.sf2, both entries have become the path of a.sf2 and one remains. The sort also gives the
    // list a fixed order, which reading a folder does not.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Returns the exit status when the program is done, or nullopt when the game should go on. An argc
// of 0 gives an empty list instead of reading past argv; an argc of 3 gives argv[1] and argv[2].
std::optional<int> preparePort(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CommandLine commandLine = parseCommandLine(arguments, startFolder());
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(helpText().c_str(), stdout);
        // Output to a full disk may fail only when the buffer is written out, so the flush decides
        // the status.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
        std::fputs(versionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "morvanta: %s (morvanta --help lists the options)\n", commandLine.error.c_str());
        return USAGE_ERROR;
    case CommandLine::Action::Best:
    case CommandLine::Action::Play:
        break;
    }

    // Found now, not after a whole game that could not be kept.
    if (!commandLine.recordFile.empty()) {
        const std::string problem = platform::replay::checkWritable(commandLine.recordFile);
        if (!problem.empty()) {
            say(problem + "; the game was not started");
            return USAGE_ERROR;
        }
    }

    const std::filesystem::path file = settingsPath(std::getenv("XDG_CONFIG_HOME"), homeFolder());
    SettingsRead settings;
    if (!file.empty())
        settings = readSettingsFile(file);
    // Problems in the settings file are reported but do not stop the game.
    for (const std::string& problem : settings.problems)
        say(problem);
    std::string unusable;
    const OptionLayer environment = environmentLayer(std::getenv("MORVANTA_SOUNDFONT"), startFolder(), &unusable);
    if (!unusable.empty()) {
        say(unusable);
        // The sound output falls back on the variable when no level chose a
        // SoundFont; it was found wanting here.
        unsetenv("MORVANTA_SOUNDFONT");
    }
    // Highest first: with --soundfont and MORVANTA_SOUNDFONT both given, the command line's file
    // wins.
    const Settings chosen = combineSettings({&commandLine.options, &environment, &settings.options});
    platform::setPortOptions(chosen);
    applyPlayerAids(chosen);
    platform::setBindings(settings.bindings);

    const std::filesystem::path replays = replaysFolder(std::getenv("XDG_STATE_HOME"), homeFolder());
    if (commandLine.action == CommandLine::Action::Best) {
        std::vector<std::string> problems;
        std::vector<KeptReplay> otherRules;
        const std::vector<KeptReplay> kept = keptReplays(replays, problems, rulesChecksum(), &otherRules);
        for (const std::string& problem : problems)
            say(problem);
        // Tells three cases apart: there are games to list, there is no folder to keep them in, or
        // the folder holds none.
        const std::string listing = !kept.empty() || !otherRules.empty() ? bestListing(kept, otherRules)
                                    : replays.empty() ? std::string("no games kept: no home folder to keep them in\n")
                                                      : "no games kept in " + replays.string() + "\n";
        std::fputs(listing.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    enterGameFolder();
    // The command line decides if it says anything, then the settings file, and recording is on if
    // neither does. A game shown from a replay file is not kept again.
    const bool keep = commandLine.options.record.value_or(settings.options.record.value_or(true));
    setReplayRequest({commandLine.recordFile, commandLine.replayFile, commandLine.verify,
                      keep && commandLine.replayFile.empty(), replays});

    // The handler outlives this function, so it holds its own copy of the path. It may also run
    // before the menu exists, hence the test of theMenu.
    platform::setFullscreenChangedHandler([file](bool fullscreen) {
        if (theMenu)
            theMenu->changedOutside("fullscreen", fullscreen ? "yes" : "no");
        if (file.empty()) {
            say("no home folder to keep the settings in: full screen or window is not remembered");
            return;
        }
        const std::string problem = keepSetting(file, "fullscreen", fullscreen ? "yes" : "no");
        if (!problem.empty())
            say(problem + "; full screen or window is not remembered");
    });

    MenuHooks hooks;
    // `key` names the setting that changed. Only "record" touches the replay request, and it
    // repeats the rule that a replay is not kept. The answer from changePortOptions goes back to
    // the menu.
    hooks.apply = [](const Settings& now, std::string_view key) {
        if (key == "record") {
            ReplayRequest request = replayRequest();
            request.keep = now.record && request.replayFile.empty();
            setReplayRequest(request);
        }
        applyPlayerAids(now);
        return platform::changePortOptions(now);
    };
    hooks.keep = [file](const std::vector<std::pair<std::string, std::string>>& lines) {
        // The same writer as Alt+Enter's.
        return file.empty() ? std::string("no home folder to keep the settings in") : keepSettings(file, lines);
    };
    hooks.applyBindings = [](const platform::Bindings& now) { platform::setBindings(now); };
    // Passed as a function, so the folders are searched when the menu asks and not during the
    // start.
    hooks.soundFonts = installedSoundFonts;
    theMenu = std::make_unique<Menu>(chosen, settings.bindings, std::move(hooks));
    // F2: the choice shown and kept as the Settings row's would be.
    spokenMenu = std::make_unique<SpokenMenu>(*theMenu, speech(), [file](bool on) {
        // The speech, the menu's row and the settings file each hold this choice, so all three are
        // brought into line.
        speech().setOn(on);
        theMenu->changedOutside("speak", on ? "yes" : "no");
        if (!file.empty())
            keepSetting(file, "speak", on ? "yes" : "no");
    });
    // The platform gets a plain pointer; spokenMenu stays the owner and must not be reset while
    // the platform may still use it.
    platform::setPauseMenu(spokenMenu.get());
    return std::nullopt;
}

} // namespace frontend
