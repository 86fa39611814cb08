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

// Where the sound loader stopped reading a WAVE file.
enum class WaveRefusal {
    None,
    CannotOpen,
    NoWaveForm,     // no RIFF form "WAVE"
    NoFormatChunk,  // no "fmt " chunk in the form
    FormatCutShort, // the file ends before the 18 bytes of format read
    NotPcm,         // the format tag is not 1
    FormatUnended,  // the format chunk cannot be left
    NoDataChunk,    // no "data" chunk after the format chunk
    DataTooLarge,   // more than any sound buffer holds
    DataCutShort,   // the file ends inside the data chunk
};

// A WAVE file as the sound loader reads it.
struct WaveFile {
    WAVEFORMATEX format{}; // the 18 bytes at the start of the format chunk
    DWORD dataBytes = 0;   // the data chunk's size as declared
    LONG dataHeld = 0;     // how much of it the file holds
    WaveRefusal refusal = WaveRefusal::None;
};

// Reads the file SoundEffect::load plays, with the same platform calls and
// outcome: 0, 3 when it cannot be opened, 4 for any refusal.
MediaResult readWaveFile(const char* path, WaveFile& wave);
