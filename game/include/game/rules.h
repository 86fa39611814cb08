// The game's fixed numbers: the screen, how many of each thing there are,
// the turret, the score and the pace.
#pragma once

#include "platform/windows.h"

#include <cstdint>

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int SCREEN_HALF_WIDTH = SCREEN_WIDTH / 2;
inline constexpr int SCREEN_HALF_HEIGHT = SCREEN_HEIGHT / 2;

inline constexpr int WEAPON_COUNT = 7;
// Per weapon: slot 0 fire, 1 impact, 2 load; further slots hold loading
// sounds nothing plays.
inline constexpr int WEAPON_SOUND_SLOTS = 10;
inline constexpr int WEAPON_SOUND_FIRE = 0;
inline constexpr int WEAPON_SOUND_IMPACT = 1;
inline constexpr int WEAPON_SOUND_LOAD = 2;
inline constexpr int ALIEN_KINDS = 11;
inline constexpr int SHIP_KINDS = 4;
inline constexpr int MUSIC_TRACKS = 2;
inline constexpr int GO_SOUNDS = 5;
inline constexpr int END_LINES = 5;
// Animation frames an entity can have.
inline constexpr int ENTITY_MAX_FRAMES = 16;

// Points for a hit, by what was hit.
inline constexpr std::int32_t SCORE_ALIEN_HIT = 500;
inline constexpr std::int32_t SCORE_PROJECTILE_HIT = -500;
inline constexpr std::int32_t SCORE_SHIP_HIT = 1000;
inline constexpr std::int32_t SCORE_START = 1500;
inline constexpr COLORREF SCORE_COLOUR = RGB(100, 200, 0);
inline constexpr int SCORE_TEXT_X = 300;
inline constexpr int SCORE_TEXT_Y = 300;

// The turret turns about this point, and shots leave from it.
inline constexpr float AIM_PIVOT_X = 295.0f;
inline constexpr float AIM_PIVOT_Y = 355.0f;
inline constexpr double AIM_RADIUS = 75.0;
// One float step below the float nearest pi/2: straight up.
inline constexpr float AIM_START_ANGLE = 1.5707963f;
// Where the crosshair starts: the radius straight above the pivot.
inline constexpr std::int32_t AIM_START_X = 295;
inline constexpr std::int32_t AIM_START_Y = 280;

// Shortest time of one main loop iteration, in milliseconds.
inline constexpr std::uint32_t FRAME_MS = 33;
