// Input interfaces: the DirectInput 7 keyboard and mouse.
#pragma once

#include "platform/windows.h"

// Supplies the constants, state blocks and interfaces for polling input devices.
// DirectInputCreateEx yields an IDirectInput7, whose CreateDeviceEx yields a device; the caller
// gives that device a data format and a cooperative level, acquires it, and then reads snapshots
// with GetDeviceState. The data format decides which state block is filled, and for the keyboard
// the DIK codes are the indices into that block.
inline constexpr HRESULT DI_OK = 0;
// These aliases share their values with the general COM codes, so either name matches in a
// comparison.
inline constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DIERR_GENERIC = E_FAIL;
inline constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
inline constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
// Reading a device that has not been acquired gives this code. Like DIERR_INPUTLOST, it calls for
// Acquire and another read rather than a new device.
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);

// The high byte is the major version, so 0x0700 means 7.0. It is the version argument of
// DirectInputCreateEx.
inline constexpr DWORD DIRECTINPUT_VERSION = 0x0700;

// SetCooperativeLevel takes one of the first two flags joined with one of the last two:
// NONEXCLUSIVE with FOREGROUND is 0x6.
inline constexpr DWORD DISCL_EXCLUSIVE = 0x00000001;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002;
inline constexpr DWORD DISCL_FOREGROUND = 0x00000004;
inline constexpr DWORD DISCL_BACKGROUND = 0x00000008;

inline constexpr DWORD DIDF_ABSAXIS = 0x00000001;
inline constexpr DWORD DIDF_RELAXIS = 0x00000002;

// Three 4-byte axes and eight button bytes make the 20 bytes asserted below. With c_dfDIMouse2 the
// axes hold movement since the previous read, so a skipped or repeated read changes what the
// caller sees.
struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    // A button is down when the high bit, 0x80, of its byte is set; test that bit rather than
    // comparing with 1.
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

// Eight LONGs, four DWORDs and 128 button bytes come to 176; three more groups of eight LONGs add
// 96, giving 272. Reordering or resizing a field breaks the match with the data format.
struct DIJOYSTATE2 {
    LONG lX, lY, lZ;
    LONG lRx, lRy, lRz;
    LONG rglSlider[2];
    // Hat directions in hundredths of a degree clockwise from up, so 9000 is right. A centred hat
    // reads as all ones, not 0, because 0 means up.
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX, lVY, lVZ;
    LONG lVRx, lVRy, lVRz;
    LONG rglVSlider[2];
    LONG lAX, lAY, lAZ;
    LONG lARx, lARy, lARz;
    LONG rglASlider[2];
    LONG lFX, lFY, lFZ;
    LONG lFRx, lFRy, lFRz;
    LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

// A device's data format: the size of the state block it delivers.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    // Bytes in one state block. The size passed to GetDeviceState has to agree with it: 256 for
    // the keyboard, 20 for the mouse.
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};

extern const DIDATAFORMAT c_dfDIKeyboard; // 256-byte key state
extern const DIDATAFORMAT c_dfDIMouse2;   // DIMOUSESTATE2, relative axes

extern const IID IID_IDirectInput7A;
extern const IID IID_IDirectInputDevice7A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// The data format must be set before Acquire, and both it and the cooperative level can be changed
// only while the device is not acquired.
struct IDirectInputDevice7 : IUnknown {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Fills the block with the state at this moment, not a queue of events, so a press and release
    // between two reads leaves no trace in a keyboard block.
    virtual HRESULT GetDeviceState(DWORD bytes, LPVOID state) = 0;
};

struct IDirectInput7 : IUnknown {
    // The iid selects the interface written to out, and the caller owns the reference it receives.
    virtual HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* out, IUnknown* outer) = 0;
};

// Forwards to the installed Backend, so a test double can observe the call or make it fail.
HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer);

// Key codes: physical keys of a standard keyboard.
inline constexpr BYTE DIK_ESCAPE = 0x01;
// From here to DIK_9 the code is the digit plus one: DIK_5 is 0x06.
inline constexpr BYTE DIK_1 = 0x02;
inline constexpr BYTE DIK_2 = 0x03;
inline constexpr BYTE DIK_3 = 0x04;
inline constexpr BYTE DIK_4 = 0x05;
inline constexpr BYTE DIK_5 = 0x06;
inline constexpr BYTE DIK_6 = 0x07;
inline constexpr BYTE DIK_7 = 0x08;
inline constexpr BYTE DIK_8 = 0x09;
inline constexpr BYTE DIK_9 = 0x0A;
// Zero follows nine, as on the keyboard, so the digit-plus-one rule does not cover it; 0 + 1 would
// give DIK_ESCAPE.
inline constexpr BYTE DIK_0 = 0x0B;
inline constexpr BYTE DIK_MINUS = 0x0C;
inline constexpr BYTE DIK_EQUALS = 0x0D;
inline constexpr BYTE DIK_BACK = 0x0E;
inline constexpr BYTE DIK_TAB = 0x0F;
// Letters follow the keyboard rows, not the alphabet. DIK_A + 1 is DIK_S, so a letter cannot be
// turned into a code by arithmetic.
inline constexpr BYTE DIK_Q = 0x10;
inline constexpr BYTE DIK_W = 0x11;
inline constexpr BYTE DIK_E = 0x12;
inline constexpr BYTE DIK_R = 0x13;
inline constexpr BYTE DIK_T = 0x14;
inline constexpr BYTE DIK_Y = 0x15;
inline constexpr BYTE DIK_U = 0x16;
inline constexpr BYTE DIK_I = 0x17;
inline constexpr BYTE DIK_O = 0x18;
inline constexpr BYTE DIK_P = 0x19;
inline constexpr BYTE DIK_LBRACKET = 0x1A;
inline constexpr BYTE DIK_RBRACKET = 0x1B;
inline constexpr BYTE DIK_RETURN = 0x1C;
inline constexpr BYTE DIK_LCONTROL = 0x1D;
inline constexpr BYTE DIK_A = 0x1E;
inline constexpr BYTE DIK_S = 0x1F;
inline constexpr BYTE DIK_D = 0x20;
inline constexpr BYTE DIK_F = 0x21;
inline constexpr BYTE DIK_G = 0x22;
inline constexpr BYTE DIK_H = 0x23;
inline constexpr BYTE DIK_J = 0x24;
inline constexpr BYTE DIK_K = 0x25;
inline constexpr BYTE DIK_L = 0x26;
inline constexpr BYTE DIK_SEMICOLON = 0x27;
inline constexpr BYTE DIK_APOSTROPHE = 0x28;
inline constexpr BYTE DIK_GRAVE = 0x29;
inline constexpr BYTE DIK_LSHIFT = 0x2A;
inline constexpr BYTE DIK_BACKSLASH = 0x2B;
inline constexpr BYTE DIK_Z = 0x2C;
inline constexpr BYTE DIK_X = 0x2D;
inline constexpr BYTE DIK_C = 0x2E;
inline constexpr BYTE DIK_V = 0x2F;
inline constexpr BYTE DIK_B = 0x30;
inline constexpr BYTE DIK_N = 0x31;
inline constexpr BYTE DIK_M = 0x32;
inline constexpr BYTE DIK_COMMA = 0x33;
inline constexpr BYTE DIK_PERIOD = 0x34;
inline constexpr BYTE DIK_SLASH = 0x35;
inline constexpr BYTE DIK_RSHIFT = 0x36;
inline constexpr BYTE DIK_MULTIPLY = 0x37;
// MENU is the Alt key.
inline constexpr BYTE DIK_LMENU = 0x38;
inline constexpr BYTE DIK_SPACE = 0x39;
inline constexpr BYTE DIK_CAPITAL = 0x3A;
// F1 to F10 are consecutive, 0x3B to 0x44, but F11 and F12 are at 0x57 and 0x58, so a loop over
// function keys needs two ranges.
inline constexpr BYTE DIK_F1 = 0x3B;
inline constexpr BYTE DIK_F2 = 0x3C;
inline constexpr BYTE DIK_F3 = 0x3D;
inline constexpr BYTE DIK_F4 = 0x3E;
inline constexpr BYTE DIK_F5 = 0x3F;
inline constexpr BYTE DIK_F6 = 0x40;
inline constexpr BYTE DIK_F7 = 0x41;
inline constexpr BYTE DIK_F8 = 0x42;
inline constexpr BYTE DIK_F9 = 0x43;
inline constexpr BYTE DIK_F10 = 0x44;
inline constexpr BYTE DIK_NUMLOCK = 0x45;
inline constexpr BYTE DIK_SCROLL = 0x46;
// The keypad runs row by row from the top, with subtract and add closing the first two rows.
// DIK_NUMPAD7 + 1 is 8, but + 3 is subtract.
inline constexpr BYTE DIK_NUMPAD7 = 0x47;
inline constexpr BYTE DIK_NUMPAD8 = 0x48;
inline constexpr BYTE DIK_NUMPAD9 = 0x49;
inline constexpr BYTE DIK_SUBTRACT = 0x4A;
inline constexpr BYTE DIK_NUMPAD4 = 0x4B;
inline constexpr BYTE DIK_NUMPAD5 = 0x4C;
inline constexpr BYTE DIK_NUMPAD6 = 0x4D;
inline constexpr BYTE DIK_ADD = 0x4E;
inline constexpr BYTE DIK_NUMPAD1 = 0x4F;
inline constexpr BYTE DIK_NUMPAD2 = 0x50;
inline constexpr BYTE DIK_NUMPAD3 = 0x51;
inline constexpr BYTE DIK_NUMPAD0 = 0x52;
inline constexpr BYTE DIK_DECIMAL = 0x53;
// The extra key that 102-key keyboards have beside the left Shift.
inline constexpr BYTE DIK_OEM_102 = 0x56;
inline constexpr BYTE DIK_F11 = 0x57;
inline constexpr BYTE DIK_F12 = 0x58;
// No key of ours gives the two media keys: they are a controller's shoulder
// buttons, previous and next weapon.
inline constexpr BYTE DIK_PREVTRACK = 0x90;
inline constexpr BYTE DIK_NEXTTRACK = 0x99;
// Many codes from here on are a main code plus 0x80: DIK_RETURN 0x1C gives 0x9C, and DIK_LCONTROL
// 0x1D gives 0x9D. The two keys of such a pair stay distinct in the state block.
inline constexpr BYTE DIK_NUMPADENTER = 0x9C;
inline constexpr BYTE DIK_RCONTROL = 0x9D;
inline constexpr BYTE DIK_DIVIDE = 0xB5;
inline constexpr BYTE DIK_SYSRQ = 0xB7;
inline constexpr BYTE DIK_RMENU = 0xB8;
inline constexpr BYTE DIK_PAUSE = 0xC5;
// The navigation keys mirror the keypad in the same way: Home is DIK_NUMPAD7 0x47 plus 0x80, and
// Down is DIK_NUMPAD2 0x50 plus 0x80.
inline constexpr BYTE DIK_HOME = 0xC7;
inline constexpr BYTE DIK_UP = 0xC8;
// Page Up; DIK_NEXT is Page Down.
inline constexpr BYTE DIK_PRIOR = 0xC9;
inline constexpr BYTE DIK_LEFT = 0xCB;
inline constexpr BYTE DIK_RIGHT = 0xCD;
inline constexpr BYTE DIK_END = 0xCF;
inline constexpr BYTE DIK_DOWN = 0xD0;
inline constexpr BYTE DIK_NEXT = 0xD1;
inline constexpr BYTE DIK_INSERT = 0xD2;
inline constexpr BYTE DIK_DELETE = 0xD3;
inline constexpr BYTE DIK_LWIN = 0xDB;
inline constexpr BYTE DIK_RWIN = 0xDC;
// The highest code here, 221, still fits the 256-byte key state. Codes above 127 turn negative in
// a signed char, so keep them in a BYTE when indexing.
inline constexpr BYTE DIK_APPS = 0xDD;
