// One standard MIDI file as a music segment played on the context's
// performance.
#pragma once

#include "media/media_context.h"

struct MusicTrack {
    MediaContext* context = nullptr;
    IDirectMusicPerformance* performance = nullptr;
    IDirectMusicSegment* segment = nullptr;
    IDirectMusicSegmentState* segmentState = nullptr;

    MediaResult load(MediaContext& context, const char* path);
    bool isPlaying();
    void play();
    void unload();
};
