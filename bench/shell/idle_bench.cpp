// The main loop sleeps out the rest of each frame's 33 ms. Here it runs
// frames that do nothing, and the share of one core it takes is printed
// next to that of a plain spin on the clock.
#include "game/frame.h"
#include "platform/frame_pass.h"
#include "shell/main_loop.h"
#include "shell/state.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int FRAMES = 30;
int framesLeft = 0;

int countdownFrame() {
    // Counts the loop's passes, not the frames run ahead.
    if (platform::framePass() == platform::FramePass::Preview)
        return 0;
    if (--framesLeft <= 0)
        running = 0;
    return 0;
}

void BM_IdleMainLoop(benchmark::State& state) {
    for (auto _ : state) {
        resetShellForTests();
        running = 1;
        framesLeft = FRAMES;
        runMainLoop(countdownFrame);
    }
}
BENCHMARK(BM_IdleMainLoop)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same pacing with a clock that never sleeps.
void BM_PlainSpin(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            const auto start = Clock::now();
            while (Clock::now() - start < std::chrono::milliseconds(33)) {
            }
        }
    }
}
BENCHMARK(BM_PlainSpin)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time over wall time: the share of one core each loop takes.
    std::map<std::string, double> share;
    for (const auto& [name, wall] : reporter.times)
        if (wall > 0)
            share[name] = reporter.cpuTimes[name] / wall;
    std::printf("\nShare of one core while idling:\n");
    for (const auto& [name, part] : share)
        std::printf("%-24s %5.1f %%\n", name.c_str(), 100.0 * part);
    if (share.count("BM_IdleMainLoop") && share.count("BM_PlainSpin"))
        std::printf("%-24s %5.3fx\n", "main loop / plain spin", share["BM_IdleMainLoop"] / share["BM_PlainSpin"]);
    return 0;
}
