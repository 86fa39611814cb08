#include "sound/limiter.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

// The gain falls to a peak's level over 2 ms and rises back to 1 over
// 400 ms: short enough not to be heard as a dip, slow enough not to be heard
// as distortion. The look-ahead covers the whole fall, from 1 down to
// silence.
Limiter::Limiter(int rate)
    : attackStep_(1.0f / (0.002f * static_cast<float>(rate))), releaseStep_(1.0f / (0.4f * static_cast<float>(rate))),
      lookahead_(static_cast<int>(std::ceil(0.002f * static_cast<float>(rate)))),
      held_(2 * static_cast<std::size_t>(lookahead_ + BLOCK_FRAMES), 0.0f),
      gains_(static_cast<std::size_t>(lookahead_ + BLOCK_FRAMES), 1.0f) {}

void Limiter::apply(float* out, int frames) {
    const auto at = [](int frame) { return 2 * static_cast<std::size_t>(frame); };
    for (int start = 0; start < frames; start += BLOCK_FRAMES) {
        float* block = out + at(start);
        const int n = std::min(BLOCK_FRAMES, frames - start);
        std::copy(block, block + at(n), held_.begin() + static_cast<std::ptrdiff_t>(at(lookahead_)));
        // What each frame needs, then the ramp down ahead of every need. The
        // frames after this block's last output are all here, held back.
        const int known = lookahead_ + n;
        float ahead = 1.0f;
        for (int i = known - 1; i >= 0; --i) {
            const float peak = std::max(std::fabs(held_[at(i)]), std::fabs(held_[at(i) + 1]));
            const float needed = peak > LIMIT_CEILING ? LIMIT_CEILING / peak : 1.0f;
            ahead = std::min(needed, ahead + attackStep_);
            gains_[static_cast<std::size_t>(i)] = ahead;
        }
        for (int i = 0; i < n; ++i) {
            gain_ = std::min(gains_[static_cast<std::size_t>(i)], gain_ + releaseStep_);
            block[at(i)] = std::clamp(held_[at(i)] * gain_, -LIMIT_CEILING, LIMIT_CEILING);
            block[at(i) + 1] = std::clamp(held_[at(i) + 1] * gain_, -LIMIT_CEILING, LIMIT_CEILING);
        }
        std::copy(held_.begin() + static_cast<std::ptrdiff_t>(at(n)),
                  held_.begin() + static_cast<std::ptrdiff_t>(at(known)), held_.begin());
    }
}

} // namespace platform::sdl
