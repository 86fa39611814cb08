/*
 * Copies the globals that a frame works on into the snapshot and back again. The two methods
 * mirror each other field for field, so a value added to one has to be added to the other.
 */
#include "shell/game_snapshot.h"

#include "game/controls.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"

#include <cstring>

namespace shell {

void GameSnapshot::capture() {
    world_.clear();
    for (EntityList::Node* node = entityList.first(); node != entityList.end(); node = node->next)
        world_.push_back(node->entity);
    score_ = score;
    std::memcpy(scoreText_, scoreText, sizeof scoreText_);
    scoreColour_ = scoreColour;
    level_ = level;
    currentWeapon_ = currentWeapon;
    aimAngle_ = aimAngle;
    aimX_ = aimX;
    aimY_ = aimY;

    gameState_ = gameState;
    shotTimer_ = shotTimer;
    shipTimer_ = shipTimer;
    currentTrack_ = currentTrack;
    running_ = running;

    // Kept so that a frame run from the restored state draws the same random numbers as one run
    // from here.
    random_ = platform::randomState();

    std::memcpy(keys_, mediaContext.keyboardState, sizeof keys_);
    mouse_ = mediaContext.mouseState;
    mouseDeltaX_ = mouseDeltaX;
    mouseDeltaY_ = mouseDeltaY;
    mouseDeltaZ_ = mouseDeltaZ;
}

void GameSnapshot::restore() const {
    // The list is rebuilt from nothing, so a node or entity pointer taken before this call must
    // not be used after it.
    entityList.clear();
    for (const Entity& entity : world_)
        entityList.append(entity);
    score = score_;
    std::memcpy(scoreText, scoreText_, sizeof scoreText_);
    scoreColour = scoreColour_;
    level = level_;
    currentWeapon = currentWeapon_;
    aimAngle = aimAngle_;
    aimX = aimX_;
    aimY = aimY_;

    gameState = gameState_;
    shotTimer = shotTimer_;
    shipTimer = shipTimer_;
    currentTrack = currentTrack_;
    running = running_;

    platform::setRandomState(random_);

    // Written into the existing block, so whatever points into it sees the restored keys.
    std::memcpy(mediaContext.keyboardState, keys_, sizeof keys_);
    mediaContext.mouseState = mouse_;
    mouseDeltaX = mouseDeltaX_;
    mouseDeltaY = mouseDeltaY_;
    mouseDeltaZ = mouseDeltaZ_;
}

} // namespace shell
