// The one sound output of the process: an SDL audio device whose callback
// mixes the sound buffers' voices and the music synthesizer.
//
// DirectSound and the music performance share it; it opens with the first of
// them and closes with the last. Without a sound device it still keeps time:
// voices and songs advance with the clock, silently, so that a sound or a
// song ends when it would have ended.
#pragma once

#include "sound/limiter.h"
#include "sound/midi_player.h"
#include "sound/mixer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform::sdl {

// Levels of the mix, as linear gains; any volume setting scales these.
//
// The synthesizer plays the game's songs at about -32 dBFS RMS, too faint
// to carry: +12 dB brings them to about -20 dBFS RMS (peaks near -5 dBFS).
// The sound effects are 8-bit sounds made up to full scale; at -3 dB a
// shot sits about -13 dBFS RMS, some 7 dB above the music, and a lone
// effect keeps 3 dB of headroom. Everything is summed and goes through the
// limiter (sound/limiter.h), which holds every sample at or below -1 dBFS.
inline constexpr float EFFECT_GAIN = 0.7f;
inline constexpr float MUSIC_GAIN = 4.0f;

class AudioOutput {
  public:
    static constexpr int RATE = 44100;
    static constexpr int DEVICE_FRAMES = 1024;

    // The shared output, opened on first use.
    static std::shared_ptr<AudioOutput> acquire();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Holds the output still for the game thread: while a Hold lives, the
    // audio thread does not mix. Without a device, taking a Hold first moves
    // time on to now.
    class Hold {
      public:
        explicit Hold(AudioOutput& output);
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        std::lock_guard<std::mutex> guard_;
    };

    // Stops or restarts mixing on the output that is open, if any: voices
    // and the song hold their place, and the device is given nothing to
    // play meanwhile. Called on the game thread.
    static void pauseAll(bool paused);

    EffectMixer& mixer() { return mixer_; }
    MidiPlayer& music() { return music_; }
    bool hasDevice() const { return device_ != 0; }

    // Loads the SoundFont once; without one, music stays silent (and says so
    // once on stderr).
    void prepareMusic();
    // The output that is open, or null.
    static std::shared_ptr<AudioOutput> current();
    // Loads the SoundFont the options name now, in place of the one that
    // plays. Empty, or one line when it does not load (the old one stays).
    std::string reloadMusic();
    // A short tone at the effects' volume, heard even while paused (the
    // game's own voices and song stay where they are); returns once played.
    void preview();

    // One device buffer: clears `out` and mixes `frames` stereo frames into
    // it. What the audio callback runs; the caller holds the lock.
    void render(float* out, int frames);

  private:
    AudioOutput();
    static void callback(void* self, std::uint8_t* stream, int bytes);
    void catchUp();

    std::mutex lock_;
    EffectMixer mixer_{RATE};
    MidiPlayer music_{RATE};
    std::uint32_t device_ = 0;
    bool deviceHeld_ = false; // locked by the game thread for a pause
    bool musicPrepared_ = false;
    std::chrono::steady_clock::time_point clock_;
    std::uint64_t clockRemainder_ = 0;
    bool paused_ = false;
    // Frames of the preview tone still to play; while any are, only it is heard.
    bool previewing_ = false;
    int previewLeft_ = 0;
    int previewAt_ = 0;
    Limiter limiter_{RATE};
};

} // namespace platform::sdl
