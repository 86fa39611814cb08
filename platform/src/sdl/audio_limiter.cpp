#include "audio_limiter.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

// The gain falls to a peak's level over 2 ms and rises back to 1 over
// 400 ms: short enough not to be heard as a dip, slow enough not to be heard
// as distortion.
Limiter::Limiter(int rate) : attackStep_(1.0f / (0.002f * rate)), releaseStep_(1.0f / (0.4f * rate)) {}

void Limiter::apply(float* out, int frames) {
    for (int start = 0; start < frames; start += BLOCK_FRAMES) {
        float* block = out + 2 * start;
        const int n = std::min(BLOCK_FRAMES, frames - start);
        // What each frame needs, then the ramp down ahead of every need.
        float ahead = 1.0f;
        for (int i = n - 1; i >= 0; --i) {
            const float peak = std::max(std::fabs(block[2 * i]), std::fabs(block[2 * i + 1]));
            const float needed = peak > LIMIT_CEILING ? LIMIT_CEILING / peak : 1.0f;
            ahead = std::min(needed, ahead + attackStep_);
            gains_[static_cast<std::size_t>(i)] = ahead;
        }
        for (int i = 0; i < n; ++i) {
            gain_ = std::min(gains_[static_cast<std::size_t>(i)], gain_ + releaseStep_);
            block[2 * i] = std::clamp(block[2 * i] * gain_, -LIMIT_CEILING, LIMIT_CEILING);
            block[2 * i + 1] = std::clamp(block[2 * i + 1] * gain_, -LIMIT_CEILING, LIMIT_CEILING);
        }
    }
}

} // namespace platform::sdl
