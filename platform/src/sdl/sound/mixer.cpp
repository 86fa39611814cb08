/*
 * Resamples 8-bit and 16-bit PCM voices to the output rate and adds them into a stereo float
 * buffer. A voice's 32.32 position is the state that both ways of moving time share: mixing reads
 * samples and steps it once per output frame, while advancing jumps it by the same step times the
 * frame count. Either way a loop wraps and a one-shot stops and rewinds, so a voice ends up in the
 * same place with or without a device.
 */
#include "sound/mixer.h"

#include <algorithm>

namespace platform::sdl {

void EffectMixer::add(SoundVoice* voice) {
    // A voice listed twice would be mixed twice and run at double speed.
    if (std::find(voices_.begin(), voices_.end(), voice) == voices_.end())
        voices_.push_back(voice);
}

void EffectMixer::remove(SoundVoice* voice) { std::erase(voices_, voice); }

std::uint64_t EffectMixer::stepOf(const SoundVoice& voice) const {
    // Source frames per output frame in 32.32: 11025 Hz into 44100 Hz gives 2^30, a quarter frame.
    return (std::uint64_t{voice.rate} << 32) / static_cast<std::uint64_t>(outputRate_);
}

void EffectMixer::settle(SoundVoice& voice) {
    const std::uint64_t end = std::uint64_t{voice.frames} << 32;
    if (voice.position < end)
        return;
    if (voice.looping && end > 0) {
        // The remainder keeps the overshoot, so a loop of 4 frames at 4.25 resumes at 0.25 and
        // holds its pitch.
        voice.position %= end;
    } else {
        voice.playing = false;
        voice.position = 0;
    }
}

namespace {

// Sample `index` of the voice's PCM as a float in [-1, 1).
float sampleAt(const SoundVoice& v, std::uint32_t index) {
    if (v.bits == 8)
        return (static_cast<int>(v.bytes[index]) - 128) * (1.0f / 128.0f);
    const std::uint8_t* p = v.bytes + 2 * std::size_t{index};
    // The cast restores the sign: bytes 00 80 form 0x8000, which becomes -32768 and so -1.0.
    return static_cast<std::int16_t>(p[0] | (p[1] << 8)) * (1.0f / 32768.0f);
}

} // namespace

void EffectMixer::mix(float* out, int frames, float gain) {
    for (SoundVoice* voice : voices_) {
        if (!voice->playing || voice->held)
            continue;
        if (!voice->bytes || voice->frames == 0) {
            voice->playing = false;
            continue;
        }
        SoundVoice& v = *voice;
        const std::uint64_t step = stepOf(v);
        // Cannot wrap below zero, as empty voices were passed over above.
        const std::uint32_t last = v.frames - 1;
        // A position set inside a trailing part-frame is past the last whole
        // frame: settled before anything is read.
        if (v.frame() > last) {
            settle(v);
            if (!v.playing)
                continue;
        }
        for (int i = 0; i < frames; ++i) {
            const std::uint32_t at = v.frame();
            // Linear interpolation towards the next frame: the start again
            // for a loop, silence after the end of a one-shot sound.
            const float t = static_cast<float>(static_cast<std::uint32_t>(v.position)) * (1.0f / 4294967296.0f);
            const std::uint32_t next = at < last ? at + 1 : 0;
            const bool hasNext = at < last || v.looping;
            float left;
            float right;
            if (v.channels == 1) {
                const float a = sampleAt(v, at);
                const float b = hasNext ? sampleAt(v, next) : 0.0f;
                left = right = a + (b - a) * t;
            } else {
                const float la = sampleAt(v, 2 * at);
                const float ra = sampleAt(v, 2 * at + 1);
                const float lb = hasNext ? sampleAt(v, 2 * next) : 0.0f;
                const float rb = hasNext ? sampleAt(v, 2 * next + 1) : 0.0f;
                left = la + (lb - la) * t;
                right = ra + (rb - ra) * t;
            }
            // Sums may leave [-1, 1]; AudioOutput::render runs the limiter after mixing.
            out[2 * i] += left * gain;
            out[2 * i + 1] += right * gain;
            v.position += step;
            if (v.frame() > last) {
                settle(v);
                if (!v.playing)
                    break;
            }
        }
    }
}

void EffectMixer::advance(std::uint64_t frames) {
    for (SoundVoice* voice : voices_) {
        if (!voice->playing || voice->held)
            continue;
        // 128 bits because the product can outgrow 64: at a step of 2^30, 2^34 frames already
        // reach 2^64.
        const unsigned __int128 end = static_cast<unsigned __int128>(voice->frames) << 32;
        const unsigned __int128 reached = voice->position + static_cast<unsigned __int128>(frames) * stepOf(*voice);
        if (reached < end) {
            voice->position = static_cast<std::uint64_t>(reached);
        } else if (voice->looping && end > 0) {
            voice->position = static_cast<std::uint64_t>(reached % end);
        } else {
            voice->playing = false;
            voice->position = 0;
        }
    }
}

} // namespace platform::sdl
