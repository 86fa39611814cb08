// Music interfaces: the DirectMusic loader, segments and performance.
#pragma once

#include "platform/dsound.h"
#include "platform/windows.h"

using MUSIC_TIME = std::int32_t;
using REFERENCE_TIME = std::int64_t;

// These codes are written as unsigned hex because they exceed the largest signed 32-bit value. The
// cast keeps the bits, so the set top bit makes each one negative and FAILED() recognises it.
inline constexpr HRESULT DMUS_E_NOT_INIT = static_cast<HRESULT>(0x88781162u);
inline constexpr HRESULT DMUS_E_LOADER_FAILEDOPEN = static_cast<HRESULT>(0x88782001u);
inline constexpr HRESULT DMUS_E_LOADER_BADPATH = static_cast<HRESULT>(0x88782002u);
inline constexpr HRESULT DMUS_E_LOADER_FAILEDCREATE = static_cast<HRESULT>(0x88782003u);
inline constexpr HRESULT DMUS_E_LOADER_FORMATNOTSUPPORTED = static_cast<HRESULT>(0x88782004u);
inline constexpr HRESULT DMUS_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x88781172u);
inline constexpr HRESULT DMUS_E_TYPE_UNSUPPORTED = static_cast<HRESULT>(0x88781152u);

// Bits for dwValidData, combined with OR. A description found by class and file name, for example,
// carries 0x02 | 0x10 = 0x12.
inline constexpr DWORD DMUS_OBJ_OBJECT = 0x00000001;
inline constexpr DWORD DMUS_OBJ_CLASS = 0x00000002;
inline constexpr DWORD DMUS_OBJ_NAME = 0x00000004;
inline constexpr DWORD DMUS_OBJ_CATEGORY = 0x00000008;
inline constexpr DWORD DMUS_OBJ_FILENAME = 0x00000010;
inline constexpr DWORD DMUS_OBJ_FULLPATH = 0x00000020;

// These limits count WCHAR elements, not bytes, and include the terminating zero: 64 elements take
// 128 bytes and leave room for 63 characters.
inline constexpr int DMUS_MAX_NAME = 64;
inline constexpr int DMUS_MAX_CATEGORY = 64;
inline constexpr int DMUS_MAX_FILENAME = MAX_PATH;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct DMUS_VERSION {
    DWORD dwVersionMS;
    DWORD dwVersionLS;
};

// Declaring the name is enough, since DMUS_OBJECTDESC only holds a pointer to it.
struct IStream;

struct DMUS_OBJECTDESC {
    DWORD dwSize; // DMUS_OBJECT_DESC_SIZE
    // The DMUS_OBJ_* bits that say which other fields hold a value; a field filled in without its
    // bit does not count.
    DWORD dwValidData;
    GUID guidObject;
    GUID guidClass;
    FILETIME ftDate;
    DMUS_VERSION vVersion;
    WCHAR wszName[DMUS_MAX_NAME];
    WCHAR wszCategory[DMUS_MAX_CATEGORY];
    WCHAR wszFileName[DMUS_MAX_FILENAME];
    LONGLONG llMemLength;
    BYTE* pbMemData;
    IStream* pStream;
};
// The description's size in a 32-bit build, where its two pointers take 4
// bytes each: what the game passes, and what the loader checks.
inline constexpr DWORD DMUS_OBJECT_DESC_SIZE = 848;
// No pointer comes before llMemLength, so its offset is 832 in 32-bit and 64-bit builds alike; 832
// + 8 + 2 * 4 = 848. With 8-byte pointers sizeof gives 856 instead, so dwSize must be set from the
// constant and not from sizeof.
static_assert(DMUS_OBJECT_DESC_SIZE == offsetof(DMUS_OBJECTDESC, llMemLength) + sizeof(LONGLONG) + 2 * 4);

extern const CLSID CLSID_DirectMusicLoader;
extern const CLSID CLSID_DirectMusicPerformance;
extern const CLSID CLSID_DirectMusicSegment;
extern const IID IID_IDirectMusicLoader;
extern const IID IID_IDirectMusicPerformance;
extern const IID IID_IDirectMusicSegment;
extern const GUID GUID_DirectMusicAllTypes;
extern const GUID GUID_StandardMIDIFile;
extern const GUID GUID_Download;
extern const GUID GUID_Unload;

// These add nothing to IUnknown: the code can hold, pass on and release such objects, but has no
// other call to make on them.
struct IDirectMusic : IUnknown {};
struct IDirectMusicPort : IUnknown {};
struct IDirectMusicSegmentState : IUnknown {};

struct IDirectMusicSegment : IUnknown {
    // param is the performance for the download, unload and MIDI-file
    // parameters the game sets.
    virtual HRESULT SetParam(REFGUID type, DWORD groupBits, DWORD index, MUSIC_TIME time, void* param) = 0;
};

struct IDirectMusicPerformance : IUnknown {
    virtual HRESULT Init(IDirectMusic** music, IDirectSound* sound, HWND window) = 0;
    virtual HRESULT AddPort(IDirectMusicPort* port) = 0;
    // The start is a 64-bit REFERENCE_TIME, while Stop takes a 32-bit MUSIC_TIME. The two are
    // different clocks, so a value from one must not be passed as the other.
    virtual HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, REFERENCE_TIME start,
                                IDirectMusicSegmentState** state) = 0;
    // The answer is in the result code: S_OK while playing, S_FALSE when not. Both pass
    // SUCCEEDED(), so compare with S_OK.
    virtual HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) = 0;
    virtual HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                         DWORD flags) = 0;
    virtual HRESULT CloseDown() = 0;
};

struct IDirectMusicLoader : IUnknown {
    // The type of the pointer behind out must match iid, because LPVOID* hides a mismatch from the
    // compiler.
    virtual HRESULT GetObject(DMUS_OBJECTDESC* desc, REFIID iid, LPVOID* out) = 0;
    virtual HRESULT SetSearchDirectory(REFGUID type, WCHAR* path, BOOL clear) = 0;
};
