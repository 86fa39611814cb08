// Running one frame ahead: each pass of the main loop runs the frame that
// counts, unseen, then the frame after it from a copy of the game, only for
// its picture. When the input changes before the next pass, the frame that
// counts runs again from the state before it with the new input, in place
// of its first run. The shell says which run this is; the media library and
// the recorder act on it.
#pragma once

#include <cstdint>

namespace platform {

enum class FramePass {
    Whole,   // every call as the game makes it: run-ahead is off
    Unseen,  // the frame that counts: all as usual, but its picture is not shown
    Again,   // the frame that counts run again with newer input: unseen; it
             // reads the devices as if its first run had not, sounds only what
             // its earlier runs did not, and is recorded in their place
    Preview, // the frame after it: shown, but no input is read, no sound or
             // music plays, and no replay records or answers it
};

FramePass framePass();
void setFramePass(FramePass pass);

// Count the frames that count (each Unseen) and their runs (Unseen and
// Again), so that what keeps something per frame or per run can tell a new
// one from the one before.
std::uint32_t realFrame();
std::uint32_t frameRun();

} // namespace platform
