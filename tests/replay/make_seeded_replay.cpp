// Writes the seeded player's game that the tests keep: a few minutes of
// play in which every weapon is fired. Run from the game's folder.
#include "seeded_recording.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-seeded-replay FILE\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const seeded::Recording recording = seeded::recordSeededGame(7, 7 * longplay::FRAMES_PER_MINUTE + 900);
    if (!recording.everyWeaponFired) {
        std::fprintf(stderr, "make-seeded-replay: not every weapon was fired\n");
        return 1;
    }
    const std::string problem = platform::replay::writeFileAtomically(argv[1], recording.file);
    if (!problem.empty()) {
        std::fprintf(stderr, "make-seeded-replay: %s\n", problem.c_str());
        return 1;
    }
    std::printf("score %d, %zu bytes\n", static_cast<int>(recording.score), recording.file.size());
    return 0;
}
