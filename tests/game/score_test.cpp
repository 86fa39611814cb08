// The score, its text, and the weapon level with its hysteresis.
#include "game_fixture.h"

#include <climits>

namespace {

using namespace gametest;

// Each test feeds points through `addScore`, or through `handleControls` for a shot, and then
// checks the shared game state: `score`, `scoreText`, `level`, `currentWeapon` and the sounds
// recorded in `played`. The sounds matter as much as the final level, because their order shows
// which levels were passed on the way. `setScore` puts a test in the middle of the range by
// setting score, level and weapon directly.
class Score : public GameFixture {};

std::vector<std::string> loads(std::initializer_list<int> weapons) {
    std::vector<std::string> all;
    for (int w : weapons)
        all.push_back("load" + std::to_string(w));
    return all;
}

// 1500 is already past the 1000 where level 1 would be kept, but level 0 is left only above 2000.
TEST_F(Score, StartingPointsKeepLevelZeroSilently) {
    addScore(1500);
    EXPECT_EQ(score, 1500);
    EXPECT_STREQ(scoreText, "1500");
    EXPECT_EQ(level, 0);
    EXPECT_EQ(currentWeapon, 0);
    EXPECT_TRUE(played.empty());
}

// From level 1 to 5, level n holds from n * 1000 to (n + 2) * 1000, so neighbouring bands overlap
// and the level before the call decides: 2500 keeps level 1 but also level 2. A fall lands on the
// midpoint, rounded down, between the old level and the one the score calls for: from 6 with 3500
// it is (6 + 3) / 2 = 4.
TEST_F(Score, LevelAfterOneCallByLevelBeforeAndScore) {
    const struct {
        int levelBefore;
        int scoreAfter;
        int levelAfter;
    } cases[] = {
        // Band limits are inclusive.
        {0, 2000, 0},
        {0, 2001, 1},
        {1, 1000, 1},
        {1, 999, 0},
        {1, 3000, 1},
        {1, 3001, 2},
        {5, 5000, 5},
        {5, 7000, 5},
        {5, 7001, 6},
        {6, 6000, 6},
        {6, 5999, 5},
        {6, INT_MAX, 6},
        // A fall goes about half the way per call.
        {2, 500, 1},
        {2, 1500, 1},
        {3, 500, 1},
        {3, 1500, 2},
        {3, 2500, 2},
        {4, 500, 2},
        {4, 1500, 2},
        {4, 2500, 3},
        {4, 3500, 3},
        {5, 500, 2},
        {5, 1500, 3},
        {5, 2500, 3},
        {5, 3500, 4},
        {5, 4500, 4},
        {6, 500, 3},
        {6, 1500, 3},
        {6, 2500, 4},
        {6, 3500, 4},
        {6, 4500, 5},
        {6, 5500, 5},
        // The lowest threshold never raises, the highest never lowers.
        {0, 1001, 0},
        {6, 6999, 6},
        {0, -40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.levelBefore) + ", score " + std::to_string(c.scoreAfter));
        played.clear();
        // Starting from score 0 makes the delta equal the final score. Weapon 0 is set even for
        // higher levels, so an unchanged level can be seen to select nothing.
        setScore(0, c.levelBefore, 0);

        addScore(c.scoreAfter);

        EXPECT_EQ(level, c.levelAfter);
        // Every level passed is selected in turn, whatever was selected before.
        std::vector<std::string> expected;
        // At most one of these two loops runs; a fall from 6 to 3 expects load5, load4, load3.
        for (int l = c.levelBefore + 1; l <= c.levelAfter; ++l)
            expected.push_back("load" + std::to_string(l));
        for (int l = c.levelBefore - 1; l >= c.levelAfter; --l)
            expected.push_back("load" + std::to_string(l));
        EXPECT_EQ(played, expected);
        EXPECT_EQ(currentWeapon, c.levelAfter == c.levelBefore ? 0 : c.levelAfter);
    }
}

TEST_F(Score, OneBigGainClimbsThroughEveryLevel) {
    addScore(7001);
    EXPECT_EQ(level, 6);
    EXPECT_EQ(currentWeapon, 6);
    EXPECT_EQ(played, loads({1, 2, 3, 4, 5, 6}));
}

TEST_F(Score, DeepFallTakesThreeCalls) {
    // The scores become 500, 490 and 480, all calling for level 0, so the level halves each time:
    // 6, 3, 1, 0.
    setScore(6500, 6, 6);

    addScore(-6000);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(played, loads({5, 4, 3}));

    played.clear();
    addScore(-10);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(played, loads({2, 1}));

    played.clear();
    addScore(-10);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(played, loads({0}));
    EXPECT_EQ(score, 480);
}

TEST_F(Score, TextFollowsTheScoreWithItsSign) {
    const struct {
        int delta;
        const char* text;
    } cases[] = {{-40, "-40"}, {40, "0"}, {1005, "1005"}, {INT_MIN, "-2147482643"}};
    // The score carries over from row to row, so the order of the rows matters: the last is 1005 +
    // INT_MIN.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        addScore(c.delta);
        EXPECT_STREQ(scoreText, c.text);
    }
}

TEST_F(Score, ScoreStopsAtTheEndsOfItsRangeInsteadOfWrapping) {
    addScore(INT_MAX);
    addScore(1000);
    EXPECT_EQ(score, INT_MAX);
    EXPECT_STREQ(scoreText, "2147483647");
    EXPECT_EQ(level, 6);

    // The first call only brings INT_MAX down to -1; the second would pass the lower end.
    addScore(INT_MIN);
    addScore(INT_MIN);
    EXPECT_EQ(score, INT_MIN);
    EXPECT_STREQ(scoreText, "-2147483648");
}

TEST_F(Score, ShotThatCrossesAThresholdLowersTheLevelByItself) {
    // Five points above level 1's lower limit, so the shot's cost of 20 is enough to drop the
    // level.
    setScore(1005, 1, 1);
    shotTimer = shotCooldown;
    press(DIK_SPACE);
    publishInput();

    handleControls();

    EXPECT_EQ(score, 985);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(currentWeapon, 0);
    EXPECT_EQ(played, (std::vector<std::string>{"fire1", "load0"}));
}

} // namespace
