// Everything a frame of the game reads or changes, kept aside and put back.
// The loop runs one frame ahead with it (the frame after the real one runs
// from a copy, and the copy is dropped); a snapshot taken right after
// start-up puts the game back to its start.
#pragma once

#include "game/entity.h"
#include "game/frame.h"
#include "platform/dinput.h"
#include "platform/windows.h"

#include <cstdint>
#include <vector>

namespace shell {

class GameSnapshot {
  public:
    // Takes the game as it is now. Taking again reuses the room of the last.
    void capture();
    // Puts the game back as it was taken: the world list holds copies of the
    // entities taken (new elements, in the same order).
    void restore() const;

  private:
    // The world, the score and the weapons.
    std::vector<Entity> world_;
    std::int32_t score_ = 0;
    char scoreText_[16]{};
    COLORREF scoreColour_ = 0;
    std::int32_t level_ = 0;
    std::int32_t currentWeapon_ = 0;
    float aimAngle_ = 0;
    std::int32_t aimX_ = 0;
    std::int32_t aimY_ = 0;
    // The frame flow and the loop's flag.
    GameState gameState_ = STATE_STARTING;
    std::int32_t shotTimer_ = 0;
    std::int32_t shipTimer_ = 0;
    std::int32_t currentTrack_ = 0;
    std::int32_t running_ = 1;
    // The game's random generator.
    std::uint32_t random_ = 0;
    // The input the last poll published: the state blocks the tables point
    // into (the tables themselves never change) and the frame's motion. A
    // controller's presses that read once stay in the device until a real
    // read takes them, so they are no part of the game's state.
    BYTE keys_[256]{};
    DIMOUSESTATE2 mouse_{};
    LONG mouseDeltaX_ = 0;
    LONG mouseDeltaY_ = 0;
    LONG mouseDeltaZ_ = 0;
};

} // namespace shell
