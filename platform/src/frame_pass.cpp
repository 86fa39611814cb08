#include "platform/frame_pass.h"

namespace platform {

namespace {
FramePass current = FramePass::Whole;
std::uint32_t runs = 0;
} // namespace

FramePass framePass() { return current; }
void setFramePass(FramePass pass) {
    current = pass;
    if (pass == FramePass::Unseen || pass == FramePass::Again)
        ++runs;
}
std::uint32_t frameRun() { return runs; }

} // namespace platform
