#include "game/score.h"

#include "game/controls.h"
#include "game/rules.h"

#include <limits>

std::int32_t score = 0;
char scoreText[16] = "0";
COLORREF scoreColour = 0;
std::int32_t level = 0;
const std::int32_t levelThresholds[WEAPON_COUNT] = {1000, 2000, 3000, 4000, 5000, 6000, 7000};
const std::int32_t shotCosts[WEAPON_COUNT] = {-10, -20, -30, -40, -50, -60, -70};

namespace {

// Held at the ends of the int range rather than wrapping to the other sign.
std::int32_t saturatedSum(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

} // namespace

void addScore(std::int32_t delta) {
    score = saturatedSum(score, delta);
    itoa(score, scoreText, 10);

    // Rising needs the threshold above the next level, falling the one below
    // the current: the gap between them keeps the level from flickering.
    // A deep fall goes about half the way per call.
    for (int i = 0; i < WEAPON_COUNT; ++i) {
        if (i > level && score > levelThresholds[i]) {
            level = level + 1;
            selectWeapon(level);
        }
        if (i < level && score < levelThresholds[i]) {
            level = level - 1;
            selectWeapon(level);
        }
    }
}
