// One playing frame of the whole game (runFrame, the real media library on
// SDL's dummy video) in the world a seeded player leaves after one minute of
// unpaced play and after sixty. Landed aliens stay for the rest of the game,
// so the later world has many more entities to move and draw; the ratio of
// the two frames is printed after the run.
//
// Both worlds are made once at start, which plays 108,000 frames first.
#include "seeded_player.h"

#include "media/media_context.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "whole_game.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned SEED = 20240611;

// Everything a frame reads or changes, to put it back before each timed one.
struct World {
    std::vector<Entity> entities;
    std::int32_t score = 0, level = 0, weapon = 0, shotTimer = 0, shipTimer = 0, track = 0, aimX = 0, aimY = 0;
    float angle = 0;
    char text[16]{};

    static World take() {
        World w;
        for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next)
            w.entities.push_back(n->entity);
        w.score = ::score;
        w.level = ::level;
        w.weapon = currentWeapon;
        w.shotTimer = ::shotTimer;
        w.shipTimer = ::shipTimer;
        w.track = currentTrack;
        w.aimX = ::aimX;
        w.aimY = ::aimY;
        w.angle = aimAngle;
        std::memcpy(w.text, scoreText, sizeof w.text);
        return w;
    }

    void restore() const {
        entityList.clear();
        for (const Entity& e : entities)
            entityList.append(e);
        ::score = score;
        ::level = level;
        currentWeapon = weapon;
        ::shotTimer = shotTimer;
        ::shipTimer = shipTimer;
        currentTrack = track;
        ::aimX = aimX;
        ::aimY = aimY;
        aimAngle = angle;
        std::memcpy(scoreText, text, sizeof text);
        // The same draws every time: a ship or a drop costs alike in both.
        srand(SEED);
    }
};

World afterOneMinute;
World afterAnHour;

void timeFrames(benchmark::State& state, const World& world) {
    for (auto _ : state) {
        state.PauseTiming();
        world.restore();
        state.ResumeTiming();
        runFrame();
    }
    state.counters["entities"] = static_cast<double>(world.entities.size());
}

void BM_FrameAfterOneMinute(benchmark::State& state) { timeFrames(state, afterOneMinute); }
BENCHMARK(BM_FrameAfterOneMinute)->Unit(benchmark::kMicrosecond);

void BM_FrameAfterAnHour(benchmark::State& state) { timeFrames(state, afterAnHour); }
BENCHMARK(BM_FrameAfterAnHour)->Unit(benchmark::kMicrosecond);

bool playAnHour() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(MORVANTA_GAME_DIR) != 0) {
        std::perror(MORVANTA_GAME_DIR);
        return false;
    }
    startWholeGame();
    if (score != 1500) {
        std::fprintf(stderr, "the game did not start\n");
        return false;
    }
    srand(SEED);
    longplay::SeededPlayer player(SEED);
    for (int minute = 1; minute <= 60; ++minute) {
        for (int f = 0; f < longplay::FRAMES_PER_MINUTE; ++f) {
            player.act();
            runFrame();
            player.observe();
        }
        if (minute == 1)
            afterOneMinute = World::take();
    }
    afterAnHour = World::take();
    // The timed frames run without input: no shot or turn of the player's
    // falls into one of them.
    player.letGo();
    std::printf("entities after 1 minute: %zu, after 60 minutes: %zu\n", afterOneMinute.entities.size(),
                afterAnHour.entities.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!playAnHour())
        return 1;
    // A frame runs on one thread, so on a busy machine its CPU time is the
    // steadier figure.
    bench::RatioReporter reporter;
    bench::runRepeated(argc, argv, reporter);
    if (reporter.times.count("BM_FrameAfterAnHour") && reporter.times.count("BM_FrameAfterOneMinute")) {
        std::printf("\nFrame after 60 minutes / after 1 minute:\n");
        std::printf("%-16s %.2fx\n", "wall time",
                    reporter.times["BM_FrameAfterAnHour"] / reporter.times["BM_FrameAfterOneMinute"]);
        std::printf("%-16s %.2fx\n", "CPU time",
                    reporter.cpuTimes["BM_FrameAfterAnHour"] / reporter.cpuTimes["BM_FrameAfterOneMinute"]);
    }
    shutdownGame();
    return 0;
}
