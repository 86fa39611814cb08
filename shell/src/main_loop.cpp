#include "shell/main_loop.h"

#include "game/frame.h"
#include "game/rules.h"
#include "game/world.h"
#include "media/surface.h"
#include "platform/frame_pass.h"
#include "platform/port_options.h"
#include "shell/game_snapshot.h"
#include "shell/state.h"

namespace {

void (*afterFrame)() = nullptr;

// The game draws the crosshair before its controls turn it, so what a frame
// shows is a frame old. Run ahead, a pass runs its frame unseen, then the
// frame after it from a copy of the game with the same input, only for its
// picture, and puts the game back.
void runAhead(FrameFunction frame) {
    static shell::GameSnapshot real;
    platform::setFramePass(platform::FramePass::Unseen);
    frame();
    platform::setFramePass(platform::FramePass::Whole);
    if (afterFrame)
        afterFrame();
    if (running == 0) {
        // The last frame: nothing comes after it to show.
        presentFrame(mediaContext);
        return;
    }
    real.capture();
    platform::setFramePass(platform::FramePass::Preview);
    frame();
    platform::setFramePass(platform::FramePass::Whole);
    real.restore();
}

DWORD frameLength_ = FRAME_MS;

} // namespace

void setAfterFrame(void (*observer)()) { afterFrame = observer; }

void setFrameLength(DWORD milliseconds) { frameLength_ = milliseconds; }
DWORD frameLength() { return frameLength_; }

void runLoopFrame(FrameFunction frame) {
    if (platform::portOptions().runAhead)
        runAhead(frame);
    else {
        frame();
        if (afterFrame)
            afterFrame();
    }
}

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
            runLoopFrame(frame);
        // Sleeps out the rest of the frame time instead of spinning on the
        // clock, so that the processor rests between frames. A frame that
        // used up its time is followed at once by the next.
        const DWORD length = frameLength_;
        for (DWORD elapsed; (elapsed = static_cast<DWORD>(GetTickCount() - start)) < length;)
            Sleep(length - elapsed);
    }
    return static_cast<int>(lastMessage.wParam);
}
