// Sound interfaces: DirectSound static buffers.
#pragma once

#include "platform/windows.h"

// Declares what is needed to load a sound into memory and play it. DirectSoundCreate gives the
// IDirectSound, whose CreateSoundBuffer turns a DSBUFFERDESC and the WAVEFORMATEX it points to
// into a buffer. Samples are written between Lock and Unlock, after which the buffer can be
// rewound, played, stopped and asked for its status. Calls report through HRESULT, and results
// come back through pointer parameters.
inline constexpr HRESULT DS_OK = 0;
// This and the next two are other names for general codes, so a switch listing both names of one
// value would not compile.
inline constexpr HRESULT DSERR_GENERIC = E_FAIL;
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);

inline constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 2)
// The fields add up to 18 bytes. Without the 2-byte packing the DWORD members would round the size
// up to 20, and the assertion below would fail.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // For PCM this is nSamplesPerSec * nBlockAlign: 22050 Hz in 16-bit stereo has 4-byte blocks,
    // giving 88200.
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr DWORD DSBCAPS_STATIC = 0x00000002;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;

inline constexpr DWORD DSSCL_NORMAL = 0x00000001;
inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;
inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
// The looping bit differs from DSBPLAY_LOOPING: 4 in a status, 1 in a Play call.
inline constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

struct DSBUFFERDESC {
    DWORD dwSize; // DS_BUFFER_DESC_SIZE
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};
// The description's size in a 32-bit build, where lpwfxFormat takes 4 bytes:
// what the game passes, and what CreateSoundBuffer checks.
inline constexpr DWORD DS_BUFFER_DESC_SIZE = 36;
// Four DWORDs, a 4-byte pointer and the GUID make 16 + 4 + 16 = 36; with 8-byte pointers sizeof
// would be 40.
static_assert(DS_BUFFER_DESC_SIZE == offsetof(DSBUFFERDESC, dwReserved) + sizeof(DWORD) + 4 + sizeof(GUID));

struct IDirectSoundBuffer : IUnknown {
    // A range that runs past the end wraps to the start and comes back as two regions: 300 bytes
    // from offset 900 of a 1000-byte buffer give 100 and then 200. Without a wrap the second
    // region is null.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, DWORD* bytes1, LPVOID* region2, DWORD* bytes2,
                         DWORD flags) = 0;
    // Takes back the pointers Lock gave, with the byte counts actually written to each region.
    virtual HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Starts from the current position, so a sound that must begin again needs
    // SetCurrentPosition(0) first.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
};

struct IDirectSound : IUnknown {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) = 0;
};

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer);
