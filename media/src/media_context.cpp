// Start-up, display mode and shutdown of the media context.
#include "media/media_context.h"

#include "media/surface.h"
#include "release_slot.h"

HWND mainWindow = nullptr;
HINSTANCE instanceHandle = nullptr;

const char* mediaResultName(MediaResult result) {
    switch (result) {
    case MEDIA_OK:
        return "MEDIA_OK";
    case MEDIA_ERR_SYSTEM:
        return "MEDIA_ERR_SYSTEM";
    case MEDIA_ERR_FILE:
        return "MEDIA_ERR_FILE";
    case MEDIA_ERR_FAILED:
        return "MEDIA_ERR_FAILED";
    case MEDIA_ERR_GRAPHICS:
        return "MEDIA_ERR_GRAPHICS";
    case MEDIA_ERR_INPUT:
        return "MEDIA_ERR_INPUT";
    case MEDIA_ERR_SOUND:
        return "MEDIA_ERR_SOUND";
    case MEDIA_ERR_MUSIC:
        return "MEDIA_ERR_MUSIC";
    case MEDIA_ERR_KEYBOARD:
        return "MEDIA_ERR_KEYBOARD";
    case MEDIA_ERR_MOUSE:
        return "MEDIA_ERR_MOUSE";
    case MEDIA_ERR_DISPLAY_MODE:
        return "MEDIA_ERR_DISPLAY_MODE";
    case MEDIA_ERR_DISPLAY_SURFACES:
        return "MEDIA_ERR_DISPLAY_SURFACES";
    default:
        return "unknown";
    }
}

// Returns 0; 2 when COM does not start, 20 for any display failure, 21 when
// DirectInput cannot be made or the devices keep failing, 22 sound, 23 music.
// Stops at the first failure and keeps what it made for shutdown.
MediaResult MediaContext::init(int flags) {
    if (FAILED(CoInitialize(nullptr)))
        return MEDIA_ERR_SYSTEM;
    if (!(flags & MEDIA_NO_GRAPHICS) && initGraphics() != MEDIA_OK)
        return MEDIA_ERR_GRAPHICS;
    if (!(flags & MEDIA_NO_INPUT)) {
        MediaResult input = MEDIA_ERR_INPUT;
        for (int attempt = 0; attempt < MEDIA_INPUT_ATTEMPTS; ++attempt) {
            if (attempt > 0) {
                // Each attempt makes its own objects; drop the failed ones.
                releaseSlot(mouseDevice);
                releaseSlot(keyboardDevice);
                releaseSlot(directInput);
            }
            input = initInput(0);
            if (input == MEDIA_OK || input == MEDIA_ERR_INPUT)
                break;
        }
        if (input != MEDIA_OK)
            return MEDIA_ERR_INPUT;
    }
    if (!(flags & MEDIA_NO_SOUND) && initSound() != MEDIA_OK)
        return MEDIA_ERR_SOUND;
    if (!(flags & MEDIA_NO_MUSIC) && initMusic() != MEDIA_OK)
        return MEDIA_ERR_MUSIC;
    ShowCursor(FALSE);
    return MEDIA_OK;
}

// Returns 0; 2 when DirectDraw cannot be made or initialised, 20 when the
// cooperative level is refused.
MediaResult MediaContext::initGraphics() {
    if (FAILED(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_ALL, IID_IDirectDraw7,
                                reinterpret_cast<LPVOID*>(&directDraw))))
        return MEDIA_ERR_SYSTEM;
    if (FAILED(directDraw->Initialize(nullptr)))
        return MEDIA_ERR_SYSTEM;
    const DWORD level =
        DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX | DDSCL_MULTITHREADED;
    if (FAILED(directDraw->SetCooperativeLevel(mainWindow, level)))
        return MEDIA_ERR_GRAPHICS;
    return MEDIA_OK;
}

// Returns 0, or 22 when DirectSound, its level or the music loader fails.
MediaResult MediaContext::initSound() {
    if (FAILED(DirectSoundCreate(nullptr, &directSound, nullptr)))
        return MEDIA_ERR_SOUND;
    if (FAILED(directSound->SetCooperativeLevel(mainWindow, DSSCL_NORMAL)))
        return MEDIA_ERR_SOUND;
    if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                                reinterpret_cast<LPVOID*>(&musicLoader))))
        return MEDIA_ERR_SOUND;
    return MEDIA_OK;
}

// Returns 0, or 23 when the performance cannot be made, started or given
// its port.
MediaResult MediaContext::initMusic() {
    if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance,
                                reinterpret_cast<LPVOID*>(&performance))))
        return MEDIA_ERR_MUSIC;
    if (FAILED(performance->Init(nullptr, directSound, mainWindow)))
        return MEDIA_ERR_MUSIC;
    if (FAILED(performance->AddPort(nullptr)))
        return MEDIA_ERR_MUSIC;
    return MEDIA_OK;
}

// Returns 0; 29 when the mode is refused (the old chain stays), 30 when the
// new chain cannot be built. The display Surface lets go of the old chain
// before it is given back, and a clip list it had moves to the new chain.
MediaResult MediaContext::setVideoMode(Surface& display, int width, int height, int bitsPerPixel,
                                       int backBufferCount) {
    if (!directDraw)
        return MEDIA_ERR_DISPLAY_MODE;
    if (FAILED(directDraw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                          static_cast<DWORD>(bitsPerPixel), 0, 0)))
        return MEDIA_ERR_DISPLAY_MODE;
    if (display.surface && (display.surface == primarySurface || display.surface == backBuffer)) {
        if (display.clipper)
            display.surface->SetClipper(nullptr);
        display.surface = nullptr;
    }
    releaseSlot(primarySurface);
    releaseSlot(backBuffer);
    if (display.createPrimary(*this, backBufferCount) != MEDIA_OK)
        return MEDIA_ERR_DISPLAY_SURFACES;
    if (display.clipper && FAILED(display.surface->SetClipper(display.clipper)))
        return MEDIA_ERR_DISPLAY_SURFACES;
    return MEDIA_OK;
}

void MediaContext::shutdown() {
    releaseSlot(musicLoader);
    if (performance) {
        performance->Stop(nullptr, nullptr, 0, 0);
        performance->CloseDown();
        releaseSlot(performance);
    }
    releaseSlot(joystickDevice);
    releaseSlot(mouseDevice);
    releaseSlot(keyboardDevice);
    releaseSlot(directSound);
    releaseSlot(directInput);
    releaseSlot(backBuffer);
    releaseSlot(primarySurface);
    releaseSlot(directDraw);
    CoUninitialize();
}
