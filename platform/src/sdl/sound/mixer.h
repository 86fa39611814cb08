// Mixes the sound buffers' voices into the output: each voice plays its
// samples once or in a loop, resampled to the output rate.
//
// Not thread-safe by itself: the audio output holds its lock around every
// call, from the game thread and from the audio thread alike.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::sdl {

struct SoundVoice {
    // The buffer's own PCM, read in place: frames × channels, interleaved;
    // 8-bit unsigned or 16-bit signed little-endian samples.
    const std::uint8_t* bytes = nullptr;
    std::uint32_t frames = 0;
    int channels = 1;
    int bits = 8;
    std::uint32_t rate = 11025;
    bool playing = false;
    bool looping = false;
    // Being written by its owner: left out of mixing, and its time stands
    // still, until the writing is done.
    bool held = false;
    std::uint64_t position = 0; // in frames, 32.32 fixed point

    // The frame the voice is at.
    std::uint32_t frame() const { return static_cast<std::uint32_t>(position >> 32); }
};

class EffectMixer {
  public:
    explicit EffectMixer(int outputRate) : outputRate_(outputRate) {}

    // Voices take part in mixing from add to remove; the mixer does not own
    // them. Adding may allocate, mixing never does.
    void add(SoundVoice* voice);
    void remove(SoundVoice* voice);

    // Adds `frames` stereo frames of every playing voice into `out`, each
    // sample scaled by `gain`.
    void mix(float* out, int frames, float gain = 1.0f);
    // Moves every playing voice on by `frames` output frames, as mixing would,
    // without producing sound.
    void advance(std::uint64_t frames);

    int outputRate() const { return outputRate_; }

  private:
    std::uint64_t stepOf(const SoundVoice& voice) const;
    // Settles a voice that ran past its end: wraps a looping one, stops and
    // rewinds a one-shot one.
    static void settle(SoundVoice& voice);

    int outputRate_;
    std::vector<SoundVoice*> voices_;
};

} // namespace platform::sdl
