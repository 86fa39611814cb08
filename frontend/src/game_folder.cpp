/*
 * Finds the folder that holds every file of assetTable and makes it the working folder.
 * enterGameFolder tries the candidates in order, the working folder before those found from the
 * program's own path, and moves to the first complete one. It changes the process's working folder
 * and environment, so it has to run before anything opens a game file by a relative path. If no
 * folder is complete, it reports that on stderr and returns.
 */
#include "frontend/game_folder.h"

#include "shell/assets.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace frontend {

namespace fs = std::filesystem;

namespace {

// A file of the table that the game could open in the folder.
bool readable(const fs::path& folder, const char* name) {
    // With an error code, a path that cannot be examined counts as not readable instead of
    // throwing.
    std::error_code ec;
    const fs::path file = folder / name;
    return fs::is_regular_file(file, ec) && access(file.c_str(), R_OK) == 0;
}

// The table's first file that the folder does not hold; empty when it holds
// them all.
std::string firstMissing(const fs::path& folder) {
    for (const AssetRow& row : assetTable)
        if (!readable(folder, row.fileName))
            return row.fileName;
    return {};
}

} // namespace

// The first complete folder wins. With none, folder stays empty.
FolderChoice findGameFolder(const std::vector<fs::path>& folders) {
    FolderChoice choice;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string missing = firstMissing(folders[i]);
        // missing describes the first folder only, and stays filled even when a later folder is
        // chosen.
        if (i == 0)
            choice.missing = missing;
        if (missing.empty()) {
            choice.folder = folders[i];
            break;
        }
    }
    return choice;
}

std::vector<GameFolder> gameFolderCandidates() {
    std::vector<GameFolder> folders;
    auto add = [&folders](const fs::path& folder, const char* what) {
        std::error_code ec;
        // Links and dots are resolved, so one folder reached by two spellings is listed once,
        // under the first description given. If that fails, the path is only tidied as text.
        const fs::path normal = fs::weakly_canonical(folder, ec);
        const fs::path entry = ec ? folder.lexically_normal() : normal;
        for (const GameFolder& known : folders)
            if (known.folder == entry)
                return;
        folders.push_back({entry, what});
    };
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec)
        add(here, "the working folder");
    // On Linux this link leads to the running program, wherever it was started from.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) {
        add(program.parent_path(), "beside the program");
        add(program.parent_path() / MORVANTA_PROGRAM_TO_DATA, "the installed data folder");
    }
    return folders;
}

void enterGameFolder() {
    const std::vector<GameFolder> candidates = gameFolderCandidates();
    if (candidates.empty())
        return;
    std::vector<fs::path> folders;
    for (const GameFolder& candidate : candidates)
        folders.push_back(candidate.folder);
    const FolderChoice choice = findGameFolder(folders);
    if (choice.folder.empty()) {
        std::string tried;
        // Joins the folders as a sentence does: "A", "A or B", "A, B or C".
        for (std::size_t i = 0; i < candidates.size(); ++i)
            tried += (i == 0                       ? ""
                      : i + 1 == candidates.size() ? " or "
                                                   : ", ") +
                     candidates[i].folder.string() + " (" + candidates[i].what + ")";
        std::fprintf(stderr, "morvanta: cannot read %s: the game's files are not in %s\n", choice.missing.c_str(),
                     tried.c_str());
        std::fflush(stderr);
        return;
    }
    if (choice.folder == folders.front())
        return;
    // Paths the player gave stay relative to where the game was started.
    setenv("MORVANTA_CALLER_DIR", folders.front().c_str(), 0);
    // A failure is only reported, and the working folder stays as it was.
    if (chdir(choice.folder.c_str()) != 0)
        std::fprintf(stderr, "morvanta: cannot enter %s, which holds the game's files\n", choice.folder.c_str());
}

} // namespace frontend
