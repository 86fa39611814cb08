// The free platform functions, each forwarding to the installed backend.
#include "platform/backend.h"

namespace platform {
namespace {
// Null stands for the SDL backend, so the game runs without anything being installed first.
Backend* installed = nullptr;
}

// Looked up anew for each forwarded call, so a backend installed between two calls answers the
// second one. A caller that keeps the reference over a setBackend goes on using the old backend.
Backend& backend() { return installed ? *installed : sdlBackend(); }

// Returns what was installed before, which the caller hands back to undo its own replacement;
// nested replacements are undone in reverse order. Null, given or returned, means the SDL backend.
// Nothing is deleted here, so a replacement has to live until another takes its place.
Backend* setBackend(Backend* replacement) {
    Backend* previous = installed;
    installed = replacement;
    return previous;
}

} // namespace platform

using platform::backend;

// The call through backend() picks the member of the same name, so the function does not call
// itself. The rest forward in the same way.
HRESULT CoInitialize(LPVOID reserved) { return backend().CoInitialize(reserved); }
void CoUninitialize() { backend().CoUninitialize(); }
// A backend may put a wrapper in `out` in place of the object it made, as TappingBackend does for
// the music performance and the loader.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) {
    return backend().CoCreateInstance(clsid, outer, context, iid, out);
}
HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer) {
    return backend().DirectInputCreateEx(instance, version, iid, out, outer);
}
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) {
    return backend().DirectSoundCreate(device, out, outer);
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) { return backend().RegisterClassExA(windowClass); }
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return backend().CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                                     instance, param);
}
BOOL DestroyWindow(HWND window) { return backend().DestroyWindow(window); }
// A recording or replaying backend takes the main loop's unfiltered, removing peek as the start of
// a new frame, so a second such peek in the loop would split its frames.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    return backend().PeekMessageA(msg, window, filterMin, filterMax, removeMessage);
}
BOOL TranslateMessage(const MSG* msg) { return backend().TranslateMessage(msg); }
LRESULT DispatchMessageA(const MSG* msg) { return backend().DispatchMessageA(msg); }
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return backend().DefWindowProcA(window, message, wParam, lParam);
}
void PostQuitMessage(int exitCode) { backend().PostQuitMessage(exitCode); }
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) { return backend().BeginPaint(window, paint); }
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) { return backend().EndPaint(window, paint); }
int ShowCursor(BOOL show) { return backend().ShowCursor(show); }
// An unseen replay prints the text and returns IDOK at once, so IDOK does not prove that someone
// saw the box.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return backend().MessageBoxA(owner, text, caption, type);
}
// The first reading matters: the recorder keeps it as the random seed and the player gives it
// back. A reading added ahead of the game's own seeding would take its place.
DWORD GetTickCount() { return backend().GetTickCount(); }
// Returns at once in an unseen replay, where the clock moves on by being read instead.
void Sleep(DWORD milliseconds) { backend().Sleep(milliseconds); }
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return backend().MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
}
HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return backend().LoadIconA(instance, name); }
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return backend().LoadCursorA(instance, name); }
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, WCHAR* wide, int wideChars) {
    return backend().MultiByteToWideChar(codePage, flags, text, textBytes, wide, wideChars);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT load) {
    return backend().LoadImageA(instance, name, type, cx, cy, load);
}
HDC CreateCompatibleDC(HDC reference) { return backend().CreateCompatibleDC(reference); }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return backend().SelectObject(dc, object); }
int GetObjectA(HANDLE object, int bytes, LPVOID out) { return backend().GetObjectA(object, bytes, out); }
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    return backend().BitBlt(dest, x, y, width, height, src, srcX, srcY, rop);
}
BOOL DeleteDC(HDC dc) { return backend().DeleteDC(dc); }
BOOL DeleteObject(HGDIOBJ object) { return backend().DeleteObject(object); }
COLORREF SetTextColor(HDC dc, COLORREF colour) { return backend().SetTextColor(dc, colour); }
int SetBkMode(HDC dc, int mode) { return backend().SetBkMode(dc, mode); }
// The text is also part of a recording: the player compares it with the recorded string to notice
// a game that has taken another course.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) { return backend().TextOutA(dc, x, y, text, length); }
HGDIOBJ GetStockObject(int which) { return backend().GetStockObject(which); }

HMMIO mmioOpenA(LPSTR path, MMIOINFO* info, DWORD flags) { return backend().mmioOpenA(path, info, flags); }
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    return backend().mmioDescend(file, chunk, parent, flags);
}
LONG mmioRead(HMMIO file, char* buffer, LONG bytes) { return backend().mmioRead(file, buffer, bytes); }
LONG mmioSeek(HMMIO file, LONG offset, int origin) { return backend().mmioSeek(file, offset, origin); }
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags) { return backend().mmioAscend(file, chunk, flags); }
MMRESULT mmioClose(HMMIO file, UINT flags) { return backend().mmioClose(file, flags); }
