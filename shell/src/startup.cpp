/*
 * Brings the game up in a fixed order: window, media context, video mode, assets, entity
 * templates, starting score. Each step uses what the ones before it made, so the first failure
 * ends the sequence. startGame returns 0 on every path; a failure reaches the main loop as the
 * quit message that failStartup posts.
 */
#include "shell/startup.h"

#include "game/rules.h"
#include "game/score.h"
#include "game/world.h"
#include "shell/assets.h"
#include "shell/main_window.h"
#include "shell/shutdown.h"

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

// A picture is reported by its own path; music and sounds by their kind.
const char* loadFailureText(const AssetRow& row) {
    // The table row holds a pointer to one of three types, and visit picks the text by which one
    // it is.
    return std::visit(Overloaded{
                          [](MusicTrack*) { return "Failed to load music"; },
                          [](SoundEffect*) { return "Failed to load sound"; },
                          [&row](Surface*) { return row.fileName; },
                      },
                      row.object);
}

void wireTemplates() {
    for (const TemplateWiring& row : templateWiringTable) {
        Entity& entity = *row.entityTemplate;
        entity.frameCount = row.frameCount;
        // The frames are neighbouring pictures: a count of 3 takes firstPicture, the next and the
        // one after. The count must be at least 1, because frames[0] is read below.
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

    registerWindowClass();
    createMainWindow("Morvanta by the Keldwyn");

    if (mediaContext.init(0) != MEDIA_OK) {
        failStartup("DirectX 7.0 or higher is required.");
        return 0;
    }
    if (mediaContext.setVideoMode(displaySurface, SCREEN_WIDTH, SCREEN_HEIGHT, 16, 1) != MEDIA_OK) {
        failStartup("Cannot set 640x480x16 video mode.");
        return 0;
    }
    const RECT screen{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    displaySurface.setClipList(&screen, 1);

    const AssetRow* failed = walkAssetTable(Overloaded{
        [](MusicTrack& track, const char* fileName) { return track.load(mediaContext, fileName); },
        [](SoundEffect& sound, const char* fileName) {
            // Set before the load, since load is given only the file name and no context.
            sound.context = &mediaContext;
            return sound.load(fileName);
        },
        [](Surface& picture, const char* fileName) { return picture.loadImage(mediaContext, fileName); },
    });
    if (failed != nullptr) {
        failStartup(loadFailureText(*failed));
        return 0;
    }

    // Has to follow the asset walk: the templates take their size from the loaded pictures.
    wireTemplates();
    scoreColour = SCORE_COLOUR;
    addScore(SCORE_START);
    return 0;
}
