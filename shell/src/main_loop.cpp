#include "shell/main_loop.h"

#include "game/frame.h"
#include "game/rules.h"
#include "game/world.h"
#include "media/surface.h"
#include "platform/frame_pass.h"
#include "platform/port_options.h"
#include "shell/game_snapshot.h"
#include "shell/state.h"

#include <algorithm>

namespace {

void (*afterFrame)() = nullptr;

// The game as the last real frame found it, kept while a changed input may
// still run that frame again.
shell::GameSnapshot before;
// The game as the frame that counts left it, while the frame after it runs
// for its picture.
shell::GameSnapshot ahead;
// The last real frame can run again: it was played, and the game goes on.
bool canRunAgain = false;

// Motion comes in hundreds of events a second: after a frame ran again,
// motion alone waits this long before it runs it again.
constexpr DWORD GATHER_MOTION_MS = 10;

bool instantInput() { return platform::portOptions().runAhead && platform::portOptions().instantInput; }

// The frame after the one that counts, from a copy of the game, only for its
// picture; then the game is put back.
void showNext(FrameFunction frame) {
    if (running == 0) {
        // The last frame: nothing comes after it to show.
        presentFrame(mediaContext);
        return;
    }
    ahead.capture();
    platform::setFramePass(platform::FramePass::Preview);
    frame();
    platform::setFramePass(platform::FramePass::Whole);
    ahead.restore();
}

// The game draws the crosshair before its controls turn it, so what a frame
// shows is a frame old. Run ahead, a pass runs its frame unseen, then the
// frame after it from a copy of the game with the same input, only for its
// picture, and puts the game back.
void runAhead(FrameFunction frame) {
    // Only play reads the controls; the end screen's Esc ends the game.
    canRunAgain = instantInput() && gameState == STATE_PLAYING;
    if (canRunAgain)
        before.capture();
    platform::setFramePass(platform::FramePass::Unseen);
    frame();
    platform::setFramePass(platform::FramePass::Whole);
    if (afterFrame)
        afterFrame();
    // Once the frame has left play, what comes is the next frame's: the
    // port may already show the end of the game.
    canRunAgain = canRunAgain && running != 0 && gameState == STATE_PLAYING;
    showNext(frame);
}

// Input that came after the pass read it: the last real frame runs again
// from where it started, as if the devices had been read now, and takes the
// place of its earlier run; the frame after it is shown at once.
void runAgain(FrameFunction frame) {
    before.restore();
    platform::setFramePass(platform::FramePass::Again);
    frame();
    platform::setFramePass(platform::FramePass::Whole);
    canRunAgain = running != 0 && gameState == STATE_PLAYING;
    showNext(frame);
}

// Rests until the pass's time is up. With instant input, the rest is spent
// waiting for the game's input, and each change runs the last frame again.
void waitForPassEnd(FrameFunction frame, DWORD start, DWORD frameMs) {
    bool ranAgain = false;
    DWORD lastAgain = start;
    for (DWORD elapsed; (elapsed = static_cast<DWORD>(GetTickCount() - start)) < frameMs;) {
        if (!canRunAgain || gameShutDown) {
            // Sleeps out the rest of the frame time instead of spinning on
            // the clock, so that the processor rests between frames.
            Sleep(frameMs - elapsed);
            continue;
        }
        DWORD left = frameMs - elapsed;
        DWORD kinds = QS_INPUT;
        const DWORD sinceAgain = static_cast<DWORD>(start + elapsed - lastAgain);
        if (ranAgain && sinceAgain < GATHER_MOTION_MS) {
            kinds = QS_KEY | QS_MOUSEBUTTON;
            left = std::min(left, GATHER_MOTION_MS - sinceAgain);
        }
        const DWORD woke = MsgWaitForMultipleObjects(0, nullptr, FALSE, left, kinds);
        if (woke == WAIT_IO_COMPLETION)
            return; // the next pass takes what came
        if (woke == WAIT_OBJECT_0) {
            runAgain(frame);
            lastAgain = GetTickCount();
            ranAgain = true;
        }
    }
}

DWORD frameLength_ = FRAME_MS;

} // namespace

void setAfterFrame(void (*observer)()) { afterFrame = observer; }

void setFrameLength(DWORD milliseconds) { frameLength_ = milliseconds; }
DWORD frameLength() { return frameLength_; }

void runLoopFrame(FrameFunction frame) {
    canRunAgain = false;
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
        const DWORD frameMs = frameLength_;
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
        // A frame that used up its time is followed at once by the next.
        waitForPassEnd(frame, start, frameMs);
    }
    return static_cast<int>(lastMessage.wParam);
}
