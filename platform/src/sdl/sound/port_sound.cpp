/*
 * Turns the player's options and one process-wide mute flag into gain factors, worked out afresh
 * on each call, so a mute shows in the next gain asked for.
 */
#include "sound/port_sound.h"

#include "platform/port_options.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace platform::sdl {

namespace {

std::atomic<bool> mutedNow{false};

float volumeGain(int volume) {
    // Out-of-range volumes are clamped first: 50 gives 0.25, 150 gives 1.0 and -10 gives 0.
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
    // A failed exchange reloads the current value into was, so two toggles at once both count.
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

} // namespace platform::sdl
