// The game's own media library, started the way the game starts it, so that
// every verdict "loads" comes from the loaders the game itself uses.
#pragma once

#include "media/media_context.h"
#include "media/surface.h"

#include <string>

namespace check {

class GameMedia {
  public:
    GameMedia() = default;
    GameMedia(const GameMedia&) = delete;
    GameMedia& operator=(const GameMedia&) = delete;
    ~GameMedia();

    // Opens a hidden window, starts the media library and sets the game's
    // 640x480x16 display. Empty on success, else why it could not.
    std::string start();

    // Each loads one file into a fresh object and gives it back at once.
    MediaResult loadPicture(const char* path, int& width, int& height);
    MediaResult loadSound(const char* path);
    MediaResult loadMusic(const char* path);

  private:
    void stop();

    MediaContext context_;
    Surface display_;
    HWND window_ = nullptr;
    bool started_ = false;
};

} // namespace check
