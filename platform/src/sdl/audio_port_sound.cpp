#include "audio_port_sound.h"

#include "midi_player.h"
#include "platform/port_options.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace platform::sdl {

namespace {

std::atomic<bool> mutedNow{false};

float volumeGain(int volume) {
    const float v = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
    return v * v;
}

} // namespace

bool soundWanted() { return portOptions().sound || portOptions().music; }

bool musicWanted() { return portOptions().music; }

float effectsGain() {
    if (!portOptions().sound || mutedNow.load(std::memory_order_relaxed))
        return 0.0f;
    return volumeGain(portOptions().soundVolume);
}

float musicGain() {
    if (!portOptions().music || mutedNow.load(std::memory_order_relaxed))
        return 0.0f;
    return volumeGain(portOptions().musicVolume);
}

void toggleMute() {
    bool was = mutedNow.load(std::memory_order_relaxed);
    while (!mutedNow.compare_exchange_weak(was, !was, std::memory_order_relaxed)) {
    }
}

bool muted() { return mutedNow.load(std::memory_order_relaxed); }

std::string chosenSoundFont() {
    if (!portOptions().soundFont.empty())
        return portOptions().soundFont;
    const char* variable = std::getenv(SOUND_FONT_VARIABLE);
    return variable ? variable : "";
}

void renderMusic(MidiPlayer& music, float* out, int frames, float gain) {
    if (gain == 1.0f) {
        music.render(out, frames);
        return;
    }
    // The synthesizer adds into its buffer, so it plays into a quiet one that
    // is then scaled; it keeps running even at 0, so the song's instruments
    // and held notes are right the moment the sound comes back.
    constexpr int CHUNK = 256;
    float part[2 * CHUNK];
    for (int done = 0; done < frames; done += CHUNK) {
        const int n = std::min(CHUNK, frames - done);
        std::fill(part, part + 2 * n, 0.0f);
        music.render(part, n);
        float* to = out + 2 * static_cast<std::ptrdiff_t>(done);
        for (int i = 0; i < 2 * n; ++i)
            to[i] += gain * part[i];
    }
}

} // namespace platform::sdl
