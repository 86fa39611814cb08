// The message and frame loop.
#pragma once

// While `running` is set, takes at most one message, runs one frame (until
// the game has shut down) and paces the iteration to at least one frame
// time. Returns the exit code.
using FrameFunction = int (*)();
int runMainLoop(FrameFunction frame);
