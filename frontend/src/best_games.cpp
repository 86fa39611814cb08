/*
 * Ranks finished games against the kept replays, and words scores, places and lengths for the end
 * screen, the pause menu and the line over a watched game. bestGamesList reads a folder into
 * ranked rows followed by the files it had to refuse; rowColumns and watchingLine then put one
 * such row into text. placeAmongKept and rankSentence judge a game that has no file yet, and need
 * the kept list already sorted by betterGame.
 */
#include "frontend/best_games.h"

#include "frontend/hints.h"
#include "frontend/player_aids.h"

#include "game/rules.h"

#include <algorithm>
#include <cstdio>

namespace frontend {

namespace fs = std::filesystem;
using platform::replay::Header;

// Digits are gathered from the lowest up, with a comma before each further group of three, and
// reversed at the end: -1234 collects 4, 3, 2, comma, 1, minus and returns -1,234.
std::string groupedNumber(std::int64_t value) {
    const bool negative = value < 0;
    // Through the unsigned type, so the lowest value has a magnitude too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits;
    int count = 0;
    // Tested at the foot, so that zero still yields one digit.
    do {
        if (count > 0 && count % 3 == 0)
            digits.push_back(',');
        digits.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
        ++count;
    } while (magnitude != 0);
    if (negative)
        digits.push_back('-');
    return {digits.rbegin(), digits.rend()};
}

std::string ordinal(std::size_t place) {
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 111 is 111th, while 121 goes by its last digit and
    // is 121st.
    if (place % 100 < 11 || place % 100 > 13) {
        switch (place % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return std::to_string(place) + suffix;
}

std::string gameLength(std::uint32_t frames, int speed) {
    // Widened to 64 bits first, since frames times milliseconds can pass 32 bits. Minutes are not
    // folded into hours: 3661 seconds reads 61:01.
    const std::uint64_t seconds = std::uint64_t{frames} * frameLengthAt(speed) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// The place counts from zero: upper_bound passes every kept game that does not rank behind this
// one, so an equal stays ahead of it. The result may be kept.size(), which means last.
std::size_t placeAmongKept(const std::vector<KeptReplay>& kept, const Header& game) {
    // The finished game has no file yet: an empty name, which the order
    // reaches only for a game of the same score begun in the same second.
    const KeptReplay finished{fs::path(), game};
    return static_cast<std::size_t>(std::upper_bound(kept.begin(), kept.end(), finished, betterGame) - kept.begin());
}

std::string rankSentence(const std::vector<KeptReplay>& kept, const Header& game, bool keeping) {
    if (!keeping)
        return "games are not being kept";
    const std::size_t place = placeAmongKept(kept, game);
    if (place >= BEST_KEPT) {
        // The place is at most kept.size(), so reaching BEST_KEPT means that many games are there
        // and the entry at BEST_KEPT - 1 exists.
        std::string line = "not among your " + std::to_string(BEST_KEPT) + " best: the lowest kept is " +
                           groupedNumber(kept[BEST_KEPT - 1].header.finalScore);
        if (kept[BEST_KEPT - 1].header.finalScore == game.finalScore)
            line += ", and the earlier game keeps its place";
        return line;
    }
    if (place == 0)
        return "a new best";
    // This game counts too: three kept and place 1 read "2nd of your 4 best", if BEST_KEPT is at
    // least 4.
    const std::size_t count = std::min(kept.size() + 1, BEST_KEPT);
    std::string line = ordinal(place + 1) + " of your " + std::to_string(count) + " best";
    if (kept[place - 1].header.finalScore == game.finalScore) {
        // Level with the games above it: named by the first of them.
        std::size_t first = place - 1;
        // With 900, 700, 700 kept and a new 700 at place 3, first goes from 2 to 1 and stops below
        // the 900: "tied with the 2nd".
        while (first > 0 && kept[first - 1].header.finalScore == game.finalScore)
            --first;
        line += ", tied with the " + ordinal(first + 1);
    }
    return line;
}

std::vector<BestGameRow> bestGamesList(const fs::path& folder, std::uint32_t rules) {
    using namespace platform::replay;
    std::vector<KeptReplay> good;
    std::vector<BestGameRow> damaged;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened gives an empty list, not an error.
    if (!ec) {
        for (const fs::directory_entry& entry : it) {
            if (entry.path().extension() != ".replay")
                continue;
            BestGameRow row;
            row.path = entry.path();
            auto bytes = readFile(entry.path().string());
            if (auto* why = std::get_if<std::string>(&bytes)) {
                row.problem = *why;
            } else {
                auto decoded = decodeReplay(std::get<std::vector<std::uint8_t>>(bytes));
                if (auto* refused = std::get_if<std::string>(&decoded)) {
                    row.problem = *refused;
                } else {
                    // The header is stored before the rules are compared, because the refusal
                    // quotes its game version.
                    row.header = std::get<Replay>(decoded).header;
                    if (row.header.rulesChecksum != rules)
                        row.problem = "was played under other rules (game version " + row.header.gameVersion + ")";
                }
            }
            if (row.problem.empty())
                good.push_back({row.path, row.header});
            else
                damaged.push_back(std::move(row));
        }
    }
    // A directory is read in no set order, so the ranks given below depend on this sort.
    std::sort(good.begin(), good.end(), betterGame);
    std::sort(damaged.begin(), damaged.end(),
              [](const BestGameRow& a, const BestGameRow& b) { return a.path.filename() < b.path.filename(); });
    std::vector<BestGameRow> rows;
    // Games past BEST_KEPT are left out; refused files are all listed, after the ranked ones.
    for (std::size_t i = 0; i < good.size() && i < BEST_KEPT; ++i)
        rows.push_back({good[i].path, i + 1, good[i].header, {}});
    rows.insert(rows.end(), damaged.begin(), damaged.end());
    return rows;
}

// Callers pick columns by position. A choosable row has four, any other only three, with the file
// name second and the problem third.
std::vector<std::string> rowColumns(const BestGameRow& row) {
    if (!row.choosable())
        return {"", row.path.filename().string(), row.problem};
    return {std::to_string(row.rank), groupedNumber(row.header.finalScore) + atSpeed(row.header.speed),
            listedDate(row.header.date), gameLength(row.header.frames, row.header.speed)};
}

std::string watchingLine(const BestGameRow& row) {
    // Rank 0 marks a game watched straight from its result, which has no place in the list.
    std::string what = row.rank ? "your " + ordinal(row.rank) + " best, " : std::string("this game, ");
    const Hints hints = hintsNow();
    const int pause = platform::bindings()[static_cast<std::size_t>(platform::Action::Pause)].button;
    const std::string keys =
        hints.pad() ? (pause == platform::NO_BUTTON ? hints.start() : hints.button(pause)) + " pause, hold " +
                          hints.button(platform::buttonFromName("rightshoulder")) + " fast, " + hints.back()
                    : "P pause, hold F fast, Esc";
    return "Watching " + what + groupedNumber(row.header.finalScore) + " points. " + keys + " back";
}

} // namespace frontend
