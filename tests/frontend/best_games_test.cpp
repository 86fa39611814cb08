// Where a finished game stands among the kept ones, and the Best games list
// read from a real folder with damaged files in it.
#include "frontend/best_games.h"
#include "frontend/end_screen.h"
#include "frontend/replays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace {

namespace fs = std::filesystem;
using frontend::KeptReplay;
using platform::replay::Header;

// Games of these scores, begun one after another in this order, sorted as
// the folder would give them.
std::vector<KeptReplay> keptOf(std::initializer_list<int> scores) {
    std::vector<KeptReplay> kept;
    // Each game gets a later date than the one before, 1000, 1001 and so on, so no two kept games
    // share a date or a path even when their scores are equal.
    std::int64_t date = 1000;
    for (int s : scores) {
        Header h;
        h.finalScore = s;
        h.date = date++;
        kept.push_back({"/kept/" + std::to_string(h.date) + ".replay", h});
    }
    // The ranking code expects its list best first, so the scores may be written in any order in
    // the cases and still arrive as the folder's reader would give them.
    std::sort(kept.begin(), kept.end(), frontend::betterGame);
    return kept;
}

// The late date decides ties: a kept game with the same score was there first, so the finished one
// is placed behind it.
Header finished(int score) {
    Header h;
    h.finalScore = score;
    h.date = 5000; // after every kept game
    return h;
}

// One row of the table below: the games already kept, the score just reached, whether keeping is
// switched on, and the exact sentence expected.
struct RankCase {
    const char* name;
    std::vector<KeptReplay> kept;
    int score;
    bool keeping;
    const char* sentence;
};

TEST(RankSentence, SaysWhereTheGameStands) {
    // The total counts the finished game too, up to ten: two kept games make "of your 3 best". In
    // a tie the place is behind the equals, while the sentence names the first of them: 5000
    // against 6000, 5000, 5000 is 4th, tied with the 2nd. With eleven in the folder the tenth
    // still sets the bar, so 4000 is out although it beats the 100 in eleventh place, and 4500 is
    // 10th, just after 4600.
    const std::vector<RankCase> cases{
        {"empty folder", {}, 1500, true, "a new best"},
        {"above every kept game", keptOf({4000, 3000}), 5000, true, "a new best"},
        {"in the middle", keptOf({9000, 8000, 7000, 6000, 5000, 4900, 4800, 4700, 4600, 4120}), 7500, true,
         "3rd of your 10 best"},
        {"fewer than ten kept", keptOf({3000, 2000}), 2500, true, "2nd of your 3 best"},
        {"tied with the best", keptOf({5000, 4000}), 5000, true, "2nd of your 3 best, tied with the 1st"},
        {"tied with two", keptOf({6000, 5000, 5000}), 5000, true, "4th of your 4 best, tied with the 2nd"},
        {"below the ten kept", keptOf({9000, 8000, 7000, 6000, 5000, 4900, 4800, 4700, 4600, 4120}), 4000, true,
         "not among your 10 best: the lowest kept is 4,120"},
        {"tied with the lowest of ten", keptOf({9000, 8000, 7000, 6000, 5000, 4900, 4800, 4700, 4600, 4120}), 4120,
         true, "not among your 10 best: the lowest kept is 4,120, and the earlier game keeps its place"},
        {"a folder of eleven, below the tenth",
         keptOf({9000, 8000, 7000, 6000, 5000, 4900, 4800, 4700, 4600, 4120, 100}), 4000, true,
         "not among your 10 best: the lowest kept is 4,120"},
        {"a folder of eleven, among them", keptOf({9000, 8000, 7000, 6000, 5000, 4900, 4800, 4700, 4600, 4120, 100}),
         4500, true, "10th of your 10 best"},
        {"a negative score", keptOf({900, 300}), -40, true, "3rd of your 3 best"},
        {"keeping off", keptOf({9000}), 12000, false, "games are not being kept"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the name tells
    // which one it was.
    for (const RankCase& c : cases)
        EXPECT_EQ(frontend::rankSentence(c.kept, finished(c.score), c.keeping), c.sentence) << c.name;
}

TEST(RankSentence, NumbersAndPlacesAreWrittenOut) {
    EXPECT_EQ(frontend::groupedNumber(0), "0");
    EXPECT_EQ(frontend::groupedNumber(999), "999");
    EXPECT_EQ(frontend::groupedNumber(4120), "4,120");
    EXPECT_EQ(frontend::groupedNumber(-1234567), "-1,234,567");
    // The lowest 32-bit number has no positive counterpart in 32 bits, so flipping its sign in
    // that type before grouping the digits would overflow.
    EXPECT_EQ(frontend::groupedNumber(std::numeric_limits<std::int32_t>::min()), "-2,147,483,648");
    EXPECT_EQ(frontend::ordinal(1), "1st");
    EXPECT_EQ(frontend::ordinal(2), "2nd");
    EXPECT_EQ(frontend::ordinal(3), "3rd");
    EXPECT_EQ(frontend::ordinal(4), "4th");
    // 11, 12 and 13 take "th" despite their last digit; from 21 on the last digit counts again.
    EXPECT_EQ(frontend::ordinal(11), "11th");
    EXPECT_EQ(frontend::ordinal(12), "12th");
    EXPECT_EQ(frontend::ordinal(13), "13th");
    EXPECT_EQ(frontend::ordinal(21), "21st");
    EXPECT_EQ(frontend::gameLength(0), "0:00");
    // At an even 30 frames a second this would be 75 s, or 1:15, so the case tells the two frame
    // lengths apart. The part second is dropped, not rounded.
    EXPECT_EQ(frontend::gameLength(30 * 75), "1:14"); // 33 ms frames: 2250 frames are 74.25 s
}

// The place the end screen names is the place the keeper then gives it.
TEST(RankSentence, ThePlaceIsWhereTheKeeperPutsTheGame) {
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/morvanta-rank-XXXXXX";
    const fs::path folder = mkdtemp(name);
    std::vector<std::string> problems;
    for (int round = 0; round < 14; ++round) {
        Header h;
        h.rulesChecksum = frontend::rulesChecksum();
        // The date is different in each round, which lets it identify the game when the folder is
        // read back.
        h.date = 2000 + round;
        // The remainders go 0, 2, 4, 6, 1, 3, 5 and then repeat, so round 0 scores 1000, round 1
        // scores 1500, and from round 7 on each score equals one from seven rounds earlier.
        h.finalScore = 1000 + (round * 37 % 7) * 250; // repeats, so ties come up
        // Read before the game is stored: the place has to be foretold from the other games alone,
        // as the end screen does, and is then compared with the folder afterwards.
        const auto kept = frontend::keptReplays(folder, problems);
        const std::size_t place = frontend::placeAmongKept(kept, h);
        const auto bytes = platform::replay::encodeReplay(h, std::vector<std::uint8_t>{0});
        ASSERT_EQ(frontend::keepAmongBest(folder, bytes, h, problems), "");
        const auto after = frontend::keptReplays(folder, problems);
        if (place < frontend::BEST_KEPT) {
            // Stops the test before the next line could index past the end of the list.
            ASSERT_LT(place, after.size());
            EXPECT_EQ(after[place].header.date, h.date) << "round " << round;
        } else {
            // A place past the last kept one means the game must not turn up in the folder at all.
            for (const KeptReplay& k : after)
                EXPECT_NE(k.header.date, h.date) << "round " << round;
        }
    }
    EXPECT_TRUE(problems.empty());
    fs::remove_all(folder);
}

TEST(BestGamesList, ShowsTheTenBestThenEachDamagedFileWithItsReason) {
    char name[] = "/tmp/morvanta-best-XXXXXX";
    const fs::path folder = mkdtemp(name);
    // A real one-frame body: the start-up frame, then the frame that ends.
    platform::replay::BodyWriter body;
    body.add({});
    body.add({});
    const std::vector<std::uint8_t> frames = body.finish();
    // Writes a whole, valid file and hands back its bytes, so that a caller can damage them and
    // write them again. The date follows from the score, which makes the date column predictable.
    auto write = [&](const std::string& file, int score, std::uint32_t rules) {
        Header h;
        h.rulesChecksum = rules;
        h.finalScore = score;
        h.date = 1700000000 + score;
        // The body holds two entries but counts as one frame, since the start-up entry is not
        // counted.
        h.frames = 1;
        const auto bytes = platform::replay::encodeReplay(h, frames);
        std::ofstream(folder / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    };
    // Scores 1000 to 2000 in steps of 100: eleven good games, one more than the list shows, so the
    // 1000 has to drop out.
    for (int i = 0; i < 11; ++i)
        write("g" + std::to_string(i) + ".replay", 1000 + 100 * i, frontend::rulesChecksum());
    // One flipped bit is enough to make the rules differ. This score and the next would top the
    // list if unplayable files were ranked with the others.
    write("other-rules.replay", 99999, frontend::rulesChecksum() ^ 1);
    auto cut = write("cut.replay", 50000, frontend::rulesChecksum());
    cut.resize(cut.size() - 5);
    std::ofstream(folder / "cut.replay", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    std::ofstream(folder / "notes.txt") << "not a replay, not listed";

    const auto rows = frontend::bestGamesList(folder, frontend::rulesChecksum());
    // Ten good games and two problem files; the eleventh game and the text file are absent.
    // ASSERT, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 12u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(rows[i].choosable());
        EXPECT_EQ(rows[i].rank, i + 1);
        EXPECT_EQ(rows[i].header.finalScore, 2000 - 100 * static_cast<int>(i));
    }
    // The best game has score 2000, so its date is 1700002000, which is 22:46:40 UTC on that day;
    // its single 33 ms frame rounds down to 0:00.
    EXPECT_EQ(frontend::rowColumns(rows[0]), (std::vector<std::string>{"1", "2,000", "2023-11-14 22:46", "0:00"}));
    // The problem files follow the good ones, here by name and not by score, or the 99999 would
    // come before the 50000.
    EXPECT_EQ(rows[10].path.filename(), "cut.replay");
    EXPECT_FALSE(rows[10].choosable());
    EXPECT_NE(rows[10].problem.find("cut short"), std::string::npos) << rows[10].problem;
    EXPECT_EQ(rows[11].path.filename(), "other-rules.replay");
    EXPECT_FALSE(rows[11].choosable());
    // A problem row has three columns instead of four: an empty rank, the file's name and the
    // reason.
    EXPECT_EQ(frontend::rowColumns(rows[11]),
              (std::vector<std::string>{"", "other-rules.replay", "was played under other rules (game version )"}));
    fs::remove_all(folder);

    EXPECT_TRUE(frontend::bestGamesList(folder, frontend::rulesChecksum()).empty()) << "a folder that is not there";
}

} // namespace

namespace {

using frontend::EndChoice;
using frontend::EndScreen;
using platform::MenuEvent;

MenuEvent key(MenuEvent::Kind kind) { return MenuEvent{kind}; }
MenuEvent pointer(MenuEvent::Kind kind, int x, int y) { return MenuEvent{kind, x, y}; }

// Matches a whole text of the picture, not a part of one, so each string looked for must be drawn
// as a piece of its own.
bool shows(const platform::MenuPicture& picture, const std::string& text) {
    return std::any_of(picture.texts.begin(), picture.texts.end(),
                       [&](const platform::MenuText& t) { return t.text == text; });
}

TEST(EndScreen, TheResultPageIsDrivenByKeysPointerAndController) {
    // 4120 goes behind 9000 and 5000, so it is 3rd of 7, and the five best become 9000, 5000,
    // 4120, 4000, 3000.
    const auto kept = keptOf({9000, 5000, 4000, 3000, 2000, 1000});
    EndScreen screen;
    screen.showResult(frontend::gameResult(kept, finished(4120), true));
    EXPECT_EQ(screen.choices(), (std::vector<std::string>{"Play again", "Watch this game", "Best games", "Quit"}));
    const platform::MenuPicture picture = screen.picture();
    EXPECT_TRUE(shows(picture, "Game over"));
    EXPECT_TRUE(shows(picture, "Score 4,120"));
    EXPECT_TRUE(shows(picture, "3rd of your 7 best"));
    EXPECT_TRUE(shows(picture, "this game"));
    // The five best with this game in its place.
    ASSERT_EQ(screen.result().topFive.size(), 5u);
    EXPECT_TRUE(screen.result().topFive[2].thisGame);
    EXPECT_EQ(screen.result().topFive[3].score, 4000);

    // Keys and the D-pad give the same events; the selection wraps.
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::PlayAgain);
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Down)), EndChoice::None);
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::WatchThisGame);
    // From the second choice, one step up reaches the first and the next wraps round to the last,
    // index 3.
    screen.input(key(MenuEvent::Kind::Up));
    screen.input(key(MenuEvent::Kind::Up));
    EXPECT_EQ(screen.selected(), 3u);
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::Quit);
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Back)), EndChoice::Back);
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Other)), EndChoice::None);

    // The pointer selects what it is over, a click chooses it; elsewhere
    // nothing happens.
    EXPECT_EQ(screen.input(pointer(MenuEvent::Kind::Point, 100, 300)), EndChoice::None);
    EXPECT_EQ(screen.selected(), 2u);
    EXPECT_EQ(screen.input(pointer(MenuEvent::Kind::Click, 100, 220)), EndChoice::PlayAgain);
    // The first choice is still selected here, so a click that ignored its position would start a
    // new game.
    EXPECT_EQ(screen.input(pointer(MenuEvent::Kind::Click, 600, 20)), EndChoice::None);
    EXPECT_EQ(screen.selected(), 0u);

    // Not keeping games: only another game or the end.
    screen.showResult(frontend::gameResult(kept, finished(4120), false));
    EXPECT_EQ(screen.choices(), (std::vector<std::string>{"Play again", "Quit"}));
    EXPECT_TRUE(shows(screen.picture(), "games are not being kept"));
    EXPECT_TRUE(screen.result().topFive.empty());
    // With two choices left, one step down lands on Quit. In the longer list the same index meant
    // watching the game, so the answer must follow the choices shown and not a fixed number.
    screen.input(key(MenuEvent::Kind::Down));
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::Quit);
}

TEST(EndScreen, TheListPassesOverDamagedFiles) {
    // A damaged row between two good ones: it has a problem and no rank, and the selection has to
    // step from index 0 straight to 2.
    std::vector<frontend::BestGameRow> rows(3);
    rows[0].rank = 1;
    rows[0].header.finalScore = 5000;
    rows[0].path = "/kept/a.replay";
    rows[1].path = "/kept/cut.replay";
    rows[1].problem = "is cut short in its body";
    rows[2].rank = 2;
    rows[2].header.finalScore = 4000;
    rows[2].path = "/kept/b.replay";
    EndScreen screen;
    screen.showList(rows);
    EXPECT_EQ(screen.selected(), 0u);
    screen.input(key(MenuEvent::Kind::Down));
    EXPECT_EQ(screen.selected(), 2u) << "a damaged file cannot be chosen";
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::Watch);
    EXPECT_EQ(screen.chosenRow().path, "/kept/b.replay");
    // Its row (the second, at y 124) neither selects nor chooses.
    EXPECT_EQ(screen.input(pointer(MenuEvent::Kind::Click, 200, 130)), EndChoice::None);
    // The refused click leaves the earlier selection alone.
    EXPECT_EQ(screen.selected(), 2u);
    EXPECT_TRUE(shows(screen.picture(), "is cut short in its body"));

    // A list with nothing to watch chooses nothing.
    screen.showList({rows[1]});
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::None);
    // With no rows at all there is nothing for the selection to wrap to, and both moving and
    // choosing must still be harmless.
    screen.showList({});
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Down)), EndChoice::None);
    EXPECT_EQ(screen.input(key(MenuEvent::Kind::Choose)), EndChoice::None);
    EXPECT_TRUE(shows(screen.picture(), "No games kept yet"));
}

} // namespace
