#include "platform/frame_pass.h"

namespace platform {

namespace {
FramePass current = FramePass::Whole;
}

FramePass framePass() { return current; }
void setFramePass(FramePass pass) { current = pass; }

} // namespace platform
