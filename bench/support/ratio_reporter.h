// What the benchmark programs share: a console reporter that keeps each
// benchmark's figures for the ratios printed at the end, and repeated runs
// in shuffled order.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

// Per benchmark (by function name): wall and CPU time per iteration and its
// counters. When the run is repeated, the median, as this machine's
// neighbours come and go.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians.insert(name);
            else if (run.run_type == Run::RT_Aggregate || medians.count(name))
                continue;
            times[name] = run.GetAdjustedRealTime();
            cpuTimes[name] = run.GetAdjustedCPUTime();
            for (const auto& [counter, value] : run.counters)
                counters[name][counter] = value.value;
        }
    }

    // `over` / `peer` in wall time, when both ran.
    bool ratio(const std::string& over, const std::string& peer, double& value) const {
        const auto a = times.find(over), b = times.find(peer);
        if (a == times.end() || b == times.end())
            return false;
        value = a->second / b->second;
        return true;
    }

    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    std::map<std::string, std::map<std::string, double>> counters;

  private:
    std::set<std::string> medians;
};

// Runs every benchmark `repetitions` times in shuffled order, so that a
// neighbour's load falls on all alike; flags given on the command line come
// later and win.
inline void runRepeated(int argc, char** argv, RatioReporter& reporter, int repetitions = 5) {
    std::vector<std::string> flags{"--benchmark_enable_random_interleaving=true",
                                   "--benchmark_repetitions=" + std::to_string(repetitions)};
    std::vector<char*> args{argv[0]};
    for (std::string& flag : flags)
        args.push_back(flag.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace bench
