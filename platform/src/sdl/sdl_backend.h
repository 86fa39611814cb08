// The SDL backend: every free platform function on SDL2 and its companions.
// Its methods are spread over one source file per platform family.
#pragma once

#include "platform/backend.h"

struct SDL_Window;

namespace platform::sdl {

class SdlBackend final : public Backend {
  public:
    HRESULT CoInitialize(LPVOID reserved) override;
    void CoUninitialize() override;
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) override;
    HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer) override;
    HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) override;

    ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) override;
    HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) override;
    BOOL DestroyWindow(HWND window) override;
    BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) override;
    BOOL TranslateMessage(const MSG* msg) override;
    LRESULT DispatchMessageA(const MSG* msg) override;
    LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostQuitMessage(int exitCode) override;
    HDC BeginPaint(HWND window, PAINTSTRUCT* paint) override;
    BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) override;
    int ShowCursor(BOOL show) override;
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override;
    DWORD GetTickCount() override;
    void Sleep(DWORD milliseconds) override;
    DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                    DWORD wakeMask) override;
    HICON LoadIconA(HINSTANCE instance, LPCSTR name) override;
    HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) override;
    int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, WCHAR* wide,
                            int wideChars) override;

    HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT load) override;
    HDC CreateCompatibleDC(HDC reference) override;
    HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override;
    int GetObjectA(HANDLE object, int bytes, LPVOID out) override;
    BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) override;
    BOOL DeleteDC(HDC dc) override;
    BOOL DeleteObject(HGDIOBJ object) override;
    COLORREF SetTextColor(HDC dc, COLORREF colour) override;
    int SetBkMode(HDC dc, int mode) override;
    BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) override;
    HGDIOBJ GetStockObject(int which) override;

    HMMIO mmioOpenA(LPSTR path, MMIOINFO* info, DWORD flags) override;
    MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) override;
    LONG mmioRead(HMMIO file, char* buffer, LONG bytes) override;
    LONG mmioSeek(HMMIO file, LONG offset, int origin) override;
    MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags) override;
    MMRESULT mmioClose(HMMIO file, UINT flags) override;
};

// ---- shared between the families (sdl_internal) ----------------------------

// The SDL window behind a window handle, or null. There is at most one game
// window; its handle stays valid until DestroyWindow.
SDL_Window* windowFor(HWND window);
// The one live game window, or null.
HWND gameWindow();

// Object factories used by CoCreateInstance.
HRESULT createDirectDraw(REFIID iid, LPVOID* out);
HRESULT createMusicLoader(REFIID iid, LPVOID* out);
HRESULT createMusicPerformance(REFIID iid, LPVOID* out);

// Records why a platform call failed, as "<what>: <SDL's error>". The next
// message box prints it on stderr under its own text, so a player sees the
// underlying cause of a start-up failure.
void noteSdlFailure(const char* what);
// Makes sure SDL's video is up; false (with the cause noted) when there is no
// display.
bool ensureVideo();

} // namespace platform::sdl

namespace platform {
// Passes the player's switch between full screen and a window to the handler
// the program entry set, if any.
void notifyFullscreenChanged(bool fullscreen);
} // namespace platform
