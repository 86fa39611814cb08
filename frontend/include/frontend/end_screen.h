// The pages over the end of a game: the result with its rank and choices,
// and the list of the best games to watch. Plain state driven by menu
// input; it draws through the port's layer.
#pragma once

#include "frontend/best_games.h"
#include "platform/port_menu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace frontend {

// What the end screen says about the game just finished.
struct GameResult {
    std::int32_t score = 0;
    int speed = 100; // per cent
    std::string rank;
    bool keeping = true;
    // The list's first five with this game in its place.
    struct Line {
        std::size_t rank;
        std::int32_t score;
        std::int64_t date;
        bool thisGame;
    };
    std::vector<Line> topFive;
};

// `kept` best first, as keptReplays gives them.
GameResult gameResult(const std::vector<KeptReplay>& kept, const platform::replay::Header& game, bool keeping);

enum class EndChoice { None, PlayAgain, WatchThisGame, BestGames, Quit, Watch, Back };

class EndScreen {
  public:
    enum class Page { Result, BestGames };

    // The result page, with Play again selected.
    void showResult(GameResult result);
    // The Best games page, the first game that can be watched selected.
    void showList(std::vector<BestGameRow> rows);
    Page page() const { return page_; }
    const GameResult& result() const { return result_; }
    const std::vector<BestGameRow>& rows() const { return rows_; }

    // The texts of the page's choices, in order; on the list, one per row.
    std::vector<std::string> choices() const;
    std::size_t selected() const { return selected_; }
    // Moves the selection, or says what was chosen. Back is for the caller
    // to act on.
    EndChoice input(const platform::MenuEvent& event);
    // The row chosen by the last Watch.
    const BestGameRow& chosenRow() const { return rows_[selected_]; }

    // What the page shows, in the 640x480 picture.
    platform::MenuPicture picture() const;

  private:
    struct Area {
        int x, y, w, h;
        bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    };
    bool choosable(std::size_t i) const;
    Area choiceArea(std::size_t i) const;
    void step(int direction);
    EndChoice choose();

    Page page_ = Page::Result;
    GameResult result_;
    std::vector<BestGameRow> rows_;
    std::size_t selected_ = 0;
};

} // namespace frontend
