// What the captions say for each kind of frame, read from the game's state
// as the frame left it.
#include "frontend/player_aids.h"

#include "game/controls.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Checks captions by writing the game's globals directly, so no game loop runs. Each case is a
// pair of frames: leave() stores the first, captionsAfterFrame() takes it as the starting point,
// then leave() stores the second and the caption must tell the difference. Settings and the
// remembered frame outlast a step, so applyPlayerAids() and forgetCaptions() have to come before
// the frames that depend on them.
struct GameAfter {
    std::int32_t level = 0, weapon = 0, score = 1500, track = 0, shotTimer = 20;
    std::vector<int> keys; // the weapon keys down in the frame
};

GameAfter game(std::int32_t level, std::int32_t score, std::vector<int> keys = {}, std::int32_t track = 0,
               std::int32_t shotTimer = 20) {
    GameAfter g;
    g.level = level;
    g.weapon = level;
    g.score = score;
    g.keys = std::move(keys);
    g.track = track;
    g.shotTimer = shotTimer;
    return g;
}

// Clears the whole key table before setting the frame's keys, or a key from the previous frame
// would still count as down.
void leave(const GameAfter& g) {
    gameState = STATE_PLAYING;
    level = g.level;
    currentWeapon = g.weapon;
    score = g.score;
    currentTrack = g.track;
    shotTimer = g.shotTimer;
    std::memset(mediaContext.keyboardState, 0, sizeof mediaContext.keyboardState);
    for (int key : g.keys)
        mediaContext.keyboardState[key] = 0x80;
}

TEST(CaptionsTest, EachSoundThatTellsSomethingHasItsLine) {
    frontend::Settings on;
    on.captions = true;
    frontend::applyPlayerAids(on);
    struct Case {
        const char* name;
        GameAfter before, after;
        const char* line;
    };
    // Levels count from 0 and captions from 1: going from level 3 to 6 adds weapons 5 to 7, and
    // falling from 4 to 3 loses weapon 5.
    const Case cases[] = {
        {"a level up", game(0, 1500), game(1, 2010), "Weapon 2 ready"},
        {"three at once", game(3, 4100), game(6, 7100), "Weapons 5 to 7 ready"},
        {"a level down", game(4, 4020), game(3, 3990), "Weapon 5 lost"},
        {"two down", game(6, 6500), game(4, 3500), "Weapons 6 to 7 lost"},
        {"a weapon chosen", game(2, 3000), game(2, 3000, {4}), "Weapon 3"},
        {"the keypad's key, the same weapon again", game(2, 3000), game(2, 3000, {0x51}), "Weapon 3"},
        {"a weapon refused", game(1, 2000), game(1, 2000, {7}), "Weapon 6 not yet: 4,000 points"},
        {"the music's other track", game(0, 1500), game(0, 1500, {}, 1), "Music: track 2"},
        {"a key while the controls are closed", game(0, 1500, {}, 0, 4), game(0, 1500, {4}, 0, 5), ""},
        {"nothing new", game(2, 2500), game(2, 2600), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the last case's second frame would be compared with this case's first.
        frontend::forgetCaptions();
        leave(c.before);
        frontend::captionsAfterFrame();
        EXPECT_EQ(frontend::caption(), "") << "the first frame seen is no change";
        leave(c.after);
        frontend::captionsAfterFrame();
        EXPECT_EQ(frontend::caption(), c.line);
    }

    // About two seconds of frames at the speed played, then gone.
    for (int speed : {100, 50}) {
        on.speed = speed;
        frontend::applyPlayerAids(on);
        frontend::forgetCaptions();
        leave(game(0, 1500));
        frontend::captionsAfterFrame();
        leave(game(1, 2100));
        frontend::captionsAfterFrame();
        int frames = 1;
        // Stops at 1000 so that a caption that never goes fails the test instead of hanging it.
        // The call that finds it gone is counted too, hence the minus one below: 62 calls mean 61
        // frames shown.
        while (!frontend::caption().empty() && frames < 1000) {
            frontend::captionsAfterFrame();
            ++frames;
        }
        EXPECT_EQ(frames - 1, speed == 100 ? 61 : 30) << speed << " %: the frames it showed in";
    }

    // Switched off: nothing.
    on.captions = false;
    frontend::applyPlayerAids(on);
    leave(game(0, 1500));
    frontend::captionsAfterFrame();
    leave(game(1, 2100));
    frontend::captionsAfterFrame();
    EXPECT_EQ(frontend::caption(), "");
}

} // namespace
