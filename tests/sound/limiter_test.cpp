// The limiter called directly, fed the way the device feeds it: a stream cut
// into buffers of whatever size the device asks for.
#include "sound/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using platform::sdl::LIMIT_CEILING;
using platform::sdl::Limiter;

constexpr int RATE = 44100;
// The largest fall of the gain from one frame to the next that still counts
// as a ramp: a 2 ms attack moves at most 1/88 of full gain per frame.
constexpr float LARGEST_GAIN_STEP = 1.0f / 88.0f;

struct Burst {
    const char* where;
    int bufferFrames;
    int onset;
};

class LimiterBurst : public ::testing::TestWithParam<Burst> {};

// A quiet passage, then a burst more than twice the ceiling, the sign
// flipping every frame so that every frame's gain can be read back.
TEST_P(LimiterBurst, ComesOutRampedDownToTheCeilingWhereverItFalls) {
    const Burst burst = GetParam();
    constexpr int TOTAL = 8192;
    constexpr float QUIET = 0.3f;
    constexpr float LOUD = 2.0f;
    std::vector<float> in(2 * TOTAL);
    for (int i = 0; i < TOTAL; ++i) {
        const float level = (i % 2 == 0 ? 1.0f : -1.0f) * (i < burst.onset ? QUIET : LOUD);
        in[2 * static_cast<std::size_t>(i)] = level;
        in[2 * static_cast<std::size_t>(i) + 1] = -level;
    }
    Limiter limiter(RATE);
    std::vector<float> out = in;
    for (int start = 0; start < TOTAL; start += burst.bufferFrames)
        limiter.apply(out.data() + 2 * start, std::min(burst.bufferFrames, TOTAL - start));

    const int delay = limiter.latency();
    ASSERT_LE(delay, RATE / 400) << "the look-ahead stays within a few milliseconds";
    for (int i = 0; i < delay; ++i)
        ASSERT_EQ(out[2 * static_cast<std::size_t>(i)], 0.0f) << "frame " << i;
    float gain = 1.0f;
    float largestStep = 0.0f;
    int stepAt = -1;
    for (int i = 0; i + delay < TOTAL; ++i) {
        const auto o = 2 * static_cast<std::size_t>(i + delay);
        const auto x = 2 * static_cast<std::size_t>(i);
        ASSERT_LE(std::fabs(out[o]), LIMIT_CEILING) << "frame " << i;
        ASSERT_LE(std::fabs(out[o + 1]), LIMIT_CEILING) << "frame " << i;
        const float now = out[o] / in[x];
        ASSERT_NEAR(out[o + 1] / in[x + 1], now, 1e-6f) << "both channels share one gain, frame " << i;
        if (gain - now > largestStep) {
            largestStep = gain - now;
            stepAt = i;
        }
        gain = now;
        if (i < burst.onset - delay) {
            ASSERT_EQ(now, 1.0f) << "quiet frame " << i << " passes untouched";
        }
        if (i >= burst.onset) {
            ASSERT_NEAR(std::fabs(out[o]), LIMIT_CEILING, 1e-4f) << "the burst sits at the ceiling, frame " << i;
        }
    }
    EXPECT_LE(largestStep, LARGEST_GAIN_STEP) << "the gain fell by " << largestStep << " at frame " << stepAt;
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, LimiterBurst,
    ::testing::Values(Burst{"FirstFrameOfADeviceBuffer", 1024, 2048}, Burst{"FirstTwoMsOfADeviceBuffer", 1024, 2060},
                      Burst{"MidBuffer", 1024, 2600}, Burst{"BetweenBlocksOfOneLargeBuffer", 8192, 2048},
                      Burst{"BuffersShorterThanTheLookAhead", 16, 2048}, Burst{"OddBufferSize", 441, 2205}),
    [](const ::testing::TestParamInfo<Burst>& info) { return info.param.where; });

} // namespace
