// Whole games recorded through the real loop and backend, then played back
// unseen: the same frames, the same score, and the first frame where a
// changed recording and the game part ways.
#include "seeded_recording.h"
#include "shell/start_state.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::replay;

constexpr std::uint32_t SEED = 20;

Replay decoded(const std::vector<std::uint8_t>& file) {
    auto replay = decodeReplay(file);
    if (auto* why = std::get_if<std::string>(&replay))
        ADD_FAILURE() << "the recording is refused: " << *why;
    return std::holds_alternative<Replay>(replay) ? std::get<Replay>(std::move(replay)) : Replay{};
}

TEST(SeededReplay, ARecordedGamePlaysBackUnseenToItsScore) {
    const seeded::Recording recording = seeded::recordSeededGame(SEED, 3 * longplay::FRAMES_PER_MINUTE);
    ASSERT_NE(recording.score, 1500) << "the player did nothing worth replaying";
    const Replay replay = decoded(recording.file);
    // A few kB a minute, so ten minutes stay within a few tens of kB.
    EXPECT_LT(recording.file.size(), 3u * 5000u);

    const seeded::Playback playback = seeded::playUnseen(replay);
    EXPECT_FALSE(playback.leftAt) << "left at frame " << *playback.leftAt << ": " << playback.leftWhy;
    EXPECT_TRUE(playback.complete);
    EXPECT_EQ(playback.frames, replay.header.frames);
    EXPECT_EQ(playback.score, recording.score);
}

TEST(SeededReplay, AChangedAnswerIsFoundWhereTheGameLeavesTheRecording) {
    const seeded::Recording recording = seeded::recordSeededGame(SEED, longplay::FRAMES_PER_MINUTE);
    Replay replay = decoded(recording.file);

    // Esc pressed in frame 904, where the shot timer lets it act, ends play
    // there, so from the next frame on the game stops asking about its music
    // and drawing its score.
    constexpr std::uint32_t CHANGED = 904;
    BodyReader reader(replay.body);
    BodyWriter writer;
    Frame frame;
    for (std::uint32_t i = 0; reader.next(frame); ++i) {
        for (Event& e : frame)
            if (i == CHANGED && e.kind == EventKind::Keys)
                e.keys[DIK_ESCAPE] = 0x80;
        writer.add(frame);
    }
    replay.body = writer.finish();

    const seeded::Playback playback = seeded::playUnseen(replay);
    EXPECT_FALSE(playback.complete);
    ASSERT_TRUE(playback.leftAt);
    EXPECT_EQ(*playback.leftAt, CHANGED + 1) << playback.leftWhy;
    EXPECT_EQ(playback.frames, CHANGED + 1) << "an unseen replay ends once the game has left it";
}

// Another game in the same run begins from the state start-up left, not
// from a new start-up: played once more after a whole game, the recording
// still plays to its end, frame for frame, to the same score.
TEST(SeededReplay, TheSecondGameOfARunIsTheGameItsSeedGivesOnAFirstStart) {
    const seeded::Recording recording = seeded::recordSeededGame(SEED, 2 * longplay::FRAMES_PER_MINUTE);
    const Replay replay = decoded(recording.file);

    Player first(platform::sdlBackend(), replay, Player::Mode::Unseen);
    platform::ScopedBackend scoped(first);
    startWholeGame();
    keepStartState();
    runMainLoop(runFrame);
    ASSERT_TRUE(first.complete()) << first.leftWhy();

    // The devices and the music were tapped by the first game's backend,
    // as a run's are by its recorder.
    Player second(platform::sdlBackend(), replay, Player::Mode::Unseen);
    first.answerThrough(&second);
    {
        platform::ScopedBackend again(second);
        restoreStartState();
        runMainLoop(runFrame);
    }
    first.answerThrough(nullptr);
    EXPECT_FALSE(second.leftAt()) << "left at frame " << *second.leftAt() << ": " << second.leftWhy();
    EXPECT_TRUE(second.complete());
    EXPECT_EQ(second.framesPlayed(), replay.header.frames);
    EXPECT_EQ(score, recording.score);
    seeded::closeGame();
}

} // namespace
