// morvanta-check as players run it: on the built asset folder, on the
// third-party corpus, on a folder with broken art, on single files, and with
// bad arguments.
#include "file_builders.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace checktest;
namespace fs = std::filesystem;

namespace {

const std::string TOOL = CHECK_TOOL;
const fs::path GAME_DIR = MORVANTA_GAME_DIR;
const fs::path CORPUS_DIR = MORVANTA_CORPUS_DIR;

class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/morvanta-check-testXXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Starts the tool in the root folder unless told otherwise, so a result that names the asset
// folder cannot have come from the working folder.
RunResult check(std::vector<std::string> arguments, const std::string& cwd = "/") {
    arguments.insert(arguments.begin(), TOOL);
    return run(arguments, inFolder(cwd));
}

std::string statusText(const RunResult& r) { return "exit " + std::to_string(r.status) + "\n" + r.out + r.err; }

// The verdict word of each file's line, by the path the line names.
std::map<std::string, std::string> verdictsByPath(const std::string& out) {
    std::map<std::string, std::string> verdicts;
    for (const std::string& line : linesOf(out)) {
        // Verdict words are padded to four characters, so the path starts at 5. Lines without a
        // verdict, such as the final count, are skipped.
        const std::string word = line.substr(0, 4);
        if (word != "OK  " && word != "WARN" && word != "FAIL")
            continue;
        std::string rest = line.substr(5);
        // The path ends at the first " (" or ": ", whichever comes earlier; find gives npos, the
        // largest value, for one that is absent. "FAIL ./Sound/go1.wav: not PCM (format tag 85,
        // MP3)" gives "./Sound/go1.wav". A path that held either mark itself would be cut short.
        rest = rest.substr(0, std::min(rest.find(" ("), rest.find(": ")));
        verdicts[rest] = word == "OK  " ? "OK" : word;
    }
    return verdicts;
}

} // namespace

TEST(CheckTool, PassesTheBuiltAssetFolderItSitsIn) {
    const RunResult r = check({});
    ASSERT_EQ(r.status, 0) << statusText(r);
    EXPECT_NE(r.out.find("Checking " + GAME_DIR.string() + "\n"), std::string::npos) << r.out;
    const std::map<std::string, std::string> verdicts = verdictsByPath(r.out);
    // The map has one entry a path, so this counts different files.
    // ReportsWhatBreaksPlayInPlainWords expects the same 74 in the tool's own count, so a change
    // in the number of assets touches both.
    EXPECT_EQ(verdicts.size(), 74u) << r.out;
    for (const auto& [path, verdict] : verdicts)
        EXPECT_EQ(verdict, "OK") << path << "\n" << r.out;
    // The music and sound texts stop before the track count and the length, so those may change
    // without breaking the test.
    EXPECT_NE(r.out.find("OK   ./Music/BGM0.mid (format 1, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("OK   ./Sound/go0.wav (mono 8-bit 11,025 Hz, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("OK   ./Graphics/BackGround.bmp (640x480)\n"), std::string::npos) << r.out;
}

// What morvanta-check says must be what the game's loaders do. Where the
// loaders take a file the corpus calls questionable, or refuse one it calls
// valid, the outcome is recorded here with the reason.
struct CorpusKind {
    const char* folder;
    const char* as;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in CorpusKind's own
// namespace; without it the parameter would be printed as raw bytes.
void PrintTo(const CorpusKind& kind, std::ostream* out) { *out << kind.folder; }

class CheckToolCorpus : public testing::TestWithParam<CorpusKind> {};

// file -> "OK" (loads, warnings allowed) or "FAIL", for the questionable
// files and for the few where the game's loaders part from the manifest.
const std::map<std::string, std::string> RECORDED_VERDICTS = {
#include "corpus_verdicts.inc"
};

// First reads the manifest into the verdict expected of each file, then runs the tool once for
// each expectation and compares. The groups matter for the exit status: in a single run one
// refused file would make it 1 and hide a wrong status for the valid ones.
TEST_P(CheckToolCorpus, VerdictsMatchTheGameLoaders) {
    const CorpusKind kind = GetParam();
    const fs::path folder = CORPUS_DIR / kind.folder;
    std::ifstream manifest(folder / "MANIFEST.tsv");
    ASSERT_TRUE(manifest) << folder;
    std::map<std::string, std::vector<std::string>> filesByExpectation;
    std::map<std::string, std::string> expected;
    std::string line;
    // Drops the heading line, which would otherwise be taken for a file.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string file, source, sourcePath, licence, expectation;
        std::getline(fields, file, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, sourcePath, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, expectation, '\t');
        const std::string key = std::string(kind.folder) + "/" + file;
        // A recorded verdict wins over the manifest. An expectation other than valid or invalid
        // needs one, or the test fails and names the file.
        const auto recorded = RECORDED_VERDICTS.find(key);
        if (recorded != RECORDED_VERDICTS.end())
            expected[file] = recorded->second;
        else if (expectation == "valid")
            expected[file] = "OK";
        else if (expectation == "invalid")
            expected[file] = "FAIL";
        else
            ADD_FAILURE() << key << " is " << expectation << " and has no recorded verdict";
        filesByExpectation[expectation].push_back(file);
    }

    for (const auto& [expectation, files] : filesByExpectation) {
        SCOPED_TRACE(expectation);
        // The names are relative to the corpus folder, where the tool is started, and it prints
        // them as given, which is why they can be looked up below. --as sets the kind whatever the
        // extension.
        std::vector<std::string> arguments{"--as", kind.as};
        arguments.insert(arguments.end(), files.begin(), files.end());
        const RunResult r = check(arguments, folder);
        ASSERT_NE(r.status, -1) << "timed out\n" << r.out;
        // Status 2 would mean the arguments were refused, and then there are no verdicts to
        // compare.
        ASSERT_TRUE(r.status == 0 || r.status == 1) << statusText(r);
        const std::map<std::string, std::string> verdicts = verdictsByPath(r.out);
        bool anyFail = false;
        for (const std::string& file : files) {
            const auto got = verdicts.find(file);
            ASSERT_NE(got, verdicts.end()) << file << " has no line\n" << r.out;
            const std::string verdict = got->second == "FAIL" ? "FAIL" : "OK";
            anyFail |= verdict == "FAIL";
            EXPECT_EQ(verdict, expected[file]) << kind.folder << "/" << file << "\n" << r.out;
        }
        // One failed file is enough for 1; warnings alone leave 0.
        EXPECT_EQ(r.status, anyFail ? 1 : 0) << statusText(r);
    }
}

// With no prefix, the names read CheckToolCorpus.VerdictsMatchTheGameLoaders/picture and so on.
// GoogleTest wants the suffixes to differ and to hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, CheckToolCorpus,
                         testing::Values(CorpusKind{"bmp", "picture"}, CorpusKind{"wav", "sound"},
                                         CorpusKind{"midi", "music"}),
                         [](const testing::TestParamInfo<CorpusKind>& info) { return std::string(info.param.as); });

// Starts from a full copy of the real assets, so just the files touched here can differ from OK.
// Of those ten, two stay OK at the limits, two warn and six fail, the removed one included: 74 - 2
// - 6 = 66.
TEST(CheckTool, ReportsWhatBreaksPlayInPlainWords) {
    TempDir folder;
    for (const char* sub : {"Graphics", "Sound", "Music"})
        fs::copy(GAME_DIR / sub, folder.path() / sub, fs::copy_options::recursive);
    fs::remove(folder.path() / "Sound/icload3.wav");
    // Each pair stands on both sides of a rule: ships 100 and 148 px wide against a least width of
    // 148, aliens 60 and 48 px tall against a greatest height of 48. GreenSS.bmp is 60 px tall and
    // passes, so the height rule is not applied to ships.
    writeFile(folder.path() / "Graphics/BlueSS.bmp", solidBitmap(100, 56, {40, 80, 200}));
    writeFile(folder.path() / "Graphics/GreenSS.bmp", solidBitmap(148, 60, {40, 200, 80}));
    writeFile(folder.path() / "Graphics/A-claw.bmp", solidBitmap(34, 60, {200, 40, 40}));
    writeFile(folder.path() / "Graphics/A-frog.bmp", solidBitmap(36, 48, {40, 200, 40}));
    // Black with a white middle row. Of the dark pixels just the three corners set to 5, 2, 5 are
    // counted, since pure black is left out.
    std::vector<std::vector<Colour>> crosshair(13, std::vector<Colour>(13, Colour{0, 0, 0}));
    crosshair[6] = std::vector<Colour>(13, Colour{255, 255, 255});
    crosshair[0][0] = crosshair[0][12] = crosshair[12][0] = {5, 2, 5};
    writeFile(folder.path() / "Graphics/crosshair.bmp", bitmap24(crosshair));
    writeFile(folder.path() / "Graphics/Sp3.bmp", {'G', 'I', 'F', '8', '9', 'a'});
    writeFile(folder.path() / "Sound/go1.wav", wave(0x55, 1, 11025, 8, Bytes(64, 0)));
    // 44,100 bytes at 4 bytes a frame and 44,100 frames a second last 0.25 s.
    writeFile(folder.path() / "Sound/go2.wav", wave(1, 2, 44100, 16, Bytes(44100, 0)));
    writeFile(folder.path() / "Music/BGM1.mid", {'n', 'o', 't', 'e', 's'});

    const RunResult r = check({folder.path().string()});
    EXPECT_EQ(r.status, 1) << statusText(r);
    const std::vector<std::string> lines = linesOf(r.out);
    const std::set<std::string> got(lines.begin(), lines.end());
    for (const char* expected : {
             "FAIL ./Sound/icload3.wav: missing",
             "FAIL ./Graphics/BlueSS.bmp (100x56): a ship 100 px wide vanishes the moment it appears (148 px at "
             "least)",
             "OK   ./Graphics/GreenSS.bmp (148x60)",
             "FAIL ./Graphics/A-claw.bmp (34x60): an alien 60 px tall is cut off when it lands (48 px at most)",
             "OK   ./Graphics/A-frog.bmp (36x48)",
             "WARN ./Graphics/crosshair.bmp (13x13): 3 pixels are so dark they turn transparent in the game (keep "
             "them pure black or make them lighter)",
             "FAIL ./Graphics/Sp3.bmp: not a bitmap the game can read: it does not start like a bitmap (\"BM\")",
             "FAIL ./Sound/go1.wav: not PCM (format tag 85, MP3)",
             "WARN ./Sound/go2.wav (stereo 16-bit 44,100 Hz, 0.25 s): stereo 16-bit 44,100 Hz PCM plays wrong: the "
             "game plays every sound as mono 8-bit 11,025 Hz",
             "FAIL ./Music/BGM1.mid: not a standard MIDI file the game can play: no MThd header",
             "74 files checked: 66 OK, 2 with warnings, 6 failed",
         })
        EXPECT_EQ(got.count(expected), 1u) << "no line: " << expected << "\n" << r.out;
}

TEST(CheckTool, ChecksSingleFilesByTheirKind) {
    TempDir folder;
    const fs::path dir = folder.path() / "my art";
    fs::create_directory(dir);
    writeFile(dir / "Big Ship.BMP", solidBitmap(160, 50, {90, 90, 90}));
    writeFile(dir / "OrangeSS.bmp", solidBitmap(120, 50, {200, 120, 0}));
    writeFile(dir / "boom.Wav", gameSound());
    writeFile(dir / "tune.MID", gameMusic());
    writeFile(dir / "noise.raw", gameSound());
    // A well-formed file, but its 2 bytes of sound are too few for a buffer.
    writeFile(dir / "blip.wav", wave(1, 1, 11025, 8, {128, 128}));
    writeFile(dir / "song.kar", gameMusic());
    writeFile(dir / "tune.midi", gameMusic());
    writeFile(dir / "chime.WAVE", gameSound());
    writeFile(dir / "ship.dib", solidBitmap(160, 50, {90, 90, 90}));
    writeFile(dir / "tune.smf", gameMusic());
    const std::string d = dir.string();
    // The two names come to 261 characters with the slash between them, already past 259 before
    // the temporary folder is added. One name of that length would exceed the 255 bytes that
    // common file systems allow.
    const fs::path deep = folder.path() / std::string(130, 'x') / std::string(130, 'y');
    fs::create_directories(deep);
    writeFile(deep / "tune.mid", gameMusic());
    // The same picture goes under two names: the space after the last dot is what gets this one
    // refused. "Big Ship.BMP" has its space before the dot and passes.
    writeFile(dir / "ship.v2 final", solidBitmap(160, 50, {90, 90, 90}));
    writeFile(dir / "ship.v2", solidBitmap(160, 50, {90, 90, 90}));

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string line;
    };
    // --as is taken as two arguments or with an equals sign, accepts MID in capitals, and wins
    // over the extension: boom.Wav read as music fails for want of an MThd header.
    const Case cases[] = {
        {{d + "/Big Ship.BMP"}, 0, "OK   " + d + "/Big Ship.BMP (160x50)"},
        // A file named like one of the game's ships is held to the ship rule.
        {{d + "/OrangeSS.bmp"},
         1,
         "FAIL " + d + "/OrangeSS.bmp (120x50): a ship 120 px wide vanishes the moment it appears (148 px at least)"},
        {{d + "/boom.Wav"}, 0, "OK   " + d + "/boom.Wav (mono 8-bit 11,025 Hz, 0.10 s)"},
        {{d + "/tune.MID"}, 0, "OK   " + d + "/tune.MID (format 0, 1 track)"},
        {{"--as", "sound", d + "/noise.raw"}, 0, "OK   " + d + "/noise.raw (mono 8-bit 11,025 Hz, 0.10 s)"},
        // Other common names of each kind, as extensions and for --as.
        {{d + "/song.kar"}, 0, "OK   " + d + "/song.kar (format 0, 1 track)"},
        {{d + "/tune.midi"}, 0, "OK   " + d + "/tune.midi (format 0, 1 track)"},
        {{d + "/chime.WAVE"}, 0, "OK   " + d + "/chime.WAVE (mono 8-bit 11,025 Hz, 0.10 s)"},
        {{d + "/ship.dib"}, 0, "OK   " + d + "/ship.dib (160x50)"},
        {{"--as", "midi", d + "/tune.smf"}, 0, "OK   " + d + "/tune.smf (format 0, 1 track)"},
        {{"--as=MID", d + "/tune.smf"}, 0, "OK   " + d + "/tune.smf (format 0, 1 track)"},
        {{"--as", "wave", d + "/noise.raw"}, 0, "OK   " + d + "/noise.raw (mono 8-bit 11,025 Hz, 0.10 s)"},
        {{"--as", "wav", d + "/noise.raw"}, 0, "OK   " + d + "/noise.raw (mono 8-bit 11,025 Hz, 0.10 s)"},
        {{"--as", "bmp", d + "/ship.v2"}, 0, "OK   " + d + "/ship.v2 (160x50)"},
        {{d + "/gone.wav"}, 1, "FAIL " + d + "/gone.wav: missing"},
        // Nothing there is missing, whether it was meant as a folder or a file.
        {{d + "/no such folder"}, 1, "FAIL " + d + "/no such folder: missing"},
        {{d + "/gone.txt"}, 1, "FAIL " + d + "/gone.txt: missing"},
        {{d + "/blip.wav"},
         1,
         "FAIL " + d + "/blip.wav: not a sound the game can read: the game cannot make a sound buffer of 2 bytes"},
        // Limits of the game's loaders on names and folders.
        {{(deep / "tune.mid").string()},
         1,
         "FAIL " + (deep / "tune.mid").string() +
             ": the game cannot load music from a folder whose path is longer than 259 characters"},
        {{"--as", "picture", d + "/ship.v2 final"},
         1,
         "FAIL " + d +
             "/ship.v2 final (160x50): the game cannot load a picture whose name has a space or backslash after its "
             "last dot"},
        {{"--as=music", d + "/boom.Wav"},
         1,
         "FAIL " + d + "/boom.Wav: not a standard MIDI file the game can play: no MThd header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RunResult r = check(c.arguments);
        EXPECT_EQ(r.status, c.status) << statusText(r);
        // The newline makes the match run to the end of the line, so extra text after the expected
        // message fails the case.
        EXPECT_NE(r.out.find(c.line + "\n"), std::string::npos) << r.out;
    }

    // Names relative to where the checker was started work too.
    const RunResult relative = check({"my art/boom.Wav"}, folder.path());
    EXPECT_EQ(relative.status, 0) << statusText(relative);
    // The path is printed as it was given, not made absolute.
    EXPECT_NE(relative.out.find("OK   my art/boom.Wav ("), std::string::npos) << relative.out;
}

TEST(CheckTool, UsageErrorsExitWithTwo) {
    TempDir folder;
    const std::string notes = (folder.path() / "notes.txt").string();
    // The content is a good sound, but the tool still cannot tell the kind: the extension decides,
    // not the bytes.
    writeFile(notes, gameSound());
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // x.bmp is never created, so the unknown kind has to be reported before the file is looked
    // for.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--as"}, "--as needs a kind"},
        {{"--as", "pictures", "x.bmp"}, "unknown kind 'pictures'"},
        {{notes}, "cannot tell what kind of file '" + notes + "' is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const RunResult r = check(c.arguments);
        EXPECT_EQ(r.status, 2) << statusText(r);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Usage errors go to the error stream and leave the standard output empty; the help text
        // below goes to standard output with status 0.
        EXPECT_EQ(r.out, "");
    }
    const RunResult help = check({"--help"});
    EXPECT_EQ(help.status, 0) << statusText(help);
    // rfind with position 0 tests whether the text starts with this.
    EXPECT_EQ(help.out.rfind("Usage: morvanta-check", 0), 0u) << help.out;
}
