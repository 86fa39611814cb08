// The kept seeded game (seven and a half minutes of play): how long reading
// it takes, and how fast it plays back unseen, the work of --verify. Frames
// a second are reported beside the time.
#include "seeded_recording.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace platform::replay;

// The variant holds either the bytes or the reason they could not be read; a failure ends the
// whole process, so no benchmark reports figures without its input.
std::vector<std::uint8_t> keptFile() {
    auto bytes = readFile(REPLAY_FILE);
    if (auto* why = std::get_if<std::string>(&bytes)) {
        std::fprintf(stderr, "replay_bench: %s %s\n", REPLAY_FILE, why->c_str());
        std::exit(1);
    }
    return std::get<std::vector<std::uint8_t>>(bytes);
}

void readKeptReplay(benchmark::State& state) {
    const std::vector<std::uint8_t> file = keptFile();
    std::uint32_t frames = 0;
    for (auto _ : state) {
        // The file was read before the loop, so only decoding from memory is timed.
        auto replay = decodeReplay(file);
        benchmark::DoNotOptimize(replay);
        frames = std::get<Replay>(replay).header.frames;
    }
    // One replay's frame count is multiplied by the passes before the rate divides by time: 1000
    // frames over 20 passes in 2 s gives 10000 a second.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(readKeptReplay)->Unit(benchmark::kMillisecond);

void playKeptReplayUnseen(benchmark::State& state) {
    const Replay replay = std::get<Replay>(decodeReplay(keptFile()));
    std::uint32_t frames = 0;
    for (auto _ : state) {
        const seeded::Playback playback = seeded::playUnseen(replay);
        if (!playback.complete)
            state.SkipWithError("the kept game did not play to its end");
        frames += playback.frames;
    }
    // No multiplication by passes here, since the loop has already summed the frames of each one.
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(playKeptReplayUnseen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // SDL reads these when its video and audio start, so they must be set before a benchmark runs;
    // the 1 replaces inherited values.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(MORVANTA_GAME_DIR) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
