// Aiming, firing under the cooldown, the end request and weapon selection.
#include "game_fixture.h"

namespace {

using namespace gametest;

// Calls handleControls directly, with no poll, entity pass or timer count around it, so a test
// sees the effect of the controls alone: a new shot stays where it was created, and shotTimer
// changes only when the controls change it.
class Controls : public GameFixture {
  protected:
    // One playing frame of controls with this input; the gate stays as the
    // test set shotTimer.
    void controlFrame() {
        // Must come first: handleControls reads the published state, not the fixture's keys and
        // mouse, so without this copy it would act on the input of the frame before.
        publishInput();
        handleControls();
    }
    // The gate opens when the timer reaches shotCooldown; at shotCooldown - 1 it is still closed.
    // A shot puts the timer back to 0, so a test that wants another shot has to open the gate
    // again.
    void openGate() { shotTimer = shotCooldown; }
};

struct AimStep {
    bool right;
    bool left;
    // Horizontal mouse movement, repeated in each frame of the step.
    LONG motion;
    // Number of consecutive frames that hold this input.
    int times;
};

struct AimCase {
    const char* what;
    std::vector<AimStep> steps;
    float angle;
    int x;
    int y;
};

TEST_F(Controls, AimMovesOnTheLadderAndTheAimPointIsTruncated) {
    const AimStep right{true, false, 0, 1};
    const AimStep left{false, true, 0, 1};
    // One turn is about 0.0349066, or 2 degrees, so 45 turns lead from straight up to either end.
    // The aim point lies 75 pixels from the pivot (295, 355): one turn right gives x = 295 + 75 *
    // sin(2 degrees) = 297.6, cut to 297. Turning back yields 294 instead of the initial 295,
    // because the recomputed value falls just below 295 before it is cut.
    const AimCase cases[] = {
        {"untouched", {}, 1.5707963f, 295, 280},
        {"one turn right", {right}, 1.6057029f, 297, 280},
        {"right then left", {right, left}, 1.5707963f, 294, 280},
        {"one turn left", {left}, 1.53588963f, 292, 280},
        {"upper end and beyond", {{true, false, 0, 47}}, 3.1415944f, 369, 355},
        {"lower end and beyond", {{false, true, 0, 47}}, -0.00000051409006f, 220, 355},
        {"upper end to lower end", {{true, false, 0, 45}, {false, true, 0, 92}}, -0.00000051409006f, 220, 355},
        {"both arrows", {{true, true, 0, 1}}, 1.5707963f, 294, 280},
        {"both arrows at the upper end", {{true, false, 0, 45}, {true, true, 0, 1}}, 3.1066878f, 369, 352},
        {"right arrow while the mouse moves left", {{true, false, -5, 1}}, 1.5707963f, 294, 280},
        {"left arrow while the mouse moves right", {{false, true, 5, 1}}, 1.5707963f, 294, 280},
        {"mouse one unit right", {{false, false, 1, 1}}, 1.6057029f, 297, 280},
        {"mouse far right", {{false, false, 1000, 1}}, 1.6057029f, 297, 280},
        {"mouse far left", {{false, false, -1000, 1}}, 1.53588963f, 292, 280},
    };
    for (const AimCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetGameForTests();
        gameState = STATE_PLAYING;
        // Arrows and mouse each give at most one turn per frame, however far the mouse moves, and
        // opposite turns cancel. At the upper end the right turn is refused while the left one
        // still counts, so holding both arrows there moves one turn back, to 3.1066878.
        for (const AimStep& step : c.steps) {
            keys[DIK_RIGHT] = step.right ? 0x80 : 0;
            keys[DIK_LEFT] = step.left ? 0x80 : 0;
            mouse.lX = step.motion;
            for (int i = 0; i < step.times; ++i)
                controlFrame();
        }
        // The comparison is exact, with no tolerance: reordering the float arithmetic in the aim
        // code can change the last bits and fail here.
        EXPECT_EQ(aimAngle, c.angle) << "angle " << aimAngle;
        EXPECT_EQ(aimX, c.x);
        EXPECT_EQ(aimY, c.y);
    }
}

// The starting frame already counts the timer to 1, which puts the first shot in playing frame 10
// and not 11. The frame that fires resets the timer and then counts it to 1 again, which gives the
// steady distance of ten frames.
TEST_F(Controls, HeldFireShootsFirstInTheTenthPlayingFrameThenEveryTenth) {
    press(DIK_SPACE);
    std::vector<int> shotFrames;
    runFrame(); // starting frame
    for (int frame = 1; frame <= 30; ++frame) {
        played.clear();
        runFrame();
        if (!played.empty()) {
            EXPECT_EQ(played, (std::vector<std::string>{"fire0"}));
            shotFrames.push_back(frame);
        }
    }
    EXPECT_EQ(shotFrames, (std::vector<int>{10, 20, 30}));
    // Three shots at 10 points each at level 0. The score has no floor at zero.
    EXPECT_EQ(score, -30);
}

TEST_F(Controls, ShotLeavesThePivotAlongTheAimAtEightPixelsAFrame) {
    const struct {
        const char* what;
        int rightTurns;
        int leftTurns;
        // Expected velocity with y pointing down, so straight up is -8. The tiny remainders
        // instead of zero come from float angles that only approximate a right or straight angle;
        // they are compared exactly.
        float vx;
        float vy;
    } cases[] = {
        {"straight up", 0, 0, -6.0398321e-07f, -8.0f},
        {"upper end", 45, 0, 8.0f, 1.40508228e-05f},
        {"lower end", 0, 45, -8.0f, 4.11272049e-06f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetGameForTests();
        score = 1500;
        keys[DIK_RIGHT] = 0x80;
        for (int i = 0; i < c.rightTurns; ++i)
            controlFrame();
        keys[DIK_RIGHT] = 0;
        keys[DIK_LEFT] = 0x80;
        for (int i = 0; i < c.leftTurns; ++i)
            controlFrame();
        // Both arrows have to be up before the shot, or the firing frame would turn the aim once
        // more.
        keys[DIK_LEFT] = 0;

        // Sets level 0 and weapon 0 as well, which fixes the price at 10 and selects the
        // projectile with 16 frames.
        setScore(1500, 0, 0);
        openGate();
        press(DIK_SPACE);
        pressButton(0);
        controlFrame();
        // The keys and buttons belong to the fixture, so resetGameForTests does not release them;
        // left down, fire would be held through the turning frames of the next case.
        release(DIK_SPACE);
        releaseButton(0);

        ASSERT_EQ(entityList.size(), 1u) << "Space and the left button together fire once";
        const Entity& shot = entityList.first()->entity;
        // Still exactly the pivot, since no entity pass has moved the shot yet.
        EXPECT_EQ(shot.x, 295.0f);
        EXPECT_EQ(shot.y, 355.0f);
        EXPECT_EQ(shot.vx, c.vx);
        EXPECT_EQ(shot.vy, c.vy);
        EXPECT_EQ(shot.frameCount, 16);
        EXPECT_EQ(shot.behaviour, projectileBehaviour);
        EXPECT_EQ(shotTimer, 0);
        EXPECT_EQ(score, 1490);
    }
}

TEST_F(Controls, ShotCostsByLevelWhicheverWeaponFires) {
    // The price follows the level and not the weapon: 10 * (level + 1), here 10 * 4 = 40, although
    // weapon 1 fires. Level 0 costs 10 and level 1 costs 20.
    setScore(3500, 3, 1);
    openGate();
    press(DIK_SPACE);
    controlFrame();

    EXPECT_EQ(score, 3460);
    EXPECT_EQ(played, (std::vector<std::string>{"fire1"}));
    ASSERT_EQ(entityList.size(), 1u);
    // The picture shows that the shot was copied from the template of the weapon in use.
    EXPECT_EQ(entityList.first()->entity.frames[0], &projectilePictures[1][0]);
}

// The three controls are independent checks in one call: switching to the end screen does not
// return early, and the gate is judged once for the frame. Fire comes before selection, so the
// shot still belongs to weapon 0 and weapon 1 is loaded after it.
TEST_F(Controls, EndRequestFireAndWeaponKeyInOneFrameAllAct) {
    gameState = STATE_PLAYING;
    openGate();
    setScore(2500, 1, 0);
    press(DIK_ESCAPE);
    press(DIK_SPACE);
    press(DIK_2);

    controlFrame();

    EXPECT_EQ(gameState, STATE_END_SCREEN);
    EXPECT_EQ(entityList.size(), 1u);
    EXPECT_EQ(score, 2480);
    // The shot closes the gate, but the weapon keys of the same frame count.
    EXPECT_EQ(played, (std::vector<std::string>{"fire0", "load1"}));
    EXPECT_EQ(currentWeapon, 1);
}

TEST_F(Controls, GatedControlsWaitForTheCooldownButAimingDoesNot) {
    gameState = STATE_PLAYING;
    // The last value at which the gate is still closed; one more would let the end request, the
    // shot and the selection through.
    shotTimer = shotCooldown - 1;
    press(DIK_ESCAPE);
    press(DIK_SPACE);
    press(DIK_1);
    press(DIK_RIGHT);

    controlFrame();

    EXPECT_EQ(gameState, STATE_PLAYING);
    EXPECT_TRUE(entityList.empty());
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(aimX, 297);
}

TEST_F(Controls, WeaponKeysOfBothRowsSelectWhenTheLevelAllows) {
    const int mainRow[7] = {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7};
    // Listed one by one because the keypad scan codes do not run in the order of the digits.
    const int keypad[7] = {DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7};
    for (int w = 0; w < 7; ++w) {
        for (const int key : {mainRow[w], keypad[w]}) {
            SCOPED_TRACE("weapon " + std::to_string(w) + ", key " + std::to_string(key));
            std::memset(keys, 0, sizeof keys);
            played.clear();
            press(key);

            // Weapon w needs level w or higher, so level 6 allows all seven.
            setScore(1500, 6, 0);
            openGate();
            controlFrame();
            EXPECT_EQ(currentWeapon, w);
            EXPECT_EQ(played, (std::vector<std::string>{"load" + std::to_string(w)}));

            // One level short: refused with weapon 0's firing sound.
            if (w > 0) {
                played.clear();
                // The key is still down and is handled again, since number keys act in every frame
                // with an open gate. The gate needs no reopening because selecting a weapon leaves
                // the timer alone. For w = 3 the level is 2, so the weapon stays 0.
                setScore(1500, w - 1, 0);
                controlFrame();
                EXPECT_EQ(currentWeapon, 0);
                EXPECT_EQ(played, (std::vector<std::string>{"fire0"}));
            }
        }
    }
}

// The keys are checked from the first weapon to the last, whatever order they were pressed in.
// Each allowed one is loaded with its sound, and the last one stays.
TEST_F(Controls, TwoWeaponKeysAreHandledInWeaponOrder) {
    setScore(4500, 4, 0);
    openGate();
    press(DIK_5);
    press(DIK_3);

    controlFrame();

    EXPECT_EQ(played, (std::vector<std::string>{"load2", "load4"}));
    EXPECT_EQ(currentWeapon, 4);
}

// The shoulder buttons of a controller: its player has no number keys, so
// they step from the weapon in use, which the score may have changed.
TEST_F(Controls, PreviousAndNextWeaponKeysStepFromTheWeaponInUse) {
    struct Case {
        const char* what;
        int level;
        int weapon;
        int key;
        int gate; // shotTimer
        int after;
        const char* sound;
    };
    // Stepping past either end selects the same weapon again, with its loading sound. A step to a
    // locked weapon is refused like a number key: from 4 at level 4, weapon 5 would need level 5.
    // Unlike the number keys, these two also work with the gate closed, as the last row shows.
    const Case cases[] = {
        {"next", 6, 2, DIK_NEXTTRACK, shotCooldown, 3, "load3"},
        {"previous", 6, 2, DIK_PREVTRACK, shotCooldown, 1, "load1"},
        {"previous after the level took the weapon back", 2, 2, DIK_PREVTRACK, shotCooldown, 1, "load1"},
        {"next, locked: refused", 4, 4, DIK_NEXTTRACK, shotCooldown, 4, "fire0"},
        {"nothing before the first", 6, 0, DIK_PREVTRACK, shotCooldown, 0, "load0"},
        {"nothing after the last", 6, 6, DIK_NEXTTRACK, shotCooldown, 6, "load6"},
        {"a press lasts one frame: the cooldown does not hold it", 6, 2, DIK_NEXTTRACK, 0, 3, "load3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(keys, 0, sizeof keys);
        played.clear();
        setScore(1500, c.level, c.weapon);
        shotTimer = c.gate;
        press(c.key);
        controlFrame();
        EXPECT_EQ(currentWeapon, c.after);
        EXPECT_EQ(played, (std::vector<std::string>{c.sound}));
    }
}

TEST_F(Controls, NextWeaponReachesEveryUnlockedWeaponInOrder) {
    setScore(5500, 5, 0);
    std::vector<int> reached;
    // Level 5 makes weapon 5 the last one within reach, so the sixth and seventh presses are
    // refused and leave it in use. The frame with the key up must not step, or the list would skip
    // weapons.
    for (int i = 0; i < 7; ++i) {
        press(DIK_NEXTTRACK);
        controlFrame();
        release(DIK_NEXTTRACK);
        controlFrame();
        reached.push_back(currentWeapon);
    }
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3, 4, 5, 5, 5}));
}

} // namespace
