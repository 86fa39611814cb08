// What the DirectMusic loader (midi_loader.cpp) needs of the performance's
// file (midi_performance.cpp): a segment to hold the song it read.
#pragma once

#include "midi_file.h"
#include "platform/dmusic.h"

namespace platform::sdl {

// A new segment that plays `song`.
IDirectMusicSegment* createSegment(MidiSong song);

} // namespace platform::sdl
