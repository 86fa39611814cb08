// One short sound held whole in one static platform buffer.
#pragma once

#include "media/media_context.h"

struct SoundEffect {
    MediaContext* context = nullptr;
    IDirectSoundBuffer* buffer = nullptr;

    MediaResult load(const char* path);
    MediaResult createBuffer(DWORD size, DWORD rate, int bits, int channels);
    MediaResult play(int loop);
    void release();
};
