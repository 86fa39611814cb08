// The program with replays, as a player runs it: the kept seeded game
// verified to its score, files it cannot play refused with one line, a
// replay that parts from its recording named by frame, and the best games
// listed.
#include "frontend/replays.h"
#include "platform/dinput.h"
#include "platform/replay_file.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace platform::replay;

const std::string GAME = std::string(MORVANTA_GAME_DIR) + "/morvanta";
const std::string KEPT = std::string(REPLAY_DATA_DIR) + "/seeded.replay";

class Scratch {
  public:
    Scratch() {
        char name[] = "/tmp/morvanta-replay-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }
    // The program in the game's folder, its state and settings kept here.
    checktest::RunOptions options() const {
        return checktest::inFolder(MORVANTA_GAME_DIR,
                                   {"XDG_STATE_HOME=" + path_.string(), "XDG_CONFIG_HOME=" + path_.string(),
                                    "HOME=" + path_.string(), "XDG_PICTURES_DIR=" + path_.string() + "/pictures"});
    }
    checktest::RunResult run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), GAME);
        return checktest::run(arguments, options());
    }

  private:
    fs::path path_;
};

std::vector<std::uint8_t> keptBytes() {
    auto bytes = readFile(KEPT);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes));
    return std::holds_alternative<std::vector<std::uint8_t>>(bytes) ? std::get<std::vector<std::uint8_t>>(bytes)
                                                                    : std::vector<std::uint8_t>{};
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ReplayProgram, TheKeptSeededGameVerifiesToItsScore) {
    // Seven and a half minutes of the seeded player with every weapon. A
    // change to the rules, or to what the game asks of the platform, fails
    // here; remake the file with make-seeded-replay only for a change meant
    // to alter the game.
    Scratch scratch;
    const checktest::RunResult result = scratch.run({"--replay", KEPT, "--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "score 7260 after 13502 frames\n");
    EXPECT_EQ(result.err, "");
}

TEST(ReplayProgram, AReplayThatPartsFromItsRecordingIsNamedByFrame) {
    // Esc added in frame 5000 ends play there: the game stops drawing its
    // score from the next frame on.
    auto decoded = decodeReplay(keptBytes());
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded));
    Replay replay = std::get<Replay>(std::move(decoded));
    BodyReader reader(replay.body);
    BodyWriter writer;
    Frame frame;
    for (std::uint32_t i = 0; reader.next(frame); ++i) {
        for (Event& e : frame)
            if (i == 5000 && e.kind == EventKind::Keys)
                e.keys[DIK_ESCAPE] = 0x80;
        writer.add(frame);
    }
    Scratch scratch;
    write(scratch.file("changed.replay"), encodeReplay(replay.header, writer.finish()));

    const checktest::RunResult result = scratch.run({"--replay", scratch.file("changed.replay"), "--verify"});
    EXPECT_EQ(result.status, frontend::VERIFY_LEFT);
    EXPECT_EQ(result.out.substr(result.out.find(" after ")), " after 5001 frames\n");
    EXPECT_NE(result.err.find("left the recording at frame 5001"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST(ReplayProgram, FilesItCannotPlayAreRefusedWithOneLine) {
    Scratch scratch;
    std::ofstream(scratch.file("notes.replay")) << "a shopping list\n";
    std::vector<std::uint8_t> cut = keptBytes();
    cut.resize(cut.size() / 2);
    write(scratch.file("cut.replay"), cut);
    // Sparse, so only its size is large.
    std::ofstream(scratch.file("huge.replay")) << "MVREPLAY";
    fs::resize_file(scratch.file("huge.replay"), MAX_FILE_BYTES + 1);

    // The same game, signed as if played under other rules.
    auto decoded = decodeReplay(keptBytes());
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded));
    Replay other = std::get<Replay>(std::move(decoded));
    other.header.rulesChecksum ^= 1;
    write(scratch.file("other.replay"), encodeReplay(other.header, other.body));

    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {scratch.file("missing.replay"), "missing.replay cannot read it: No such file or directory"},
        {scratch.file("notes.replay"), "notes.replay is not a replay"},
        {scratch.file("cut.replay"), "cut.replay is cut short in its body"},
        {scratch.file("huge.replay"), "huge.replay is larger than any replay"},
        {scratch.file("other.replay"), "other.replay was played under other rules"},
        {scratch.file(""), "is not a file"},
    };
    for (const auto& c : cases) {
        for (bool verify : {true, false}) {
            std::vector<std::string> arguments{"--replay", c.file};
            if (verify)
                arguments.push_back("--verify");
            const checktest::RunResult result = scratch.run(arguments);
            EXPECT_EQ(result.status, frontend::VERIFY_REFUSED) << c.file << (verify ? " --verify" : "");
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.rfind("morvanta: ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

TEST(ReplayProgram, BestListsTheKeptGames) {
    Scratch scratch;
    EXPECT_EQ(scratch.run({"--best"}).out, "no games kept in " + scratch.file("morvanta/replays") + "\n");

    fs::create_directories(scratch.file("morvanta/replays"));
    fs::copy_file(KEPT, scratch.file("morvanta/replays/seeded.replay"));
    const checktest::RunResult result = scratch.run({"--best"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "rank  score  date              length  file\n"
                          "   1   7260  2026-06-09 10:13    7:25  seeded.replay\n");
}

// Plays a recorded game unseen until its second frame is shown, then ends
// it as logging out would; what it said on stderr.
std::string playBriefly(const Scratch& scratch, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), GAME);
    checktest::RunOptions options = scratch.options();
    options.env.insert(options.env.end(),
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "MORVANTA_FRAME_PICTURES=2"});
    checktest::Child game(arguments, options);
    const fs::path pictures = scratch.path() / "pictures";
    std::error_code ec;
    for (int waited = 0; waited < 30000 && (!fs::exists(pictures, ec) || fs::is_empty(pictures, ec)); waited += 20) {
        if (game.waitFor(0))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fs::exists(pictures, ec) && !fs::is_empty(pictures, ec))
        << "the game never showed a frame: " << game.err();
    game.stop(SIGTERM);
    EXPECT_EQ(game.status(), 0) << game.err();
    return game.err();
}

std::size_t gamesKept(const Scratch& scratch) {
    std::error_code ec;
    std::size_t count = 0;
    for (fs::directory_iterator it(scratch.path() / "morvanta/replays", ec), end; !ec && it != end; ++it)
        ++count;
    return count;
}

TEST(ReplayProgram, FinishedGamesAreKeptUnlessThePlayerSaysNo) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* settings;
        std::size_t kept;
    } cases[] = {
        {"by default", {}, "", 1},
        {"--no-record", {"--no-record"}, "", 0},
        {"record = no", {}, "record = no\n", 0},
        {"record = yes", {}, "record = yes\n", 1},
    };
    for (const auto& c : cases) {
        Scratch scratch;
        fs::create_directories(scratch.path() / "morvanta");
        std::ofstream(scratch.path() / "morvanta/morvanta.conf") << c.settings;
        std::vector<std::string> arguments = c.arguments;
        // Written to a file of its own as well, whether kept or not.
        arguments.insert(arguments.end(), {"--record", scratch.file("game.replay")});
        playBriefly(scratch, arguments);
        EXPECT_EQ(gamesKept(scratch), c.kept) << c.name;
        EXPECT_TRUE(fs::exists(scratch.file("game.replay"))) << c.name;
    }
}

TEST(ReplayProgram, AReplayThatCannotBeWrittenCostsOneLineNotTheGame) {
    Scratch scratch;
    // A file where the folders should be: nothing can be written below it.
    std::ofstream(scratch.path() / "morvanta") << "in the way";
    const std::string err = playBriefly(scratch, {"--record", scratch.file("no/such/folder/game.replay")});
    EXPECT_NE(err.find("cannot write " + scratch.file("no/such/folder/game.replay")), std::string::npos) << err;
    EXPECT_NE(err.find("cannot keep the game in"), std::string::npos) << err;
    for (const char* line : {"the game was not recorded\n", "the game was not kept\n"})
        EXPECT_EQ(err.find(line), err.rfind(line)) << err;
}

TEST(ReplayProgram, ARecordedGameVerifies) {
    Scratch scratch;
    playBriefly(scratch, {"--record", scratch.file("short.replay")});
    const checktest::RunResult result = scratch.run({"--replay", scratch.file("short.replay"), "--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("score 1500 after ", 0), 0u) << result.out;
}

} // namespace
