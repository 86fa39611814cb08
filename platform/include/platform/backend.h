// The replaceable backend behind every free platform function.
//
// The game and its libraries call the free functions of the platform
// headers; each forwards to the installed Backend. The SDL backend is
// installed by default. Tests install a double to see every call and to make
// any of them fail.
#pragma once

#include "platform/dinput.h"
#include "platform/dsound.h"
#include "platform/mmsystem.h"
#include "platform/windows.h"

namespace platform {

class Backend {
  public:
    virtual ~Backend() = default;

    // COM
    virtual HRESULT CoInitialize(LPVOID reserved) = 0;
    virtual void CoUninitialize() = 0;
    virtual HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) = 0;
    virtual HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out,
                                        IUnknown* outer) = 0;
    virtual HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) = 0;

    // Windows and messages
    virtual ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) = 0;
    virtual HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                 LPVOID param) = 0;
    virtual BOOL DestroyWindow(HWND window) = 0;
    virtual BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) = 0;
    virtual BOOL TranslateMessage(const MSG* msg) = 0;
    virtual LRESULT DispatchMessageA(const MSG* msg) = 0;
    virtual LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void PostQuitMessage(int exitCode) = 0;
    virtual HDC BeginPaint(HWND window, PAINTSTRUCT* paint) = 0;
    virtual BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) = 0;
    virtual int ShowCursor(BOOL show) = 0;
    virtual int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) = 0;
    virtual DWORD GetTickCount() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    // A backend that hears no input only sleeps.
    virtual DWORD MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    virtual HICON LoadIconA(HINSTANCE instance, LPCSTR name) = 0;
    virtual HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) = 0;
    virtual int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, WCHAR* wide,
                                    int wideChars) = 0;

    // GDI
    virtual HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT load) = 0;
    virtual HDC CreateCompatibleDC(HDC reference) = 0;
    virtual HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) = 0;
    virtual int GetObjectA(HANDLE object, int bytes, LPVOID out) = 0;
    virtual BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) = 0;
    virtual BOOL DeleteDC(HDC dc) = 0;
    virtual BOOL DeleteObject(HGDIOBJ object) = 0;
    virtual COLORREF SetTextColor(HDC dc, COLORREF colour) = 0;
    virtual int SetBkMode(HDC dc, int mode) = 0;
    virtual BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) = 0;
    virtual HGDIOBJ GetStockObject(int which) = 0;

    // RIFF file I/O
    virtual HMMIO mmioOpenA(LPSTR path, MMIOINFO* info, DWORD flags) = 0;
    virtual MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) = 0;
    virtual LONG mmioRead(HMMIO file, char* buffer, LONG bytes) = 0;
    virtual LONG mmioSeek(HMMIO file, LONG offset, int origin) = 0;
    virtual MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags) = 0;
    virtual MMRESULT mmioClose(HMMIO file, UINT flags) = 0;
};

// The backend the free functions use now.
Backend& backend();

// Installs a backend; null reinstalls the SDL backend. Returns the previous one.
Backend* setBackend(Backend* replacement);

// The SDL backend, created on first use.
Backend& sdlBackend();

// Installs a backend for one scope.
class ScopedBackend {
  public:
    explicit ScopedBackend(Backend& replacement) : previous_(setBackend(&replacement)) {}
    ~ScopedBackend() { setBackend(previous_); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

  private:
    Backend* previous_;
};

} // namespace platform
