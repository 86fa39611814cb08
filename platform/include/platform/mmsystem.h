// Multimedia file I/O for RIFF files.
#pragma once

#include "platform/windows.h"

using FOURCC = DWORD;
using MMRESULT = UINT;
// Left incomplete on purpose: it only gives HMMIO a pointer type of its own, so other handles
// cannot be passed in its place.
struct HMMIO__;
using HMMIO = HMMIO__*;

// Puts the first character in the lowest byte, matching a tag read from a file on a little-endian
// machine: 'R','I','F','F' gives 0x46464952. Going through BYTE first keeps a negative char from
// spreading its sign over the other bytes.
inline constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
// These codes are small positive numbers, so FAILED() would take 257 for success; compare with
// MMSYSERR_NOERROR instead.
inline constexpr MMRESULT MMIOERR_BASE = 256;
inline constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
inline constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
inline constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
inline constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
inline constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;

inline constexpr DWORD MMIO_READ = 0x00000000;
inline constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
// With one of these flags mmioDescend searches for a chunk: FINDCHUNK matches ckid, while FINDRIFF
// and FINDLIST match fccType. Set that field before the call.
inline constexpr UINT MMIO_FINDCHUNK = 0x0010;
inline constexpr UINT MMIO_FINDRIFF = 0x0020;
inline constexpr UINT MMIO_FINDLIST = 0x0040;

struct MMCKINFO {
    FOURCC ckid;
    // Counts the data after the 8-byte chunk header, without the pad byte that follows an odd
    // size.
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

struct MMIOINFO; // never used by the game; always passed as null

HMMIO mmioOpenA(LPSTR path, MMIOINFO* info, DWORD flags);
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Returns the number of bytes read, which may be fewer than asked near the end of the file, or -1
// on failure.
LONG mmioRead(HMMIO file, char* buffer, LONG bytes);
// origin: SEEK_SET, SEEK_CUR or SEEK_END of <cstdio>.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Moves to the end of a chunk entered with mmioDescend, so that the next search starts at the
// following chunk.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
