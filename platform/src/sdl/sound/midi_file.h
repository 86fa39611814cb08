// Standard MIDI files: a strict reader that turns a file into a timed list of
// the channel and system-exclusive messages a synthesizer needs.
//
// The reader trusts nothing in the file: every length is checked against
// what is there, and sizes are bounded, so a damaged or hostile file is
// refused with a reason instead of read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sdl {

struct MidiEvent {
    std::uint64_t frame;  // output frame at which it sounds
    std::uint32_t sysex;  // system exclusive: offset of its bytes in MidiSong::sysexBytes
    std::uint32_t length; // system exclusive: number of bytes (without F0 and the closing F7)
    std::uint8_t status;  // 0x80..0xEF channel message, 0xF0 system exclusive
    std::uint8_t data1;
    std::uint8_t data2;
};

struct MidiSong {
    std::vector<MidiEvent> events; // in time order
    std::vector<std::uint8_t> sysexBytes;
    std::uint64_t lengthFrames = 0; // up to the last End of Track
    int format = 0;                 // 0, 1 or 2, from the header
    int tracks = 0;                 // as many as the header declares
};

// Limits on what a music file may hold; anything bigger is refused.
inline constexpr std::size_t MIDI_MAX_FILE_BYTES = 16u << 20;
inline constexpr std::size_t MIDI_MAX_EVENTS = 4u << 20;

// Reads a standard MIDI file (format 0, 1 or 2; tracks of format 2 play one
// after another) with times in frames at `outputRate`. False, with the
// reason in `why`, for anything that is not a well-formed file.
bool parseMidiFile(const std::uint8_t* data, std::size_t size, int outputRate, MidiSong& song, std::string* why);

} // namespace platform::sdl
