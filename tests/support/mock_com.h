// GoogleMock doubles of the platform objects. AddRef and Release are mocked
// too, so a test can check that every reference is given back once.
#pragma once

#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dmusic.h"
#include "platform/dsound.h"

#include <gmock/gmock.h>

namespace platform::testing {

// Gives each mock below the three IUnknown methods. The last one has no semicolon, so the line
// that uses the macro supplies it. A mocked Release counts nothing and deletes nothing: the test
// owns the mock and decides how long it lives.
#define MORVANTA_MOCK_IUNKNOWN                                                                                       \
    MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));                                              \
    MOCK_METHOD(ULONG, AddRef, (), (override));                                                                      \
    MOCK_METHOD(ULONG, Release, (), (override))

// As with the mocks below, the constructor and destructor are compiled in mocks.cpp. Expectations
// are checked when the mock is destroyed, so it has to go before the test ends.
class MockClipper : public IDirectDrawClipper {
  public:
    MockClipper();
    ~MockClipper();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, SetClipList, (RGNDATA*, DWORD), (override));
};

// By default each call reports success, since 0 is DD_OK: IsLost then says that the surface is
// still there, and calls that fill a structure leave it untouched.
class MockSurface : public IDirectDrawSurface7 {
  public:
    MockSurface();
    ~MockSurface();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, Blt, (RECT*, IDirectDrawSurface7*, RECT*, DWORD, DDBLTFX*), (override));
    MOCK_METHOD(HRESULT, Flip, (IDirectDrawSurface7*, DWORD), (override));
    // By COM's rules a surface handed out here carries a reference that the caller must release,
    // so a test that returns a second MockSurface can expect one Release on it.
    MOCK_METHOD(HRESULT, GetAttachedSurface, (DDSCAPS2*, IDirectDrawSurface7**), (override));
    MOCK_METHOD(HRESULT, GetPixelFormat, (DDPIXELFORMAT*), (override));
    MOCK_METHOD(HRESULT, GetSurfaceDesc, (DDSURFACEDESC2*), (override));
    MOCK_METHOD(HRESULT, SetColorKey, (DWORD, DDCOLORKEY*), (override));
    MOCK_METHOD(HRESULT, SetClipper, (IDirectDrawClipper*), (override));
    MOCK_METHOD(HRESULT, IsLost, (), (override));
    MOCK_METHOD(HRESULT, Restore, (), (override));
    MOCK_METHOD(HRESULT, GetDC, (HDC*), (override));
    MOCK_METHOD(HRESULT, ReleaseDC, (HDC), (override));
    // Success without an action leaves the description's surface pointer and pitch unset. Code
    // that draws through them needs a test that points them at a buffer of its own.
    MOCK_METHOD(HRESULT, Lock, (RECT*, DDSURFACEDESC2*, DWORD, HANDLE), (override));
    MOCK_METHOD(HRESULT, Unlock, (RECT*), (override));
};

// Root of the display objects: a test usually has CreateSurface and CreateClipper write its other
// mocks through their second argument.
class MockDirectDraw : public IDirectDraw7 {
  public:
    MockDirectDraw();
    ~MockDirectDraw();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, Initialize, (GUID*), (override));
    MOCK_METHOD(HRESULT, SetCooperativeLevel, (HWND, DWORD), (override));
    MOCK_METHOD(HRESULT, SetDisplayMode, (DWORD, DWORD, DWORD, DWORD, DWORD), (override));
    MOCK_METHOD(HRESULT, RestoreDisplayMode, (), (override));
    MOCK_METHOD(HRESULT, CreateSurface, (DDSURFACEDESC2*, IDirectDrawSurface7**, IUnknown*), (override));
    MOCK_METHOD(HRESULT, CreateClipper, (DWORD, IDirectDrawClipper**, IUnknown*), (override));
};

class MockInputDevice : public IDirectInputDevice7 {
  public:
    MockInputDevice();
    ~MockInputDevice();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, SetCooperativeLevel, (HWND, DWORD), (override));
    MOCK_METHOD(HRESULT, SetDataFormat, (const DIDATAFORMAT*), (override));
    MOCK_METHOD(HRESULT, Acquire, (), (override));
    MOCK_METHOD(HRESULT, Unacquire, (), (override));
    // The first argument is the size of the caller's buffer, the second the buffer itself. An
    // action that fakes input must write no more than that size.
    MOCK_METHOD(HRESULT, GetDeviceState, (DWORD, LPVOID), (override));
};

class MockDirectInput : public IDirectInput7 {
  public:
    MockDirectInput();
    ~MockDirectInput();
    MORVANTA_MOCK_IUNKNOWN;
    // The device comes back as an untyped pointer, so the action must store an address that is
    // valid as the device interface the caller will use.
    MOCK_METHOD(HRESULT, CreateDeviceEx, (REFGUID, REFIID, LPVOID*, IUnknown*), (override));
};

class MockSoundBuffer : public IDirectSoundBuffer {
  public:
    MockSoundBuffer();
    ~MockSoundBuffer();
    MORVANTA_MOCK_IUNKNOWN;
    // Reports up to two regions, as a locked range can wrap around the end of a ring buffer. An
    // action should set both pointers and both sizes, with null and 0 for an unused second region.
    MOCK_METHOD(HRESULT, Lock, (DWORD, DWORD, LPVOID*, DWORD*, LPVOID*, DWORD*, DWORD), (override));
    MOCK_METHOD(HRESULT, Unlock, (LPVOID, DWORD, LPVOID, DWORD), (override));
    MOCK_METHOD(HRESULT, SetCurrentPosition, (DWORD), (override));
    MOCK_METHOD(HRESULT, Play, (DWORD, DWORD, DWORD), (override));
    MOCK_METHOD(HRESULT, Stop, (), (override));
    MOCK_METHOD(HRESULT, GetStatus, (DWORD*), (override));
};

class MockDirectSound : public IDirectSound {
  public:
    MockDirectSound();
    ~MockDirectSound();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, SetCooperativeLevel, (HWND, DWORD), (override));
    MOCK_METHOD(HRESULT, CreateSoundBuffer, (const DSBUFFERDESC*, IDirectSoundBuffer**, IUnknown*), (override));
};

// Has nothing beyond IUnknown: it serves as a token that PlaySegment hands out and that IsPlaying
// and Stop take back.
class MockSegmentState : public IDirectMusicSegmentState {
  public:
    MockSegmentState();
    ~MockSegmentState();
    MORVANTA_MOCK_IUNKNOWN;
};

class MockSegment : public IDirectMusicSegment {
  public:
    MockSegment();
    ~MockSegment();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, SetParam, (REFGUID, DWORD, DWORD, MUSIC_TIME, void*), (override));
};

class MockPerformance : public IDirectMusicPerformance {
  public:
    MockPerformance();
    ~MockPerformance();
    MORVANTA_MOCK_IUNKNOWN;
    MOCK_METHOD(HRESULT, Init, (IDirectMusic**, IDirectSound*, HWND), (override));
    MOCK_METHOD(HRESULT, AddPort, (IDirectMusicPort*), (override));
    MOCK_METHOD(HRESULT, PlaySegment, (IDirectMusicSegment*, DWORD, REFERENCE_TIME, IDirectMusicSegmentState**),
                (override));
    // The answer is the result code itself: S_OK means playing and S_FALSE means not. The default
    // of 0 therefore says that the music is still playing.
    MOCK_METHOD(HRESULT, IsPlaying, (IDirectMusicSegment*, IDirectMusicSegmentState*), (override));
    MOCK_METHOD(HRESULT, Stop, (IDirectMusicSegment*, IDirectMusicSegmentState*, MUSIC_TIME, DWORD), (override));
    MOCK_METHOD(HRESULT, CloseDown, (), (override));
};

class MockMusicLoader : public IDirectMusicLoader {
  public:
    MockMusicLoader();
    ~MockMusicLoader();
    MORVANTA_MOCK_IUNKNOWN;
    // The loaded object comes back through the last argument, typically a MockSegment in a test.
    MOCK_METHOD(HRESULT, GetObject, (DMUS_OBJECTDESC*, REFIID, LPVOID*), (override));
    MOCK_METHOD(HRESULT, SetSearchDirectory, (REFGUID, WCHAR*, BOOL), (override));
};

#undef MORVANTA_MOCK_IUNKNOWN

} // namespace platform::testing

// Built once in mocks.cpp: every mocked method is code, and a test file that
// made its own copies would compile for far longer.
extern template class ::testing::NiceMock<platform::testing::MockClipper>;
// These mocks get the nice wrapper alone. Another wrapper around them still compiles, but is
// instantiated in the test file that uses it.
extern template class ::testing::NiceMock<platform::testing::MockSurface>;
extern template class ::testing::NiceMock<platform::testing::MockDirectDraw>;
extern template class ::testing::NiceMock<platform::testing::MockInputDevice>;
extern template class ::testing::NiceMock<platform::testing::MockDirectInput>;
extern template class ::testing::NiceMock<platform::testing::MockSoundBuffer>;
extern template class ::testing::NiceMock<platform::testing::MockDirectSound>;
extern template class ::testing::NiceMock<platform::testing::MockSegmentState>;
extern template class ::testing::NiceMock<platform::testing::MockSegment>;
extern template class ::testing::NiceMock<platform::testing::MockPerformance>;
extern template class ::testing::NiceMock<platform::testing::MockMusicLoader>;
