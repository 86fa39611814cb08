// What the recorder keeps of the loop's messages and of the first tick
// count, seen through a double of the backend beneath it.
#include "mock_backend.h"
#include "platform/replay_backend.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::replay;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// The wParam of 3 marks a message that was kept: a pass whose message is dropped reads back with
// wParam 0.
MSG messageOf(UINT id) {
    MSG msg{};
    msg.message = id;
    msg.wParam = 3;
    return msg;
}

TEST(Recorder, KeepsTheMessagesThatMatterAndTheSeed) {
    NiceMock<platform::testing::MockBackend> below;
    // Only the first answer may become the seed. The second call gets 9999, so a recorder that
    // took the latest count would fail below.
    EXPECT_CALL(below, GetTickCount()).WillOnce(Return(4242u)).WillRepeatedly(Return(9999u));
    EXPECT_CALL(below, PeekMessageA(_, nullptr, 0, 0, PM_REMOVE))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_PAINT)), Return(TRUE)))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_MOUSEMOVE)), Return(TRUE)))
        .WillOnce(Return(FALSE))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_CLOSE)), Return(TRUE)))
        .WillOnce(DoAll(SetArgPointee<0>(messageOf(WM_QUIT)), Return(TRUE)));

    // The recorder stands between the loop and the double, and its answers to the loop must be
    // those from below.
    Recorder recorder(below);
    EXPECT_EQ(recorder.GetTickCount(), 4242u);
    EXPECT_EQ(recorder.GetTickCount(), 9999u);
    MSG msg{};
    for (int pass = 0; pass < 5; ++pass)
        recorder.PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    // A peek the loop does not make is passed on and not a frame.
    EXPECT_CALL(below, PeekMessageA(_, nullptr, 0, 0, 0)).WillOnce(Return(FALSE));
    recorder.PeekMessageA(&msg, nullptr, 0, 0, 0);

    Header header;
    header.finalScore = 1500;
    // The header passed in carries just the final score, so the seed and the frame count read back
    // below come from the recorder itself.
    auto decoded = decodeReplay(recorder.finish(header));
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    const Replay& replay = std::get<Replay>(decoded);
    EXPECT_EQ(replay.header.seed, 4242u);
    EXPECT_EQ(replay.header.frames, 5u);
    EXPECT_EQ(replay.header.finalScore, 1500);

    BodyReader reader(replay.body);
    Frame frame;
    // The body holds six frames for a count of 5, because the start-up frame before the first peek
    // is not counted.
    ASSERT_TRUE(reader.next(frame));
    EXPECT_TRUE(frame.empty()) << "start-up asked nothing";
    // Paint and mouse-move messages are recorded as 0, just like the pass whose peek returned
    // FALSE.
    const std::vector<std::uint32_t> taken = {0, 0, 0, WM_CLOSE, WM_QUIT};
    for (std::uint32_t expected : taken) {
        ASSERT_TRUE(reader.next(frame));
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].kind, expected ? EventKind::Message : EventKind::NoMessage);
        EXPECT_EQ(frame[0].message, expected);
        EXPECT_EQ(frame[0].wParam, expected ? 3u : 0u);
    }
    // A seventh frame here would mean that the peek without PM_REMOVE had been counted.
    EXPECT_FALSE(reader.next(frame));
}

} // namespace
