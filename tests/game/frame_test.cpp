// One frame of the main loop through the game states.
#include "game_fixture.h"

namespace {

using namespace gametest;

// Runs whole frames through runFrame, which polls the mock devices itself, so tests here only set
// keys and mouse and need no publishInput.
class Frames : public GameFixture {
  protected:
    void runFrames(int count) {
        for (int i = 0; i < count; ++i)
            runFrame();
    }
};

TEST_F(Frames, FirstFrameIsBlackAndOnlySwitchesToPlaying) {
    // Notes the first number of the seed and seeds again. If rand() still returns that number
    // after the frame, the frame drew no random number.
    srand(11);
    const int firstDraw = rand();
    srand(11);

    EXPECT_EQ(runFrame(), 0);

    EXPECT_EQ(gameState, STATE_PLAYING);
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(draws.empty());
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(presents, 1);
    // The cooldown counts in the starting frame too, while the ship timer waits for playing
    // frames.
    EXPECT_EQ(shotTimer, 1);
    EXPECT_EQ(shipTimer, 0);
    EXPECT_TRUE(startedTracks.empty());
    EXPECT_EQ(rand(), firstDraw);
}

TEST_F(Frames, PlayingFrameDrawsBackgroundCrosshairEntitiesThenScore) {
    gameState = STATE_PLAYING;
    addScore(1500);
    aimX = 300;
    aimY = 290;
    spawn(alienTemplates[4], 50.0f, 60.0f);

    runFrame();

    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].source, "background");
    EXPECT_EQ(draws[0].rect.left, 0);
    EXPECT_EQ(draws[0].rect.bottom, 480);
    EXPECT_EQ(draws[0].flags, 0u);
    EXPECT_EQ(draws[1].source, "crosshair");
    // The aim point is the top left corner of the crosshair picture, not its centre.
    EXPECT_EQ(draws[1].rect.left, 300);
    EXPECT_EQ(draws[1].rect.top, 290);
    EXPECT_EQ(draws[1].flags, DDBLT_KEYSRC);
    EXPECT_EQ(draws[2].source, "alien4");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "1500");
    EXPECT_EQ(texts[0].x, 300);
    EXPECT_EQ(texts[0].y, 300);
    EXPECT_EQ(texts[0].colour, COLORREF{0xC864});
    // The frame is still cleared once, even though the background then covers it.
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(presents, 1);
}

TEST_F(Frames, ShipsArriveOnEvery101stPlayingFrameAlreadyMoved) {
    // Predicts the kind of the first ship. This holds only as long as no earlier frame draws a
    // random number, which is why the music must report that it is still playing.
    srand(5);
    const int firstKind = rand() % 4;
    srand(5);

    // One starting frame and 100 playing frames; the ship is due in the next one.
    runFrames(1 + 100);
    EXPECT_TRUE(entityList.empty());

    clearRecords();
    runFrame();
    ASSERT_EQ(kinds(), (std::vector<std::string>{"ship"}));
    // The ship is added before the entity pass of the same frame, so its first step of 2 pixels is
    // already included.
    EXPECT_EQ(entityList.first()->entity.x, -148.0f);
    const auto ships = drawsOf("ship");
    ASSERT_EQ(ships.size(), 1u);
    EXPECT_EQ(ships[0].source, "ship" + std::to_string(firstKind));
    EXPECT_EQ(ships[0].rect.left, -148);
    EXPECT_EQ(ships[0].rect.top, 0);
    EXPECT_EQ(shipTimer, 0);

    // The first ship may drop aliens on the way; count ships only.
    const auto shipXs = [] {
        std::vector<float> xs;
        for (Entity* e : world())
            if (kindOf(*e) == "ship")
                xs.push_back(e->x);
        return xs;
    };
    runFrames(100);
    // -148 + 200 = 52 after 100 more frames, with no second ship yet. The next frame moves the
    // first ship to 54 and brings the second one, again at -148.
    EXPECT_EQ(shipXs(), (std::vector<float>{-148.0f + 2.0f * 100.0f}));
    runFrame();
    EXPECT_EQ(shipXs(), (std::vector<float>{-148.0f + 2.0f * 101.0f, -148.0f}));
}

TEST_F(Frames, NarrowShipLeavesInTheFrameItArrives) {
    // At x = -148 a width of 100 puts the right edge at -48, still outside the screen, so the ship
    // counts as gone. The usual 160 reaches 12 and stays. The one draw remains because removal
    // follows drawing.
    for (Entity& ship : shipTemplates)
        ship.width = 100;
    // Makes a ship due in the very next playing frame.
    shipTimer = shipInterval;
    gameState = STATE_PLAYING;

    runFrame();

    EXPECT_EQ(drawsOf("ship").size(), 1u);
    EXPECT_TRUE(entityList.empty());
}

TEST_F(Frames, EndControlHeldIntoTheEndScreenEndsWithItsFirstFrame) {
    const struct {
        const char* what;
        int key;
        int button;
    } cases[] = {{"Esc", DIK_ESCAPE, -1}, {"right button", -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetGameForTests();
        gameState = STATE_PLAYING;
        // The end request passes the same gate as fire, so it needs an open one.
        shotTimer = shotCooldown;
        // Input left from the case before would survive the game reset, as it is stored in the
        // fixture.
        std::memset(keys, 0, sizeof keys);
        mouse = DIMOUSESTATE2{};
        if (c.key >= 0)
            press(c.key);
        if (c.button >= 0)
            pressButton(c.button);

        runFrame();
        EXPECT_EQ(gameState, STATE_END_SCREEN);
        EXPECT_EQ(running, 1);

        clearRecords();
        // The same control, never released, is read again by the end screen. There is no wait for
        // a fresh press: the loop is told to stop in this frame, after it has been presented.
        runFrame();
        EXPECT_EQ(running, 0);
        EXPECT_EQ(presents, 1) << "the first end-screen frame is still shown";
    }
}

TEST_F(Frames, ReleasedEndScreenStaysUntilEscOrRightButton) {
    gameState = STATE_END_SCREEN;
    press(DIK_SPACE);
    pressButton(0);
    runFrames(3);
    EXPECT_EQ(running, 1) << "fire controls do not leave the end screen";

    pressButton(1);
    runFrame();
    EXPECT_EQ(running, 0);
    EXPECT_EQ(gameState, STATE_END_SCREEN);
}

TEST_F(Frames, EndScreenWithEmptySlotsIsPlainBlack) {
    addScore(1500);
    spawn(shipTemplates[0], 10.0f, 10.0f, 2.0f);
    gameState = STATE_END_SCREEN;
    // Reports the track as ended, which would start a new one while playing; the end screen must
    // start none.
    musicAnswer = S_FALSE;

    runFrames(3);

    EXPECT_TRUE(draws.empty()) << "first draw: " << (draws.empty() ? "" : draws[0].source);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(startedTracks.empty());
    EXPECT_EQ(fills, 3);
    EXPECT_EQ(presents, 3);
    EXPECT_EQ(entityList.first()->entity.x, 10.0f) << "nothing moves on the end screen";
    // The cooldown goes on counting on the end screen, once per frame.
    EXPECT_EQ(shotTimer, 3);
}

TEST_F(Frames, EndScreenLinesAreSpacedByTheHeightOfLineZero) {
    picture(endPicture, "end", 640, 480);
    const int heights[5] = {30, 10, 50, 30, 30};
    for (int i = 0; i < 5; ++i)
        picture(endLinePictures[i], "line" + std::to_string(i), 200, heights[i]);
    gameState = STATE_END_SCREEN;

    runFrame();

    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[0].source, "end");
    EXPECT_EQ(draws[0].flags, 0u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[1 + i].source, "line" + std::to_string(i));
        EXPECT_EQ(draws[1 + i].rect.left, 320 - 15);
        EXPECT_EQ(draws[1 + i].rect.top, 240 - 75 + 30 * i);
        EXPECT_EQ(draws[1 + i].rect.bottom - draws[1 + i].rect.top, heights[i]);
        EXPECT_EQ(draws[1 + i].flags, DDBLT_KEYSRC);
    }
}

TEST_F(Frames, MusicStartsARandomTrackOnlyWhenTheCurrentOneHasEnded) {
    const struct {
        const char* what;
        HRESULT answer;
        // Only S_FALSE means that the track has ended. A failed query counts as still playing, so
        // an error does not restart the music in every frame.
        bool starts;
    } cases[] = {{"playing", S_OK, false}, {"ended", S_FALSE, true}, {"query failed", E_FAIL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetGameForTests();
        startedTracks.clear();
        gameState = STATE_PLAYING;
        currentTrack = 1;
        musicAnswer = c.answer;
        srand(3);
        const int firstDraw = rand();
        srand(3);

        runFrame();

        if (c.starts) {
            EXPECT_EQ(startedTracks, (std::vector<int>{firstDraw % 2}));
            EXPECT_EQ(currentTrack, firstDraw % 2);
        } else {
            EXPECT_TRUE(startedTracks.empty());
            EXPECT_EQ(currentTrack, 1);
            // Without a new track the frame must leave the random sequence alone.
            EXPECT_EQ(rand(), firstDraw);
        }
    }
}

} // namespace
