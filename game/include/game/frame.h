// One frame of the main loop and the game states.
#pragma once

#include <cstdint>

using GameState = std::int32_t;
inline constexpr GameState STATE_STARTING = 8;
inline constexpr GameState STATE_PLAYING = 2;
inline constexpr GameState STATE_END_SCREEN = 4;

extern GameState gameState;
extern std::int32_t shotTimer;
extern std::int32_t shipTimer;
extern std::int32_t currentTrack;
// The main loop continues while this is nonzero; the end screen clears it.
extern std::int32_t running;

int runFrame();
void playFrame();
void showEndScreen();

// Puts every value the game changes during play back to its start: score,
// level, weapon, aim, state, timers, track, running, and an empty world.
void resetGameForTests();
