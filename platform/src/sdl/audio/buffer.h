// The sound buffers DirectSound hands out.
#pragma once

#include "platform/dsound.h"

#include <cstdint>
#include <memory>

namespace platform::sdl {

class AudioOutput;

// A buffer of `bytes` bytes in `data` (already allocated, filled with silence
// here) in a format DirectSound has checked, mixed into `output`.
IDirectSoundBuffer* newSoundBuffer(std::shared_ptr<AudioOutput> output, const WAVEFORMATEX& format, DWORD bytes,
                                   std::unique_ptr<std::uint8_t[]> data);

} // namespace platform::sdl
