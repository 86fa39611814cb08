#include "game/frame.h"

#include "game/controls.h"
#include "game/entity.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"

#include <cstdlib>
#include <cstring>
#include <limits>

GameState gameState = STATE_STARTING;
std::int32_t shotTimer = 0;
std::int32_t shipTimer = 0;
std::int32_t currentTrack = 0;
std::int32_t running = 1;

namespace {

constexpr int SHIP_KINDS = 4;
constexpr int TRACK_COUNT = 2;

} // namespace

int runFrame() {
    mediaContext.pollInput();
    displaySurface.fill(0);

    switch (gameState) {
    case STATE_PLAYING:
        playFrame();
        handleControls();
        break;
    case STATE_END_SCREEN:
        showEndScreen();
        break;
    case STATE_STARTING:
        // The first frame stays black; play begins with the next one.
        gameState = STATE_PLAYING;
        break;
    default:
        break;
    }

    presentFrame(mediaContext);
    // Held at the top after a very long run so the controls stay open.
    if (shotTimer < std::numeric_limits<std::int32_t>::max())
        shotTimer = shotTimer + 1;
    return 0;
}

void playFrame() {
    shipTimer = shipTimer + 1;
    if (shipTimer > shipInterval) {
        Entity ship = shipTemplates[rand() % SHIP_KINDS];
        ship.x = -150.0f;
        ship.y = 0.0f;
        ship.vx = 2.0f;
        ship.vy = 0.0f;
        entityList.append(ship);
        shipTimer = 0;
    }

    displaySurface.blitAt(backgroundPicture, 0, 0, 0);
    // Before the entities, so they cover it.
    displaySurface.blitAt(crosshairPicture, aimX, aimY, DDBLT_KEYSRC);

    updateAndDrawEntities();

    // A failed query counts as playing, so it never starts a track.
    if (!musicTracks[currentTrack].isPlaying()) {
        currentTrack = rand() % TRACK_COUNT;
        musicTracks[currentTrack].play();
    }

    displaySurface.drawText(300, 300, scoreText, scoreColour);
}

void showEndScreen() {
    displaySurface.blitAt(endPicture, 0, 0, 0);

    // Unsigned on purpose: the layout follows the height of line 0 however
    // large it is, wrapping rather than overflowing.
    const std::uint32_t lineHeight = static_cast<std::uint32_t>(endLinePictures[0].height);
    const std::uint32_t top = 240u - (5u * lineHeight) / 2u;
    const std::uint32_t left = 320u - lineHeight / 2u;
    for (std::uint32_t i = 0; i < 5; ++i) {
        displaySurface.blitAt(endLinePictures[i], static_cast<int>(left), static_cast<int>(top + i * lineHeight),
                              DDBLT_KEYSRC);
    }

    if (keyDown(DIK_ESCAPE) || mouseButtonDown(1))
        running = 0;
}

void resetGameForTests() {
    entityList.clear();
    score = 0;
    std::strcpy(scoreText, "0");
    scoreColour = 0;
    level = 0;
    currentWeapon = 0;
    aimAngle = 1.5707963f;
    aimX = 295;
    aimY = 280;
    gameState = STATE_STARTING;
    shotTimer = 0;
    shipTimer = 0;
    currentTrack = 0;
    running = 1;
}
