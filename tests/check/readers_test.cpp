// The game's own bitmap, WAVE and MIDI readers as the checker uses them: the
// reasons they give for a refusal must be the right ones in plain words, and
// what the checker adds (sizes, formats, colours the game loses) must come
// from what they read.
#include "bmp_file.h"
#include "file_builders.h"
#include "media_result_names.h"
#include "reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace checktest;
namespace fs = std::filesystem;

namespace {

// Sounds are read from files, through the platform's RIFF reader, as the
// game reads them.
class WaveOnDisk {
  public:
    // mkdtemp replaces the six X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    WaveOnDisk() {
        char name[] = "/tmp/morvanta-check-wavesXXXXXX";
        folder_ = mkdtemp(name);
    }
    ~WaveOnDisk() {
        // With an error code remove_all reports a failed removal instead of throwing it; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Each call writes a file of its own, sound0.wav, then sound1.wav and so on. `wave` matters
    // after a refusal too, since the reason is worked out from what the reader left in it.
    MediaResult read(const Bytes& bytes, WaveFile& wave) {
        const fs::path path = folder_ / ("sound" + std::to_string(count_++) + ".wav");
        writeFile(path, bytes);
        return readWaveFile(path.c_str(), wave);
    }

  private:
    fs::path folder_;
    int count_ = 0;
};

const Colour RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0},
    YELLOW{255, 255, 0};
// Rows run from the top down, so a pixel is SAMPLE[y][x]. The hand-written pixel data in
// sampleLayouts spells out this same picture and must change with it.
const std::vector<std::vector<Colour>> SAMPLE{{RED, GREEN, BLUE}, {WHITE, BLACK, YELLOW}};

// A palette entry is four bytes: blue, green, red and a zero.
Bytes paletteOf(const std::vector<Colour>& colours) {
    Bytes table;
    for (const Colour& c : colours)
        table.insert(table.end(), {c.b, c.g, c.r, 0});
    return table;
}
// The order fixes the indices the pixel data uses: 0 black, 1 red, 2 green, 3 blue, 4 white, 5
// yellow.
const Bytes SAMPLE_PALETTE = paletteOf({BLACK, RED, GREEN, BLUE, WHITE, YELLOW});

struct Layout {
    const char* name;
    Bytes file;
};

// Spells the one sample picture out in each layout. Except in the top-down file, the bottom row
// (white, black, yellow) is stored first.
std::vector<Layout> sampleLayouts() {
    Bytes topDown;
    for (const auto& row : SAMPLE) {
        for (const Colour& c : row)
            topDown.insert(topDown.end(), {c.b, c.g, c.r});
        // A row of three pixels is 9 bytes and is filled up to 12. Testing the size of the whole
        // buffer is enough, because each earlier row already ended on a multiple of four.
        while (topDown.size() % 4)
            topDown.push_back(0);
    }
    // One mask each for red, green and blue, covering 5, 6 and 5 bits; they stand where a palette
    // would.
    Bytes masks;
    put32(masks, 0xF800);
    put32(masks, 0x07E0);
    put32(masks, 0x001F);
    Bytes rgb565;
    // Three 16-bit pixels make 6 bytes, so a zero value fills each row up to 8. Yellow is the red
    // and green masks together: 0xF800 | 0x07E0 = 0xFFE0.
    for (std::uint32_t v : {0xFFFFu, 0x0000u, 0xFFE0u, 0u, 0xF800u, 0x07E0u, 0x001Fu, 0u})
        put16(rgb565, v);
    // Four bytes a pixel always end a row on a multiple of four, so no filling is needed.
    Bytes rgb32;
    for (const Colour& c : {WHITE, BLACK, YELLOW, RED, GREEN, BLUE})
        rgb32.insert(rgb32.end(), {c.b, c.g, c.r, 0});
    // A negative height marks a top-down file, and the closing 6 is the number of palette entries.
    // In the 4-bit data the high half of a byte is the left pixel: 0x40, 0x50 reads 4, 0, 5 and a
    // filler. The RLE8 data opens with a literal of three (0, 3, then 4, 0, 5 and a zero to make
    // the count even) and ends the row with 0, 0; then come three runs of one pixel (1, 2 and 3),
    // another end of row, and 0, 1 to end the picture.
    return {
        {"24-bit bottom-up", bitmap24(SAMPLE)},
        {"24-bit top-down", bitmap(3, -2, 24, 0, {}, topDown)},
        {"8-bit palette", bitmap(3, 2, 8, 0, SAMPLE_PALETTE, {4, 0, 5, 0, 1, 2, 3, 0}, 6)},
        {"4-bit palette", bitmap(3, 2, 4, 0, SAMPLE_PALETTE, {0x40, 0x50, 0, 0, 0x12, 0x30, 0, 0}, 6)},
        {"RLE8", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {0, 3, 4, 0, 5, 0, 0, 0, 1, 1, 1, 2, 1, 3, 0, 0, 0, 1}, 6)},
        {"16-bit 565 masks", bitmap(3, 2, 16, 3, masks, rgb565)},
        {"32-bit", bitmap(3, 2, 32, 0, {}, rgb32)},
    };
}

} // namespace

TEST(BmpReader, DecodesEveryCommonLayoutToTheSamePicture) {
    for (const Layout& layout : sampleLayouts()) {
        SCOPED_TRACE(layout.name);
        const check::BmpReport report = check::readBmp(layout.file);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list. An ASSERT also ends the test at the first bad layout, while the EXPECT on
        // the pixels goes on to the next one.
        ASSERT_TRUE(report.problems.empty()) << report.problems.front();
        ASSERT_TRUE(report.picture.has_value());
        ASSERT_EQ(report.picture->width, 3);
        ASSERT_EQ(report.picture->height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Decoded pixels lie row by row from the top whatever the file's own order: x 1, y
                // 1 is index 4, the black pixel.
                const check::Rgb got = report.picture->pixels[y * 3 + x];
                const Colour want = SAMPLE[y][x];
                EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
                    << "pixel " << x << "," << y << " is " << int(got.r) << "," << int(got.g) << "," << int(got.b);
            }
        }
    }
}

TEST(BmpReader, CountsOnlyNearBlackColoursAsVanishing) {
    struct Case {
        Colour colour;
        std::size_t vanishing;
    };
    // Each picture is 2 by 2 in one colour, so either all 4 pixels count or none. The cases sit on
    // the limits: red and blue up to 7 and green up to 3 vanish, 8 and 4 do not, and true black is
    // not counted because it loses nothing.
    for (const Case& c : {Case{{0, 0, 0}, 0}, Case{{7, 3, 7}, 4}, Case{{1, 0, 0}, 4}, Case{{8, 0, 0}, 0},
                          Case{{0, 4, 0}, 0}, Case{{0, 0, 8}, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b));
        const check::BmpReport report = check::readBmp(solidBitmap(2, 2, c.colour));
        ASSERT_TRUE(report.picture.has_value());
        EXPECT_EQ(check::countVanishingPixels(*report.picture), c.vanishing);
    }
}

TEST(BmpReader, ExplainsWhatIsWrongInPlainWords) {
    const Bytes good = solidBitmap(4, 4, RED);
    // Changes a fresh copy each time, so no case sees the damage done by another. The offsets in
    // the changes count from the start of the file.
    auto changed = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* expected;
    };
    // Sizes lie just past their limits: 8193 is one too wide, while 8192 by 2049 keeps within the
    // side limit but makes 16,785,408 pixels. Clearing both size fields leaves only the pixel
    // count to show that data is missing. The two RLE cases for the top row first end the bottom
    // row with 0, 0, then put four pixels where three fit. The jump (0, 2) moves 200 right and 200
    // up, and the file without an end fills one row of two. In the last case index 9 points past
    // six palette entries.
    const Case cases[] = {
        {"empty", {}, "the file is empty"},
        {"other format", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "does not start like a bitmap"},
        {"bitmap array", changed([](Bytes& b) { b[1] = 'A'; }), "does not start like a bitmap"},
        {"cut in its header", Bytes(good.begin(), good.begin() + 30), "ends inside its header"},
        {"odd header size", changed([](Bytes& b) { set32(b, 14, 66); }), "header is of a size no bitmap has"},
        {"negative width", changed([](Bytes& b) { set32(b, 18, static_cast<std::uint32_t>(-4)); }),
         "0 or fewer pixels wide"},
        {"no height", changed([](Bytes& b) { set32(b, 22, 0); }), "0 or fewer pixels wide or tall"},
        {"wider than the game takes", changed([](Bytes& b) { set32(b, 18, 8193); }), "more than 8,192 pixels"},
        {"too many pixels", changed([](Bytes& b) { set32(b, 18, 8192), set32(b, 22, 2049); }),
         "more than 16,777,216 pixels"},
        {"two planes", changed([](Bytes& b) { set16(b, 26, 2); }), "more than one colour plane"},
        {"odd depth", changed([](Bytes& b) { set16(b, 28, 7); }), "bits per pixel are not a depth"},
        {"JPEG inside", changed([](Bytes& b) { set32(b, 30, 4); }), "compression the game does not read"},
        {"truncated pixels", Bytes(good.begin(), good.end() - 5), "shorter than its header says"},
        {"truncated pixels, no size claimed",
         changed([](Bytes& b) { set32(b, 2, 0), set32(b, 34, 0), b.resize(b.size() - 5); }),
         "ends before its pixels do"},
        {"pixels past the end", changed([](Bytes& b) { set32(b, 10, 5000); }), "past the end of the file"},
        {"pixels inside the header", changed([](Bytes& b) { set32(b, 10, 20); }), "inside its header"},
        {"huge palette", bitmap(2, 2, 8, 0, SAMPLE_PALETTE, {1, 1, 0, 0, 1, 1, 0, 0}, 305402420), "palette"},
        {"RLE run past the row", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {9, 1, 0, 1}, 6), "outside the picture"},
        {"RLE run one pixel past the top row", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {0, 0, 4, 1, 0, 1}, 6),
         "outside the picture"},
        {"RLE literal one pixel past the top row",
         bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {0, 0, 0, 4, 1, 1, 1, 1, 0, 1}, 6), "outside the picture"},
        {"RLE jump past the end", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {0, 2, 200, 200, 0, 1}, 6),
         "outside the picture"},
        {"RLE without an end", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {3, 1, 0, 0}, 6), "stop before"},
        {"RLE top-down", bitmap(3, -2, 8, 1, SAMPLE_PALETTE, {0, 1}, 6), "top down"},
        {"missing palette entries", bitmap(2, 2, 8, 0, SAMPLE_PALETTE, {1, 9, 0, 0, 1, 1, 0, 0}, 6),
         "colours missing from its palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::BmpReport report = check::readBmp(c.file);
        ASSERT_FALSE(report.problems.empty());
        // Only the first problem is compared, and only for a fragment, so the reader may report
        // more after it but must put the real cause first.
        EXPECT_NE(report.problems.front().find(c.expected), std::string::npos) << report.problems.front();
        EXPECT_FALSE(report.picture.has_value());
    }
    // The undamaged file has to pass, or the refusals above could come from the base file and not
    // from the change.
    EXPECT_TRUE(check::readBmp(good).problems.empty());
}

TEST(WaveReader, SaysWhereTheGameStopsReading) {
    const Bytes good = gameSound();
    // With an 18-byte format the data chunk starts at 38: 12 bytes of RIFF header, 8 of chunk
    // header, 18 of format.
    const Bytes good18 = wave(1, 1, 11025, 8, Bytes(10, 128), 18);
    auto changed = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    Bytes listBetween = good;
    // The length of 3 leaves out the zero that fills the chunk to an even size. A reader that
    // skipped only 3 bytes would miss the data chunk behind it.
    const Bytes list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is where the 16-byte format chunk ends: 12 + 8 + 16.
    listBetween.insert(listBetween.begin() + 36, list.begin(), list.end());
    set32(listBetween, 4, static_cast<std::uint32_t>(listBetween.size() - 8));
    // Puts a complete data chunk ahead of the format chunk. The size is written as 0 first and set
    // at the end, once the length is known; it leaves out the first 8 bytes of the file.
    Bytes dataFirst;
    putText(dataFirst, "RIFF");
    put32(dataFirst, 0);
    putText(dataFirst, "WAVEdata");
    put32(dataFirst, 2);
    dataFirst.insert(dataFirst.end(), {128, 128});
    dataFirst.insert(dataFirst.end(), good18.begin() + 12, good18.begin() + 38);
    set32(dataFirst, 4, static_cast<std::uint32_t>(dataFirst.size() - 8));

    struct Case {
        const char* name;
        Bytes file;
        const char* problem; // empty: the game reads it
    };
    // A 16-byte format is read when more bytes follow it, but a file ending right there is
    // refused, since 18 bytes are wanted. In the case cut short, the 1,103 data bytes are followed
    // by one filler byte, so taking 100 off the file leaves 1,004 of them and not 1,003. Tags are
    // written in hexadecimal here and reported in decimal: 0x55 is 85 and 0xFFFE is 65534.
    const Case cases[] = {
        {"the game's own format", good, ""},
        {"18-byte format chunk", good18, ""},
        {"a chunk between format and data", listBetween, ""},
        {"empty", {}, "not a RIFF WAVE file"},
        {"big-endian", changed([](Bytes& b) { b[3] = 'X'; }), "not a RIFF WAVE file"},
        {"another RIFF form", changed([](Bytes& b) { b[8] = 'A', b[9] = 'C', b[10] = 'O', b[11] = 'N'; }),
         "not a RIFF WAVE file"},
        {"no format chunk", changed([](Bytes& b) { b[12] = 'j'; }), "no format chunk"},
        {"cut in the format", Bytes(good.begin(), good.begin() + 30), "ends within the 18 bytes of format"},
        {"ends with a 16-byte format", Bytes(good.begin(), good.begin() + 36), "ends within the 18 bytes of format"},
        {"MP3", wave(0x55, 1, 11025, 8, Bytes(10, 0)), "not PCM (format tag 85, MP3)"},
        {"extensible", wave(0xFFFE, 1, 11025, 16, Bytes(10, 0), 18), "not PCM (format tag 65534, extensible"},
        {"no data chunk", Bytes(good18.begin(), good18.begin() + 38), "no data chunk after the format chunk"},
        {"data before format", dataFirst, "no data chunk after the format chunk"},
        {"format chunk past the end", changed([](Bytes& b) { set32(b, 16, 0xFF000000); }),
         "no data chunk after the format chunk"},
        {"data cut short", Bytes(good.begin(), good.end() - 100), "cut short (1,004 of 1,103 bytes)"},
        {"data larger than any buffer", changed([](Bytes& b) { set32(b, 40, 0x10000000); }),
         "larger than any sound the game can hold"},
    };
    WaveOnDisk disk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFile read;
        const MediaResult result = disk.read(c.file, read);
        // The result code tells only that the file was refused; the text below must tell why, and
        // must be empty for a file that was read.
        EXPECT_MEDIA(*c.problem == '\0' ? MEDIA_OK : MEDIA_ERR_FAILED, result);
        const std::string text = check::waveRefusalText(read);
        if (*c.problem == '\0')
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    }
}

TEST(WaveReader, WarnsWhenPcmIsNotTheFormatTheGamePlays) {
    WaveOnDisk disk;
    WaveFile own;
    ASSERT_MEDIA(MEDIA_OK, disk.read(gameSound(), own));
    EXPECT_TRUE(check::waveWarnings(own).empty()) << check::waveWarnings(own).front();
    EXPECT_EQ(check::describeWave(own), "mono 8-bit 11,025 Hz, 0.10 s");

    WaveFile cd;
    // One second of sound: 44,100 frames of 4 bytes, two channels of 16 bits each. The file is
    // read without an error, so the mismatch shows up only as a warning.
    ASSERT_MEDIA(MEDIA_OK, disk.read(wave(1, 2, 44100, 16, Bytes(44100 * 4, 0)), cd));
    EXPECT_EQ(check::describeWave(cd), "stereo 16-bit 44,100 Hz, 1.00 s");
    const std::vector<std::string> warnings = check::waveWarnings(cd);
    // Has to stop the test when it fails, because the next check takes element 0.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "stereo 16-bit 44,100 Hz PCM plays wrong: the game plays every sound as mono 8-bit "
                           "11,025 Hz");
}

TEST(MidiReader, DescribesWhatTheGameReadsAndPassesOnWhyItRefuses) {
    const Bytes good = gameMusic();
    struct Case {
        const char* name;
        Bytes file;
        const char* description; // empty when refused
        const char* problem;     // the refusal, or a warning when read
    };
    // An empty description marks a file that must be refused. A filled one with a problem beside
    // it is read all the same and only warned about, as with two tracks in format 0.
    const Case cases[] = {
        {"a plain tune", good, "format 0, 1 track", ""},
        {"two tracks of format 1",
         [] {
             // midi() writes a single track whatever number the header declares. The second track
             // is taken from another file without its 14-byte header, so the result has one header
             // and the two tracks it promises.
             Bytes b = midi({0x00, 0x90, 60, 100}, 1, 2);
             const Bytes second = midi({}, 1, 1);
             b.insert(b.end(), second.begin() + 14, second.end());
             return b;
         }(),
         "format 1, 2 tracks", ""},
        {"two tracks in format 0",
         [] {
             Bytes b = midi({0x00, 0x90, 60, 100}, 0, 2);
             const Bytes second = midi({}, 0, 1);
             b.insert(b.end(), second.begin() + 14, second.end());
             return b;
         }(),
         "format 0, 2 tracks", "a format 0 file with 2 tracks"},
        {"empty", {}, "", "not a file of a usable size"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "", "no MThd header"},
        {"tracks missing", midi({}, 1, 2), "", "fewer tracks than the header declares"},
        {"track cut short", Bytes(good.begin(), good.end() - 1), "", "chunk runs past the end of the file"},
        {"system message", midi({0x00, 0xF1, 0x00}), "", "system common or real-time status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::MidiReport report = check::readMidi(c.file);
        EXPECT_EQ(report.read, *c.description != '\0') << report.problem;
        EXPECT_EQ(check::describeMidi(report), c.description);
        const std::vector<std::string> warnings = check::midiWarnings(report);
        // A refused file speaks through its problem, a file that was read through its first
        // warning, if it has one; so one column of the table serves both.
        const std::string said = report.read ? (warnings.empty() ? "" : warnings.front()) : report.problem;
        if (*c.problem == '\0')
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.problem), std::string::npos) << said;
    }
}
