#include "shell/start_state.h"

#include "game/controls.h"
#include "game/entity.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"

#include <cstdlib>
#include <cstring>

namespace {

struct StartState {
    std::int32_t score;
    char scoreText[sizeof ::scoreText];
    COLORREF scoreColour;
    std::int32_t level;
    std::int32_t currentWeapon;
    float aimAngle;
    std::int32_t aimX, aimY;
    GameState gameState;
    std::int32_t shotTimer, shipTimer, currentTrack, running;
};

StartState kept;
std::function<bool()> betweenGames;

} // namespace

void keepStartState() {
    kept.score = score;
    std::memcpy(kept.scoreText, scoreText, sizeof scoreText);
    kept.scoreColour = scoreColour;
    kept.level = level;
    kept.currentWeapon = currentWeapon;
    kept.aimAngle = aimAngle;
    kept.aimX = aimX;
    kept.aimY = aimY;
    kept.gameState = gameState;
    kept.shotTimer = shotTimer;
    kept.shipTimer = shipTimer;
    kept.currentTrack = currentTrack;
    kept.running = running;
}

void restoreStartState() {
    // Start-up leaves the world empty.
    entityList.clear();
    score = kept.score;
    std::memcpy(scoreText, kept.scoreText, sizeof scoreText);
    scoreColour = kept.scoreColour;
    level = kept.level;
    currentWeapon = kept.currentWeapon;
    aimAngle = kept.aimAngle;
    aimX = kept.aimX;
    aimY = kept.aimY;
    gameState = kept.gameState;
    shotTimer = kept.shotTimer;
    shipTimer = kept.shipTimer;
    currentTrack = kept.currentTrack;
    running = kept.running;
    // No track plays before the first playing frame of a game.
    if (mediaContext.performance)
        mediaContext.performance->Stop(nullptr, nullptr, 0, 0);
    srand(GetTickCount());
}

void setBetweenGames(std::function<bool()> handler) { betweenGames = std::move(handler); }

bool anotherGame() { return betweenGames && betweenGames(); }
