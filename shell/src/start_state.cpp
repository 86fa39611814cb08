#include "shell/start_state.h"

#include "game/world.h"
#include "shell/game_snapshot.h"

#include <cstdlib>

namespace {

shell::GameSnapshot kept;
std::function<bool()> betweenGames;

} // namespace

void keepStartState() { kept.capture(); }

void restoreStartState() {
    kept.restore();
    // No track plays before the first playing frame of a game.
    if (mediaContext.performance)
        mediaContext.performance->Stop(nullptr, nullptr, 0, 0);
    srand(GetTickCount());
}

void setBetweenGames(std::function<bool()> handler) { betweenGames = std::move(handler); }

bool anotherGame() { return betweenGames && betweenGames(); }
