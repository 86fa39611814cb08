/*
 * Runs start-up once, then the main loop once per game, until the game has shut down or no other
 * game is wanted.
 */
#include "shell/win_main.h"

#include "game/frame.h"
#include "media/media_context.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/start_state.h"
#include "shell/startup.h"
#include "shell/state.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    instanceHandle = instance;
    startGame();
    // startGame's result is dropped; windowCreated tells whether a window is still needed.
    if (windowCreated == 0)
        createMainWindow("Tavrik graphics library");
    if (!gameShutDown)
        keepStartState();
    for (;;) {
        const int exitCode = runMainLoop(runFrame);
        // Once the window is gone, or start-up failed, nothing can follow.
        if (gameShutDown || !anotherGame())
            return exitCode;
    }
}
