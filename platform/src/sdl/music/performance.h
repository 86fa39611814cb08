// What the DirectMusic loader (music/loader.cpp) needs of the performance's
// file (music/performance.cpp): a segment to hold the song it read.
#pragma once

#include "platform/dmusic.h"
#include "sound/midi_file.h"

namespace platform::sdl {

// A new segment that plays `song`.
IDirectMusicSegment* createSegment(MidiSong song);

} // namespace platform::sdl
