/*
 * Keeps the current frame pass and two running counts: Unseen advances both frames and runs, Again
 * advances runs alone, other passes neither.
 */
#include "platform/frame_pass.h"

namespace platform {

namespace {
FramePass current = FramePass::Whole;
std::uint32_t frames = 0;
std::uint32_t runs = 0;
} // namespace

FramePass framePass() { return current; }
void setFramePass(FramePass pass) {
    current = pass;
    frames += pass == FramePass::Unseen;
    runs += pass == FramePass::Unseen || pass == FramePass::Again;
}
std::uint32_t realFrame() { return frames; }
std::uint32_t frameRun() { return runs; }

} // namespace platform
