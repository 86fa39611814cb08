// Aiming for the scripted players of the long runs and the play test.
#pragma once

#include <cmath>

namespace scripted {

// Where a shot fired now from the turret's muzzle (the pivot plus half a
// shot) at 8 pixels a frame meets a target whose centre is at (x, y) and
// moves on by (vx, vy) a frame, as an aim angle; false when it cannot be
// reached within 100 frames, or only along the ground.
inline bool interceptAngle(double x, double y, double vx, double vy, float& angle) {
    const double px = 295.0 + 7.0, py = 355.0 + 7.0;
    for (int t = 1; t < 100; ++t) {
        const double cx = x + vx * t;
        const double cy = y + vy * t;
        if (std::hypot(cx - px, cy - py) <= 8.0 * t) {
            const double a = std::atan2(py - cy, px - cx);
            if (a < 0.05 || a > 3.09)
                return false;
            angle = static_cast<float>(a);
            return true;
        }
    }
    return false;
}

} // namespace scripted
