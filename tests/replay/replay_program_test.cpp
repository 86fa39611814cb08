// The program with replays, as a player runs it: the kept seeded game
// verified to its score, files it cannot play refused with one line, a
// replay that parts from its recording named by frame, and the best games
// listed.
#include "frontend/replays.h"
#include "platform/dinput.h"
#include "platform/replay_file.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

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
    EXPECT_EQ(result.out, "score 6440 after 13502 frames\n");
    EXPECT_EQ(result.err, "");
}

TEST(ReplayProgram, AReplayThatPartsFromItsRecordingIsNamedByFrame) {
    // Esc added in frame 5010, where the shot timer lets it act, ends play
    // there: the game stops drawing its score from the next frame on.
    auto decoded = decodeReplay(keptBytes());
    ASSERT_TRUE(std::holds_alternative<Replay>(decoded));
    Replay replay = std::get<Replay>(std::move(decoded));
    BodyReader reader(replay.body);
    BodyWriter writer;
    Frame frame;
    for (std::uint32_t i = 0; reader.next(frame); ++i) {
        for (Event& e : frame)
            if (i == 5010 && e.kind == EventKind::Keys)
                e.keys[DIK_ESCAPE] = 0x80;
        writer.add(frame);
    }
    Scratch scratch;
    write(scratch.file("changed.replay"), encodeReplay(replay.header, writer.finish()));

    const checktest::RunResult result = scratch.run({"--replay", scratch.file("changed.replay"), "--verify"});
    EXPECT_EQ(result.status, frontend::VERIFY_LEFT);
    EXPECT_EQ(result.out.substr(result.out.find(" after ")), " after 5011 frames\n");
    EXPECT_NE(result.err.find("left the recording at frame 5011"), std::string::npos) << result.err;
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

    // A pipe would wait for a writer that never comes.
    ASSERT_EQ(mkfifo(scratch.file("pipe.replay").c_str(), 0600), 0);
    fs::create_symlink(scratch.file("pipe.replay"), scratch.file("linked.replay"));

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
        {scratch.file("pipe.replay"), "pipe.replay is not a file"},
        {scratch.file("linked.replay"), "linked.replay is not a file"},
    };
    for (const auto& c : cases) {
        for (bool verify : {true, false}) {
            std::vector<std::string> arguments{"--replay", c.file};
            if (verify)
                arguments.push_back("--verify");
            arguments.insert(arguments.begin(), GAME);
            checktest::RunOptions options = scratch.options();
            options.timeoutSeconds = 20;
            const checktest::RunResult result = checktest::run(arguments, options);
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
                          "   1   6440  2026-06-09 10:13    7:25  seeded.replay\n");

    // A relative home would name a folder below the game's own.
    checktest::RunOptions options = checktest::inFolder(MORVANTA_GAME_DIR, {"HOME=relative", "XDG_STATE_HOME="});
    const checktest::RunResult relative = checktest::run({GAME, "--best"}, options);
    EXPECT_EQ(relative.status, 0);
    EXPECT_EQ(relative.out, "no games kept: no home folder to keep them in\n");
}

// Plays a recorded game unseen until its second frame is shown, then ends
// it as logging out would (or as `signal` does); what it said on stderr.
std::string playBriefly(const Scratch& scratch, std::vector<std::string> arguments, int signal = SIGTERM) {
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
    game.stop(signal);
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

TEST(ReplayProgram, AGameThatCannotBeKeptCostsOneLineNotTheGame) {
    Scratch scratch;
    // A file where the folders should be: nothing can be written below it.
    std::ofstream(scratch.path() / "morvanta") << "in the way";
    const std::string err = playBriefly(scratch, {"--record", scratch.file("game.replay")});
    EXPECT_NE(err.find("cannot keep the game in"), std::string::npos) << err;
    EXPECT_EQ(err.find("the game was not kept\n"), err.rfind("the game was not kept\n")) << err;
    EXPECT_TRUE(fs::exists(scratch.file("game.replay")));
}

TEST(ReplayProgram, ARecordingThatCannotBeWrittenIsRefusedBeforeTheGame) {
    Scratch scratch;
    std::ofstream(scratch.file("a-file")) << "not a folder";
    fs::create_directories(scratch.file("a-folder.replay"));
    ASSERT_EQ(mkfifo(scratch.file("a-pipe.replay").c_str(), 0600), 0);
    const struct {
        std::string file;
        const char* why;
    } cases[] = {
        {scratch.file("no/such/folder/game.replay"), "No such file or directory"},
        {scratch.file("a-file/game.replay"), "Not a directory"},
        {scratch.file("a-folder.replay"), "it is not a file"},
        // Renamed over, it would be gone, not written to.
        {scratch.file("a-pipe.replay"), "it is not a file"},
    };
    for (const auto& c : cases) {
        checktest::RunOptions options = scratch.options();
        options.env.insert(options.env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        options.timeoutSeconds = 20; // else the game would play until someone ended it
        const checktest::RunResult result = checktest::run({GAME, "--record", c.file}, options);
        EXPECT_EQ(result.status, 2) << c.file;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "morvanta: cannot write " + c.file + ": " + c.why + "; the game was not started\n");
        EXPECT_EQ(gamesKept(scratch), 0u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 3)
        << "the check left a file behind";
}

TEST(ReplayProgram, ARecordedGameVerifies) {
    Scratch scratch;
    playBriefly(scratch, {"--record", scratch.file("short.replay")});
    const checktest::RunResult result = scratch.run({"--replay", scratch.file("short.replay"), "--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("score 1500 after ", 0), 0u) << result.out;
}

} // namespace

namespace {

// A recorded game made to stand still for a day: the game follows it for
// hours, each frame slower than the last as landed aliens pile up.
std::vector<std::uint8_t> aDayStandingStill(const Scratch& scratch) {
    playBriefly(scratch, {"--no-record", "--record", scratch.file("brief.replay")});
    auto bytes = readFile(scratch.file("brief.replay"));
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes));
    if (!std::holds_alternative<std::vector<std::uint8_t>>(bytes))
        return {};
    auto decoded = decodeReplay(std::get<std::vector<std::uint8_t>>(bytes));
    EXPECT_TRUE(std::holds_alternative<Replay>(decoded));
    if (!std::holds_alternative<Replay>(decoded))
        return {};
    Replay replay = std::get<Replay>(std::move(decoded));
    std::vector<Frame> frames;
    BodyReader reader(replay.body);
    for (Frame frame; reader.next(frame);)
        frames.push_back(frame);
    // The frames before the end took no message; the last of them is kept
    // standing.
    std::size_t still = frames.size();
    while (still > 1 && std::any_of(frames[still - 1].begin(), frames[still - 1].end(),
                                    [](const Event& e) { return e.kind == EventKind::Message; }))
        --still;
    EXPECT_GT(still, 1u);
    BodyWriter writer;
    for (std::size_t i = 0; i < still; ++i)
        writer.add(frames[i]);
    while (writer.frames() <= MAX_FRAMES)
        writer.add(frames[still - 1]);
    replay.header.frames = writer.frames() - 1;
    return encodeReplay(replay.header, writer.finish());
}

} // namespace

TEST(ReplayProgram, TermOrIntStopsAnUnseenReplayAtOnce) {
    Scratch scratch;
    write(scratch.file("day.replay"), aDayStandingStill(scratch));
    for (int signal : {SIGTERM, SIGINT}) {
        checktest::Child verify({GAME, "--replay", scratch.file("day.replay"), "--verify"}, scratch.options());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_FALSE(verify.waitFor(0)) << "the day of standing still ended early: " << verify.err();
        kill(verify.pid(), signal);
        ASSERT_TRUE(verify.waitFor(10)) << strsignal(signal) << " did not stop the replay";
        // A stopped replay is neither verified nor found to part.
        EXPECT_EQ(verify.status(), 128 + signal);
        EXPECT_EQ(verify.out().rfind("score 1500 after ", 0), 0u) << verify.out();
        const std::string err = verify.err();
        EXPECT_NE(err.find("day.replay was not verified: stopped at frame "), std::string::npos) << err;
        EXPECT_NE(err.find(" of " + std::to_string(MAX_FRAMES) + "\n"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(ReplayProgram, AGameEndedFromOutsideIsKept) {
    // Logging out sends TERM, Ctrl+C INT, closing the terminal HUP.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Scratch scratch;
        playBriefly(scratch, {"--record", scratch.file("game.replay")}, signal);
        EXPECT_EQ(gamesKept(scratch), 1u) << strsignal(signal);
        const checktest::RunResult result = scratch.run({"--replay", scratch.file("game.replay"), "--verify"});
        EXPECT_EQ(result.status, 0) << strsignal(signal) << ": " << result.err;
    }
}

namespace {

// An X server of the test's own, which it can take away.
class OwnXServer {
  public:
    explicit OwnXServer(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"/usr/bin/Xvfb", "-displayfd", "1",  "-screen", "0",
                                           "1024x768x24",   "-nolisten",  "tcp"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        server_ = std::make_unique<checktest::Child>(arguments, checktest::RunOptions{});
        for (int waited = 0; waited < 10000 && display_.empty() && !server_->waitFor(0); waited += 20) {
            const std::string out = server_->out();
            if (out.find('\n') != std::string::npos)
                display_ = ":" + out.substr(0, out.find('\n'));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const std::string& display() const { return display_; }
    std::string err() const { return server_->err(); }
    // As a crash or a lost connection would: nothing is said to the clients.
    void takeAway() { server_->stop(SIGKILL); }

  private:
    std::unique_ptr<checktest::Child> server_;
    std::string display_;
};

} // namespace

TEST(ReplayProgram, AGameIsKeptWhenItsDisplayGoesAway) {
    // With shared memory the game has a connection of its own beside SDL's;
    // either may be the first to find the server gone.
    for (const bool sharedMemory : {true, false}) {
        const std::string label = sharedMemory ? "with shared memory" : "without shared memory";
        OwnXServer server(sharedMemory ? std::vector<std::string>{}
                                       : std::vector<std::string>{"-extension", "MIT-SHM"});
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start: " << server.err();
        Scratch scratch;
        checktest::RunOptions options = scratch.options();
        options.env.insert(options.env.end(), {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11",
                                               "SDL_AUDIODRIVER=dummy", "MORVANTA_FRAME_PICTURES=30"});
        checktest::Child game({GAME, "--record", scratch.file("game.replay")}, options);
        const fs::path pictures = scratch.path() / "pictures";
        std::error_code ec;
        for (int waited = 0; waited < 30000 && (!fs::exists(pictures, ec) || fs::is_empty(pictures, ec));
             waited += 20) {
            if (game.waitFor(0))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(pictures, ec) && !fs::is_empty(pictures, ec)) << label << ": " << game.err();
        server.takeAway();
        ASSERT_TRUE(game.waitFor(10)) << label << ": the game did not end";
        EXPECT_EQ(game.status(), 1) << label;
        const std::string err = game.err();
        EXPECT_NE(err.find("morvanta: the display went away; the game ends\n"), std::string::npos)
            << label << ": " << err;
        EXPECT_EQ(gamesKept(scratch), 1u) << label << ": " << err;
        // Cut off in the middle of a frame, it plays back that far.
        const checktest::RunResult result = scratch.run({"--replay", scratch.file("game.replay"), "--verify"});
        EXPECT_EQ(result.status, frontend::VERIFY_LEFT) << label << ": " << result.err;
        unsigned frames = 0;
        EXPECT_EQ(std::sscanf(result.out.c_str(), "score 1500 after %u frames", &frames), 1) << result.out;
        EXPECT_GE(frames, 30u) << label;
    }
}
