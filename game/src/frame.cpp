#include "game/frame.h"

#include "game/controls.h"
#include "game/entity.h"
#include "game/rules.h"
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
        currentTrack = rand() % MUSIC_TRACKS;
        musicTracks[currentTrack].play();
    }

    displaySurface.drawText(SCORE_TEXT_X, SCORE_TEXT_Y, scoreText, scoreColour);
}

void showEndScreen() {
    displaySurface.blitAt(endPicture, 0, 0, 0);

    // Unsigned on purpose: the layout follows the height of line 0 however
    // large it is, wrapping rather than overflowing.
    const std::uint32_t lineHeight = static_cast<std::uint32_t>(endLinePictures[0].height);
    const std::uint32_t lines = END_LINES;
    const std::uint32_t top = SCREEN_HALF_HEIGHT - (lines * lineHeight) / 2u;
    const std::uint32_t left = SCREEN_HALF_WIDTH - lineHeight / 2u;
    for (std::uint32_t i = 0; i < lines; ++i) {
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
    aimAngle = AIM_START_ANGLE;
    aimX = AIM_START_X;
    aimY = AIM_START_Y;
    gameState = STATE_STARTING;
    shotTimer = 0;
    shipTimer = 0;
    currentTrack = 0;
    running = 1;
}
