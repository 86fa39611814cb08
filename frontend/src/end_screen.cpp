/*
 * Holds the two pages shown after a game, its result and the list of best games, and turns menu
 * events into an EndChoice. showResult and showList set the page, its data and the selection;
 * input then moves the selection or returns what was chosen, which the caller must carry out.
 * Drawing and pointer hits both take their places from choiceArea, so a change of layout there
 * moves the two together. picture builds everything anew from this state and changes nothing.
 */
#include "frontend/end_screen.h"

#include "frontend/hints.h"
#include "frontend/menu.h"
#include "frontend/player_aids.h"

#include <algorithm>

namespace frontend {

using platform::MenuBox;
using platform::MenuEvent;
using platform::MenuPicture;
using platform::MenuText;
using platform::replay::Header;

namespace {

// Colours are 0xRRGGBB.
constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t GREY = 0xA0A0A0;
constexpr std::uint32_t GOLD = 0xFFD040;
constexpr std::uint32_t DAMAGED = 0xD07070;
constexpr std::uint32_t BAR = 0x283C78;

// The result page's choices, at twice the font's size.
constexpr int CHOICE_X = 70, CHOICE_TOP = 210, CHOICE_STEP = 40, CHOICE_SCALE = 2;
// Wide enough for "Watch this game" at twice the font's size, short of the list beside it.
constexpr int CHOICE_WIDTH = 270;
// The list: a row per game.
constexpr int LIST_X = 40, LIST_TOP = 100, LIST_STEP = 24, LIST_BOTTOM = 432;
// Offsets from LIST_X. COLUMN_REASON serves only the rows that cannot be chosen, whose reason runs
// across the date and length columns.
constexpr int COLUMN_SCORE = 110, COLUMN_DATE = 230, COLUMN_LENGTH = 430, COLUMN_REASON = 300;

// 320 is the middle of a picture 640 wide.
void centred(MenuPicture& p, int y, const std::string& text, std::uint32_t rgb, int scale) {
    p.texts.push_back({320, y, text, rgb, MenuText::Align::Centre, scale});
}

void left(MenuPicture& p, int x, int y, const std::string& text, std::uint32_t rgb, int scale = 1) {
    p.texts.push_back({x, y, text, rgb, MenuText::Align::Left, scale});
}

// No wider than `width` in the game's font, with "..." where it was cut.
std::string fitted(const std::string& text, int width) { return fittedLines(text, width, 1)[0]; }

} // namespace

// Without keeping, the result has its sentence but an empty topFive, and the page then leaves out
// the "Your best" table.
GameResult gameResult(const std::vector<KeptReplay>& kept, const Header& game, bool keeping) {
    GameResult result;
    result.score = game.finalScore;
    result.speed = game.speed;
    result.keeping = keeping;
    result.rank = rankSentence(kept, game, keeping);
    if (!keeping)
        return result;
    const std::size_t place = placeAmongKept(kept, game);
    // Merges the unsaved game into the kept ones: i is the place in the merged list, k the next
    // kept game. With two kept and place 1 the lines are kept[0], this game, kept[1]. A game
    // placed sixth or lower does not appear.
    for (std::size_t i = 0, k = 0; result.topFive.size() < 5 && (k < kept.size() || i == place); ++i) {
        if (i == place)
            result.topFive.push_back({i + 1, game.finalScore, game.date, true});
        else
            result.topFive.push_back({i + 1, kept[k].header.finalScore, kept[k++].header.date, false});
    }
    return result;
}

void EndScreen::showResult(GameResult result) {
    result_ = std::move(result);
    page_ = Page::Result;
    selected_ = 0;
}

void EndScreen::showList(std::vector<BestGameRow> rows) {
    rows_ = std::move(rows);
    page_ = Page::BestGames;
    selected_ = 0;
    // When no row can be chosen, selected_ ends at rows_.size(), which choosable refuses, so
    // choosing does nothing.
    while (selected_ < rows_.size() && !rows_[selected_].choosable())
        ++selected_;
}

std::vector<std::string> EndScreen::choices() const {
    if (page_ == Page::Result) {
        if (result_.keeping)
            return {"Play again", "Watch this game", "Best games", "Quit"};
        return {"Play again", "Quit"};
    }
    std::vector<std::string> texts;
    for (const BestGameRow& row : rows_) {
        std::string line;
        // A refused row's first column is empty, so its line starts with the file name and no
        // leading gap.
        for (const std::string& column : rowColumns(row))
            line += (line.empty() ? "" : "  ") + column;
        texts.push_back(line);
    }
    return texts;
}

bool EndScreen::choosable(std::size_t i) const {
    if (page_ == Page::Result)
        return i < choices().size();
    // Rows that would pass LIST_BOTTOM are not drawn and so cannot be chosen either. Row 13 ends
    // at 96 + 13 * 24 + 24 = 432 and still fits, which makes 14 rows.
    return i < rows_.size() && rows_[i].choosable() && choiceArea(i).y + LIST_STEP <= LIST_BOTTOM;
}

EndScreen::Area EndScreen::choiceArea(std::size_t i) const {
    const int n = static_cast<int>(i);
    // Each area is a full step high, so neighbours touch and the pointer finds no gap between
    // choices.
    if (page_ == Page::Result)
        return {CHOICE_X - 10, CHOICE_TOP + n * CHOICE_STEP - 4, CHOICE_WIDTH, CHOICE_STEP};
    return {LIST_X - 8, LIST_TOP + n * LIST_STEP - 4, 640 - 2 * (LIST_X - 8), LIST_STEP};
}

// Takes 1 or -1, wraps round at the ends and passes over rows that cannot be chosen. Each entry is
// tried at most once, so the selection stays put when there is no other, and an empty page never
// reaches the division.
void EndScreen::step(int direction) {
    const std::size_t count = page_ == Page::Result ? choices().size() : rows_.size();
    for (std::size_t tried = 0, i = selected_; tried < count; ++tried) {
        // Adding count first keeps a step of -1 right in unsigned arithmetic: from 0 with count 3,
        // 0 + 3 - 1 gives 2.
        i = (i + count + static_cast<std::size_t>(direction)) % count;
        if (choosable(i)) {
            selected_ = i;
            return;
        }
    }
}

EndChoice EndScreen::choose() {
    if (!choosable(selected_))
        return EndChoice::None;
    if (page_ == Page::BestGames)
        return EndChoice::Watch;
    // Compared by text, not by position, because the result page has two or four choices and
    // "Quit" moves with them. The texts must match those in choices; one that matches none of
    // these tests counts as Quit.
    const std::string chosen = choices()[selected_];
    if (chosen == "Play again")
        return EndChoice::PlayAgain;
    if (chosen == "Watch this game")
        return EndChoice::WatchThisGame;
    if (chosen == "Best games")
        return EndChoice::BestGames;
    return EndChoice::Quit;
}

EndChoice EndScreen::input(const MenuEvent& in) {
    switch (in.kind) {
    case MenuEvent::Kind::Up:
        step(-1);
        return EndChoice::None;
    case MenuEvent::Kind::Down:
        step(1);
        return EndChoice::None;
    case MenuEvent::Kind::Choose:
        return choose();
    case MenuEvent::Kind::Back:
        // Back means the same here on both pages; the caller decides whether it leaves or returns
        // to the result.
        return EndChoice::Back;
    case MenuEvent::Kind::Point:
    case MenuEvent::Kind::Click: {
        const std::size_t count = page_ == Page::Result ? choices().size() : rows_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Pointing only moves the selection, and a click also chooses. A click beside every
            // choosable area does nothing, so it cannot set off the entry selected before.
            if (choosable(i) && choiceArea(i).contains(in.x, in.y)) {
                selected_ = i;
                return in.kind == MenuEvent::Kind::Click ? choose() : EndChoice::None;
            }
        }
        return EndChoice::None;
    }
    default:
        return EndChoice::None;
    }
}

MenuPicture EndScreen::picture() const {
    MenuPicture p;
    const std::vector<std::string> texts = choices();
    if (page_ == Page::Result) {
        centred(p, 36, "Game over", WHITE, 3);
        centred(p, 104, "Score " + groupedNumber(result_.score) + atSpeed(result_.speed), WHITE, 2);
        centred(p, 150, result_.rank, GOLD, 1);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Area a = choiceArea(i);
            const bool on = i == selected_;
            // The bar is 4 shorter than the area, which leaves a gap between the bars of
            // neighbouring choices.
            if (on)
                p.boxes.push_back({a.x, a.y, a.w, a.h - 4, BAR});
            left(p, CHOICE_X, a.y + 2, texts[i], on ? GOLD : WHITE, CHOICE_SCALE);
        }
        if (!result_.topFive.empty()) {
            left(p, 350, CHOICE_TOP - 4, "Your best", GREY);
            int y = CHOICE_TOP + 22;
            for (const GameResult::Line& line : result_.topFive) {
                const std::uint32_t colour = line.thisGame ? GOLD : WHITE;
                left(p, 350, y, ordinal(line.rank), colour);
                left(p, 400, y, groupedNumber(line.score), colour);
                // Only the first ten characters of the date go into this narrow table.
                left(p, 470, y, line.thisGame ? "this game" : listedDate(line.date).substr(0, 10), colour);
                y += 22;
            }
        }
        const Hints hints = hintsNow();
        centred(p, 452, hints.choose() + " chooses, " + hints.moves() + ", " + hints.back() + " leaves", GREY, 1);
        return p;
    }

    centred(p, 30, "Best games", WHITE, 2);
    if (rows_.empty()) {
        centred(p, 200, "No games kept yet", GREY, 1);
    } else {
        left(p, LIST_X, LIST_TOP - 24, "rank", GREY);
        left(p, LIST_X + COLUMN_SCORE, LIST_TOP - 24, "score", GREY);
        left(p, LIST_X + COLUMN_DATE, LIST_TOP - 24, "date", GREY);
        left(p, LIST_X + COLUMN_LENGTH, LIST_TOP - 24, "length", GREY);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Area a = choiceArea(i);
        // The same limit as in choosable. Areas only go down the page, so no later row can fit
        // once one does not.
        if (a.y + LIST_STEP > LIST_BOTTOM)
            break;
        const BestGameRow& row = rows_[i];
        const std::vector<std::string> columns = rowColumns(row);
        const int y = a.y + 4;
        // These rows have three columns, so they must be finished before columns[3] is read below.
        if (!row.choosable()) {
            left(p, LIST_X, y, "damaged", DAMAGED);
            // Cut to 300 - 110 - 8 = 182 wide, so that a long file name ends short of the reason.
            left(p, LIST_X + COLUMN_SCORE, y, fitted(columns[1], COLUMN_REASON - COLUMN_SCORE - 8), DAMAGED);
            left(p, LIST_X + COLUMN_REASON, y, fitted(columns[2], 640 - 8 - LIST_X - COLUMN_REASON), DAMAGED);
            continue;
        }
        const bool on = i == selected_;
        if (on)
            p.boxes.push_back({a.x, a.y, a.w, a.h, BAR});
        const std::uint32_t colour = on ? GOLD : WHITE;
        left(p, LIST_X, y, columns[0], colour);
        left(p, LIST_X + COLUMN_SCORE, y, columns[1], colour);
        left(p, LIST_X + COLUMN_DATE, y, columns[2], colour);
        left(p, LIST_X + COLUMN_LENGTH, y, columns[3], colour);
    }
    const Hints hints = hintsNow();
    centred(p, 452, hints.choose() + " watches, " + hints.back() + " goes back", GREY, 1);
    return p;
}

} // namespace frontend
