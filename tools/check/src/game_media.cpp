/*
 * Starts the media library on a window that is never shown, then loads single files into
 * short-lived objects and hands back the result code, plus the size for a picture. start has to
 * succeed before a load, because the loads go through the context it sets up. It also fills the
 * globals instanceHandle and mainWindow. The destructor calls stop, which does nothing unless
 * start got as far as opening the window.
 */
#include "game_media.h"

#include "media/music_track.h"
#include "media/sound_effect.h"

namespace check {
namespace {

const char* const CHECK_WINDOW_CLASS = "MorvantaCheck";
// Only its address is used, as an instance handle that is not null.
char processInstance;

LRESULT quietWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string failure(const char* what, MediaResult result) {
    return std::string(what) + " (" + mediaResultName(result) + ")";
}

} // namespace

GameMedia::~GameMedia() { stop(); }

std::string GameMedia::start() {
    instanceHandle = reinterpret_cast<HINSTANCE>(&processInstance);
    WNDCLASSEXA record{};
    record.cbSize = WND_CLASS_SIZE;
    record.lpfnWndProc = quietWindowProc;
    record.hInstance = instanceHandle;
    record.lpszClassName = CHECK_WINDOW_CLASS;
    RegisterClassExA(&record);
    // Never shown: the cooperative levels only need a window to bind to.
    window_ = CreateWindowExA(0, CHECK_WINDOW_CLASS, "morvanta-check", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                              instanceHandle, nullptr);
    if (!window_)
        return "cannot open a window for the game's media library";
    mainWindow = window_;
    // Set before the library starts, so that stop also cleans up when init or setVideoMode fails.
    started_ = true;

    // Input plays no part in loading files.
    const MediaResult init = context_.init(MEDIA_NO_INPUT);
    if (init != MEDIA_OK)
        return failure("cannot start the game's media library", init);
    const MediaResult mode = context_.setVideoMode(display_, 640, 480, 16, 1);
    if (mode != MEDIA_OK)
        return failure("cannot set the game's 640x480x16 display", mode);
    return "";
}

void GameMedia::stop() {
    if (!started_)
        return;
    // Undoes start in reverse: the display surface goes before the context it was made with, and
    // the window they were bound to goes last.
    display_.release();
    context_.shutdown();
    if (window_)
        DestroyWindow(window_);
    window_ = nullptr;
    mainWindow = nullptr;
    started_ = false;
}

MediaResult GameMedia::loadPicture(const char* path, int& width, int& height) {
    Surface picture;
    const MediaResult result = picture.loadImage(context_, path);
    // The size must be copied before release. It is written after a failed load too, so callers
    // should check the result first.
    width = picture.width;
    height = picture.height;
    picture.release();
    return result;
}

MediaResult GameMedia::loadSound(const char* path) {
    SoundEffect sound;
    // A sound takes its context from this field, where the other loaders get it as an argument, so
    // it must be set before load.
    sound.context = &context_;
    const MediaResult result = sound.load(path);
    sound.release();
    return result;
}

MediaResult GameMedia::loadMusic(const char* path) {
    MusicTrack track;
    const MediaResult result = track.load(context_, path);
    track.unload();
    return result;
}

} // namespace check
