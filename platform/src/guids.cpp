// Class and interface identifiers. Only their identity matters to the
// game: each names one object kind of this platform.
#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dmusic.h"
#include "platform/dsound.h"

namespace {
// The ids differ only in their third field. The number is cut to 16 bits, so 0x0100 and 0x10100
// would give the same id; a new one needs a value whose low 16 bits are not yet used below.
constexpr GUID make(DWORD n) { return GUID{0x4d6f7276u, 0x616e, static_cast<WORD>(n), {0x80, 0, 0, 0, 0, 0, 0, 0}}; }
} // namespace

const IID IID_IUnknown = make(0x0000);

const CLSID CLSID_DirectDraw = make(0x0100);
const IID IID_IDirectDraw7 = make(0x0101);
const IID IID_IDirectDrawSurface7 = make(0x0102);
const IID IID_IDirectDrawClipper = make(0x0103);

const IID IID_IDirectInput7A = make(0x0200);
const IID IID_IDirectInputDevice7A = make(0x0201);
const GUID GUID_SysKeyboard = make(0x0202);
const GUID GUID_SysMouse = make(0x0203);

const CLSID CLSID_DirectMusicLoader = make(0x0300);
const CLSID CLSID_DirectMusicPerformance = make(0x0301);
const CLSID CLSID_DirectMusicSegment = make(0x0302);
const IID IID_IDirectMusicLoader = make(0x0303);
const IID IID_IDirectMusicPerformance = make(0x0304);
const IID IID_IDirectMusicSegment = make(0x0305);
const GUID GUID_DirectMusicAllTypes = make(0x0306);
const GUID GUID_StandardMIDIFile = make(0x0307);
const GUID GUID_Download = make(0x0308);
const GUID GUID_Unload = make(0x0309);

// The fourth field is the size in bytes of the state block that GetDeviceState fills: 256 for the
// keyboard, one byte a key. The object table is null, so the layout cannot be read from here.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, DIDF_RELAXIS, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE2), 11, nullptr};
