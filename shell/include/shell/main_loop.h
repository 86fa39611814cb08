// The message and frame loop.
#pragma once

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

// One frame as the loop runs it: ahead of the picture when the options ask.
void runLoopFrame(FrameFunction frame);
