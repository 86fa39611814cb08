#include "sound/midi_player.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <span>

namespace platform::sdl {
namespace {

// Messages are sent at this granularity: 1.5 ms at 44.1 kHz, the block size
// the synthesizer itself works in.
constexpr int BLOCK_FRAMES = 64;
constexpr double TAIL_SECONDS = 2.0;

const char* const SOUND_FONTS[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

} // namespace

MidiPlayer::~MidiPlayer() {
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
}

bool MidiPlayer::makeSynth(int outputRate, const std::string& chosen, fluid_synth_t** synth,
                           fluid_settings_t** settings, const char** soundFont) {
    *synth = nullptr;
    *settings = nullptr;
    *soundFont = nullptr;
    // Only real errors reach stderr; the synthesizer's chatter does not.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_settings_t* s = new_fluid_settings();
    if (!s)
        return false;
    fluid_settings_setnum(s, "synth.sample-rate", outputRate);
    fluid_settings_setnum(s, "synth.gain", 0.5);
    fluid_settings_setint(s, "synth.threadsafe-api", 0); // every call is under the output's lock
    fluid_settings_setint(s, "synth.chorus.active", 0);
    // A bound on the voices bounds the cost of the densest passage; the
    // quietest voices give way first.
    fluid_settings_setint(s, "synth.polyphony", 64);
    fluid_synth_t* made = new_fluid_synth(s);
    if (!made) {
        delete_fluid_settings(s);
        return false;
    }
    // A player may name another General MIDI SoundFont; then it is the only
    // one tried, so a wrong name is heard as silence and reported, not
    // quietly replaced.
    // Static: the caller gets a pointer to the name that loaded.
    static std::string kept;
    kept = chosen;
    const char* const one[] = {kept.c_str()};
    // A SoundFont that does not load gets one line of ours, saying what the
    // player hears; the synthesizer's own would be a second.
    const fluid_log_function_t errors = fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    const guint complaints = g_log_set_handler(
        nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    bool loaded = false;
    for (const char* path : !kept.empty() ? std::span<const char* const>(one) : std::span(SOUND_FONTS)) {
        if (fluid_is_soundfont(path) && fluid_synth_sfload(made, path, 1) != FLUID_FAILED) {
            *soundFont = path;
            loaded = true;
            break;
        }
    }
    g_log_remove_handler(nullptr, complaints);
    fluid_set_log_function(FLUID_ERR, errors, nullptr);
    if (loaded) {
        *synth = made;
        *settings = s;
        return true;
    }
    delete_fluid_synth(made);
    delete_fluid_settings(s);
    return false;
}

void MidiPlayer::adoptSynth(fluid_synth_t* synth, fluid_settings_t* settings) {
    synth_ = synth;
    settings_ = settings;
}

void MidiPlayer::replaceSynth(fluid_synth_t* synth, fluid_settings_t* settings) {
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
    synth_ = synth;
    settings_ = settings;
    if (!song_)
        return;
    // Programs, controllers and bends: what a channel sounds like now.
    for (std::size_t i = 0; i < next_ && i < song_->events.size(); ++i) {
        const std::uint8_t kind = song_->events[i].status & 0xF0;
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xE0)
            send(song_->events[i]);
    }
}

void MidiPlayer::start(const MidiSong* song) {
    song_ = song;
    next_ = 0;
    position_ = 0;
    tailFrames_ = 0;
    resetPending_ = true;
    silencePending_ = false;
    finishIfEnded(false);
}

void MidiPlayer::stop() {
    song_ = nullptr;
    tailFrames_ = 0;
    silencePending_ = true;
}

void MidiPlayer::send(const MidiEvent& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, e.data1);
        break;
    case 0x90:
        if (e.data2 == 0)
            fluid_synth_noteoff(synth_, channel, e.data1);
        else
            fluid_synth_noteon(synth_, channel, e.data1, e.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, e.data1, e.data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, e.data1, e.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, e.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, e.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, (e.data2 << 7) | e.data1);
        break;
    case 0xF0:
        if (e.length > 0 && e.length <= static_cast<std::uint32_t>(INT32_MAX))
            fluid_synth_sysex(synth_, reinterpret_cast<const char*>(song_->sysexBytes.data() + e.sysex),
                              static_cast<int>(e.length), nullptr, nullptr, nullptr, 0);
        break;
    default:
        break;
    }
}

void MidiPlayer::dispatchUpTo(std::uint64_t frame, bool sound) {
    const std::vector<MidiEvent>& events = song_->events;
    while (next_ < events.size() && events[next_].frame <= frame) {
        if (sound)
            send(events[next_]);
        ++next_;
    }
}

// A song ends once its length has passed; the messages on its last frame
// (the note-offs of End of Track among them) still go out first, so its
// final notes die away in the tail instead of being cut.
void MidiPlayer::finishIfEnded(bool sound) {
    if (song_ && position_ >= song_->lengthFrames) {
        dispatchUpTo(UINT64_MAX, sound);
        song_ = nullptr;
        tailFrames_ = static_cast<std::uint64_t>(TAIL_SECONDS * outputRate_);
    }
}

void MidiPlayer::render(float* out, int frames) {
    if (!synth_) {
        advance(static_cast<std::uint64_t>(frames));
        return;
    }
    if (resetPending_) {
        fluid_synth_system_reset(synth_);
        resetPending_ = false;
        silencePending_ = false;
    }
    if (silencePending_) {
        fluid_synth_all_sounds_off(synth_, -1);
        silencePending_ = false;
    }
    if (!song_ && tailFrames_ == 0)
        return; // nothing sounds: spare the synthesizer's effects
    float left[BLOCK_FRAMES];
    float right[BLOCK_FRAMES];
    for (int done = 0; done < frames;) {
        int n = std::min(BLOCK_FRAMES, frames - done);
        if (song_) {
            dispatchUpTo(position_, true);
            finishIfEnded(true);
        }
        if (song_) {
            // The block stops short of the next message and of the song's
            // end, so each message is sent on its own frame.
            std::uint64_t until = song_->lengthFrames;
            if (next_ < song_->events.size())
                until = std::min(until, song_->events[next_].frame);
            n = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), until - position_));
            position_ += static_cast<std::uint64_t>(n);
        } else {
            tailFrames_ -= std::min<std::uint64_t>(tailFrames_, static_cast<std::uint64_t>(n));
        }
        fluid_synth_write_float(synth_, n, left, 0, 1, right, 0, 1);
        for (int i = 0; i < n; ++i) {
            out[2 * (done + i)] += left[i];
            out[2 * (done + i) + 1] += right[i];
        }
        done += n;
    }
    // Messages due on the next frame go out now, so a song that ends here is
    // over by the next question.
    if (song_) {
        dispatchUpTo(position_, true);
        finishIfEnded(true);
    }
}

void MidiPlayer::advance(std::uint64_t frames) {
    tailFrames_ -= std::min(tailFrames_, frames);
    if (!song_)
        return;
    position_ += frames;
    dispatchUpTo(position_, false);
    finishIfEnded(false);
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
