#include "shell/main_loop.h"

#include "game/frame.h"
#include "game/rules.h"
#include "shell/state.h"

int runMainLoop(FrameFunction frame) {
    while (running != 0) {
        // Read before the message, so its handling counts against the frame.
        const DWORD start = GetTickCount();
        if (PeekMessageA(&lastMessage, nullptr, 0, 0, PM_REMOVE)) {
            if (lastMessage.message == WM_QUIT)
                break;
            TranslateMessage(&lastMessage);
            DispatchMessageA(&lastMessage);
        }
        if (!gameShutDown)
            frame();
        // Sleeps out the rest of the frame time instead of spinning on the
        // clock, so that the processor rests between frames. A frame that
        // used up its time is followed at once by the next.
        for (DWORD elapsed; (elapsed = static_cast<DWORD>(GetTickCount() - start)) < FRAME_MS;)
            Sleep(FRAME_MS - elapsed);
    }
    return static_cast<int>(lastMessage.wParam);
}
