// What the program does before the game starts: reads the player's options
// and settings and hands them to the platform.
#pragma once

#include <optional>

namespace frontend {

// The exit code when the program ends here (--help, --version, a mistake on
// the command line); nullopt when the game is to start.
std::optional<int> preparePort(int argc, char** argv);

class Menu;
// The pause's menu preparePort made, for its "Best games" page to be filled
// (Menu::setBestGamesPage); null before.
Menu* pauseMenu();

} // namespace frontend
