// Games one after another in one window: the end screen over the game's
// own black one, another game from the state start-up left, the best games
// listed and watched in the same window.
//
// A game ends as it always has (Esc or the right button on its end screen,
// or the window closed), or by the quit message the port posts when the
// player chooses something on the end screen: the loop takes it and ends,
// and the recording ends with it, so the kept game verifies to its end.
// The press that ended the game, still held in the end screen's first frame,
// ends the game's loop there as it always did; the result then stays until
// a press that begins once it shows.
#include "frontend/end_screen.h"
#include "frontend/hints.h"
#include "frontend/menu.h"
#include "frontend/player_aids.h"
#include "frontend/port_start.h"
#include "frontend/replays.h"
#include "frontend/speech.h"

#include "game/frame.h"
#include "game/rules.h"
#include "game/score.h"
#include "game/world.h"
#include "media/surface.h"
#include "platform/backend.h"
#include "platform/frame_pass.h"
#include "platform/port_overlay.h"
#include "platform/port_signals.h"
#include "platform/replay_backend.h"
#include "shell/main_loop.h"
#include "shell/start_state.h"
#include "shell/state.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

namespace frontend {

namespace {

using platform::MenuEvent;
using platform::replay::Header;
using platform::replay::Player;
using platform::replay::Recorder;
using platform::replay::Replay;

void say(const std::string& line) {
    std::fprintf(stderr, "morvanta: %s\n", line.c_str());
    std::fflush(stderr);
}

// The line over a game being watched, across the foot of the picture: the
// ships cross its top.
constexpr int WATCH_LINE_HEIGHT = 22;
constexpr int WATCH_LINE_TOP = 480 - WATCH_LINE_HEIGHT;

class GameRun final : public platform::PortOverlay {
  public:
    GameRun(const ReplayRequest& request, Recorder& recorder)
        : request_(request), recorder_(recorder), started_(static_cast<std::int64_t>(std::time(nullptr))) {}

    bool showing() override {
        // The frame run ahead for its picture only may have reached the end
        // screen that the frame which counts has not.
        if (mode_ == Mode::Playing && gameState == STATE_END_SCREEN && !watching_ &&
            platform::framePass() != platform::FramePass::Preview)
            openEndScreen();
        // The game's end screen saw no Esc of its own in the frame after the
        // press (the end-game action is on another key): the port ends it.
        if (mode_ == Mode::EndScreen && quitUnlessEnded_ && platform::framePass() != platform::FramePass::Preview) {
            quitUnlessEnded_ = false;
            PostQuitMessage(0);
        }
        return mode_ != Mode::Playing || !caption().empty();
    }

    // Over play only the captions show: the mouse still aims.
    bool takesPointer() const override { return mode_ != Mode::Playing; }

    platform::MenuPicture picture() const override {
        if (mode_ == Mode::Playing)
            return captionPicture();
        if (mode_ != Mode::Watching)
            return screen_.picture();
        platform::MenuPicture line = captionPicture();
        line.boxes.push_back({0, WATCH_LINE_TOP, 640, WATCH_LINE_HEIGHT, 0x000000});
        line.texts.push_back({8, WATCH_LINE_TOP + 3, watchingLine(watched_), 0xFFFFFF});
        return line;
    }

    void handle(const MenuEvent& in) override {
        if (mode_ == Mode::Playing)
            return; // a caption's: the keys are the game's
        if (mode_ == Mode::Watching) {
            if (in.kind == MenuEvent::Kind::Back)
                stopWatching_ = true;
            return;
        }
        const EndChoice choice = screen_.input(in);
        if (choice == EndChoice::None || choice_ != EndChoice::None)
            return;
        if (choice == EndChoice::Back) {
            // While the game still runs its end screen, Esc and the right
            // button are its own too: a frame runs first, in which the game
            // sees them and ends as it always did.
            if (mode_ == Mode::EndOfGame && screen_.page() == EndScreen::Page::BestGames) {
                screen_.showResult(screen_.result());
            } else {
                choice_ = EndChoice::Quit;
                quitUnlessEnded_ = mode_ == Mode::EndScreen;
            }
            return;
        }
        if (choice == EndChoice::Watch)
            watched_ = screen_.chosenRow();
        choose(choice);
    }

    // After the loop ended with the window still there: true to play again.
    bool afterGame() {
        if (gameShutDown)
            return false;
        // Ended from the pause to watch a game, or by the press that ended
        // play still held.
        if (mode_ == Mode::Playing)
            openEndScreen();
        kept_ = true;
        finished_ = keepFinishedGame(request_, recorder_, started_);
        if (!finished_.notKept.empty())
            screen_.showResult(notKept(screen_.result(), finished_.notKept));
        mode_ = Mode::EndOfGame;
        quitUnlessEnded_ = false;
        if (choice_ == EndChoice::None && !waitForChoice())
            return false;
        for (;;) {
            const EndChoice choice = std::exchange(choice_, EndChoice::None);
            switch (choice) {
            case EndChoice::PlayAgain:
                recorder_.startOver();
                stopToggledFire();
                forgetCaptions();
                gameBegins();
                started_ = static_cast<std::int64_t>(std::time(nullptr));
                kept_ = false;
                mode_ = Mode::Playing;
                platform::forgetHeldInput();
                restoreStartState();
                return true;
            case EndChoice::Quit:
                return false;
            case EndChoice::WatchThisGame:
                watched_ = BestGameRow{};
                watched_.header = finished_.header;
                watch(finished_.bytes, screen_.page());
                break;
            case EndChoice::Watch:
                watchFile();
                break;
            case EndChoice::BestGames:
                showList();
                break;
            case EndChoice::None:
            case EndChoice::Back:
                break;
            }
            if (gameShutDown)
                return false;
            if (choice_ == EndChoice::None && !waitForChoice())
                return false;
        }
    }

    // Once a game, however the process ends.
    void keepLastGame() {
        if (std::exchange(kept_, true))
            return;
        keepFinishedGame(request_, recorder_, started_);
    }

    // The pause menu's Best games page: the kept games, each watched once
    // the player has said yes to ending the game in progress.
    void fillPauseMenu() {
        Menu* menu = frontend::pauseMenu();
        if (!menu)
            return;
        menu->setBestGamesPage([this](Menu& m) {
            MenuPage page{"Best games", {}};
            if (confirming_) {
                page.title = "End this game to watch?";
                page.items.push_back({"Yes, end it and watch",
                                      {},
                                      "The game ends here and is kept as any ended game",
                                      false,
                                      [this](int direction) {
                                          if (direction != 0)
                                              return platform::MenuReply::Stay;
                                          confirming_ = false;
                                          choose(EndChoice::Watch);
                                          return platform::MenuReply::Resume;
                                      }});
                page.items.push_back(
                    {"No", {}, "Back to the list; the game goes on", false, [this, &m](int direction) {
                         if (direction != 0)
                             return platform::MenuReply::Stay;
                         confirming_ = false;
                         m.showPage(PageId::BestGames);
                         return platform::MenuReply::Redraw;
                     }});
                return page;
            }
            pauseRows_ = bestGamesList(request_.folder, rulesChecksum());
            for (std::size_t i = 0; i < pauseRows_.size(); ++i) {
                const BestGameRow& row = pauseRows_[i];
                if (!row.choosable()) {
                    page.items.push_back(
                        {"damaged: " + row.path.filename().string(), {}, row.problem, true, nullptr});
                    continue;
                }
                const std::vector<std::string> columns = rowColumns(row);
                // The page, and this function with it, is made anew by
                // showPage: what it holds must outlive no call.
                page.items.push_back(
                    {ordinal(row.rank) + "   " + groupedNumber(row.header.finalScore) + " points" +
                         atSpeed(row.header.speed),
                     {},
                     columns[2] + ", " + columns[3] + " long: " + hintsNow().choose() + " watches it",
                     false,
                     [this, i, &m](int direction) {
                         if (direction != 0)
                             return platform::MenuReply::Stay;
                         watched_ = pauseRows_[i];
                         // A game in progress is never ended without a yes.
                         if (mode_ == Mode::Playing) {
                             confirming_ = true;
                             m.showPage(PageId::BestGames);
                             return platform::MenuReply::Redraw;
                         }
                         choose(EndChoice::Watch);
                         return platform::MenuReply::Resume;
                     }});
            }
            if (page.items.empty())
                page.title = "Best games: none kept yet";
            return page;
        });
    }

  private:
    enum class Mode { Playing, EndScreen, EndOfGame, Watching };

    // A choice that ends the game running now, if one runs: its loop takes
    // the quit message and ends, and the choice is acted on after it.
    void choose(EndChoice choice) {
        if (choice_ != EndChoice::None)
            return;
        choice_ = choice;
        if (mode_ == Mode::Playing || mode_ == Mode::EndScreen || mode_ == Mode::Watching)
            PostQuitMessage(0);
    }

    bool keeping() const { return request_.keep && !request_.folder.empty(); }

    void openEndScreen() {
        mode_ = Mode::EndScreen;
        stopToggledFire();
        forgetCaptions();
        Header game;
        game.finalScore = score;
        game.speed = static_cast<std::uint8_t>(slowestSpeed());
        game.date = started_;
        std::vector<std::string> problems;
        const std::vector<KeptReplay> kept =
            keeping() ? keptReplays(request_.folder, problems, rulesChecksum()) : std::vector<KeptReplay>{};
        GameResult result = gameResult(kept, game, keeping());
        // A game among the best that could not be written is not called one.
        if (keeping() && placeAmongKept(kept, game) < BEST_KEPT) {
            const std::string why = whyNotKeepable(request_.folder, recorder_.finish(game));
            if (!why.empty())
                result = notKept(result, why);
        }
        std::string rank = result.rank;
        if (!rank.empty() && rank[0] >= 'a' && rank[0] <= 'z')
            rank[0] = static_cast<char>(rank[0] - 'a' + 'A');
        speech().say("Game over. Score " + groupedNumber(result.score) + atSpeed(result.speed) + ". " + rank + ".");
        screen_.showResult(result);
    }

    static GameResult notKept(GameResult result, const std::string& why) {
        result.rank = "this game was not kept: " + why;
        std::erase_if(result.topFive, [](const GameResult::Line& line) { return line.thisGame; });
        for (std::size_t i = 0; i < result.topFive.size(); ++i)
            result.topFive[i].rank = i + 1;
        return result;
    }

    void showList() { screen_.showList(bestGamesList(request_.folder, rulesChecksum())); }

    // The pages over a black picture until the player chooses; false when
    // the window went meanwhile. Nothing moves on them: the picture is drawn
    // again only when something came, and the wait sleeps in between.
    bool waitForChoice() {
        bool changed = true;
        bool done = true;
        while (choice_ == EndChoice::None) {
            MSG msg{};
            while (PeekMessageA(&msg, mainWindow, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
                changed = true;
            }
            if (gameShutDown) {
                done = false;
                break;
            }
            if (choice_ != EndChoice::None)
                break;
            if (changed) {
                displaySurface.fill(0);
                presentFrame(mediaContext);
            }
            changed = platform::waitForInput();
        }
        platform::stopWaitingForInput();
        return done;
    }

    void watchFile() {
        auto bytes = platform::replay::readFile(watched_.path.string());
        if (auto* why = std::get_if<std::string>(&bytes)) {
            say(watched_.path.string() + " " + *why);
            showList();
            return;
        }
        watch(std::get<std::vector<std::uint8_t>>(bytes), EndScreen::Page::BestGames);
    }

    // Back to the page the game was chosen on: the result, or the list.
    void showAgain(EndScreen::Page from) {
        if (from == EndScreen::Page::Result)
            screen_.showResult(screen_.result());
        else
            showList();
    }

    // Plays the recording in the window as --replay shows it, from the state
    // start-up left, until its end, Esc or B; then the page it was chosen on.
    void watch(const std::vector<std::uint8_t>& bytes, EndScreen::Page from) {
        auto decoded = platform::replay::decodeReplay(bytes);
        if (auto* why = std::get_if<std::string>(&decoded)) {
            say("cannot watch the game: it " + *why);
            showAgain(from);
            return;
        }
        Player player(platform::sdlBackend(), std::move(std::get<Replay>(decoded)), Player::Mode::Shown);
        player.adoptWindow(mainWindow);
        recorder_.answerThrough(&player);
        platform::Backend* previous = platform::setBackend(&player);
        mode_ = Mode::Watching;
        watching_ = true;
        stopWatching_ = false;
        forgetCaptions();
        restoreStartState(); // seeded from the recording
        while (running != 0 && !stopWatching_) {
            const DWORD start = GetTickCount();
            MSG msg{};
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    break;
                if (msg.message == WM_CLOSE || msg.message == WM_DESTROY) {
                    // The recorded game ended by its window; the watcher's
                    // own close ends the program.
                    if (player.endedByWatcher()) {
                        platform::setBackend(previous);
                        DispatchMessageA(&msg);
                    }
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (stopWatching_ || gameShutDown || player.leftAt())
                break;
            runLoopFrame(runFrame);
            const DWORD played = frameLengthAt(watched_.header.speed);
            const DWORD frame = platform::fastForwardHeld() ? played / 4 : played;
            for (DWORD elapsed; (elapsed = static_cast<DWORD>(GetTickCount() - start)) < frame;)
                Sleep(frame - elapsed);
        }
        platform::setBackend(previous);
        recorder_.answerThrough(nullptr);
        // The list is quiet: the game watched takes its music with it.
        if (!gameShutDown && mediaContext.performance)
            mediaContext.performance->Stop(nullptr, nullptr, 0, 0);
        watching_ = false;
        forgetCaptions();
        mode_ = Mode::EndOfGame;
        if (!gameShutDown)
            showAgain(from);
    }

    const ReplayRequest& request_;
    Recorder& recorder_;
    std::int64_t started_;
    Mode mode_ = Mode::Playing;
    EndScreen screen_;
    EndChoice choice_ = EndChoice::None;
    FinishedGame finished_;
    bool kept_ = false;
    BestGameRow watched_;
    bool watching_ = false;
    bool stopWatching_ = false;
    bool confirming_ = false;
    bool quitUnlessEnded_ = false;
    std::vector<BestGameRow> pauseRows_;
};

} // namespace

int playGames(const ReplayRequest& request, const std::function<int()>& game) {
    // Lives as long as the objects the game holds through it.
    auto* toggle = new FireToggle(platform::sdlBackend());
    setFireToggle(toggle);
    gameBegins();
    auto* recorder = new Recorder(*toggle);
    platform::setBackend(recorder);
    static std::optional<GameRun> run;
    run.emplace(request, *recorder);
    // A game that cannot end in the usual way (its display went away, or
    // something on the way calls exit) is kept first all the same.
    platform::keepBeforeAbruptEnd([] { run->keepLastGame(); });
    static const bool atExit = std::atexit([] { run->keepLastGame(); }) == 0;
    (void)atExit;
    platform::setPortOverlay(&*run);
    run->fillPauseMenu();
    setBetweenGames([] { return run->afterGame(); });
    const int code = game();
    platform::setPortOverlay(nullptr);
    setBetweenGames({});
    run->keepLastGame();
    return code;
}

} // namespace frontend
