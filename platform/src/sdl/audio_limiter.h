// The last stage of the mix: a look-ahead limiter that holds every sample
// of a stereo mix at or below LIMIT_CEILING (-1 dBFS), so no number of
// overlapping sounds can clip.
#pragma once

#include <array>

namespace platform::sdl {

inline constexpr float LIMIT_CEILING = 0.89f;

class Limiter {
  public:
    // How far ahead it looks: a peak is met within the block it falls in.
    static constexpr int BLOCK_FRAMES = 1024;

    explicit Limiter(int rate);

    // Scales `frames` stereo frames so that none exceeds LIMIT_CEILING: the
    // gain dips just before a peak and comes back slowly after it. Allocates
    // nothing.
    void apply(float* out, int frames);

  private:
    float attackStep_;
    float releaseStep_;
    float gain_ = 1.0f;
    std::array<float, BLOCK_FRAMES> gains_{};
};

} // namespace platform::sdl
