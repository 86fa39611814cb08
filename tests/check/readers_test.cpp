// The checker's own readers: they explain refusals in plain words and find
// colours the game loses, so their verdicts must be right and they must
// never read outside the file.
#include "bmp_file.h"
#include "file_builders.h"
#include "midi_file.h"
#include "wave_file.h"

#include <gtest/gtest.h>

using namespace checktest;

namespace {

const Colour RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0},
    YELLOW{255, 255, 0};
const std::vector<std::vector<Colour>> SAMPLE{{RED, GREEN, BLUE}, {WHITE, BLACK, YELLOW}};

Bytes paletteOf(const std::vector<Colour>& colours) {
    Bytes table;
    for (const Colour& c : colours)
        table.insert(table.end(), {c.b, c.g, c.r, 0});
    return table;
}
const Bytes SAMPLE_PALETTE = paletteOf({BLACK, RED, GREEN, BLUE, WHITE, YELLOW});

struct Layout {
    const char* name;
    Bytes file;
};

std::vector<Layout> sampleLayouts() {
    Bytes topDown;
    for (const auto& row : SAMPLE) {
        for (const Colour& c : row)
            topDown.insert(topDown.end(), {c.b, c.g, c.r});
        while (topDown.size() % 4)
            topDown.push_back(0);
    }
    Bytes masks;
    put32(masks, 0xF800);
    put32(masks, 0x07E0);
    put32(masks, 0x001F);
    Bytes rgb565;
    for (std::uint32_t v : {0xFFFFu, 0x0000u, 0xFFE0u, 0u, 0xF800u, 0x07E0u, 0x001Fu, 0u})
        put16(rgb565, v);
    Bytes rgb32;
    for (const Colour& c : {WHITE, BLACK, YELLOW, RED, GREEN, BLUE})
        rgb32.insert(rgb32.end(), {c.b, c.g, c.r, 0});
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
        ASSERT_TRUE(report.problems.empty()) << report.problems.front();
        ASSERT_TRUE(report.picture.has_value());
        ASSERT_EQ(report.picture->width, 3);
        ASSERT_EQ(report.picture->height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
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
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"other format", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "does not start like a bitmap"},
        {"bitmap array", changed([](Bytes& b) { b[1] = 'A'; }), "bitmap array"},
        {"cut in its header", Bytes(good.begin(), good.begin() + 30), "ends inside its header"},
        {"odd header size", changed([](Bytes& b) { set32(b, 14, 66); }), "header size 66"},
        {"negative width", changed([](Bytes& b) { set32(b, 18, static_cast<std::uint32_t>(-4)); }), "width is -4"},
        {"no height", changed([](Bytes& b) { set32(b, 22, 0); }), "height is 0"},
        {"absurd size", changed([](Bytes& b) { set32(b, 18, 3000000); }), "far too large"},
        {"two planes", changed([](Bytes& b) { set16(b, 26, 2); }), "2 colour planes"},
        {"odd depth", changed([](Bytes& b) { set16(b, 28, 7); }), "7 bits per pixel"},
        {"JPEG inside", changed([](Bytes& b) { set32(b, 30, 4); }), "JPEG"},
        {"truncated pixels", Bytes(good.begin(), good.end() - 5), "ends before its pixels do (43 of 48 bytes)"},
        {"pixels past the end", changed([](Bytes& b) { set32(b, 10, 5000); }), "past the end of the file"},
        {"pixels inside the header", changed([](Bytes& b) { set32(b, 10, 20); }), "inside its header"},
        {"huge palette", bitmap(2, 2, 8, 0, SAMPLE_PALETTE, {1, 1, 0, 0, 1, 1, 0, 0}, 305402420), "palette"},
        {"RLE run past the row", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {9, 1, 0, 1}, 6), "outside the picture"},
        {"RLE jump past the end", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {0, 2, 200, 200, 0, 1}, 6),
         "outside the picture"},
        {"RLE without an end", bitmap(3, 2, 8, 1, SAMPLE_PALETTE, {3, 1, 0, 0}, 6), "stop before"},
        {"RLE top-down", bitmap(3, -2, 8, 1, SAMPLE_PALETTE, {0, 1}, 6), "top down"},
        {"missing palette entries", bitmap(2, 2, 8, 0, SAMPLE_PALETTE, {1, 9, 0, 0, 1, 1, 0, 0}, 6),
         "1 of its pixels use colours missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::BmpReport report = check::readBmp(c.file);
        ASSERT_FALSE(report.problems.empty());
        EXPECT_NE(report.problems.front().find(c.expected), std::string::npos) << report.problems.front();
        EXPECT_FALSE(report.picture.has_value());
    }
    EXPECT_TRUE(check::readBmp(good).problems.empty());
}

TEST(WaveReader, FollowsTheChunksTheWayTheGameDoes) {
    const Bytes good = gameSound();
    const Bytes good18 = wave(1, 1, 11025, 8, Bytes(10, 128), 18);
    auto changed = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    Bytes listBetween = good;
    const Bytes list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    listBetween.insert(listBetween.begin() + 36, list.begin(), list.end());
    set32(listBetween, 4, static_cast<std::uint32_t>(listBetween.size() - 8));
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
        const char* problem; // empty: none
    };
    const Case cases[] = {
        {"the game's own format", good, ""},
        {"18-byte format chunk", good18, ""},
        {"a chunk between format and data", listBetween, ""},
        {"empty", {}, "empty"},
        {"big-endian", changed([](Bytes& b) { b[3] = 'X'; }), "big-endian RIFX"},
        {"RF64", changed([](Bytes& b) { b[0] = 'R', b[1] = 'F', b[2] = '6', b[3] = '4'; }), "RF64"},
        {"not RIFF", {'C', 'D', 'F', 1, 0, 0, 0, 0}, "does not start with \"RIFF\""},
        {"another RIFF form", changed([](Bytes& b) { b[8] = 'A', b[9] = 'C', b[10] = 'O', b[11] = 'N'; }),
         "form \"ACON\""},
        {"no format chunk", changed([](Bytes& b) { b[12] = 'j'; }), "no format chunk"},
        {"cut in the format", Bytes(good.begin(), good.begin() + 30), "ends inside its format chunk"},
        {"MP3", wave(0x55, 1, 11025, 8, Bytes(10, 0)), "not PCM (format tag 85, MP3)"},
        {"extensible", wave(0xFFFE, 1, 11025, 16, Bytes(10, 0), 18), "not PCM (format tag 65534, extensible"},
        {"no data chunk", Bytes(good18.begin(), good18.begin() + 38), "no data chunk after the format chunk"},
        {"ends with a 16-byte format", Bytes(good.begin(), good.begin() + 36),
         "ends right after its 16-byte format chunk, and the game reads 18"},
        {"data before format", dataFirst, "data chunk comes before the format chunk"},
        {"format chunk past the end", changed([](Bytes& b) { set32(b, 16, 0xFF000000); }),
         "format chunk runs past the end"},
        {"data cut short", Bytes(good.begin(), good.end() - 100), "cut short (1,004 of 1,103 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::WaveReport report = check::readWave(c.file);
        if (*c.problem == '\0') {
            EXPECT_TRUE(report.problems.empty()) << report.problems.front();
        } else {
            ASSERT_FALSE(report.problems.empty());
            EXPECT_NE(report.problems.front().find(c.problem), std::string::npos) << report.problems.front();
        }
    }
}

TEST(WaveReader, WarnsWhenPcmIsNotTheFormatTheGamePlays) {
    const check::WaveReport own = check::readWave(gameSound());
    EXPECT_TRUE(own.warnings.empty()) << own.warnings.front();
    EXPECT_EQ(check::describeWave(own), "mono 8-bit 11,025 Hz, 0.10 s");

    const check::WaveReport cd = check::readWave(wave(1, 2, 44100, 16, Bytes(44100 * 4, 0)));
    ASSERT_TRUE(cd.problems.empty()) << cd.problems.front();
    ASSERT_EQ(cd.warnings.size(), 1u);
    EXPECT_EQ(cd.warnings[0], "stereo 16-bit 44,100 Hz PCM plays wrong: the game plays every sound as mono 8-bit "
                              "11,025 Hz");
}

TEST(MidiReader, ExplainsWhatIsNotAStandardMidiFile) {
    const Bytes good = gameMusic();
    auto changed = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* problem; // empty: none
    };
    const Case cases[] = {
        {"a plain tune", good, ""},
        {"running status", midi({0x00, 0x90, 60, 100, 0x60, 62, 100}), ""},
        {"empty", {}, "empty"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "no \"MThd\" header"},
        {"MIDI 2.0 clip", {'S', 'M', 'F', '2', 'C', 'L', 'I', 'P', 0, 0}, "MIDI 2.0 clip"},
        {"header too short", changed([](Bytes& b) { b[7] = 4; }), "header is too short"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 10), "ends inside its header"},
        {"unknown format", changed([](Bytes& b) { b[9] = 3; }), "unknown format (3)"},
        {"no time division", changed([](Bytes& b) { b[12] = 0, b[13] = 0; }), "time division is 0"},
        {"tracks missing", changed([](Bytes& b) { b[11] = 2; }), "it has 1 track, its header promises 2"},
        {"track cut short", Bytes(good.begin(), good.end() - 1), "track 1 is cut short (12 of 13 bytes)"},
        {"system message", midi({0x00, 0xF1, 0x00}), "system message (0xF1)"},
        {"data without status", midi({0x00, 60, 100}), "no status before it"},
        {"note cut by a status", midi({0x00, 0x90, 60, 0x80, 60, 0}), "cut short by another"},
        {"event past the track", midi({0x00, 0xFF, 0x01, 0x7F, 'a'}), "middle of an event"},
        {"no end of track", changed([](Bytes& b) { b[b.size() - 2] = 0x01; }), "no end-of-track mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::MidiReport report = check::readMidi(c.file);
        if (*c.problem == '\0') {
            EXPECT_TRUE(report.problems.empty()) << report.problems.front();
        } else {
            ASSERT_FALSE(report.problems.empty());
            EXPECT_NE(report.problems.front().find(c.problem), std::string::npos) << report.problems.front();
        }
    }
}
