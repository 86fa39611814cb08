#include "sound/output.h"

#include "sound/port_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::sdl {
namespace {

std::weak_ptr<AudioOutput> shared;

// Each missing piece is reported once per run.
void reportOnce(bool& reported, const char* text) {
    if (!reported) {
        std::fprintf(stderr, "morvanta: %s\n", text);
        std::fflush(stderr);
        reported = true;
    }
}

bool noDeviceReported = false;

void reportNoDevice() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "no sound device (%s): sound and music are silent; install pipewire-pulse or "
                  "pulseaudio for a sound server",
                  SDL_GetError());
    reportOnce(noDeviceReported, text);
}

bool noSoundFontReported = false;

} // namespace

std::shared_ptr<AudioOutput> AudioOutput::acquire() {
    std::shared_ptr<AudioOutput> output = shared.lock();
    if (!output) {
        output.reset(new AudioOutput);
        shared = output;
    }
    return output;
}

AudioOutput::AudioOutput() : clock_(std::chrono::steady_clock::now()) {
    if (!soundWanted())
        return; // the player switched both off: time is kept without a device
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportNoDevice();
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = DEVICE_FRAMES;
    wanted.callback = &AudioOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device wants, so the
    // mixer always works at 44.1 kHz in 1024-frame buffers.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        reportNoDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
    if (device_ != 0) {
        if (deviceHeld_)
            SDL_UnlockAudioDevice(device_); // else closing would wait on the held thread for ever
        SDL_CloseAudioDevice(device_);      // waits for the callback to return
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::pauseAll(bool paused) {
    std::shared_ptr<AudioOutput> output = shared.lock();
    if (!output)
        return;
    if (output->device_ != 0) {
        // A paused SDL device still wakes its thread for every buffer, to
        // feed it silence. Held under its lock, the thread sleeps until the
        // pause ends and the device, given nothing, stops where it is.
        if (paused != output->deviceHeld_) {
            if (paused)
                SDL_LockAudioDevice(output->device_);
            else
                SDL_UnlockAudioDevice(output->device_);
            output->deviceHeld_ = paused;
        }
        return;
    }
    std::lock_guard guard(output->lock_);
    output->catchUp();
    output->paused_ = paused;
}

AudioOutput::Hold::Hold(AudioOutput& output) : guard_(output.lock_) {
    if (output.device_ == 0)
        output.catchUp();
}

void AudioOutput::catchUp() {
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - clock_).count();
    clock_ = now;
    if (elapsed <= 0 || paused_)
        return;
    // Whole frames move on; the rest carries over to the next catch-up.
    const std::uint64_t scaled = static_cast<std::uint64_t>(elapsed) * RATE + clockRemainder_;
    const std::uint64_t frames = scaled / 1000000000u;
    clockRemainder_ = scaled % 1000000000u;
    if (frames > 0) {
        mixer_.advance(frames);
        music_.advance(frames);
    }
}

void AudioOutput::prepareMusic() {
    if (musicPrepared_)
        return;
    musicPrepared_ = true;
    if (!musicWanted())
        return; // switched off: the songs keep their time without a synthesizer
    _fluid_synth_t* synth = nullptr;
    _fluid_hashtable_t* settings = nullptr;
    const char* soundFont = nullptr;
    const std::string chosen = chosenSoundFont();
    if (!MidiPlayer::makeSynth(RATE, chosen, &synth, &settings, &soundFont)) {
        if (!chosen.empty()) {
            char text[600];
            std::snprintf(text, sizeof text, "the SoundFont %.400s cannot be read: music is silent", chosen.c_str());
            reportOnce(noSoundFontReported, text);
        } else {
            reportOnce(noSoundFontReported, "no SoundFont in /usr/share/sounds/sf2 (TimGM6mb.sf2 or default-GM.sf2): "
                                            "music is silent; install timgm6mb-soundfont");
        }
        return;
    }
    std::lock_guard guard(lock_);
    music_.adoptSynth(synth, settings);
}

std::shared_ptr<AudioOutput> AudioOutput::current() { return shared.lock(); }

std::string AudioOutput::reloadMusic() {
    if (!musicWanted() || !musicPrepared_)
        return ""; // loaded when the music first plays
    _fluid_synth_t* synth = nullptr;
    _fluid_hashtable_t* settings = nullptr;
    const char* soundFont = nullptr;
    const std::string chosen = chosenSoundFont();
    // Made outside the lock: loading takes a while, the music plays on.
    if (!MidiPlayer::makeSynth(RATE, chosen, &synth, &settings, &soundFont))
        return chosen.empty() ? "no SoundFont could be loaded" : "the SoundFont " + chosen + " does not load";
    std::lock_guard guard(lock_);
    music_.replaceSynth(synth, settings);
    return "";
}

namespace {
constexpr int PREVIEW_FRAMES = AudioOutput::RATE * 3 / 20; // 0.15 s
constexpr float PREVIEW_HZ = 660.0f;
} // namespace

void AudioOutput::preview() {
    if (device_ == 0)
        return;
    {
        std::lock_guard guard(lock_);
        previewLeft_ = PREVIEW_FRAMES;
        previewAt_ = 0;
        previewing_ = true;
    }
    const bool held = deviceHeld_;
    if (held)
        SDL_UnlockAudioDevice(device_);
    // The tone, and a buffer more for the device to take it.
    SDL_Delay(static_cast<Uint32>(1000 * (PREVIEW_FRAMES + 2 * DEVICE_FRAMES) / RATE));
    {
        std::lock_guard guard(lock_);
        previewLeft_ = 0;
        previewing_ = false;
    }
    if (held)
        SDL_LockAudioDevice(device_);
}

void AudioOutput::render(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    if (previewing_) {
        // Only the tone: the game's sounds keep their place while it plays.
        const float level = EFFECT_GAIN * 0.5f * effectsGain();
        for (int i = 0; i < frames && previewLeft_ > 0; ++i, --previewLeft_, ++previewAt_) {
            const float t = static_cast<float>(previewAt_) / RATE;
            const float fade = std::min(1.0f, static_cast<float>(previewLeft_) / (RATE / 100.0f));
            const float v = level * fade * std::sin(6.2831853f * PREVIEW_HZ * t);
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        return;
    }
    // The player's volumes and the mute key scale the mix's own levels.
    renderMusic(music_, out, frames, MUSIC_GAIN * musicGain());
    mixer_.mix(out, frames, EFFECT_GAIN * effectsGain());
    limiter_.apply(out, frames);
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int bytes) {
    auto* output = static_cast<AudioOutput*>(self);
    std::lock_guard guard(output->lock_);
    output->render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

} // namespace platform::sdl
