// The folder the game reads its pictures, sounds and music from: they are
// named relative to the working folder, so the game starts in one that holds
// them all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace frontend {

struct FolderChoice {
    std::filesystem::path folder; // empty when none holds every file
    // The first file missing from the first folder looked in, as the asset
    // table names it; empty when that folder holds them all.
    std::string missing;
};

// The first of the folders (tried in order) that holds every file of the
// asset table.
FolderChoice findGameFolder(const std::vector<std::filesystem::path>& folders);

struct GameFolder {
    std::filesystem::path folder;
    const char* what; // which folder it is, for the player
};
// Where the game looks: the working folder, the folder the program is in,
// then the installed data folder, found from the program's folder. Folders
// named twice are looked in once.
std::vector<GameFolder> gameFolderCandidates();

// Moves to the first folder that holds the game's files, unless the working
// folder does. When none does, stays and says on stderr which file is not
// there and where it was looked for; start-up then fails on that file.
void enterGameFolder();

} // namespace frontend
