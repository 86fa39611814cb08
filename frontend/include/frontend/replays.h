// Recording games, playing them back, and keeping the ten best.
#pragma once

#include "platform/replay_backend.h"
#include "platform/replay_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace frontend {

struct ReplayRequest {
    std::string recordFile; // also write the game here
    std::string replayFile; // play this one back instead of a new game
    bool verify = false;    // unseen, as fast as it goes
    bool keep = true;       // offer the game to the best ten
    std::filesystem::path folder;
};

inline constexpr int VERIFY_LEFT = 1;
inline constexpr int VERIFY_REFUSED = 2;
inline constexpr std::size_t BEST_KEPT = 10;

// What preparePort decided; runGame reads it.
void setReplayRequest(ReplayRequest request);
const ReplayRequest& replayRequest();

// Runs `game` (the program's WinMain) as the request asks: recording it, or
// in place of it a recorded one. The process's exit code.
int runGame(const ReplayRequest& request, const std::function<int()>& game);

// Plays games one after another in the window, each recorded and kept,
// as long as the player asks for another. The process's exit code.
int playGames(const ReplayRequest& request, const std::function<int()>& game);

struct FinishedGame {
    std::vector<std::uint8_t> bytes;
    platform::replay::Header header;
    std::string notKept; // why a game among the best could not be kept, or empty
};

// Empty when a file of `bytes` can be written in `folder` now (one is
// written there and removed), else the reason, in a few words.
std::string whyNotKeepable(const std::filesystem::path& folder, const std::vector<std::uint8_t>& bytes);
// Ends the recording of the game just played, begun at `started`, and
// writes and keeps it as the request asks.
FinishedGame keepFinishedGame(const ReplayRequest& request, platform::replay::Recorder& recorder,
                              std::int64_t started);

// A checksum of every number the rules are made of.
std::uint32_t rulesChecksum();

// $XDG_STATE_HOME/morvanta/replays, else ~/.local/state/morvanta/replays;
// empty with neither. A relative path is not used: it would name a folder
// below wherever the game was started.
std::filesystem::path replaysFolder(const char* stateHome, const char* home);

struct KeptReplay {
    std::filesystem::path path;
    platform::replay::Header header;
};

// The replays in `folder`, best first. A file that is not a readable replay
// is left out with one line in `problems`. Given `rules`, only the games of
// those rules; the others go to `otherRules` when given.
std::vector<KeptReplay> keptReplays(const std::filesystem::path& folder, std::vector<std::string>& problems,
                                    std::optional<std::uint32_t> rules = std::nullopt,
                                    std::vector<KeptReplay>* otherRules = nullptr);

// Keeps `bytes` (a finished game) in `folder` when it is among the best
// ten of its rules (the header's), and removes what it pushes out of them;
// games of other rules are left as they are. Empty when all went well, else
// one line; `problems` gets a line per damaged file met.
std::string keepAmongBest(const std::filesystem::path& folder, const std::vector<std::uint8_t>& bytes,
                          const platform::replay::Header& header, std::vector<std::string>& problems);

// The listing --best prints: the kept games, then those of other rules.
std::string bestListing(const std::vector<KeptReplay>& kept, const std::vector<KeptReplay>& otherRules = {});

// The order the kept games are in: the higher score first, then the
// earlier game, then the file name.
bool betterGame(const KeptReplay& a, const KeptReplay& b);
// When a game began, as the lists give it (local time, to the minute).
std::string listedDate(std::int64_t seconds);

} // namespace frontend
