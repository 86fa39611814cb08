// Plays one song at a time on a software synthesizer: sends the song's
// messages as their frames come and renders the synthesizer's sound.
//
// Without a SoundFont the song still advances in time, silently, so it ends
// when it would have ended. Not thread-safe by itself: the audio output holds
// its lock around every call.
#pragma once

#include "sound/midi_file.h"

#include <cstdint>
#include <string>

struct _fluid_synth_t;
struct _fluid_hashtable_t;

namespace platform::sdl {

class MidiPlayer {
  public:
    explicit MidiPlayer(int outputRate) : outputRate_(outputRate) {}
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Makes the synthesizer with `chosen`, the player's SoundFont, or when
    // that is empty with the first of the installed ones that loads;
    // false (playing silently from then on) when none does. Slow: done once,
    // before any song plays, outside the audio lock.
    static bool makeSynth(int outputRate, const std::string& chosen, _fluid_synth_t** synth,
                          _fluid_hashtable_t** settings, const char** soundFont);
    // Hands over a synthesizer made by makeSynth; the player owns it from now.
    void adoptSynth(_fluid_synth_t* synth, _fluid_hashtable_t* settings);
    bool hasSynth() const { return synth_ != nullptr; }
    // Takes another synthesizer in place of this one (a new SoundFont) and
    // gives it the song's channel settings so far, so the song plays on.
    void replaceSynth(_fluid_synth_t* synth, _fluid_hashtable_t* settings);

    // Starts the song from its beginning, replacing the one that plays.
    void start(const MidiSong* song);
    // Silences everything at once.
    void stop();
    // The song that plays, or null once it has ended or was stopped.
    const MidiSong* song() const { return song_; }

    // Adds `frames` stereo frames of the synthesizer into `out`.
    void render(float* out, int frames);
    // Moves the song on by `frames` without producing sound.
    void advance(std::uint64_t frames);

  private:
    void send(const MidiEvent& event);
    void dispatchUpTo(std::uint64_t frame, bool sound);
    void finishIfEnded(bool sound);

    int outputRate_;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_hashtable_t* settings_ = nullptr;
    const MidiSong* song_ = nullptr;
    std::size_t next_ = 0;
    std::uint64_t position_ = 0;
    // The synthesizer is only touched while rendering; requests wait here.
    bool resetPending_ = false;
    bool silencePending_ = false;
    // Frames still rendered after a song ends, for the notes dying away.
    std::uint64_t tailFrames_ = 0;
};

// Adds `frames` stereo frames of the music into `out`, multiplied by `gain`.
// Allocates nothing.
void renderMusic(MidiPlayer& music, float* out, int frames, float gain);

} // namespace platform::sdl
