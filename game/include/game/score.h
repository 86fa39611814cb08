// Score, its text and the weapon level.
#pragma once

#include "platform/windows.h"

#include <cstdint>

extern std::int32_t score;
extern char scoreText[16];
extern COLORREF scoreColour;
extern std::int32_t level;
extern const std::int32_t levelThresholds[7];
extern const std::int32_t shotCosts[7];

void addScore(std::int32_t delta);
