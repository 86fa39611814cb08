// The whole game started headless, as the program starts it once its window
// is there, for the tests and benchmarks that play it.
#pragma once

#include "game/frame.h"
#include "media/media_context.h"
#include "shell/startup.h"
#include "shell/state.h"

// Starts the game from a clean shell and game state; the score is the start
// score when start-up completed.
inline void startWholeGame() {
    resetShellForTests();
    resetGameForTests();
    static char processInstance;
    instanceHandle = reinterpret_cast<HINSTANCE>(&processInstance);
    startGame();
}
