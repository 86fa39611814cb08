// The media context: every platform object the media library creates, and
// the input state blocks refreshed each frame.
#pragma once

#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dmusic.h"
#include "platform/dsound.h"
#include "platform/windows.h"

// Result of every media operation that reports one.
using MediaResult = int;

inline constexpr MediaResult MEDIA_OK = 0;
inline constexpr MediaResult MEDIA_ERR_SYSTEM = 2;
inline constexpr MediaResult MEDIA_ERR_FILE = 3;
inline constexpr MediaResult MEDIA_ERR_FAILED = 4;
inline constexpr MediaResult MEDIA_ERR_GRAPHICS = 20;
inline constexpr MediaResult MEDIA_ERR_INPUT = 21;
inline constexpr MediaResult MEDIA_ERR_SOUND = 22;
inline constexpr MediaResult MEDIA_ERR_MUSIC = 23;
inline constexpr MediaResult MEDIA_ERR_KEYBOARD = 24;
inline constexpr MediaResult MEDIA_ERR_MOUSE = 25;
inline constexpr MediaResult MEDIA_ERR_DISPLAY_MODE = 29;
inline constexpr MediaResult MEDIA_ERR_DISPLAY_SURFACES = 30;

// The name of a result code, for messages ("MEDIA_ERR_FILE"); "unknown" for
// any other value.
const char* mediaResultName(MediaResult result);

// Flags of MediaContext::init; each leaves one sub-step out.
inline constexpr int MEDIA_NO_GRAPHICS = 1;
inline constexpr int MEDIA_NO_INPUT = 2;
inline constexpr int MEDIA_NO_SOUND = 4;
inline constexpr int MEDIA_NO_MUSIC = 8;

// Times MediaContext::init tries to start the keyboard and mouse. A device
// that keeps failing is not going to start; without a bound the game would
// hang before its first frame.
inline constexpr int MEDIA_INPUT_ATTEMPTS = 10;

// Flags of MediaContext::initInput.
inline constexpr int INPUT_NO_KEYBOARD = 0x10;
inline constexpr int INPUT_NO_MOUSE = 0x20;

// Handles the application shell publishes for the library: the game window
// and the process instance.
extern HWND mainWindow;
extern HINSTANCE instanceHandle;

struct Surface;

// A DDBLTFX block that is zero except for its size field.
inline DDBLTFX emptyBltFx() {
    DDBLTFX fx{};
    fx.dwSize = sizeof(DDBLTFX);
    return fx;
}

struct MediaContext {
    IDirectDraw7* directDraw = nullptr;
    IDirectSound* directSound = nullptr;
    IDirectMusicLoader* musicLoader = nullptr;
    IDirectInput7* directInput = nullptr;
    IDirectMusicPerformance* performance = nullptr;
    IDirectDrawSurface7* primarySurface = nullptr;
    IDirectDrawSurface7* backBuffer = nullptr;
    IDirectInputDevice7* keyboardDevice = nullptr;
    IDirectInputDevice7* mouseDevice = nullptr;
    IDirectInputDevice7* joystickDevice = nullptr;
    DDBLTFX fillEffects = emptyBltFx();
    BYTE keyboardState[256]{};
    DIMOUSESTATE2 mouseState{};
    DIJOYSTATE2 joystickState{};

    MediaResult init(int flags);
    MediaResult initGraphics();
    MediaResult initInput(int flags);
    MediaResult initSound();
    MediaResult initMusic();
    MediaResult setVideoMode(Surface& display, int width, int height, int bitsPerPixel, int backBufferCount);
    MediaResult pollInput();
    void shutdown();
};
