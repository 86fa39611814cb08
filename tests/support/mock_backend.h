// A GoogleMock double of the whole platform backend.
#pragma once

#include "platform/backend.h"

#include <gmock/gmock.h>

namespace platform::testing {

// Stands in wherever code takes a Backend&. Until a test sets an action, gMock gives each call the
// zero value of its return type, and what that means depends on the call: an HRESULT of 0 is S_OK,
// a null handle or a BOOL of 0 reads as failure. Out parameters are left as the caller had them,
// so a default "success" can come with an unwritten pointer.
class MockBackend : public Backend {
  public:
    // Defined in mocks.cpp, because setting up and tearing down the members behind all these
    // methods is much of what the class costs to compile. A test that uses the mock has to link
    // that file.
    MockBackend();
    ~MockBackend() override;

    MOCK_METHOD(HRESULT, CoInitialize, (LPVOID), (override));
    MOCK_METHOD(void, CoUninitialize, (), (override));
    // The new object comes back through the last argument. A test that fakes success has to write
    // it too, for example with SetArgPointee<4>, or the caller goes on with whatever its pointer
    // held.
    MOCK_METHOD(HRESULT, CoCreateInstance, (REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*), (override));
    MOCK_METHOD(HRESULT, DirectInputCreateEx, (HINSTANCE, DWORD, REFIID, LPVOID*, IUnknown*), (override));
    MOCK_METHOD(HRESULT, DirectSoundCreate, (const GUID*, IDirectSound**, IUnknown*), (override));

    MOCK_METHOD(ATOM, RegisterClassExA, (const WNDCLASSEXA*), (override));
    MOCK_METHOD(HWND, CreateWindowExA,
                (DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID), (override));
    MOCK_METHOD(BOOL, DestroyWindow, (HWND), (override));
    // The default of 0 means that no message is waiting, so a loop that pumps until the queue is
    // empty ends at once. A test that feeds messages must return 0 in the end to stop such a loop.
    MOCK_METHOD(BOOL, PeekMessageA, (MSG*, HWND, UINT, UINT, UINT), (override));
    MOCK_METHOD(BOOL, TranslateMessage, (const MSG*), (override));
    MOCK_METHOD(LRESULT, DispatchMessageA, (const MSG*), (override));
    MOCK_METHOD(LRESULT, DefWindowProcA, (HWND, UINT, WPARAM, LPARAM), (override));
    MOCK_METHOD(void, PostQuitMessage, (int), (override));
    MOCK_METHOD(HDC, BeginPaint, (HWND, PAINTSTRUCT*), (override));
    MOCK_METHOD(BOOL, EndPaint, (HWND, const PAINTSTRUCT*), (override));
    MOCK_METHOD(int, ShowCursor, (BOOL), (override));
    MOCK_METHOD(int, MessageBoxA, (HWND, LPCSTR, LPCSTR, UINT), (override));
    // Left at its default the clock stays at 0, so code that waits for the tick count to move
    // needs a test that supplies rising values.
    MOCK_METHOD(DWORD, GetTickCount, (), (override));
    MOCK_METHOD(void, Sleep, (DWORD), (override));
    MOCK_METHOD(HICON, LoadIconA, (HINSTANCE, LPCSTR), (override));
    MOCK_METHOD(HCURSOR, LoadCursorA, (HINSTANCE, LPCSTR), (override));
    MOCK_METHOD(int, MultiByteToWideChar, (UINT, DWORD, LPCSTR, int, WCHAR*, int), (override));

    MOCK_METHOD(HANDLE, LoadImageA, (HINSTANCE, LPCSTR, UINT, int, int, UINT), (override));
    MOCK_METHOD(HDC, CreateCompatibleDC, (HDC), (override));
    MOCK_METHOD(HGDIOBJ, SelectObject, (HDC, HGDIOBJ), (override));
    MOCK_METHOD(int, GetObjectA, (HANDLE, int, LPVOID), (override));
    MOCK_METHOD(BOOL, BitBlt, (HDC, int, int, int, int, HDC, int, int, DWORD), (override));
    MOCK_METHOD(BOOL, DeleteDC, (HDC), (override));
    MOCK_METHOD(BOOL, DeleteObject, (HGDIOBJ), (override));
    MOCK_METHOD(COLORREF, SetTextColor, (HDC, COLORREF), (override));
    MOCK_METHOD(int, SetBkMode, (HDC, int), (override));
    MOCK_METHOD(BOOL, TextOutA, (HDC, int, int, LPCSTR, int), (override));
    MOCK_METHOD(HGDIOBJ, GetStockObject, (int), (override));

    MOCK_METHOD(HMMIO, mmioOpenA, (LPSTR, MMIOINFO*, DWORD), (override));
    // The three multimedia result styles differ by default: a result of 0 here is
    // MMSYSERR_NOERROR, a null HMMIO from mmioOpenA is a failed open, and 0 from mmioRead means
    // that no bytes were read.
    MOCK_METHOD(MMRESULT, mmioDescend, (HMMIO, MMCKINFO*, const MMCKINFO*, UINT), (override));
    MOCK_METHOD(LONG, mmioRead, (HMMIO, char*, LONG), (override));
    MOCK_METHOD(LONG, mmioSeek, (HMMIO, LONG, int), (override));
    MOCK_METHOD(MMRESULT, mmioAscend, (HMMIO, MMCKINFO*, UINT), (override));
    MOCK_METHOD(MMRESULT, mmioClose, (HMMIO, UINT), (override));
};

// Forwards every call the test leaves alone to another backend (usually the
// SDL one), so a test can replace a few calls and keep the rest real.
inline void delegateTo(MockBackend& mock, Backend& real) {
    using ::testing::_;
    using ::testing::Invoke;
    // ON_CALL without an argument list matches any arguments and sets no expectation: it is what a
    // call falls back to when its EXPECT_CALL names no action. A newer ON_CALL wins over an older
    // one, so call delegateTo before the test's own. The address of real is stored, so real must
    // outlive the last call on the mock. On a StrictMock an unexpected call still fails the test,
    // delegated or not.
    ON_CALL(mock, CoInitialize).WillByDefault(Invoke(&real, &Backend::CoInitialize));
    ON_CALL(mock, CoUninitialize).WillByDefault(Invoke(&real, &Backend::CoUninitialize));
    ON_CALL(mock, CoCreateInstance).WillByDefault(Invoke(&real, &Backend::CoCreateInstance));
    ON_CALL(mock, DirectInputCreateEx).WillByDefault(Invoke(&real, &Backend::DirectInputCreateEx));
    ON_CALL(mock, DirectSoundCreate).WillByDefault(Invoke(&real, &Backend::DirectSoundCreate));
    ON_CALL(mock, RegisterClassExA).WillByDefault(Invoke(&real, &Backend::RegisterClassExA));
    ON_CALL(mock, CreateWindowExA).WillByDefault(Invoke(&real, &Backend::CreateWindowExA));
    ON_CALL(mock, DestroyWindow).WillByDefault(Invoke(&real, &Backend::DestroyWindow));
    ON_CALL(mock, PeekMessageA).WillByDefault(Invoke(&real, &Backend::PeekMessageA));
    ON_CALL(mock, TranslateMessage).WillByDefault(Invoke(&real, &Backend::TranslateMessage));
    // Calls go through a virtual member pointer, so the override in the real object runs. What
    // that object then calls on itself stays there and does not come back through the mock.
    ON_CALL(mock, DispatchMessageA).WillByDefault(Invoke(&real, &Backend::DispatchMessageA));
    ON_CALL(mock, DefWindowProcA).WillByDefault(Invoke(&real, &Backend::DefWindowProcA));
    ON_CALL(mock, PostQuitMessage).WillByDefault(Invoke(&real, &Backend::PostQuitMessage));
    ON_CALL(mock, BeginPaint).WillByDefault(Invoke(&real, &Backend::BeginPaint));
    ON_CALL(mock, EndPaint).WillByDefault(Invoke(&real, &Backend::EndPaint));
    ON_CALL(mock, ShowCursor).WillByDefault(Invoke(&real, &Backend::ShowCursor));
    ON_CALL(mock, MessageBoxA).WillByDefault(Invoke(&real, &Backend::MessageBoxA));
    // The clock and Sleep are delegated one by one; a test that replaces just the clock still
    // leaves Sleep to the other backend.
    ON_CALL(mock, GetTickCount).WillByDefault(Invoke(&real, &Backend::GetTickCount));
    ON_CALL(mock, Sleep).WillByDefault(Invoke(&real, &Backend::Sleep));
    ON_CALL(mock, LoadIconA).WillByDefault(Invoke(&real, &Backend::LoadIconA));
    ON_CALL(mock, LoadCursorA).WillByDefault(Invoke(&real, &Backend::LoadCursorA));
    ON_CALL(mock, MultiByteToWideChar).WillByDefault(Invoke(&real, &Backend::MultiByteToWideChar));
    ON_CALL(mock, LoadImageA).WillByDefault(Invoke(&real, &Backend::LoadImageA));
    ON_CALL(mock, CreateCompatibleDC).WillByDefault(Invoke(&real, &Backend::CreateCompatibleDC));
    ON_CALL(mock, SelectObject).WillByDefault(Invoke(&real, &Backend::SelectObject));
    ON_CALL(mock, GetObjectA).WillByDefault(Invoke(&real, &Backend::GetObjectA));
    ON_CALL(mock, BitBlt).WillByDefault(Invoke(&real, &Backend::BitBlt));
    ON_CALL(mock, DeleteDC).WillByDefault(Invoke(&real, &Backend::DeleteDC));
    ON_CALL(mock, DeleteObject).WillByDefault(Invoke(&real, &Backend::DeleteObject));
    ON_CALL(mock, SetTextColor).WillByDefault(Invoke(&real, &Backend::SetTextColor));
    ON_CALL(mock, SetBkMode).WillByDefault(Invoke(&real, &Backend::SetBkMode));
    ON_CALL(mock, TextOutA).WillByDefault(Invoke(&real, &Backend::TextOutA));
    ON_CALL(mock, GetStockObject).WillByDefault(Invoke(&real, &Backend::GetStockObject));
    ON_CALL(mock, mmioOpenA).WillByDefault(Invoke(&real, &Backend::mmioOpenA));
    ON_CALL(mock, mmioDescend).WillByDefault(Invoke(&real, &Backend::mmioDescend));
    ON_CALL(mock, mmioRead).WillByDefault(Invoke(&real, &Backend::mmioRead));
    ON_CALL(mock, mmioSeek).WillByDefault(Invoke(&real, &Backend::mmioSeek));
    ON_CALL(mock, mmioAscend).WillByDefault(Invoke(&real, &Backend::mmioAscend));
    // A method mocked above needs its line in this list; without one, an untouched call would
    // return zero instead of reaching the other backend.
    ON_CALL(mock, mmioClose).WillByDefault(Invoke(&real, &Backend::mmioClose));
}

} // namespace platform::testing

// Built once in mocks.cpp: every mocked method is code, and a test file that
// made its own copies would compile for far longer.
extern template class ::testing::NiceMock<platform::testing::MockBackend>;
// The nice wrapper lets unexpected calls pass in silence, the strict one turns them into test
// failures. Each extern line relies on a matching instantiation in mocks.cpp, or the link fails.
extern template class ::testing::StrictMock<platform::testing::MockBackend>;
