#include "run_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What make settles JOBS and TEST_JOBS to with `cores` cores and `freeKib`
// of memory free (none: a meminfo without the line).
std::pair<int, int> makeJobCounts(int cores, long freeKib) {
    const fs::path meminfo = fs::temp_directory_path() / ("morvanta-meminfo-" + std::to_string(getpid()));
    {
        std::ofstream out(meminfo);
        out << "MemTotal:       32768000 kB\nMemFree:          100000 kB\n";
        if (freeKib >= 0)
            out << "MemAvailable:   " << freeKib << " kB\n";
        out << "Buffers:          200000 kB\n";
    }
    // nproc counts what OMP_NUM_THREADS says, whatever the machine has. A
    // make running this test hands its own counts down: they must not reach
    // the make asked here.
    const checktest::RunResult made =
        checktest::run({"/usr/bin/env", "-u", "JOBS", "-u", "TEST_JOBS", "-u", "MAKEFLAGS", "-u", "MFLAGS", "-u",
                        "MAKELEVEL", "/usr/bin/make", "-pq", "-f", std::string(SOURCE_DIR) + "/Makefile", "-C",
                        fs::temp_directory_path().string(), "MEMINFO=" + meminfo.string(), "no-such-target"},
                       checktest::inFolder("", {"OMP_NUM_THREADS=" + std::to_string(cores)}));
    fs::remove(meminfo);
    auto value = [&](const char* name) {
        std::smatch match;
        const std::regex line(std::string("(^|\n)") + name + " := ([^\n]*)");
        return std::regex_search(made.out, match, line) ? std::stoi(match[2]) : -1;
    };
    return {value("JOBS"), value("TEST_JOBS")};
}

TEST(MakeJobCount, FollowsTheCoresAndTheFreeMemoryAndIsNeverZero) {
    constexpr long GIB = 1024 * 1024;
    struct Case {
        int cores;
        long freeKib;
        int jobs, testJobs;
    } cases[] = {
        {15, 900 * 1024, 1, 1},       // under a GiB free
        {15, 100, 1, 1},              // almost nothing free
        {15, 0, 1, 1},                // nothing free
        {15, 64 * GIB, 15, 30},       // memory to spare: the cores decide
        {4, 3 * GIB + GIB / 2, 3, 6}, // three compilers fit, seven tests
        {15, 5 * GIB, 5, 10},         // the memory decides
        {2, 2 * GIB + 1, 2, 4},       // both just fit
        {15, -1, 15, 30},             // no MemAvailable: the cores decide
        {1, 64 * GIB, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cores " + std::to_string(c.cores) + ", free " + std::to_string(c.freeKib) + " kB");
        EXPECT_EQ(makeJobCounts(c.cores, c.freeKib), std::make_pair(c.jobs, c.testJobs));
    }
}

TEST(WithXvfb, PassesTheCommandsExitStatusThrough) {
    for (int status : {0, 1, 2, 42, 125}) {
        SCOPED_TRACE(status);
        const checktest::RunResult ran =
            checktest::run({WITH_X, "--", "/bin/sh", "-c", "test -n \"$DISPLAY\" && exit " + std::to_string(status)});
        EXPECT_EQ(ran.status, status) << ran.err;
    }
    // A command killed by a signal fails the run too.
    const checktest::RunResult killed = checktest::run({WITH_X, "--", "/bin/sh", "-c", "kill -KILL $$"});
    EXPECT_NE(killed.status, 0) << killed.err;
}

} // namespace
