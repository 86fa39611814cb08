// Songs written as note lists (see assets/README.md), saved as Standard MIDI Files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

constexpr int kTicksPerQuarter = 480;

struct Note {
    std::uint32_t start = 0, length = 0; // ticks
    int key = 60, velocity = 100;
};

struct Track {
    std::string name, where;
    int channel = 0; // 0-based; 9 is the drum channel
    int program = 0, volume = 100, pan = 64, reverb = 40, chorus = 0;
    std::vector<Note> notes;
    std::uint32_t length = 0; // ticks
};

struct Song {
    std::string title;
    double bpm = 120;
    int beatsPerBar = 4, beatUnit = 4;
    std::vector<Track> tracks;
    std::uint32_t length = 0;
    double seconds() const { return length / double(kTicksPerQuarter) * 60.0 / bpm; }
};

Song loadSong(const std::filesystem::path& file);
std::vector<std::uint8_t> encodeMidi(const Song& song);

// What a reader of the written file can tell about it.
struct MidiSummary {
    int format = -1, trackCount = 0, division = 0;
    double seconds = 0;
    int noteCount = 0;
    bool tempoInFirstTrack = false, notesInFirstTrack = false;
    int tracksWithoutEnd = 0;    // tracks whose last event is not End Of Track
    int hangingNotes = 0;        // note-ons never released
    int notesWithoutProgram = 0; // melodic notes sounding before their channel got a program
};
// Throws Error when the bytes are not a well-formed Standard MIDI File.
MidiSummary summarizeMidi(const std::vector<std::uint8_t>& bytes);

} // namespace assetgen
