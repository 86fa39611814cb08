// The last stage of the mix: a look-ahead limiter that holds every sample
// of a stereo mix at or below LIMIT_CEILING (-1 dBFS), so no number of
// overlapping sounds can clip.
#pragma once

#include <vector>

namespace platform::sdl {

inline constexpr float LIMIT_CEILING = 0.89f;

class Limiter {
  public:
    // Frames worked on at a time, whatever the size of the caller's buffer.
    static constexpr int BLOCK_FRAMES = 1024;

    explicit Limiter(int rate);

    // Scales `frames` stereo frames so that none exceeds LIMIT_CEILING: the
    // gain dips just before a peak and comes back slowly after it. What
    // comes out is what went in latency() frames earlier, so that a peak at
    // the very start of a buffer is still seen coming. Allocates nothing.
    void apply(float* out, int frames);

    // The look-ahead: the attack's length in frames.
    int latency() const { return lookahead_; }

    // The largest fall of the gain from one frame to the next.
    float attackStep() const { return attackStep_; }

  private:
    float attackStep_;
    float releaseStep_;
    int lookahead_;
    float gain_ = 1.0f;
    // The frames still held back, then the block being worked on.
    std::vector<float> held_;
    std::vector<float> gains_;
};

} // namespace platform::sdl
