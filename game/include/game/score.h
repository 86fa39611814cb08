// Score, its text and the weapon level.
#pragma once

#include "game/rules.h"
#include "platform/windows.h"

#include <cstdint>

extern std::int32_t score;
extern char scoreText[16];
extern COLORREF scoreColour;
extern std::int32_t level;
extern const std::int32_t levelThresholds[WEAPON_COUNT];
extern const std::int32_t shotCosts[WEAPON_COUNT];

void addScore(std::int32_t delta);
