// What the program does before the game starts: reads the player's options
// and settings and hands them to the platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace frontend {

// The exit code when the program ends here (--help, --version, a mistake on
// the command line); nullopt when the game is to start.
std::optional<int> preparePort(int argc, char** argv);

class Menu;
// The pause's menu preparePort made, for its "Best games" page to be filled
// (Menu::setBestGamesPage); null before.
Menu* pauseMenu();

// The SoundFonts (.sf2, .sf3) in the folders that can be read, each file
// once by the path it really has, however many links name it.
std::vector<std::string> soundFontsIn(const std::vector<std::filesystem::path>& folders);

} // namespace frontend
