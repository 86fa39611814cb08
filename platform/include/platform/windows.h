// Base declarations of the Windows-style interfaces the game is written
// against: plain types, handles, result codes, COM, the window and message
// functions, GDI and the few C run-time extras the game uses.
//
// Written for this game alone; everything here is implemented by the
// replaceable backend in platform/backend.h.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- plain types -----------------------------------------------------------
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = int;
using BOOL = int;
using LONGLONG = std::int64_t;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = std::uint16_t;
using COLORREF = DWORD;
using WCHAR = char16_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using HANDLE = void*;
using HGDIOBJ = void*;

// BOOL is a plain int and any nonzero value means true, so test for nonzero rather than equality
// with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque pointers, each of its own type.
struct HWND__;
// Each handle points to a different incomplete type, so mixing an HDC with an HWND does not
// compile. HANDLE and HGDIOBJ are void*: a bitmap handle converts to them silently, but the way
// back needs a cast.
struct HINSTANCE__;
struct HDC__;
struct HICON__;
struct HBRUSH__;
struct HBITMAP__;
struct HMENU__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HDC = HDC__*;
using HICON = HICON__*;
using HCURSOR = HICON__*;
using HBRUSH = HBRUSH__*;
using HBITMAP = HBITMAP__*;
using HMENU = HMENU__*;

// ---- result codes ----------------------------------------------------------
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// Only the sign counts: S_FALSE is 1 and therefore a success, so code that must tell it from S_OK
// has to compare the value itself.
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// ---- geometry and messages ---------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};

// right and bottom lie just outside the area, so the width is right - left: 10 to 74 covers 64
// pixels.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    // WPARAM and LPARAM are as wide as a pointer, and their meaning depends on message.
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;

// PM_NOREMOVE leaves the message queued, so the next peek finds it again; a loop that handles
// messages needs PM_REMOVE to get past it.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// ---- window classes and windows --------------------------------------------
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
    UINT cbSize; // WND_CLASS_SIZE
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
// The record's size in a 32-bit build, where its four ints and eight pointers
// take 4 bytes each: what the game passes, and what RegisterClassExA checks.
inline constexpr UINT WND_CLASS_SIZE = 48;
// 4 * 4 + 8 * 4 = 48. On a 64-bit build sizeof is 80, so cbSize must come from the constant.
static_assert(WND_CLASS_SIZE == 4 * sizeof(UINT) + 8 * 4);
// Holds only if the compiler adds no padding, with either pointer size: 16 + 32 or 16 + 64 bytes.
static_assert(sizeof(WNDCLASSEXA) == 4 * sizeof(UINT) + 8 * sizeof(void*));

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;

inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;

// BeginPaint fills this in, and the same record goes to EndPaint to close the paint.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Resource identifiers passed where a name is expected.
inline const LPCSTR IDI_APPLICATION = reinterpret_cast<LPCSTR>(std::uintptr_t{32512});
// The pointer carries a number, not text, and must never be read as a string. It may equal
// IDI_APPLICATION because cursors and icons are looked up by separate functions. reinterpret_cast
// is not allowed in a constant expression, hence const and not constexpr.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(std::uintptr_t{32512});

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr int IDOK = 1;

inline constexpr UINT CP_ACP = 0;
inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;

// Counts the terminating zero, which leaves 259 characters for the path.
inline constexpr int MAX_PATH = 260;

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
int ShowCursor(BOOL show);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// Waits for input of the kinds in `wakeMask` (QS_ values) that came since the
// devices were last read, or for the time to pass. With no handles:
// WAIT_OBJECT_0 when input came, WAIT_TIMEOUT when the time passed, and
// WAIT_IO_COMPLETION when the wait was cut short for the message loop's sake
// (a pause began, a message was posted).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
inline constexpr DWORD QS_KEY = 0x0001;
inline constexpr DWORD QS_MOUSEMOVE = 0x0002;
inline constexpr DWORD QS_MOUSEBUTTON = 0x0004;
inline constexpr DWORD QS_RAWINPUT = 0x0400;
inline constexpr DWORD QS_INPUT = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_RAWINPUT;
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, WCHAR* wide, int wideChars);

// ---- GDI ---------------------------------------------------------------------
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr DWORD SRCCOPY = 0x00CC0020u;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT LR_LOADFROMFILE = 0x00000010;
inline constexpr UINT LR_CREATEDIBSECTION = 0x00002000;
// All bits are set, including the top byte that RGB() leaves zero, so it cannot be mistaken for a
// colour made there.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Red goes in the lowest byte, the reverse of the usual 0xRRGGBB notation: RGB(255, 128, 0) is
// 0x000080FF.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The length of one row in bytes, padding included; step from row to row with this and not
    // with a size worked out from bmWidth.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT load);
HDC CreateCompatibleDC(HDC reference);
// Returns the object that was selected before. Keep it and select it again before the new object
// or the DC is deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// For a bitmap, out is a BITMAP and bytes its size; 0 comes back on failure.
int GetObjectA(HANDLE object, int bytes, LPVOID out);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL DeleteDC(HDC dc);
BOOL DeleteObject(HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// length is the number of characters to draw, so the text is not measured up to its terminating
// zero.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
HGDIOBJ GetStockObject(int which);

// ---- COM -------------------------------------------------------------------
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// Compares by value, so two separate copies of an identifier match. The numeric fields are tested
// first and settle most mismatches before the byte loop runs.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
// Works out to 1 | 2 | 4 = 7.
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER;

extern const IID IID_IUnknown;

// Every platform object is an abstract class deriving from IUnknown; the
// holder of an interface owns one reference and gives it back with Release.
struct IUnknown {
    // On success the pointer in out carries a reference of its own, which the caller must release
    // in addition to the one it already held.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    // Gives up one reference and returns how many remain. The object may be gone afterwards, so
    // the pointer must not be used again.
    virtual ULONG Release() = 0;

  protected:
    // Protected and not virtual, so deleting through an IUnknown pointer does not compile; an
    // object's life ends through Release instead.
    ~IUnknown() = default;
};

// Goes before CoCreateInstance. Each successful call, S_FALSE included, is paired with one
// CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// clsid picks the class to create and iid the interface wanted from it; the pointer behind out
// must be of that interface type.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out);

// ---- C run-time extras -------------------------------------------------------
// Writes value in the given radix (2..36) with a leading '-' for negative
// decimal values; returns text.
char* itoa(int value, char* text, int radix);

// The game's `rand` and `srand` are a generator of the stand-in's own: every
// program that links the platform has its calls of rand and srand bound here
// at link time, while the shared libraries in the process (the synthesizer
// draws at start-up) keep the C library's. So no one else moves the game's
// draws, and the whole generator is one number that can be kept and put back.
// A linear congruential generator with 15-bit results, 0 to 32767.
namespace platform {
std::uint32_t randomState();
void setRandomState(std::uint32_t state);
} // namespace platform
