// What the recorder keeps of the loop's messages and of the first tick
// count, seen through a double of the backend beneath it.
#include "mock_backend.h"
#include "mock_com.h"
#include "platform/replay_backend.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace platform::replay;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Every message carries wParam 3, so a test can tell a message that was recorded with its fields
// from an event left at its defaults, where wParam is 0.
MSG messageOf(UINT id) {
    MSG msg{};
    msg.message = id;
    msg.wParam = 3;
    return msg;
}

// A game at full speed is written as before there was a speed, so that its
// file is the same whichever build recorded it; only a slower one carries it.
TEST(Recorder, OnlyASlowerGameIsWrittenWithItsSpeed) {
    NiceMock<platform::testing::MockBackend> below;
    for (const int speed : {100, 90, 50}) {
        Recorder recorder(below);
        Header header;
        header.speed = static_cast<std::uint8_t>(speed);
        const std::vector<std::uint8_t> file = recorder.finish(header);
        auto decoded = decodeHeader(file);
        ASSERT_TRUE(std::holds_alternative<Header>(decoded)) << std::get<std::string>(decoded);
        // At 100 the finished file must read back as format 1, at 90 and 50 as format 2. The
        // Header passed in sets only the speed, so it is finish that settles the format.
        EXPECT_EQ(std::get<Header>(decoded).formatVersion, speed == FULL_SPEED ? 1 : 2) << speed;
        EXPECT_EQ(std::get<Header>(decoded).speed, speed);
    }
}

TEST(Recorder, KeepsTheMessagesThatMatterAndTheSeed) {
    NiceMock<platform::testing::MockBackend> below;
    // The first count, 4242, must become the seed of the replay. The later 9999 still reaches the
    // caller but must leave the seed alone, which the check on the header's seed below proves.
    EXPECT_CALL(below, GetTickCount()).WillOnce(Return(4242u)).WillRepeatedly(Return(9999u));
    // The five answers come out in this order, one for each pass of the loop further down. Paint
    // and mouse move are handed to the caller but recorded as no message, so together with the
    // empty peek they make the three zeros in the list of expected messages.
    EXPECT_CALL(below, PeekMessageA(_, nullptr, 0, 0, PM_REMOVE))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_PAINT)), Return(TRUE)))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_MOUSEMOVE)), Return(TRUE)))
        .WillOnce(Return(FALSE))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_CLOSE)), Return(TRUE)))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_QUIT)), Return(TRUE)));

    Recorder recorder(below);
    EXPECT_EQ(recorder.GetTickCount(), 4242u);
    EXPECT_EQ(recorder.GetTickCount(), 9999u);
    MSG msg{};
    for (int pass = 0; pass < 5; ++pass)
        recorder.PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // A peek the loop does not make is passed on and not a frame.
    EXPECT_CALL(below, PeekMessageA(_, nullptr, 0, 0, 0)).WillOnce(Return(FALSE));
    // This peek has flags 0 instead of PM_REMOVE. It follows the five counted passes, so if it
    // were taken for a frame the header would say 6 and the body would hold one frame more.
    recorder.PeekMessageA(&msg, nullptr, 0, 0, 0);

    Header header;
    header.finalScore = 1500;
    auto decoded = decodeReplay(recorder.finish(header));
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    const Replay& replay = std::get<Replay>(decoded);
    EXPECT_EQ(replay.header.seed, 4242u);
    EXPECT_EQ(replay.header.frames, 5u);
    EXPECT_EQ(replay.header.finalScore, 1500);

    BodyReader reader(replay.body);
    Frame frame;
    // The body holds one frame more than the header counts: whatever was asked before the first
    // peek forms a start-up frame of its own, empty here. It has to be read off before the five
    // counted frames.
    ASSERT_TRUE(reader.next(frame));
    EXPECT_TRUE(frame.empty()) << "start-up asked nothing";
    const std::vector<std::uint32_t> taken = {0, 0, 0, WM_CLOSE, WM_QUIT};
    for (std::uint32_t expected : taken) {
        ASSERT_TRUE(reader.next(frame));
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].kind, expected ? EventKind::Message : EventKind::NoMessage);
        EXPECT_EQ(frame[0].message, expected);
        EXPECT_EQ(frame[0].wParam, expected ? 3u : 0u);
    }
    EXPECT_FALSE(reader.next(frame));
}

TEST(Recorder, AGameLongerThanAReaderTakesStopsRecordingAtTheLimit) {
    NiceMock<platform::testing::MockBackend> below;
    ON_CALL(below, PeekMessageA(_, nullptr, 0, 0, PM_REMOVE)).WillByDefault(Return(FALSE));
    Recorder recorder(below);
    recorder.GetTickCount();
    ::testing::internal::CaptureStderr();
    MSG msg{};
    // A hundred passes beyond the limit show that the recorder goes on answering the loop when it
    // is full, and that its notice is printed once and not at each pass.
    for (std::uint32_t pass = 0; pass < MAX_FRAMES + 100; ++pass)
        recorder.PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    const std::vector<std::uint8_t> file = recorder.finish(Header{});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(recorder.full());
    EXPECT_EQ(said, "morvanta: the game has gone on for a day: the rest of it is not recorded\n");

    // What was kept is a replay, of a day, that plays to its end as recorded.
    auto decoded = decodeReplay(file);
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    EXPECT_EQ(std::get<Replay>(decoded).header.frames, MAX_FRAMES);
    Player player(below, std::get<Replay>(std::move(decoded)), Player::Mode::Unseen);
    bool quit = false;
    std::uint32_t passes = 0;
    // The bound only keeps the test from running for ever should the quit message fail to come. In
    // the body, msg is looked at only after a peek that returned true, since an empty peek need
    // not have filled it.
    while (!quit && passes < MAX_FRAMES + 100) {
        ++passes;
        quit = player.PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_QUIT;
    }
    EXPECT_TRUE(quit);
    // Each of the MAX_FRAMES recorded passes is played first, and the quit message comes on the
    // pass after them, hence the one more.
    EXPECT_EQ(passes, MAX_FRAMES + 1) << "the game ends where the recording stops";
    EXPECT_FALSE(player.leftAt()) << player.leftWhy();
    EXPECT_TRUE(player.playedToTheLimit());
}

TEST(Recorder, ARecordingStopsBeforeItOutgrowsAReplayAndTheNextGameIsRecordedAgain) {
    // Every key changes at every read, twenty-one reads a frame: about 11 KB a
    // frame, the largest file in some 1500 frames.
    NiceMock<platform::testing::MockBackend> below;
    ON_CALL(below, PeekMessageA(_, nullptr, 0, 0, PM_REMOVE)).WillByDefault(Return(FALSE));
    NiceMock<platform::testing::MockInputDevice> keyboard;
    bool down = false;
    ON_CALL(keyboard, GetDeviceState(256, _)).WillByDefault([&](DWORD bytes, LPVOID state) {
        // The state flips at each read and not at each frame, so no two reads in a row give the
        // same keys.
        down = !down;
        std::memset(state, down ? 0x80 : 0, bytes);
        return DI_OK;
    });
    Recorder recorder(below);
    ::testing::internal::CaptureStderr();
    MSG msg{};
    BYTE keys[256];
    for (int pass = 0; pass < 3000; ++pass) {
        recorder.PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        // The count of reads must be odd. After 21 flips a frame ends in the state it began with,
        // so the next one begins with the opposite state and differs from it. With 20 reads each
        // frame would equal the last, and a run of equal frames costs almost nothing, so the file
        // would never fill.
        for (int read = 0; read < 21; ++read)
            recorder.deviceState(DeviceKind::Keyboard, keyboard, 256, keys);
    }
    const std::vector<std::uint8_t> file = recorder.finish(Header{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "morvanta: the recording is as large as a replay may be: the rest of it is not recorded\n");
    EXPECT_LE(file.size(), MAX_FILE_BYTES);
    auto decoded = decodeReplay(file);
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    // The lower bound guards the other side of the limit: a recorder that gave up much too early
    // would also keep its file small enough.
    EXPECT_GT(std::get<Replay>(decoded).header.frames, 1400u);

    // Play again: the next game is recorded whole, from its own seed.
    recorder.startOver();
    EXPECT_FALSE(recorder.full());
    // This replaces the mock's default answer before the second game asks for its first tick
    // count. The seed 777 in the next header therefore shows that startOver made the recorder
    // ready to take a new seed.
    ON_CALL(below, GetTickCount()).WillByDefault(Return(777u));
    recorder.GetTickCount();
    for (int pass = 0; pass < 40; ++pass) {
        recorder.PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        recorder.deviceState(DeviceKind::Keyboard, keyboard, 256, keys);
    }
    auto next = decodeReplay(recorder.finish(Header{}));
    ASSERT_TRUE(std::holds_alternative<Replay>(next)) << std::get<std::string>(next);
    EXPECT_EQ(std::get<Replay>(next).header.frames, 40u);
    EXPECT_EQ(std::get<Replay>(next).header.seed, 777u);
    EXPECT_FALSE(recorder.full());
}

} // namespace
