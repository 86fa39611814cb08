// morvanta-check: tells players who make their own pictures, sounds and
// music whether the game will load them, and what would spoil play.
#include "checker.h"
#include "shell/assets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <variant>

namespace fs = std::filesystem;
using namespace check;

namespace {

constexpr int CHECK_EXIT_OK = 0;
constexpr int CHECK_EXIT_PROBLEM = 1;
constexpr int CHECK_EXIT_USAGE = 2;

// The limits in this text are typed by hand: 148 and 48 repeat CHECK_MIN_SHIP_WIDTH and
// CHECK_MAX_ALIEN_HEIGHT and have to change with them.
const char* const CHECK_USAGE = R"(Usage: morvanta-check [--as KIND] [FOLDER | FILE]...

Checks the game's pictures, sounds and music with the game's own loaders.

With no argument, checks the folder the installed game takes its assets from.
A FOLDER is checked as an asset folder: the 74 files the game loads, under
Graphics/, Sound/ and Music/. A FILE is checked on its own, by its kind:
.bmp or .dib is a picture, .wav or .wave a sound, .mid, .midi or .kar a
piece of music (any case); --as also takes these extensions without their
dot. A FILE named like one of the game's ship or alien pictures (BlueSS.bmp,
A-claw.bmp) is held to the size rules of that picture.

Options:
  --as KIND   check every FILE as KIND: picture, sound or music
  -h, --help  show this text
  --version   show the version

Each file gets one line: OK, WARN or FAIL, its name and what was found.

FAIL, a problem, when the game would not start or play would break:
  the file is missing or cannot be read;
  it is not a bitmap, WAVE or MIDI file the game can read (sounds must be PCM);
  a ship picture is narrower than 148 pixels (the ship vanishes at once);
  an alien picture is taller than 48 pixels (it is cut off when it lands).
WARN, a warning, when the file loads but looks or sounds wrong:
  a sound is not mono 8-bit 11,025 Hz PCM (the game plays it as that anyway);
  a picture has pixels so dark they turn transparent: the game draws in
  16-bit colour, and any colour with red and blue below 8 and green below 4
  becomes black, which is the transparent colour. Pure black stays the way
  to mark transparency on purpose and is not counted.

It shows no window and plays no sound.

Exit status: 0 when every file checked loads and nothing breaks play
(warnings allowed), 1 when a problem was found, 2 for a usage error.
)";

int usageError(const std::string& message) {
    std::fprintf(stderr, "morvanta-check: %s\nTry 'morvanta-check --help'.\n", message.c_str());
    return CHECK_EXIT_USAGE;
}

// One argument to check. kind counts only for a file; in a folder each asset row brings its own.
struct Job {
    fs::path path;
    bool folder = false;
    AssetKind kind = AssetKind::Picture;
};

// The installed game runs from the folder that holds it and this checker.
fs::path defaultFolder() {
    std::error_code error;
    // On Linux this link leads to the running program itself, so the result does not depend on
    // where the player started it. If it cannot be read, the current folder is used.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

// Printing and counting happen in one call, so the totals at the end agree with the lines shown. A
// folder that cannot be opened counts as one failed entry.
struct Tally {
    int ok = 0, warned = 0, failed = 0;
    void count(const Verdict& verdict) {
        std::printf("%s\n", formatVerdict(verdict).c_str());
        (verdict.level == Level::Ok ? ok : verdict.level == Level::Warn ? warned : failed) += 1;
    }
};

// The type of object a row fills decides its kind; whatever is neither music nor sound is taken as
// a picture.
AssetKind kindOfRow(const AssetRow& row) {
    if (std::holds_alternative<MusicTrack*>(row.object))
        return AssetKind::Music;
    if (std::holds_alternative<SoundEffect*>(row.object))
        return AssetKind::Sound;
    return AssetKind::Picture;
}

// folder and home must be absolute, since the working directory changes here. Rows are loaded by
// the relative names in the asset table, which resolve only from inside folder. If it cannot be
// entered, the folder itself gets a single FAIL line and no row is tried.
void checkFolder(GameMedia& media, const fs::path& folder, const fs::path& home, Tally& tally) {
    std::printf("Checking %s\n", folder.c_str());
    // The game finds its files from its working directory, music included.
    if (chdir(folder.c_str()) != 0) {
        Verdict verdict;
        verdict.level = Level::Fail;
        verdict.path = folder.string();
        verdict.failures.push_back(std::string("cannot be opened: ") + std::strerror(errno));
        tally.count(verdict);
        return;
    }
    for (const AssetRow& row : assetTable)
        tally.count(checkFile(media, row.fileName, row.fileName, kindOfRow(row), roleOf(row.fileName)));
    // Later jobs may hold relative paths, which are meant from the folder the player started in.
    if (chdir(home.c_str()) != 0)
        std::perror("morvanta-check");
}

// Loads a file from within its own folder, so that the music path limit is measured on that
// folder. Started in /home/x, "songs/a.mid" is loaded as "./a.mid" from /home/x/songs but still
// shown as "songs/a.mid". If the folder cannot be entered, the path is used as given.
void checkOne(GameMedia& media, const Job& job, const fs::path& home, Tally& tally) {
    // Has to be worked out before chdir, which would change what a relative path means.
    const fs::path absolute = fs::absolute(job.path);
    const std::string name = absolute.filename().string();
    std::string path = job.path.string();
    if (chdir(absolute.parent_path().c_str()) == 0)
        path = "./" + name;
    tally.count(checkFile(media, path, job.path.string(), job.kind, roleOf(name)));
    if (chdir(home.c_str()) != 0)
        std::perror("morvanta-check");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    bool forced = false;
    AssetKind forcedKind = AssetKind::Picture;
    bool options = true;
    // Arguments are handled strictly from left to right: --help wins over a mistake after it, but
    // not over one before it.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && (argument == "-h" || argument == "--help")) {
            std::fputs(CHECK_USAGE, stdout);
            return CHECK_EXIT_OK;
        }
        if (options && argument == "--version") {
            std::puts("morvanta-check " MORVANTA_VERSION);
            return CHECK_EXIT_OK;
        }
        if (options && argument == "--") {
            // Everything after "--" is a path, which allows names that start with a dash.
            options = false;
        } else if (options && (argument == "--as" || argument.rfind("--as=", 0) == 0)) {
            std::string kind;
            if (argument == "--as") {
                if (i + 1 >= argc)
                    return usageError("--as needs a kind: picture, sound or music");
                kind = argv[++i];
            } else {
                // Skips the five characters of "--as=", so "--as=wav" leaves "wav". An empty kind
                // is turned down below.
                kind = argument.substr(5);
            }
            // Jobs are built after this loop, so --as also covers files named before it, and the
            // last --as counts.
            forced = true;
            if (!kindFromName(kind, forcedKind))
                return usageError("unknown kind '" + kind + "': use picture, sound or music");
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here; it is taken as a file name.
            return usageError("unknown option '" + argument + "'");
        } else {
            arguments.push_back(argument);
        }
    }

    // All arguments become jobs before the first check, so a usage error never follows a
    // half-printed report.
    std::vector<Job> jobs;
    if (arguments.empty())
        jobs.push_back({defaultFolder(), true});
    for (const std::string& argument : arguments) {
        Job job{argument};
        std::error_code error;
        // Errors other than a missing path are not handled here. Such a path goes on as a file,
        // and checkFile reports why it cannot be read.
        const fs::file_status status = fs::status(job.path, error);
        if (fs::is_directory(status)) {
            job.folder = true;
        } else if (status.type() == fs::file_type::not_found) {
            // A folder or a file alike: nothing there is reported as missing,
            // whatever its name says it would be.
            job.kind = forcedKind;
            // The result can be ignored: without a known extension the kind stays Picture, and
            // checkFile reports a missing file before it looks at the kind.
            if (!forced)
                kindFromExtension(job.path, job.kind);
        } else if (forced) {
            job.kind = forcedKind;
        } else if (!kindFromExtension(job.path, job.kind)) {
            return usageError("cannot tell what kind of file '" + argument +
                              "' is: name it .bmp, .wav or .mid, or use --as");
        }
        jobs.push_back(job);
    }

    // Nothing is shown or played, so no display or sound device is needed,
    // and the player's screen keeps its mode.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Both variables must be set before media.start, as SDL reads them when it starts up. The last
    // argument, 1, replaces values the player may have set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    GameMedia media;
    const std::string failure = media.start();
    if (!failure.empty()) {
        std::fprintf(stderr, "morvanta-check: %s\n", failure.c_str());
        // A library that cannot start gives 1, not 2, since the arguments were right.
        return CHECK_EXIT_PROBLEM;
    }

    std::error_code error;
    // Taken before the first job, because each job leaves this folder and returns to it.
    const fs::path home = fs::current_path(error);
    Tally tally;
    for (const Job& job : jobs) {
        if (job.folder)
            checkFolder(media, fs::absolute(job.path), home, tally);
        else
            checkOne(media, job, home, tally);
    }
    const int total = tally.ok + tally.warned + tally.failed;
    std::printf("%d %s checked: %d OK, %d with warnings, %d failed\n", total, total == 1 ? "file" : "files", tally.ok,
                tally.warned, tally.failed);
    // Warnings alone leave the status at 0.
    return tally.failed > 0 ? CHECK_EXIT_PROBLEM : CHECK_EXIT_OK;
}
