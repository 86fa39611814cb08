// Running one frame ahead: each pass of the main loop runs the frame that
// counts, unseen, then the frame after it from a copy of the game, only for
// its picture. The shell says which of the two runs now; the media library
// and the recorder act on it.
#pragma once

namespace platform {

enum class FramePass {
    Whole,   // every call as the game makes it: run-ahead is off
    Unseen,  // the frame that counts: all as usual, but its picture is not shown
    Preview, // the frame after it: shown, but no input is read, no sound or
             // music plays, and no replay records or answers it
};

FramePass framePass();
void setFramePass(FramePass pass);

} // namespace platform
