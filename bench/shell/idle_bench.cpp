// The main loop waits for each frame's 33 ms by asking the tick count again
// and again. Here it runs frames that do nothing, and the share of one core
// it takes is printed next to that of a plain spin on the clock.
#include "game/frame.h"
#include "shell/main_loop.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int FRAMES = 30;
int framesLeft = 0;

int countdownFrame() {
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

class ShareReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.real_accumulated_time > 0)
                share[run.run_name.function_name] = run.cpu_accumulated_time / run.real_accumulated_time;
    }
    std::map<std::string, double> share;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nShare of one core while idling:\n");
    for (const auto& [name, share] : reporter.share)
        std::printf("%-24s %5.1f %%\n", name.c_str(), 100.0 * share);
    if (reporter.share.count("BM_IdleMainLoop") && reporter.share.count("BM_PlainSpin"))
        std::printf("%-24s %5.3fx\n", "main loop / plain spin",
                    reporter.share["BM_IdleMainLoop"] / reporter.share["BM_PlainSpin"]);
    return 0;
}
