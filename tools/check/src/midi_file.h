// A reader for standard MIDI files that says in plain words what keeps one
// from being a standard MIDI file the game can play.
#pragma once

#include "bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace check {

struct MidiReport {
    // What is wrong, most serious first.
    std::vector<std::string> problems;
    bool haveHeader = false;
    int format = 0;
    int tracks = 0; // as the header declares
    int division = 0;
};

MidiReport readMidi(Bytes bytes);

} // namespace check
