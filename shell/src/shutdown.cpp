#include "shell/shutdown.h"

#include "game/world.h"
#include "shell/assets.h"
#include "shell/state.h"

int shutdownGame() {
    walkAssetTable(Overloaded{
        [](MusicTrack& track, const char*) {
            track.unload();
            return 0;
        },
        [](SoundEffect& sound, const char*) {
            sound.release();
            return 0;
        },
        [](Surface& picture, const char*) {
            picture.release();
            return 0;
        },
    });
    // Its drawing surface is the context's back buffer, released by the
    // context itself.
    displaySurface.release();
    mediaContext.shutdown();
    gameShutDown = true;
    return 0;
}
