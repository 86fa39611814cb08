// Not built yet: every call fails honestly until sound lands.
#include "sdl_backend.h"

namespace platform::sdl {
HMMIO SdlBackend::mmioOpenA(LPSTR, MMIOINFO*, DWORD) { return nullptr; }
MMRESULT SdlBackend::mmioDescend(HMMIO, MMCKINFO*, const MMCKINFO*, UINT) { return MMIOERR_CHUNKNOTFOUND; }
LONG SdlBackend::mmioRead(HMMIO, char*, LONG) { return -1; }
MMRESULT SdlBackend::mmioAscend(HMMIO, MMCKINFO*, UINT) { return MMIOERR_CANNOTSEEK; }
MMRESULT SdlBackend::mmioClose(HMMIO, UINT) { return MMIOERR_CANNOTCLOSE; }
} // namespace platform::sdl
