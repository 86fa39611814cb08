#include "shell/startup.h"

#include "game/score.h"
#include "game/world.h"
#include "shell/assets.h"
#include "shell/main_window.h"

#include <cstdlib>
#include <variant>

namespace {

// One box for the first failure; then everything loaded so far goes back
// and the loop is told to end.
void failStartup(const char* text) {
    ShowCursor(TRUE);
    MessageBoxA(mainWindow, text, "Error", MB_ICONERROR);
    shutdownGame();
    PostQuitMessage(0);
}

void wireTemplates() {
    for (const TemplateWiring& row : templateWiringTable) {
        Entity& entity = *row.entityTemplate;
        entity.frameCount = row.frameCount;
        for (int i = 0; i < row.frameCount; ++i)
            entity.frames[i] = row.firstPicture + i;
        entity.behaviour = row.behaviour;
        entity.width = entity.frames[0]->width;
        entity.height = entity.frames[0]->height;
    }
}

} // namespace

int startGame() {
    srand(GetTickCount());

    const WNDCLASSEXA record = gameWindowClass();
    if (RegisterClassExA(&record) != 0)
        classRegistered = 1;
    createMainWindow("Morvanta by the Keldwyn");

    if (mediaContext.init(0) != MEDIA_OK) {
        failStartup("DirectX 7.0 or higher is required.");
        return 0;
    }
    if (mediaContext.setVideoMode(displaySurface, 640, 480, 16, 1) != MEDIA_OK) {
        failStartup("Cannot set 640x480x16 video mode.");
        return 0;
    }
    const RECT screen{0, 0, 640, 480};
    displaySurface.setClipList(&screen, 1);

    for (int row = 0; row < FIRST_SOUND_ROW; ++row) {
        if (std::get<MusicTrack*>(assetTable[row].object)->load(mediaContext, assetTable[row].fileName) != 0) {
            failStartup("Failed to load music");
            return 0;
        }
    }
    for (int row = FIRST_SOUND_ROW; row < FIRST_PICTURE_ROW; ++row) {
        SoundEffect& sound = *std::get<SoundEffect*>(assetTable[row].object);
        sound.context = &mediaContext;
        if (sound.load(assetTable[row].fileName) != 0) {
            failStartup("Failed to load sound");
            return 0;
        }
    }
    for (int row = FIRST_PICTURE_ROW; row < ASSET_ROWS; ++row) {
        if (std::get<Surface*>(assetTable[row].object)->loadImage(mediaContext, assetTable[row].fileName) != 0) {
            failStartup(assetTable[row].fileName);
            return 0;
        }
    }

    wireTemplates();
    scoreColour = 0xC864;
    addScore(1500);
    return 0;
}
