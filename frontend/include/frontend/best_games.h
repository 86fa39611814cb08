// The kept games as the end screen and the Best games page show them: where
// a finished game stands, and the list with its damaged files.
#pragma once

#include "frontend/replays.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace frontend {

// 4120 as "4,120".
std::string groupedNumber(std::int64_t value);
// 1 as "1st", 12 as "12th", 23 as "23rd".
std::string ordinal(std::size_t place);
// A game's length from its frame count and speed, as "m:ss".
std::string gameLength(std::uint32_t frames, int speed = 100);

// Where a finished game would go among `kept` (best first, as keptReplays
// gives them), with the same order that keeps them: a higher score first,
// then the earlier game. BEST_KEPT or more: it is not kept.
std::size_t placeAmongKept(const std::vector<KeptReplay>& kept, const platform::replay::Header& game);

// The line the end screen gives the finished game: "a new best", "3rd of
// your 10 best", "not among your 10 best: the lowest kept is 4,120", or that
// games are not being kept.
std::string rankSentence(const std::vector<KeptReplay>& kept, const platform::replay::Header& game, bool keeping);

// One line of the Best games page. A damaged or unplayable file has a
// problem, no rank, and cannot be chosen.
struct BestGameRow {
    std::filesystem::path path;
    std::size_t rank = 0; // 1 to BEST_KEPT; 0 for a damaged file
    platform::replay::Header header;
    std::string problem;
    bool choosable() const { return problem.empty(); }
};

// The kept games of `folder`, best first, at most BEST_KEPT, then every
// file that cannot be watched with its reason. `rules` is this game's rules
// checksum: a replay of other rules cannot be watched.
std::vector<BestGameRow> bestGamesList(const std::filesystem::path& folder, std::uint32_t rules);

// The columns of a row as the page shows them: rank, score (with its speed
// when not 100 %), date, length;
// a damaged file shows its name and its reason instead.
std::vector<std::string> rowColumns(const BestGameRow& row);

// The line shown over a game being watched.
std::string watchingLine(const BestGameRow& row);

} // namespace frontend
