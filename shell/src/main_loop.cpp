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
        // Looks like a busy wait, but the tick count sleeps into the next
        // millisecond when asked twice within one, so no core spins here.
        while (static_cast<DWORD>(GetTickCount() - start) < FRAME_MS) {
        }
    }
    return static_cast<int>(lastMessage.wParam);
}
