// An hour of play, unpaced: the whole game from the built asset folder on
// SDL's dummy video and disk audio, a seeded player at the controls. Built
// with the address and undefined-behaviour sanitizers, so any finding ends
// the run; what it checks itself is that memory stays flat apart from the
// entities that are alive, since landed aliens stay for the rest of the game.
#include "seeded_player.h"

#include "media/media_context.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "whole_game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The music synthesizer on the audio thread allocates and frees small blocks
// all the time, about 10 MB a minute. Held in the sanitizer's default
// quarantine of 256 MB they would pass for growth; 8 MB still catch a use
// after free of anything the game let go of in the last seconds of play.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }

namespace {

constexpr unsigned SEED = 20240611;
constexpr int MINUTES = 60;
constexpr int PER_ENTITY_SAMPLE = 20000;

// Resident memory of the process in KiB, or -1.
long residentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

// CPU time of the calling thread, the game's, in ms: unlike the wall clock
// it does not count the time the machine's other work takes.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Sample {
    int minute;
    long residentKiB;
    std::size_t entities;
    // Per frame over the minute that ends here.
    double wallMs;
    double cpuMs;
};

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        startWholeGame();
        ASSERT_EQ(score, 1500) << "start-up did not complete";
    }
    void TearDown() override {
        shutdownGame();
        resetGameForTests();
    }
};

TEST_F(Soak, AnHourOfSeededPlayKeepsMemoryFlatApartFromLiveEntities) {
    srand(SEED);
    longplay::SeededPlayer player(SEED);
    Sample samples[3]{};
    int taken = 0;
    const double cpuAtStart = threadCpuMs();
    auto minuteBegan = std::chrono::steady_clock::now();
    double cpuBegan = cpuAtStart;
    for (int frame = 1; frame <= MINUTES * longplay::FRAMES_PER_MINUTE; ++frame) {
        player.act();
        runFrame();
        player.observe();
        ASSERT_EQ(running, 1) << "the game ended in frame " << frame;
        if (frame % longplay::FRAMES_PER_MINUTE != 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        const double cpu = threadCpuMs();
        const double wallMs = std::chrono::duration<double, std::milli>(now - minuteBegan).count();
        const double cpuMs = cpu - cpuBegan;
        minuteBegan = now;
        cpuBegan = cpu;
        const int minute = frame / longplay::FRAMES_PER_MINUTE;
        if (minute == 1 || minute == MINUTES / 2 || minute == MINUTES)
            samples[taken++] = {minute, residentKiB(), player.entities(), wallMs / longplay::FRAMES_PER_MINUTE,
                                cpuMs / longplay::FRAMES_PER_MINUTE};
    }
    ASSERT_EQ(taken, 3);
    const double playCpuSeconds = (threadCpuMs() - cpuAtStart) / 1e3;

    // What one more entity costs in resident memory, allocator overhead
    // included: the growth from a batch of them, alive, after the run.
    const long before = residentKiB();
    for (int i = 0; i < PER_ENTITY_SAMPLE; ++i)
        entityList.append(alienTemplates[i % 11]);
    const long after = residentKiB();
    const double perEntityKiB = static_cast<double>(after - before) / PER_ENTITY_SAMPLE;

    std::printf("%d frames in %.0f s of the game thread's CPU; at most %zu entities alive; %.0f bytes of resident "
                "memory per entity\n",
                MINUTES * longplay::FRAMES_PER_MINUTE, playCpuSeconds, player.peakEntities(), perEntityKiB * 1024.0);
    for (const Sample& s : samples)
        std::printf("minute %2d: %zu entities, %ld KiB resident; a frame over the minute before: %.2f ms, "
                    "%.2f ms of the game thread's CPU\n",
                    s.minute, s.entities, s.residentKiB, s.wallMs, s.cpuMs);
    std::printf("shots by level (rows) and weapon (columns):\n");
    for (int l = 0; l < 7; ++l) {
        for (int w = 0; w < 7; ++w)
            std::printf(" %5ld", player.shots(l, w));
        std::printf("\n");
    }

    EXPECT_TRUE(player.firedEveryWeaponAtEveryLevel()) << "the player left a weapon unfired at some level";
    ASSERT_GT(perEntityKiB, 0.0);
    const Sample& first = samples[0];
    const Sample& last = samples[2];
    const double entityKiB =
        perEntityKiB * (static_cast<double>(last.entities) - static_cast<double>(first.entities));
    const double unexplainedKiB = static_cast<double>(last.residentKiB - first.residentKiB) - entityKiB;
    std::printf("growth from minute 1 to %d: %ld KiB, of which live entities %.0f KiB; %.0f KiB (%.1f %%) "
                "otherwise\n",
                MINUTES, last.residentKiB - first.residentKiB, entityKiB, unexplainedKiB,
                100.0 * unexplainedKiB / static_cast<double>(first.residentKiB));
    EXPECT_LE(std::abs(unexplainedKiB), 0.10 * static_cast<double>(first.residentKiB));
}

} // namespace
