/*
 * Runs the game either to play and record it or to play a recorded file back, and keeps the best
 * recordings in a folder. For playback the file is read, decoded and checked against rulesChecksum
 * before a Player becomes the game's backend. A finished game goes the other way: its Recorder
 * encodes it, and keepAmongBest ranks it against the folder. The same checksum is stamped into the
 * header of a finished game and separates ranked games from those of other rules. betterGame is
 * the one order behind the listing, the place of a new game and the choice of what is removed.
 */
#include "frontend/replays.h"

#include "frontend/player_aids.h"

#include "game/rules.h"
#include "game/score.h"
#include "game/world.h"
#include "platform/port_options.h"
#include "platform/replay_backend.h"
#include "shell/assets.h"
#include "shell/main_loop.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace frontend {

namespace fs = std::filesystem;
using namespace platform::replay;

namespace {

// Replaced whole by setReplayRequest; replayRequest hands out a reference to it, so a holder of
// that reference sees a later request.
ReplayRequest request_;
// Over a replay the port shows only its captions; unseen, they are in the
// pictures MORVANTA_FRAME_PICTURES saves.
CaptionLayer captionLayer;

// Goes to stderr, so the score line verify prints on stdout is not mixed with messages.
void say(const std::string& line) {
    std::fprintf(stderr, "morvanta: %s\n", line.c_str());
    std::fflush(stderr);
}

// Copies the value's bytes as they lie in memory, so its type and the machine's byte order are
// part of the result. T must be a plain value without padding.
template <class T> void putValue(std::vector<std::uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Gives local time or UTC. A time that cannot be converted, or text that does not fit the 32 bytes
// with its terminator, becomes "?".
std::string timeText(std::int64_t seconds, const char* format, bool local) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!(local ? localtime_r(&when, &parts) : gmtime_r(&when, &parts)))
        return "?";
    char text[32];
    return std::strftime(text, sizeof text, format, &parts) ? text : "?";
}

std::string fileName(const fs::path& path) { return path.filename().string(); }

// The cause at the end of a line that names a file first.
std::string reasonOf(const std::string& problem) {
    // The last ": " counts, so "cannot write /a: b: No space left" gives "No space left". A
    // message without one comes back whole.
    const std::size_t colon = problem.rfind(": ");
    return colon == std::string::npos ? problem : problem.substr(colon + 2);
}

} // namespace

// A higher score comes first, then the earlier date, then the file name. Names differ within a
// folder, so two of its games never tie and the order stays the same from one reading to the next.
bool betterGame(const KeptReplay& a, const KeptReplay& b) {
    if (a.header.finalScore != b.header.finalScore)
        return a.header.finalScore > b.header.finalScore;
    if (a.header.date != b.header.date)
        return a.header.date < b.header.date; // the earlier game keeps its place
    return a.path.filename() < b.path.filename();
}

// Sixteen characters wide, which is the room the heading in bestListing leaves for it.
std::string listedDate(std::int64_t seconds) { return timeText(seconds, "%Y-%m-%d %H:%M", true); }

namespace {

const auto better = betterGame;

// Plays the recording through and returns 0 when it held, VERIFY_LEFT when the game went another
// way, or a code above 128 when it was stopped.
int verify(const ReplayRequest& request, Replay replay, const std::function<int()>& game) {
    // Nothing is shown or heard, and nothing is asked of the player.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL looks at these variables when its subsystems start, so they are set before the game
    // runs. The 1 replaces a value the environment already has.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Works on a copy and sets it back whole, so options not named here keep the player's values.
    platform::PortOptions options = platform::portOptions();
    options.fullscreen = false;
    options.sound = false;
    options.music = false;
    options.pauseOnFocusLoss = false;
    // Nothing is shown, so there is nothing to run ahead for.
    options.runAhead = false;
    platform::setPortOptions(options);

    // Copied now because the replay is moved into the Player next, and the checks after the game
    // still need the recorded frames and score.
    const Header header = replay.header;
    // Lives as long as the objects the game holds through it.
    auto* player = new Player(platform::sdlBackend(), std::move(replay), Player::Mode::Unseen);
    platform::setBackend(player);
    platform::setPortOverlay(&captionLayer);
    game();
    platform::setPortOverlay(nullptr);

    std::printf("score %d after %u frames\n", static_cast<int>(score), player->framesPlayed());
    std::fflush(stdout);
    const std::string& file = request.replayFile;
    // The order of these checks matters. A stopped game is also an incomplete one, so the stop is
    // asked about first; a stoppedBy of 2 returns 130. A recording cut at the limit has no final
    // score to compare, so it returns before the score is looked at.
    if (player->stoppedBy()) {
        // Neither a pass nor a fault: the code a shell gives a stopped command.
        say(file + " was not verified: stopped at frame " + std::to_string(player->framesPlayed()) + " of " +
            std::to_string(header.frames));
        return 128 + player->stoppedBy();
    }
    if (player->leftAt()) {
        say(file + " left the recording at frame " + std::to_string(*player->leftAt()) + ": " + player->leftWhy());
        return VERIFY_LEFT;
    }
    if (player->playedToTheLimit()) {
        say(file + " holds the first " + std::to_string(header.frames) +
            " frames of a longer game: they played as recorded; the final score is not checked");
        return 0;
    }
    if (!player->complete()) {
        // Names the first frame that was not played: a game over after 99 of 120 frames left the
        // recording at frame 100.
        say(file + " left the recording at frame " + std::to_string(player->framesPlayed() + 1) +
            ": the game ended before the recording's " + std::to_string(header.frames) + " frames");
        return VERIFY_LEFT;
    }
    if (score != header.finalScore) {
        say(file + " left the recording at frame " + std::to_string(header.frames) + ": it ended with score " +
            std::to_string(score) + ", the recording with " + std::to_string(header.finalScore));
        return VERIFY_LEFT;
    }
    return 0;
}

// An unreadable file, a damaged one and one from other rules are refused before the game starts,
// with VERIFY_REFUSED even when no verification was asked for.
int playBack(const ReplayRequest& request, const std::function<int()>& game) {
    const std::string& file = request.replayFile;
    auto bytes = readFile(request.replayFile);
    // The variant holds either the bytes or the reason there are none. The reason is worded to
    // follow the file name in one sentence.
    if (auto* why = std::get_if<std::string>(&bytes)) {
        say(file + " " + *why);
        return VERIFY_REFUSED;
    }
    auto decoded = decodeReplay(std::get<std::vector<std::uint8_t>>(bytes));
    if (auto* why = std::get_if<std::string>(&decoded)) {
        say(file + " " + *why);
        return VERIFY_REFUSED;
    }
    Replay replay = std::move(std::get<Replay>(decoded));
    // The checksum decides, not the game version: a recording from another version still plays if
    // the rules are the same.
    if (replay.header.rulesChecksum != rulesChecksum()) {
        say(file + " was played under other rules (game version " + replay.header.gameVersion +
            "); this game cannot replay it");
        return VERIFY_REFUSED;
    }
    if (request.verify)
        return verify(request, std::move(replay), game);

    // Shown at the speed it was played.
    setFrameLength(frameLengthAt(replay.header.speed));
    auto* player = new Player(platform::sdlBackend(), std::move(replay), Player::Mode::Shown);
    platform::setBackend(player);
    platform::setPortOverlay(&captionLayer);
    const int code = game();
    platform::setPortOverlay(nullptr);
    // Here a departure is only told of and the game's own code is returned, unlike in verify. If
    // the watcher ended the replay, nothing is said.
    if (player->leftAt() && !player->endedByWatcher())
        say(file + " left the recording at frame " + std::to_string(*player->leftAt()) + ": " + player->leftWhy());
    return code;
}

} // namespace

void setReplayRequest(ReplayRequest request) { request_ = std::move(request); }
const ReplayRequest& replayRequest() { return request_; }

// Lays the rule values end to end in a fixed order and takes their CRC. Adding, dropping or
// reordering a value changes the result, and then playBack refuses every recording made before.
std::uint32_t rulesChecksum() {
    std::vector<std::uint8_t> rules;
    for (int value : {SCREEN_WIDTH, SCREEN_HEIGHT, WEAPON_COUNT, WEAPON_SOUND_SLOTS, ALIEN_KINDS, SHIP_KINDS,
                      MUSIC_TRACKS, GO_SOUNDS, END_LINES, ENTITY_MAX_FRAMES, SCORE_TEXT_X, SCORE_TEXT_Y})
        putValue(rules, value);
    // The loop variable's type sets the width: these eleven values add 44 bytes, whatever type
    // they are declared with.
    for (std::int32_t value :
         {SCORE_ALIEN_HIT, SCORE_PROJECTILE_HIT, SCORE_SHIP_HIT, SCORE_START, AIM_START_X, AIM_START_Y,
          alienDropChance, descentSpeedCount, freeFallSpeed, shotCooldown, shipInterval})
        putValue(rules, value);
    for (float value : {AIM_PIVOT_X, AIM_PIVOT_Y, AIM_START_ANGLE, angleStep, maxAngle})
        putValue(rules, value);
    // Written in its own type, so a change of that type changes the checksum even when the number
    // stays.
    putValue(rules, AIM_RADIUS);
    // Both tables are read up to WEAPON_COUNT and need at least that many entries.
    for (int i = 0; i < WEAPON_COUNT; ++i) {
        putValue(rules, levelThresholds[i]);
        putValue(rules, shotCosts[i]);
    }
    for (const TemplateWiring& row : templateWiringTable)
        putValue(rules, row.frameCount);
    // Which game a seed gives: the generator's first draws from a fixed seed.
    const std::uint32_t random = platform::randomState();
    // Seeding and drawing disturb the generator the game uses, so its state is saved before and
    // put back after. Without that, asking for the checksum would change the random numbers that
    // follow.
    srand(1);
    for (int i = 0; i < 4; ++i)
        putValue(rules, rand());
    platform::setRandomState(random);
    return crc32(rules);
}

// Only absolute paths count: an unset, empty or relative stateHome is passed over for home. The
// empty path means there is nowhere to keep games, which keepFinishedGame and whyNotKeepable
// report.
fs::path replaysFolder(const char* stateHome, const char* home) {
    if (stateHome && stateHome[0] == '/')
        return fs::path(stateHome) / "morvanta" / "replays";
    if (home && home[0] == '/')
        return fs::path(home) / ".local" / "state" / "morvanta" / "replays";
    return {};
}

// Gives the readable replays, best first. With `rules` set, games with another checksum go to
// otherRules, or are left out silently when that is null; without it all games are ranked
// together. A folder that cannot be opened gives an empty list and no problem.
std::vector<KeptReplay> keptReplays(const fs::path& folder, std::vector<std::string>& problems,
                                    std::optional<std::uint32_t> rules, std::vector<KeptReplay>* otherRules) {
    std::vector<KeptReplay> kept;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return kept;
    for (const fs::directory_entry& entry : it) {
        if (entry.path().extension() != ".replay")
            continue;
        // Only files are read: whatever else is named so (a pipe, a device,
        // a link to one) is not opened at all.
        std::error_code statEc;
        // The check follows links, so a link to a regular file is read. A failed lookup counts as
        // not a file.
        if (!entry.is_regular_file(statEc)) {
            problems.push_back("skipped " + entry.path().string() + ": it is not a file");
            continue;
        }
        auto bytes = readFile(entry.path().string());
        // Starts as an empty text only to hold something; a read failure and a decoding failure
        // both end up as text, so one check below handles the two.
        std::variant<Header, std::string> header = std::string();
        if (auto* why = std::get_if<std::string>(&bytes))
            header = *why;
        else
            header = decodeHeader(std::get<std::vector<std::uint8_t>>(bytes));
        if (auto* why = std::get_if<std::string>(&header)) {
            problems.push_back("skipped " + entry.path().string() + ": it " + *why);
            continue;
        }
        if (rules && std::get<Header>(header).rulesChecksum != *rules) {
            if (otherRules)
                otherRules->push_back({entry.path(), std::get<Header>(header)});
            continue;
        }
        kept.push_back({entry.path(), std::get<Header>(header)});
    }
    // keepAmongBest searches this list with upper_bound, which needs it sorted by the same order.
    std::sort(kept.begin(), kept.end(), better);
    if (otherRules)
        std::sort(otherRules->begin(), otherRules->end(), better);
    return kept;
}

// Returns "" when the game was kept and also when it was not good enough. Text comes back only
// when the folder or the file could not be made; an old game that cannot be removed is just added
// to problems.
std::string keepAmongBest(const fs::path& folder, const std::vector<std::uint8_t>& bytes, const Header& header,
                          std::vector<std::string>& problems) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return "cannot keep the game in " + folder.string() + ": " + ec.message();
    std::vector<KeptReplay> kept = keptReplays(folder, problems, header.rulesChecksum);

    // UTC keeps names independent of the player's time zone. A score of 1200 at 10:00:00 on 1 May
    // 2024 gives 20240501-100000-1200.replay, and the next try ends in -1200-2.replay.
    const std::string stem = timeText(header.date, "%Y%m%d-%H%M%S", false) + "-" + std::to_string(header.finalScore);
    const auto nameFor = [&](int n) {
        return (folder / (n == 1 ? stem + ".replay" : stem + "-" + std::to_string(n) + ".replay")).string();
    };
    const KeptReplay game{nameFor(1), header};
    // The index of the first worse game is the number of games that stay ahead. When that reaches
    // BEST_KEPT, the game would be removed again at once, so it is not written.
    const auto place = std::upper_bound(kept.begin(), kept.end(), game, better);
    if (static_cast<std::size_t>(place - kept.begin()) >= BEST_KEPT)
        return ""; // not among the best: nothing to keep

    // Another game may end at the same moment, with the same name: each
    // gets a file of its own.
    const NewFile written = writeNewFile(nameFor, bytes);
    if (!written.problem.empty())
        return written.problem;
    // What goes is decided from the folder as it is now, with whatever
    // others kept meanwhile; its damaged files were told of above.
    std::vector<std::string> toldAlready;
    kept = keptReplays(folder, toldAlready, header.rulesChecksum);
    // The list holds only games of these rules, so games of other rules neither use up places nor
    // get removed.
    for (std::size_t i = BEST_KEPT; i < kept.size(); ++i) {
        // remove returns false without an error when the file is already gone, so a game that
        // another process removed first is not a problem.
        if (!fs::remove(kept[i].path, ec) && ec)
            problems.push_back("cannot remove " + kept[i].path.string() + ": " + ec.message());
    }
    return "";
}

// Expects `kept` best first, as keptReplays returns it, because the rank is simply the position
// plus one.
std::string bestListing(const std::vector<KeptReplay>& kept, const std::vector<KeptReplay>& otherRules) {
    const std::size_t listed = std::min(kept.size(), BEST_KEPT);
    // A column for the speed only when a game listed was played slower.
    const bool slower = std::any_of(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(listed),
                                    [](const KeptReplay& k) { return k.header.speed < FULL_SPEED; });
    // The eight blanks added to the heading match the width of %-8s.
    const char* speedColumn = slower ? "%-8s" : "%s";
    std::string out = std::string("rank  score") + (slower ? "        " : "") + "  date              length  file\n";
    for (std::size_t i = 0; i < listed; ++i) {
        const Header& h = kept[i].header;
        // Widened to 64 bits before multiplying, so a long game cannot overflow. 4500 frames of 20
        // ms make 90000 ms, or 90 seconds, shown as 1:30.
        const std::uint64_t seconds = std::uint64_t{h.frames} * frameLengthAt(h.speed) / 1000;
        char speed[16];
        std::snprintf(speed, sizeof speed, speedColumn, atSpeed(h.speed).c_str());
        char row[256];
        std::snprintf(row, sizeof row, "%4zu  %5d%s  %s  %3llu:%02llu  %s\n", i + 1, static_cast<int>(h.finalScore),
                      speed, listedDate(h.date).c_str(), static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60), fileName(kept[i].path).c_str());
        out += row;
    }
    if (!otherRules.empty()) {
        out += "played under other rules, kept apart and not ranked:\n";
        for (const KeptReplay& other : otherRules)
            out += "      " + fileName(other.path) + " (game version " + other.header.gameVersion + ")\n";
    }
    return out;
}

// A replay file in the request wins over playing new games, whatever else the request asks for.
int runGame(const ReplayRequest& request, const std::function<int()>& game) {
    if (!request.replayFile.empty())
        return playBack(request, game);
    return playGames(request, game);
}

// Must run while `score` still holds the finished game's result. The reason it returns is empty
// unless keeping failed; a failure to write recordFile is only told on stderr.
FinishedGame keepFinishedGame(const ReplayRequest& request, Recorder& recorder, std::int64_t started) {
    Header header;
    header.gameVersion = MORVANTA_VERSION;
    header.rulesChecksum = rulesChecksum();
    header.date = started;
    header.finalScore = score;
    // playBack takes its frame length from this value, and bestListing shows a speed column when
    // it is below FULL_SPEED.
    header.speed = static_cast<std::uint8_t>(slowestSpeed());
    const std::vector<std::uint8_t> bytes = recorder.finish(header);
    // Read back from the encoded bytes, so fields not set above, such as the frame count, come
    // from the recording. If that fails, the header stays as filled in here.
    const auto written = decodeHeader(bytes);
    if (const auto* complete = std::get_if<Header>(&written))
        header = *complete;

    if (!request.recordFile.empty()) {
        const std::string problem = writeFileAtomically(request.recordFile, bytes);
        if (!problem.empty())
            say(problem + "; the game was not recorded");
    }
    // The file asked for by name is written in any case; the folder takes only games for which
    // played() holds.
    if (request.keep && recorder.played()) {
        std::vector<std::string> problems;
        std::string problem = request.folder.empty() ? "no home folder to keep games in"
                                                     : keepAmongBest(request.folder, bytes, header, problems);
        for (const std::string& line : problems)
            say(line);
        if (!problem.empty()) {
            say(problem + "; the game was not kept");
            return {bytes, header, reasonOf(problem)};
        }
    }
    return {bytes, header, {}};
}

// Tries out what keeping will need, and gives a short reason or "" when it works.
std::string whyNotKeepable(const fs::path& folder, const std::vector<std::uint8_t>& bytes) {
    if (folder.empty())
        return "no home folder to keep games in";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return ec.message();
    // As large as the game's file: a disk too full for it says so now.
    const fs::path probe = folder / (".keeping-" + std::to_string(getpid()));
    // The probe's name has no .replay extension, so keptReplays passes over one left behind, and
    // the process id keeps two running games from sharing a probe.
    const std::string problem = writeFileAtomically(probe.string(), bytes);
    fs::remove(probe, ec);
    return problem.empty() ? "" : reasonOf(problem);
}

} // namespace frontend
