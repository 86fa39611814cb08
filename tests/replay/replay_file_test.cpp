// The replay file: what goes in comes back, damaged files are refused with
// one line, and the folder of best games keeps the ten best.
#include "frontend/options.h"
#include "frontend/replays.h"
#include "platform/replay_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::replay;

Event message(std::uint32_t id, std::uint64_t wParam = 0, std::int64_t lParam = 0) {
    Event e;
    e.kind = EventKind::Message;
    e.message = id;
    e.wParam = wParam;
    e.lParam = lParam;
    return e;
}
// Each key is an index into the event's key array, and 0x80 marks it as held. Keys not named keep
// the default, so an empty list is a keyboard with nothing pressed.
Event keys(std::initializer_list<int> down) {
    Event e;
    e.kind = EventKind::Keys;
    for (int key : down)
        e.keys[static_cast<std::size_t>(key)] = 0x80;
    return e;
}
Event mouse(std::int32_t x, std::int32_t y, std::uint8_t left = 0) {
    Event e;
    e.kind = EventKind::Mouse;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.buttons[0] = left;
    return e;
}
Event result(EventKind kind, std::int32_t value) {
    Event e;
    e.kind = kind;
    e.result = value;
    return e;
}
Event text(std::string drawn) {
    Event e;
    e.kind = EventKind::Text;
    e.text = std::move(drawn);
    return e;
}
// A default Event already is the answer "no message", so the tests rely on the defaults of its
// other fields being what the reader gives back for one.
Event noMessage() { return Event{}; }

// Frames as the game asks: a start-up with nothing asked, then passes that
// change their answers, stand still, and end on the quit message.
std::vector<Frame> sampleGame() {
    // The outer braces hold one empty frame, the start-up. With the 40 passes and the two frames
    // at the end the game has 43 frames, of which a header counts 42.
    std::vector<Frame> frames{{}};
    for (int i = 0; i < 40; ++i) {
        // Passes 10 to 13 hold a key and change the drawn text as well: 1490 at pass 10, down to
        // 1460 at pass 13, then 1500 again. Several events of one frame thus change together, and
        // change back.
        const bool firing = i >= 10 && i < 14;
        // The other changes come one at a time: a message at pass 3, the mouse's x, y and button
        // at 20, 21 and 22, and a result of 1 and then a large negative one at 30 and 31. Between
        // them equal frames follow each other, so whole frames, changed frames and runs all have
        // to read back.
        frames.push_back({i == 3 ? message(0x000F) : noMessage(),
                          keys(firing ? std::initializer_list<int>{0x39} : std::initializer_list<int>{}),
                          mouse(i == 20 ? -37 : 0, i == 21 ? 5 : 0, i == 22 ? 0x80 : 0),
                          result(EventKind::Playing, i == 30 ? 1 : (i == 31 ? -2147467259 : 0)),
                          text(firing ? std::to_string(1500 - 10 * (i - 9)) : "1500")});
    }
    // This frame has three events where the ones before it had five, so it cannot be told as a
    // change of some events in the last frame. The one after it has a negative lParam, to show
    // that the sign survives.
    frames.push_back({noMessage(), result(EventKind::DeviceFailed, -2147024866), mouse(0, 0)});
    frames.push_back({message(0x0012, 7, -3)});
    return frames;
}

// Gives the bare body, without header or checksum; encodeReplay puts those around it. The order of
// the frames matters, because the writer may express a frame through the one before it.
std::vector<std::uint8_t> encodeFrames(const std::vector<Frame>& frames) {
    BodyWriter writer;
    for (const Frame& f : frames)
        writer.add(f);
    return writer.finish();
}

// Other tests lean on these values. The version must stay five characters long, for fieldOffset
// counts on it, and the date is 10:13 UTC on 9 June 2026, which the listings are checked against.
Header sampleHeader(std::uint32_t frames) {
    Header h;
    h.gameVersion = "1.0.0";
    h.rulesChecksum = 0xC0FFEE01;
    h.date = 1781000000;
    h.seed = 123456;
    h.finalScore = 4210;
    h.frames = frames;
    return h;
}

std::vector<std::uint8_t> sampleFile() {
    const std::vector<Frame> frames = sampleGame();
    // The start-up frame is in the body but not in the header's count, hence the minus one. A
    // header that counted it would be refused as not matching its body.
    return encodeReplay(sampleHeader(static_cast<std::uint32_t>(frames.size() - 1)), encodeFrames(frames));
}

TEST(ReplayFile, WhatIsWrittenReadsBackFrameByFrame) {
    const std::vector<Frame> frames = sampleGame();
    const std::vector<std::uint8_t> file = sampleFile();

    auto decoded = decodeReplay(file);
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    const Replay& replay = std::get<Replay>(decoded);
    const Header expected = sampleHeader(static_cast<std::uint32_t>(frames.size() - 1));
    EXPECT_EQ(replay.header.gameVersion, expected.gameVersion);
    EXPECT_EQ(replay.header.rulesChecksum, expected.rulesChecksum);
    EXPECT_EQ(replay.header.date, expected.date);
    EXPECT_EQ(replay.header.seed, expected.seed);
    EXPECT_EQ(replay.header.finalScore, expected.finalScore);
    EXPECT_EQ(replay.header.frames, expected.frames);

    BodyReader reader(replay.body);
    Frame frame;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(reader.next(frame)) << "frame " << i << ": " << reader.error();
        EXPECT_EQ(frame, frames[i]) << "frame " << i;
    }
    // At the end the reader returns false just as it does on damage. Only the empty error text
    // tells the two apart, so both are checked.
    EXPECT_FALSE(reader.next(frame));
    EXPECT_TRUE(reader.error().empty());
}

TEST(ReplayFile, StillFramesCostAlmostNothing) {
    // Ten minutes of a player who holds still: what a run of equal frames costs.
    BodyWriter writer;
    writer.add({});
    // The 18000 passes are all equal, so after the first the rest must fold into a run, whose
    // length takes three varint bytes. Even one byte for each frame would come to 18000, far above
    // the 32 allowed.
    for (int i = 0; i < 18000; ++i)
        writer.add({noMessage(), keys({}), mouse(0, 0), result(EventKind::Playing, 0), text("1500")});
    EXPECT_LT(writer.finish().size(), 32u);
}

// A varint takes one more byte at each power of 128: the bytes of a message's
// wParam at the edges, and the frame read back.
TEST(ReplayFile, VarintsGrowAByteAtEachPowerOf128) {
    struct Case {
        std::uint64_t value;
        std::vector<std::uint8_t> bytes;
    };
    // Each byte carries seven bits, the lowest first, and its high bit says that more follow. So
    // 129 is 0x81 0x01, that is 1 + 1 * 128. The largest 64-bit value fills nine bytes with 63
    // bits and needs a tenth for the last one.
    const Case cases[] = {
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {129, {0x81, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {~std::uint64_t{0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<Frame> frames{{}, {message(0x0012, c.value)}};
        const std::vector<std::uint8_t> body = encodeFrames(frames);
        // The first 0x00 ends the empty start-up frame, 0x02 opens a message event and 0x12 is its
        // id. After the bytes of wParam come a zero lParam and the 0x00 that ends the frame.
        std::vector<std::uint8_t> expected{0x00, 0x02, 0x12};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        expected.insert(expected.end(), {0x00, 0x00});
        EXPECT_EQ(body, expected);
        BodyReader reader(body);
        Frame frame;
        ASSERT_TRUE(reader.next(frame) && reader.next(frame)) << reader.error();
        EXPECT_EQ(frame, frames[1]);
    }
}

// Where each header field begins, for cutting the file there.
std::size_t fieldOffset(const char* field) {
    // Eight bytes stand before the two of the format version; then come one byte and the five
    // characters of the sample's version. That puts the format version at 8, the game version at
    // 10 and the rules checksum at 16. A sample header with a version of another length would
    // shift all that follows.
    const std::size_t version = 8, gameVersion = version + 2, rules = gameVersion + 1 + 5;
    const std::string name = field;
    if (name == "format version")
        return version;
    if (name == "game version")
        return gameVersion;
    if (name == "rules checksum")
        return rules;
    if (name == "date")
        return rules + 4;
    if (name == "seed")
        return rules + 12;
    if (name == "final score")
        return rules + 16;
    if (name == "frame count")
        return rules + 20;
    if (name == "speed")
        return rules + 24;
    // Every name not matched above ends here, at byte 41 for the sample header, so a new field
    // needs a branch of its own. The length takes four bytes, and the body begins at 45.
    return rules + 25; // body length
}

// Puts a correct checksum back after a change, so that a damaged file gets past the checksum test
// and is refused for the damage itself. The last four bytes hold the CRC of all before them,
// lowest byte first: 0x11223344 is stored as 44 33 22 11. The file must be at least four bytes
// long.
void resign(std::vector<std::uint8_t>& file) {
    const std::uint32_t crc = crc32(std::span(file).first(file.size() - 4));
    for (int i = 0; i < 4; ++i)
        file[file.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// One way to spoil a good file: apply changes a fresh copy in place, and refusal is a part of the
// message that must come back, not the whole of it. The name only labels a failure.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* refusal;
};

TEST(ReplayFile, DamagedFilesAreRefusedWithOneLine) {
    std::vector<Damage> cases;
    for (const char* field : {"format version", "game version", "rules checksum", "date", "seed", "final score",
                              "frame count", "body length"}) {
        // Cutting one byte into a field leaves it begun but not whole, and the refusal must name
        // it. Speed is missing from this list because it is a single byte: cut there, it would be
        // complete. It has its own case below, cut just before it.
        cases.push_back({field, [field](auto& f) { f.resize(fieldOffset(field) + 1); }, field});
    }
    // Cases that change bytes without calling resign also fix the order of the checks. A newer
    // format is refused by its number though the checksum is wrong too, so the format is looked at
    // first; a flipped score is refused by the checksum alone.
    const std::vector<Damage> more = {
        {"empty", [](auto& f) { f.clear(); }, "is not a replay"},
        {"another kind of file", [](auto& f) { f[0] = 'R'; }, "is not a replay"},
        {"cut in the body", [](auto& f) { f.resize(f.size() - 10); }, "cut short in its body"},
        {"bytes after the end", [](auto& f) { f.push_back(0); }, "bytes after its end"},
        {"a flipped bit", [](auto& f) { f[f.size() / 2] ^= 0x10; }, "checksum does not match"},
        {"a flipped score", [](auto& f) { f[fieldOffset("final score")] ^= 1; }, "checksum does not match"},
        {"a newer format", [](auto& f) { f[fieldOffset("format version")] = 3; },
         "format 3; this game plays formats 1 to 2"},
        {"speed", [](auto& f) { f.resize(fieldOffset("speed")); }, "(speed)"},
        {"format 0", [](auto& f) { f[fieldOffset("format version")] = 0; }, "format 0; this game plays formats"},
        {"a speed no game is played at",
         [](auto& f) {
             f[fieldOffset("speed")] = 45;
             resign(f);
         },
         "claims a speed of 45 %"},
        {"a speed above full",
         [](auto& f) {
             f[fieldOffset("speed")] = 200;
             resign(f);
         },
         "claims a speed of 200 %"},
        {"absurd frame count",
         [](auto& f) {
             for (int i = 0; i < 4; ++i)
                 f[fieldOffset("frame count") + i] = 0xFF;
             resign(f);
         },
         "claims 4294967295 frames"},
        {"fewer frames than the header",
         [](auto& f) {
             // The sample claims 42 frames, so adding one here gives 43, and taking one away in
             // the next case gives 41. Neither carries into the next byte, so changing the lowest
             // byte is enough.
             f[fieldOffset("frame count")] += 1;
             resign(f);
         },
         "not its header's"},
        {"more frames than the header",
         [](auto& f) {
             f[fieldOffset("frame count")] -= 1;
             resign(f);
         },
         "more frames than its header's"},
        {"an unknown event",
         [](auto& f) {
             // Four bytes past the body length is the first byte of the body. It was the 0x00 that
             // ends the empty start-up frame, and becomes a kind of event that the reader does not
             // know.
             f[fieldOffset("body length") + 4] = 0x7E;
             resign(f);
         },
         "unknown event"},
    };
    cases.insert(cases.end(), more.begin(), more.end());

    for (const Damage& c : cases) {
        // Every case starts from a new sample, so the damage of one never reaches the next.
        std::vector<std::uint8_t> file = sampleFile();
        c.apply(file);
        auto decoded = decodeReplay(file);
        ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.name << ": was accepted";
        const std::string& why = std::get<std::string>(decoded);
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.name;
    }
}

// Format 2 keeps the speed the game was played at; a file of format 1, from
// before there was a speed, is still read, as a game at full speed.
TEST(ReplayFile, TheSpeedIsKeptAndAnOlderFileIsAFullSpeedGame) {
    const std::vector<Frame> frames = sampleGame();
    Header slow = sampleHeader(static_cast<std::uint32_t>(frames.size() - 1));
    slow.speed = 70;
    const std::vector<std::uint8_t> file = encodeReplay(slow, encodeFrames(frames));
    auto header = decodeHeader(file);
    ASSERT_TRUE(std::holds_alternative<Header>(header)) << std::get<std::string>(header);
    EXPECT_EQ(std::get<Header>(header).speed, 70);
    EXPECT_EQ(std::get<Header>(header).formatVersion, 2);

    Header old = sampleHeader(static_cast<std::uint32_t>(frames.size() - 1));
    old.formatVersion = 1;
    const std::vector<std::uint8_t> oldFile = encodeReplay(old, encodeFrames(frames));
    // The two files differ only in format and speed, and their bodies are the same, so the one
    // byte between them is the speed.
    EXPECT_EQ(oldFile.size() + 1, file.size()) << "format 1 has no speed byte";
    auto decoded = decodeReplay(oldFile);
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded)) << std::get<std::string>(decoded);
    EXPECT_EQ(std::get<Replay>(decoded).header.speed, 100);
    EXPECT_EQ(std::get<Replay>(decoded).header.finalScore, 4210);

    // --best gives the speed beside the score, and the length as played:
    // 1000 frames of 47 ms.
    Header fast = old;
    fast.finalScore = 5000;
    fast.frames = 1000;
    slow.frames = 1000;
    // The listing is given in ranked order and numbers the entries as they come. At full speed
    // 1000 frames of 33 ms make 0:33, and at 70 % they make 0:47. The hour shown is local time, so
    // this text expects the tests to run in UTC.
    EXPECT_EQ(frontend::bestListing({{"a.replay", fast}, {"b.replay", slow}}),
              "rank  score          date              length  file\n"
              "   1   5000          2026-06-09 10:13    0:33  a.replay\n"
              "   2   4210 at 70 %  2026-06-09 10:13    0:47  b.replay\n");
}

TEST(ReplayFile, HostileBodiesEndCleanly) {
    // Each body is signed correctly, so only the walk through it can refuse.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bodies = {
        {"a run before any frame", {0x0B, 0x05}},
        {"a run of zero", {0x00, 0x0B, 0x00}},
        {"a run longer than any game", {0x00, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"a varint that never ends", {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"more keys than a keyboard", {0x03, 0x81, 0x02}},
        {"text longer than a score", {0x09, 0x7F}},
        {"a frame that never ends", {0x01, 0x01}},
        {"a mouse with unknown fields", {0x04, 0x30}},
        {"a changed frame with no frame before it", {0x0C, 0x00}},
        {"a changed frame changing events it lacks", {0x01, 0x00, 0x0C, 0x02}},
    };
    // The counts in these bodies are varints. The keyboard that is too large claims 0x81 0x02, or
    // 1 + 2 * 128 = 257 keys, one over the 256 there are; the run that is too long claims
    // 4294967295 frames. Each has to be refused before its count is acted on.
    for (const auto& [name, body] : bodies) {
        const std::vector<std::uint8_t> file = encodeReplay(sampleHeader(0), body);
        auto decoded = decodeReplay(file);
        ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << name << ": was accepted";
        EXPECT_NE(std::get<std::string>(decoded).find("is damaged"), std::string::npos)
            << name << ": " << std::get<std::string>(decoded);
    }
    // A frame with the most events a frame may hold, and one more.
    std::vector<std::uint8_t> full(MAX_EVENTS_PER_FRAME, 0x01);
    // The 0x00 ends the frame after its last event. The header's count of zero is right for this
    // body, since its only frame is the start-up.
    full.push_back(0x00);
    EXPECT_TRUE(std::holds_alternative<Replay>(decodeReplay(encodeReplay(sampleHeader(0), full))));
    // One more event at the front leaves the closing 0x00 in its place, so the number of events is
    // all that separates this refused body from the accepted one.
    full.insert(full.begin(), 0x01);
    EXPECT_TRUE(std::holds_alternative<std::string>(decodeReplay(encodeReplay(sampleHeader(0), full))));
}

// ---- the folder of best games -----------------------------------------------

class Folder : public ::testing::Test {
  protected:
    Folder() {
        // mkdtemp writes the name it chose over the X's, so it needs an array of its own and not a
        // string literal. The replays folder below it is only named here and not made: the first
        // game offered has to create it.
        char name[] = "/tmp/morvanta-replays-XXXXXX";
        root_ = mkdtemp(name);
        folder_ = root_ / "morvanta" / "replays";
    }
    ~Folder() override {
        std::error_code ec;
        // Gives the owner back all rights on the root first, or remove_all could fail on a folder
        // a test had closed. Both calls take an error code, since an exception leaving a
        // destructor would end the whole test program.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Offers a game with this score, played `age` seconds after the first.
    std::string offer(std::int32_t score, std::int64_t age, std::vector<std::string>* problems = nullptr) {
        Header h = sampleHeader(0);
        h.finalScore = score;
        h.date += age;
        // A body of one 0x00 is just the empty start-up frame, which agrees with the header's zero
        // frames: the smallest replay that decodes.
        const std::vector<std::uint8_t> file = encodeReplay(h, std::vector<std::uint8_t>{0x00});
        std::vector<std::string> ignored;
        // An empty answer means that nothing went wrong, not that the game was kept: a score too
        // low for the ten gives it as well. Tests must look in the folder to learn which games
        // stayed.
        return frontend::keepAmongBest(folder_, file, h, problems ? *problems : ignored);
    }

    // A multiset, because two kept games may have the same score and both must count. Files that
    // could not be read are left out here without a word; tests that care about them pass their
    // own list to offer.
    std::multiset<std::int32_t> scoresKept() {
        std::vector<std::string> problems;
        std::multiset<std::int32_t> scores;
        for (const frontend::KeptReplay& kept : frontend::keptReplays(folder_, problems))
            scores.insert(kept.header.finalScore);
        return scores;
    }

    fs::path root_, folder_;
};

TEST_F(Folder, KeepsTheTenBestGames) {
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(offer(1000 + 100 * i, i), "");
    EXPECT_EQ(scoresKept().size(), 10u);

    // A better eleventh game pushes out the worst.
    EXPECT_EQ(offer(5000, 20), "");
    std::multiset<std::int32_t> scores = scoresKept();
    EXPECT_EQ(scores.size(), 10u);
    EXPECT_EQ(scores.count(1000), 0u);
    EXPECT_EQ(scores.count(5000), 1u);

    // A worse one, or one only as good as the tenth but later, is not kept.
    EXPECT_EQ(offer(900, 21), "");
    // The first 1000 has gone, so 1100 is now the tenth score, and this game ties with it but is
    // later. The scores must stay just as they were.
    EXPECT_EQ(offer(1100, 22), "");
    EXPECT_EQ(scoresKept(), scores);
    std::size_t files = 0;
    // Counts the entries of the folder itself, since keptReplays would not show a leftover file
    // that is not named like a replay.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_))
        ++files;
    EXPECT_EQ(files, 10u) << "a game that was not kept left a file behind";

    std::vector<std::string> problems;
    const std::string listing = frontend::bestListing(frontend::keptReplays(folder_, problems));
    EXPECT_EQ(listing.substr(0, listing.find('\n')), "rank  score  date              length  file");
    EXPECT_NE(listing.find("\n   1   5000  2026-06-09 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n  10   1100  "), std::string::npos) << listing;
}

// Of two games with the same score the earlier ranks first, both among the
// kept ones and at the edge of the ten.
TEST_F(Folder, OfTwoEqualScoresTheEarlierGameKeepsItsPlace) {
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(offer(1000 + 100 * i, i), "");
    // This ties with the lowest of the ten, played at age 0, and is later, so it is turned away.
    // The 1500 offered next does get in: it pushes out that first 1000 and ranks just behind the
    // 1500 of age 5.
    EXPECT_EQ(offer(1000, 30), "");
    EXPECT_EQ(offer(1500, 31), "");
    std::vector<std::string> problems;
    const std::vector<frontend::KeptReplay> kept = frontend::keptReplays(folder_, problems);
    ASSERT_EQ(kept.size(), 10u);
    const std::int64_t first = sampleHeader(0).date;
    std::vector<std::pair<std::int32_t, std::int64_t>> ranked;
    // Taking off the first game's date turns each date back into the age given to offer, so the
    // expected pairs can be read against the calls above.
    for (const frontend::KeptReplay& k : kept)
        ranked.emplace_back(k.header.finalScore, k.header.date - first);
    const std::vector<std::pair<std::int32_t, std::int64_t>> expected{{1900, 9}, {1800, 8},  {1700, 7}, {1600, 6},
                                                                      {1500, 5}, {1500, 31}, {1400, 4}, {1300, 3},
                                                                      {1200, 2}, {1100, 1}};
    EXPECT_EQ(ranked, expected) << "the 1000 of the first game goes; the later 1000 was never kept";
}

// A game of other rules (an older build's) is no measure for this one's:
// it neither ranks nor goes, and the list names it apart.
TEST_F(Folder, GamesOfOtherRulesNeitherRankNorGoAndAreListedApart) {
    // These files are written straight into the folder, before any offer could have made it.
    fs::create_directories(folder_);
    for (int i = 0; i < 10; ++i) {
        Header h = sampleHeader(0);
        // One flipped bit is enough to make the rules others. The scores from 50000 up would fill
        // all ten places if these games were ranked with the rest.
        h.rulesChecksum ^= 0x1;
        h.gameVersion = "0.9.0";
        h.finalScore = 50000 + i;
        // Both encoded vectors are temporaries that live until the end of the statement, so the
        // pointer stays valid while write uses it. The stream is a temporary too, and closes the
        // file there.
        std::ofstream(folder_ / ("old-" + std::to_string(i) + ".replay"), std::ios::binary)
            .write(reinterpret_cast<const char*>(encodeReplay(h, std::vector<std::uint8_t>{0x00}).data()),
                   static_cast<std::streamsize>(encodeReplay(h, std::vector<std::uint8_t>{0x00}).size()));
    }
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(offer(1000 + 100 * i, i), "");
    std::vector<std::string> problems;
    std::vector<frontend::KeptReplay> others;
    // With a checksum given, only games of those rules are ranked, and the rest go to others.
    // Eleven were offered, from 1000 to 2000, so the 1000 has gone and 1100 comes last.
    const std::vector<frontend::KeptReplay> kept =
        frontend::keptReplays(folder_, problems, sampleHeader(0).rulesChecksum, &others);
    ASSERT_EQ(kept.size(), 10u) << "ranked among the games of these rules";
    EXPECT_EQ(kept.back().header.finalScore, 1100);
    EXPECT_EQ(others.size(), 10u) << "every file of other rules left on disk";
    EXPECT_TRUE(problems.empty());
    const std::string listing = frontend::bestListing(kept, others);
    const std::size_t apart = listing.find("played under other rules");
    ASSERT_NE(apart, std::string::npos) << listing;
    EXPECT_NE(listing.find("old-9.replay (game version 0.9.0)", apart), std::string::npos) << listing;
    EXPECT_LT(listing.find("  10   1100  "), apart) << listing;
}

// The lists give the time where the player is.
TEST_F(Folder, TheListingShowsLocalTime) {
    ASSERT_EQ(offer(5000, 0), "");
    const char* zone = std::getenv("TZ");
    // The value is copied, because the pointer from getenv may not survive the setenv below.
    const std::string was = zone ? zone : "";
    // In a TZ value the sign counts westward, so JST-9 is nine hours ahead of UTC, and 10:13 UTC
    // is listed as 19:13.
    setenv("TZ", "JST-9", 1);
    tzset();
    std::vector<std::string> problems;
    const std::string listing = frontend::bestListing(frontend::keptReplays(folder_, problems));
    // The zone is put back before anything is checked, so a failure cannot carry it into later
    // tests. A variable that was not set is removed again and not left empty.
    if (zone)
        setenv("TZ", was.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_NE(listing.find("   1   5000  2026-06-09 19:13 "), std::string::npos) << "10:13 UTC\n" << listing;
}

TEST_F(Folder, ADamagedFileIsSkippedWithOneLine) {
    ASSERT_EQ(offer(2000, 0), "");
    fs::create_directories(folder_);
    std::ofstream(folder_ / "broken.replay") << "MVREPLAY and then nonsense";
    std::ofstream(folder_ / "notes.txt") << "not a replay, and not named like one";

    std::vector<std::string> problems;
    EXPECT_EQ(offer(3000, 1, &problems), "");
    // One problem for two odd files: broken.replay is read and reported, while notes.txt is passed
    // over because of its name. The offered game is kept all the same.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("broken.replay"), std::string::npos) << problems[0];
    EXPECT_EQ(scoresKept(), (std::multiset<std::int32_t>{2000, 3000}));
    EXPECT_TRUE(fs::exists(folder_ / "broken.replay")) << "a file the game cannot read is not its to remove";
}

TEST_F(Folder, NothingNamedLikeAReplayHoldsUpTheGame) {
    ASSERT_EQ(offer(2000, 0), "");
    // A pipe, a link to one and a link to a device: opening the pipe for
    // reading would wait for a writer that never comes.
    const fs::path pipe = root_ / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The folder exists by now because the game offered above made it; without that, neither this
    // pipe nor the links could be put there.
    ASSERT_EQ(mkfifo((folder_ / "pipe.replay").c_str(), 0600), 0);
    fs::create_symlink(pipe, folder_ / "linked.replay");
    fs::create_symlink("/dev/zero", folder_ / "device.replay");

    // True when `work` ended by itself; else it is let go, so the test can end.
    const auto endsAlone = [&](std::future<void>& work) {
        if (work.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return true;
        // Opening a pipe for writing without blocking succeeds only while a reader is waiting on
        // it, and opening and closing it lets that reader go on. It is repeated because the work
        // may stop at one pipe after the other. Without it the test would hang on its way out: the
        // future of std::async waits for its task when destroyed.
        while (work.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            for (const fs::path& writer : {pipe, folder_ / "pipe.replay"})
                if (const int fd = open(writer.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    close(fd);
        return false;
    };
    std::vector<std::string> problems;
    std::string problem = "not offered";
    std::future<void> offered = std::async(std::launch::async, [&] { problem = offer(3000, 1, &problems); });
    ASSERT_TRUE(endsAlone(offered)) << "keeping a game waited on a pipe in the folder";
    EXPECT_EQ(problem, "");
    // One line each for the pipe, the link to a pipe and the link to the device. The links are
    // judged by what they lead to.
    EXPECT_EQ(problems.size(), 3u);
    for (const std::string& problem : problems)
        EXPECT_NE(problem.find("it is not a file"), std::string::npos) << problem;
    EXPECT_EQ(scoresKept(), (std::multiset<std::int32_t>{2000, 3000}));
    // Read directly, as --replay reads, a pipe is refused at once too.
    std::variant<std::vector<std::uint8_t>, std::string> bytes;
    std::future<void> read =
        std::async(std::launch::async, [&] { bytes = readFile((folder_ / "linked.replay").string()); });
    ASSERT_TRUE(endsAlone(read)) << "reading a replay waited on a pipe";
    ASSERT_TRUE(std::holds_alternative<std::string>(bytes));
    EXPECT_EQ(std::get<std::string>(bytes), "is not a file");
}

TEST_F(Folder, TwoGamesEndingAtOnceAreBothKept) {
    // Logging out ends every game at the same moment: the same second, and
    // here the same score, so the same name is wanted by both.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A new folder for each attempt, so both threads also meet while making it. It lies below
        // the root, so the fixture still removes it.
        folder_ = root_ / std::to_string(attempt);
        std::string problems[2];
        std::latch start(2);
        const auto keep = [&](std::uint32_t game) {
            Header h = sampleHeader(0);
            // The seed is the only difference between the two games, and so the only way to see
            // afterwards that both were kept and neither overwrote the other.
            h.seed = game;
            h.finalScore = 2000;
            const std::vector<std::uint8_t> file = encodeReplay(h, std::vector<std::uint8_t>{0x00});
            std::vector<std::string> ignored;
            // Each thread waits here with its file already encoded until the other is ready too,
            // so that the two calls below overlap as closely as they can.
            start.arrive_and_wait();
            problems[game] = frontend::keepAmongBest(folder_, file, h, ignored);
        };
        std::thread first(keep, 0), second(keep, 1);
        first.join();
        second.join();
        EXPECT_EQ(problems[0], "") << "attempt " << attempt;
        EXPECT_EQ(problems[1], "") << "attempt " << attempt;
        std::vector<std::string> damaged;
        std::set<std::uint32_t> seeds;
        for (const frontend::KeptReplay& kept : frontend::keptReplays(folder_, damaged))
            seeds.insert(kept.header.seed);
        EXPECT_EQ(seeds, (std::set<std::uint32_t>{0, 1})) << "attempt " << attempt;
        // Two entries exactly: the folder is counted directly, so that a temporary file
        // keptReplays would not list is noticed.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2)
            << "attempt " << attempt << ": a temporary file was left";
        // Stops at the first attempt that fails, so one fault is not reported a hundred times
        // over.
        if (HasFailure())
            break;
    }
}

TEST_F(Folder, AFolderThatCannotBeMadeCostsOneLine) {
    // A file where the folder should be: refused to everyone, the superuser too.
    std::ofstream(root_ / "morvanta") << "in the way";
    const std::string problem = offer(2000, 0);
    // With an ordinary file where a folder is needed, the game can only report the failure. The
    // text comes back through the return value, as for any game that could not be kept.
    EXPECT_NE(problem.find("cannot keep the game in"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

TEST(ReplaysFolder, FollowsTheStateHome) {
    // An absolute state home is used as it is. One that is missing or relative gives way to
    // .local/state below the home folder, and if that home is missing, empty or relative as well,
    // the answer is an empty path.
    EXPECT_EQ(frontend::replaysFolder("/state", "/home/p"), fs::path("/state/morvanta/replays"));
    EXPECT_EQ(frontend::replaysFolder(nullptr, "/home/p"), fs::path("/home/p/.local/state/morvanta/replays"));
    EXPECT_EQ(frontend::replaysFolder("relative", "/home/p"), fs::path("/home/p/.local/state/morvanta/replays"));
    EXPECT_EQ(frontend::replaysFolder(nullptr, nullptr), fs::path());
    // A relative path would name a folder below wherever the game started.
    EXPECT_EQ(frontend::replaysFolder(nullptr, "home/p"), fs::path());
    EXPECT_EQ(frontend::replaysFolder("state", "home/p"), fs::path());
    EXPECT_EQ(frontend::replaysFolder(nullptr, ""), fs::path());
}

TEST(ReplayOptions, TheCommandLineNamesReplaysFromWhereThePlayerIs) {
    using frontend::CommandLine;
    // verify has a default, so only the row that expects it has to name it. In rows that end in a
    // usage error the two file columns stay empty and are not compared.
    const struct {
        std::vector<std::string> arguments;
        CommandLine::Action action;
        std::string recordFile, replayFile, error;
        bool verify = false;
    } cases[] = {
        {{"--record", "game.replay"}, CommandLine::Action::Play, "/home/p/game.replay", "", ""},
        {{"--record=/tmp/a.replay", "--window"}, CommandLine::Action::Play, "/tmp/a.replay", "", ""},
        {{"--replay", "../b.replay", "--verify"}, CommandLine::Action::Play, "", "/home/b.replay", "", true},
        {{"--best"}, CommandLine::Action::Best, "", "", ""},
        {{"--verify"}, CommandLine::Action::UsageError, "", "", "--verify needs --replay FILE"},
        {{"--record"}, CommandLine::Action::UsageError, "", "", "--record needs the path of a replay file"},
        {{"--replay="}, CommandLine::Action::UsageError, "", "", "--replay needs the path of a replay file"},
        {{"--record", "a", "--replay", "b"}, CommandLine::Action::UsageError, "", "", "cannot go together"},
    };
    for (const auto& c : cases) {
        // The second argument is the folder that relative paths start from, and the result is
        // tidied: ../b.replay from /home/p becomes /home/b.replay. An absolute path is kept as
        // given.
        const CommandLine line = frontend::parseCommandLine(c.arguments, "/home/p");
        const std::string label = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        EXPECT_EQ(line.action, c.action) << label;
        if (c.action == CommandLine::Action::UsageError) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << label << ": " << line.error;
            continue;
        }
        EXPECT_EQ(line.recordFile, c.recordFile) << label;
        EXPECT_EQ(line.replayFile, c.replayFile) << label;
        EXPECT_EQ(line.verify, c.verify) << label;
    }
    EXPECT_EQ(frontend::parseCommandLine({"--no-record"}, "/").options.record, false);
    // Without the option, record holds no value at all, which is not the same as the false that
    // --no-record gives: it leaves the choice to be made elsewhere.
    EXPECT_FALSE(frontend::parseCommandLine({}, "/").options.record.has_value());
}

} // namespace
