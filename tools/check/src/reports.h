// What the checker says about sounds and music beyond the game's verdict,
// worked out from what the game's own readers found in the file.
#pragma once

#include "media/sound_effect.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace check {

// "mono 8-bit 11,025 Hz, 0.73 s", from the format the sound loader read;
// empty when it read none.
std::string describeWave(const WaveFile& wave);

// Why the sound loader stopped, in plain words; empty when it read the file.
std::string waveRefusalText(const WaveFile& wave);

// Why the game refuses a file its reader took: its sound buffer cannot be
// made at the data chunk's size.
std::string waveBufferRefusalText(const WaveFile& wave);

// What spoils a sound the loader takes: a format other than the one the
// game plays every sound in.
std::vector<std::string> waveWarnings(const WaveFile& wave);

struct MidiReport {
    bool read = false;
    std::string problem; // why the game's reader refuses the file
    int format = 0;
    int tracks = 0;
};

// Reads the file with the game's standard MIDI file reader.
MidiReport readMidi(std::span<const std::uint8_t> bytes);

// "format 1, 3 tracks".
std::string describeMidi(const MidiReport& report);

// What the game plays although the file breaks the standard.
std::vector<std::string> midiWarnings(const MidiReport& report);

} // namespace check
