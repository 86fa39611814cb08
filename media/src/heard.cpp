/*
 * Decides whether a sound start reaches the device by counting starts per object and mode within
 * one frame. Each run of that frame counts again from zero, and only a count above the highest so
 * far passes. Passes other than Unseen and Again skip the counting.
 */
#include "heard.h"

#include "platform/frame_pass.h"

#include <cstdint>
#include <vector>

namespace media {

namespace {

struct Start {
    const void* what;
    int how;
    int heard; // the most starts of it in one run so far
    int now;   // its starts in the run now
};

std::vector<Start> starts;
std::uint32_t frame = 0;
std::uint32_t run = 0;

} // namespace

bool startsNow(const void* what, int how) {
    const platform::FramePass pass = platform::framePass();
    if (pass != platform::FramePass::Unseen && pass != platform::FramePass::Again)
        return true;
    if (platform::realFrame() != frame) {
        frame = platform::realFrame();
        starts.clear();
    }
    if (platform::frameRun() != run) {
        run = platform::frameRun();
        // Only the current counts restart; heard must survive, since it is what silences the
        // repeats.
        for (Start& s : starts)
            s.now = 0;
    }
    for (Start& s : starts) {
        if (s.what != what || s.how != how)
            continue;
        // If the first run made two starts, heard is 2; a rerun making three gets false, false,
        // true, and heard becomes 3.
        if (++s.now <= s.heard)
            return false;
        s.heard = s.now;
        return true;
    }
    starts.push_back({what, how, 1, 1});
    return true;
}

} // namespace media
