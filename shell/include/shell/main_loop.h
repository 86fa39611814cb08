// The message and frame loop.
#pragma once

#include "platform/windows.h"

// While `running` is set, takes at most one message, runs one frame (until
// the game has shut down) and paces the iteration to at least one frame
// time. Returns the exit code. With the port's run-ahead on, each pass runs
// its frame unseen and then shows the frame after it, run from a copy of the
// game that is dropped again. With instant input on as well, the loop waits
// out each pass on the game's input: a change runs the last real frame again
// at once with it, from the state before that frame, and shows the frame
// after it; the passes keep their pace.
using FrameFunction = int (*)();
int runMainLoop(FrameFunction frame);

// How long each pass lasts at least, in milliseconds: FRAME_MS until set.
// A slower game sets a longer one; the frames themselves do not change.
void setFrameLength(DWORD milliseconds);
DWORD frameLength();

// Called after each frame that counts, never after one run ahead for its
// picture only: the game's state is then the real one. A frame run again
// with newer input is not reported again; what it changed is there at the
// next frame. Null: none.
void setAfterFrame(void (*observer)());

// One frame as the loop runs it: ahead of the picture when the options ask.
void runLoopFrame(FrameFunction frame);
