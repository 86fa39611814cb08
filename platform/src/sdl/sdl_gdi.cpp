// Not built yet: every call fails honestly until the display lands.
#include "sdl_backend.h"

namespace platform::sdl {
// Answers the GDI calls for bitmaps, device contexts and text with each call's failure value,
// reading no argument and keeping no state, so nothing is loaded, drawn or freed.
HANDLE SdlBackend::LoadImageA(HINSTANCE, LPCSTR, UINT, int, int, UINT) { return nullptr; }
HDC SdlBackend::CreateCompatibleDC(HDC) { return nullptr; }
HGDIOBJ SdlBackend::SelectObject(HDC, HGDIOBJ) { return nullptr; }
int SdlBackend::GetObjectA(HANDLE, int, LPVOID) { return 0; }
BOOL SdlBackend::BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return FALSE; }
BOOL SdlBackend::DeleteDC(HDC) { return FALSE; }
BOOL SdlBackend::DeleteObject(HGDIOBJ) { return FALSE; }
// CLR_INVALID rather than 0, because 0 is a valid colour, black.
COLORREF SdlBackend::SetTextColor(HDC, COLORREF) { return CLR_INVALID; }
int SdlBackend::SetBkMode(HDC, int) { return 0; }
BOOL SdlBackend::TextOutA(HDC, int, int, LPCSTR, int) { return FALSE; }
HGDIOBJ SdlBackend::GetStockObject(int) { return nullptr; }
} // namespace platform::sdl
