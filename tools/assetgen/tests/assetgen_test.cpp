/*
 * Exercises the asset generator from single file formats up to a full build of the real sources.
 * Format and rule tests build bytes or images in memory, spoil one property at a time and expect
 * the matching complaint. Tests that need files use the Scratch fixture, which gives each one a
 * temporary folder, and write short scripts there to be loaded, rendered or synthesised. The last
 * tests run generateAll and then validateOutput on its result, the order a build needs, since
 * validation reads the files back from disk.
 */
#include "draw.hpp"
#include "generate.hpp"
#include "image.hpp"
#include "music.hpp"
#include "sound.hpp"
#include "text.hpp"
#include "validate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// The random suffix keeps tests that run at the same time out of each other's folders. TearDown
// also runs after a failed expectation, so the folder does not pile up in the temp directory.
class Scratch : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("assetgen-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        fs::path file = dir_ / name;
        fs::create_directories(file.parent_path());
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the caller opens it.
        std::ofstream(file) << text;
        return file;
    }

    // Returns the message of an Error, or "" when the action succeeds; searching "" for a fragment
    // finds nothing, so a missing error fails the test. Other exception types pass through and
    // fail it too.
    std::string errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir_;
};

// Looks for a fragment within any complaint, so tests do not depend on the full wording or on how
// many other rules were broken.
bool contains(const std::vector<std::string>& problems, const std::string& fragment) {
    for (const auto& p : problems)
        if (p.find(fragment) != std::string::npos)
            return true;
    return false;
}

// A plausible sprite: a four-coloured disc touching the bottom row.
Image disc(int w, int h) {
    Image image(w, h);
    const Rgb colours[] = {{200, 40, 40}, {240, 200, 60}, {60, 160, 220}, {16, 16, 24}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Scales both axes to about -1..1 around the centre, which makes an ellipse when w and
            // h differ. For 32x36 the bottom row has dy = 17.5 / 18 = 0.97, so its middle pixels
            // are inside while the corners stay transparent, as the sprite rules require.
            double dx = (x - (w - 1) / 2.0) / (w / 2.0), dy = (y - (h - 1) / 2.0) / (h / 2.0);
            if (dx * dx + dy * dy <= 1.0)
                image.at(x, y) = colours[(x + y) % 4];
        }
    return image;
}

Palette testPalette() { return {{"red", {220, 40, 40}}, {"blue", {40, 60, 220}}, {"ink", {16, 16, 24}}}; }

} // namespace

// Widths 1 to 5 need 1, 2, 3, 0 and 1 bytes of row padding, so every possible amount occurs. Red
// depends on x and green on y, so swapped rows, columns or channels show up in the comparison.
TEST(BmpFormat, RoundTripsEveryRowPaddingBottomUp) {
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(width);
        Image image(width, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                image.at(x, y) = Rgb{std::uint8_t(x * 40 + 10), std::uint8_t(y * 70 + 5), 99};
        auto bytes = encodeBmp(image);
        // Rows are padded to a multiple of 4 bytes: width 3 takes 9 bytes of colour and 12 in the
        // file. The 54 added below is the size of the headers before the pixels.
        const size_t stride = (width * 3 + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 54 + stride * 3);
        // The first stored row is the bottom one, in B, G, R order.
        EXPECT_EQ(bytes[54], 99);
        EXPECT_EQ(bytes[55], 2 * 70 + 5);
        EXPECT_EQ(bytes[56], 10);
        Image back = decodeBmp(bytes);
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.pixels, image.pixels);
    }
}

// Each variant is a good file with a single defect, so a rejection can be traced to that one
// field. Offset 22 holds the height, where a negative value means rows stored top down, and offset
// 28 the bits per pixel.
TEST(BmpFormat, RejectsWhatTheGameCannotLoad) {
    auto good = encodeBmp(Image(4, 4));
    auto topDown = good;
    topDown[22] = 0xfc, topDown[23] = topDown[24] = topDown[25] = 0xff; // height -4
    auto deeper = good;
    deeper[28] = 32;
    auto truncated = good;
    truncated.pop_back();
    for (const auto& bytes : {topDown, deeper, truncated})
        EXPECT_THROW(decodeBmp(bytes), Error);
}

// Chunks are padded to an even length, so 3 and 4 samples both give 48 bytes. Decoding must still
// return 3 samples for the first, which shows that the pad byte is not taken for sound.
TEST(WavFormat, RoundTripsWithPadByteOnOddSizes) {
    for (size_t n : {3u, 4u}) {
        std::vector<std::uint8_t> samples(n, 128);
        samples[1] = 200;
        auto bytes = encodeWav(samples);
        EXPECT_EQ(bytes.size(), 44 + n + (n & 1));
        // The size field leaves out the 8 bytes of the tag and the field itself, but counts the
        // pad byte.
        EXPECT_EQ(bytes[4] | (bytes[5] << 8), static_cast<int>(bytes.size() - 8));
        EXPECT_EQ(decodeWav(bytes), samples);
    }
}

// Offsets 34, 22 and 24 hold the bits per sample, the channel count and the sample rate. They are
// changed one at a time, so a reader that ignored one of them would let its variant through.
TEST(WavFormat, RejectsOtherSampleFormats) {
    auto good = encodeWav(std::vector<std::uint8_t>(10, 128));
    auto sixteenBit = good;
    sixteenBit[34] = 16;
    auto stereo = good;
    stereo[22] = 2;
    auto faster = good;
    faster[24] = 0x22, faster[25] = 0x56; // 22050 Hz
    for (const auto& bytes : {sixteenBit, stereo, faster})
        EXPECT_THROW(decodeWav(bytes), Error);
}

// Each picture breaks the rule named by its fragment, or none when the fragment is empty. Some
// also break others, which is allowed because a single match is enough.
TEST(PictureRules, EnforceThePlayLimits) {
    struct Case {
        const char* name;
        Kind kind;
        Image image;
        const char* expected; // fragment of the complaint, or "" for none
    };
    // Clearing row 35, the last one, lifts the disc off the ground by one pixel.
    Image floating = disc(32, 36);
    for (int x = 0; x < 32; ++x)
        floating.at(x, 35) = kTransparent;
    Image nearBlack = disc(32, 36);
    nearBlack.at(16, 16) = Rgb{4, 2, 4};
    Image box(20, 20);
    for (auto& p : box.pixels)
        p = Rgb{200, 200, 200};
    Image background(640, 480);
    for (auto& p : background.pixels)
        p = Rgb{20, 24, 60};
    // Copied before the muzzle is painted, while the two pictures below are copied after it.
    // Moving this line down would give it a turret and the muzzle case would stop failing as
    // expected.
    Image noTurret = background;
    // The checkerboard gives the square both a strongest channel of 20, within the bore limit of
    // 40, and one of 196, above the rim limit of 120.
    for (int y = 355; y < 372; ++y)
        for (int x = 295; x < 312; ++x)
            background.at(x, y) = (x + y) % 2 ? Rgb{170, 178, 196} : Rgb{12, 12, 20};
    // Row 305 crosses the score patch. Alternating 250 with the sky's 20 in red gives a spread of
    // 230, far over the 32 allowed.
    Image busyScore = background;
    for (int x = 296; x < 420; x += 2)
        busyScore.at(x, 305) = Rgb{250, 250, 250};
    Image holeInSky = background;
    holeInSky.at(5, 5) = kTransparent;

    std::vector<Case> cases;
    cases.push_back({"alien fits", Kind::Alien, disc(32, 36), ""});
    cases.push_back({"alien as tall as the landing gap", Kind::Alien, disc(32, 48), "height is 48"});
    cases.push_back({"alien floating", Kind::Alien, floating, "feet"});
    cases.push_back({"near-black turns transparent", Kind::Alien, nearBlack, "near-black"});
    cases.push_back({"ship narrower than its spawn offset", Kind::Ship, disc(140, 50), "width is 140"});
    cases.push_back({"ship fits", Kind::Ship, disc(160, 50), ""});
    cases.push_back({"parachute taller than its hang", Kind::Parachute, disc(32, 40), "height is 40"});
    cases.push_back({"projectile drawn as a box", Kind::Projectile, box, "no transparent"});
    cases.push_back({"background fits", Kind::Background, background, ""});
    cases.push_back({"background with a hole", Kind::Background, holeInSky, "opaque"});
    cases.push_back({"stars behind the score", Kind::Background, busyScore, "score"});
    cases.push_back({"no muzzle where shots appear", Kind::Background, noTurret, "muzzle"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string note;
        auto problems = checkPicture(c.kind, c.image, note);
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        if (*c.expected == '\0')
            EXPECT_TRUE(problems.empty()) << problems.front();
        else
            EXPECT_TRUE(contains(problems, c.expected)) << (problems.empty() ? "no complaint" : problems.front());
    }
}

// Each frame has a white bar of five pixels one row lower than the frame before. A step therefore
// changes ten pixels, five gained and five lost, also from the last frame back to the first.
TEST(PictureRules, SpinningFramesMustTurnEveryStep) {
    std::vector<Image> frames(4, disc(14, 14));
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 5; ++i)
            frames[k].at(2 + i, 2 + k) = Rgb{255, 255, 255};
    EXPECT_TRUE(checkSpin(frames).empty());
    // With two identical neighbours no pixel changes between index 1 and 2, which the message
    // counts as frames 2 and 3.
    frames[2] = frames[1];
    EXPECT_TRUE(contains(checkSpin(frames), "frame 2 to 3"));
}

TEST(SoundRules, CatchClippingClicksAndLength) {
    // 2000 samples last 0.18 s. The 100 silent samples at either end keep the start and end rule
    // satisfied while the middle swings between 56 and 200.
    std::vector<std::uint8_t> fine(2000, 128);
    for (size_t i = 100; i < 1900; ++i)
        fine[i] = i % 2 ? 200 : 56;
    std::string note;
    EXPECT_TRUE(checkSound(Kind::Fire, fine, note).empty());
    auto clipped = fine;
    clipped[500] = 255;
    EXPECT_TRUE(contains(checkSound(Kind::Fire, clipped, note), "clips"));
    auto clicks = fine;
    clicks.back() = 200;
    EXPECT_TRUE(contains(checkSound(Kind::Fire, clicks, note), "click"));
    // 5512 samples last just under 0.5 s, too long for a fire sound but within the 0.8 s of an
    // impact. The one sample at 40 keeps the silence rule from complaining in the second check.
    std::vector<std::uint8_t> half(kSampleRate / 2, 128);
    half[100] = 40;
    EXPECT_TRUE(contains(checkSound(Kind::Fire, half, note), "at most 0.4"));
    EXPECT_TRUE(checkSound(Kind::Impact, half, note).empty());
}

// The rectangle starts at (1,1) and is 3 wide and 2 high, so it covers x 1..3 and y 1..2.
// Comparing all 24 pixels also catches paint that spills over an edge.
TEST_F(Scratch, DrawingCoversExactlyTheNamedPixels) {
    auto file = write("box.pic", "size 6 4\nrect red 1 1 3 2\nline blue 0,3 5,3\n");
    auto pictures = renderPictureScript(file, testPalette());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].name, "box");
    const Image& img = pictures[0].image;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            bool red = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            Rgb expected = y == 3 ? Rgb{40, 60, 220} : red ? Rgb{220, 40, 40} : kTransparent;
            EXPECT_EQ(img.at(x, y), expected) << x << "," << y;
        }
}

TEST_F(Scratch, PixelBlocksBordersOutlineAndMirror) {
    // Commands apply in order: the block fills (1,1), (1,2) and (2,2), mirroring maps x to 5 - x,
    // and the outline then surrounds the result. The rectangle comes last, so it gets no outline.
    auto file = write("grid.pic", "size 6 5\nkey r red\npixels 1 1\nr.\nrr\nend\nmirror\noutline ink\n"
                                  "rect blue 2 4 2 1 border=red\n");
    const Image img = renderPictureScript(file, testPalette())[0].image;
    const Rgb red{220, 40, 40}, ink{16, 16, 24};
    EXPECT_EQ(img.at(1, 1), red);
    EXPECT_EQ(img.at(4, 1), red); // mirrored from (1,1)
    EXPECT_EQ(img.at(3, 2), red); // mirrored from (2,2)
    EXPECT_EQ(img.at(2, 1), ink); // outline in the notch
    // This pixel meets (1,1) only at a corner, and the outline does not spread diagonally.
    EXPECT_EQ(img.at(0, 0), kTransparent);
    EXPECT_EQ(img.at(2, 4), red); // a two-pixel rect is all border
}

TEST_F(Scratch, SpinFramesAreNamedAndTurn) {
    // The bar reaches from the top edge to the centre and has no counterpart below, so the drawing
    // looks different at every eighth of a turn. A symmetric shape could repeat itself and hide a
    // missing rotation.
    auto file = write("Zap.pic", "size 9 9\nframes 8 spin\nrect red 4 0 1 4\ncircle blue 4 4 1\n");
    auto frames = renderPictureScript(file, testPalette());
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[0].name, "Zap1");
    EXPECT_EQ(frames[7].name, "Zap8");
    EXPECT_EQ(frames[0].image.at(4, 0), (Rgb{220, 40, 40})); // first frame is the drawing itself
    EXPECT_EQ(frames[2].image.at(8, 4), (Rgb{220, 40, 40})); // a quarter turn later it points right
    std::vector<Image> images;
    for (const auto& f : frames)
        images.push_back(f.image);
    EXPECT_TRUE(checkSpin(images).empty());
}

// Covers a misspelt colour, a near-black colour, an undeclared pixel key and a misspelt option.
// The first also checks that the file name and line number lead the message.
TEST_F(Scratch, ScriptMistakesNameTheLine) {
    const Palette palette = testPalette();
    EXPECT_NE(errorOf([&] {
                  renderPictureScript(write("a.pic", "size 4 4\nrect gren 0 0 2 2\n"), palette);
              }).find("a.pic:2: unknown colour 'gren'"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  renderPictureScript(write("b.pic", "size 4 4\ncircle 4,2,4 1 1 1\n"), palette);
              }).find("treat it as transparent"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  renderPictureScript(write("c.pic", "size 4 4\npixels 0 0\nq\nend\n"), palette);
              }).find("no 'key' line"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  renderPictureScript(write("d.pic", "size 4 4\nrect red 0 0 2 2 bordr=ink\n"), palette);
              }).find("unknown option 'bordr'"),
              std::string::npos);
}

TEST_F(Scratch, SynthesisStaysInRangeAndFadesOut) {
    // The full-volume square wave and the noise at gain 3 are meant to exceed the sample range
    // when added, and the square wave has no attack or release of its own. Passing checkSound
    // shows that synthesis limits the level and fades the ends itself.
    auto file = write("s.txt", "sound loud volume=1\n"
                               "  tone wave=square freq=300 len=0.1 attack=0 release=0\n"
                               "  noise len=0.1 gain=3\n"
                               "end\n"
                               "sound tune\n"
                               "  tone seq=C5,-,E5 step=0.1 last=0.25\n"
                               "end\n");
    auto sounds = loadSounds(file);
    ASSERT_EQ(sounds.size(), 2u);
    auto loud = synthesize(sounds.at("loud"));
    // Both layers start at 0 and are mixed rather than joined, so the sound lasts 0.1 s: 1102.5
    // samples, rounded up to 1103.
    EXPECT_EQ(loud.size(), static_cast<size_t>(std::ceil(0.1 * kSampleRate)));
    std::string note;
    EXPECT_TRUE(checkSound(Kind::Fire, loud, note).empty());
    // The rest takes a full step like a note, so the length is 0.1 + 0.1 + 0.25 = 0.45 s, or 4962
    // samples after rounding up.
    EXPECT_EQ(synthesize(sounds.at("tune")).size(), static_cast<size_t>(std::ceil(0.45 * kSampleRate)));
}

// An unknown option, a layer outside any sound and a sound left open at the end of the file must
// each be refused.
TEST_F(Scratch, SoundTableMistakesAreReported) {
    EXPECT_NE(errorOf([&] {
                  loadSounds(write("a.txt", "sound x\n  tone frq=200 len=0.1\nend\n"));
              }).find("unknown option 'frq'"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { loadSounds(write("b.txt", "tone len=0.1\n")); }).find("outside a 'sound'"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { loadSounds(write("c.txt", "sound x\n  tone len=0.1\n")); }).find("no 'end'"),
              std::string::npos);
}

TEST_F(Scratch, SongsRepeatTransposeAndRelease) {
    // The lead plays a bar of four notes twice and once more an octave higher, 12 notes in all.
    // The drums play one bar with 3 notes, counting both in the bracket, and rest for two whole
    // notes, so both tracks span 3 bars.
    auto file = write("song.song", "title T\ntempo 120\n"
                                   "pattern p\n  C4/4 D4 E4 F#4\nend\n"
                                   "track Lead channel=1 program=81\n  p x2 p+12\nend\n"
                                   "track Drums channel=10\n  [kick,hat]/2 snare/2 x1\n  r/1*2\nend\n");
    Song song = loadSong(file);
    ASSERT_EQ(song.tracks.size(), 2u);
    const auto& lead = song.tracks[0].notes;
    ASSERT_EQ(lead.size(), 12u);
    EXPECT_EQ(lead[3].key, 66); // F#4, not cut off as a comment
    EXPECT_EQ(lead[11].key, 78);
    // The transposed pass begins after two bars of four quarters.
    EXPECT_EQ(lead[8].start, 2u * 4 * kTicksPerQuarter);
    EXPECT_EQ(song.tracks[1].notes[0].key, 36);
    EXPECT_EQ(song.length, 3u * 4 * kTicksPerQuarter);

    MidiSummary summary = summarizeMidi(encodeMidi(song));
    EXPECT_EQ(summary.format, 1);
    EXPECT_EQ(summary.trackCount, 3);
    // 12 quarters at 120 beats a minute take 0.5 s each, 6 s in total. That is also why the song
    // check at the end must object to the length.
    EXPECT_NEAR(summary.seconds, 6.0, 1e-9);
    // The 12 lead notes and 3 drum notes survive encoding, and the third track is the one that
    // holds the tempo.
    EXPECT_EQ(summary.noteCount, 15);
    EXPECT_EQ(summary.hangingNotes, 0);
    EXPECT_EQ(summary.tracksWithoutEnd, 0);
    EXPECT_EQ(summary.notesWithoutProgram, 0);
    EXPECT_TRUE(summary.tempoInFirstTrack);
    std::string note;
    EXPECT_TRUE(contains(checkSongFile(encodeMidi(song), note), "must be 60..120"));
}

TEST_F(Scratch, SongTracksMustEndTogether) {
    // A whole note in one track against a half note in the other; the loader must refuse this
    // rather than pad the shorter track.
    auto file = write("uneven.song", "tempo 100\ntrack A channel=1\n  C4/1\nend\ntrack B channel=2\n  C4/2\nend\n");
    EXPECT_NE(errorOf([&] { loadSong(file); }).find("track B lasts 0.5"), std::string::npos);
}

TEST(MidiReader, SpotsHangingNotesAndMissingEnds) {
    // Tempo track, then a track whose note is never released and that never ends.
    std::vector<std::uint8_t> bytes = {'M',  'T',  'h',  'd',  0,    0,   0,    6,    0,    1,    0,   2,
                                       0x01, 0xe0, 'M',  'T',  'r',  'k', 0,    0,    0,    11,   0,   0xff,
                                       0x51, 3,    0x07, 0xa1, 0x20, 0,   0xff, 0x2f, 0,    'M',  'T', 'r',
                                       'k',  0,    0,    0,    7,    0,   0xc0, 5,    0x60, 0x90, 60,  100};
    MidiSummary s = summarizeMidi(bytes);
    EXPECT_EQ(s.hangingNotes, 1);
    EXPECT_EQ(s.tracksWithoutEnd, 1);
    // Cuts into the data of the second track, so its stated length no longer fits the file. That
    // must throw, whereas the faults above are merely counted.
    bytes.resize(bytes.size() - 2);
    EXPECT_THROW(summarizeMidi(bytes), Error);
}

// What the game shows of a 24-bit pixel: its top bits per channel, widened.
Rgb shownIn16Bit(Rgb c) {
    // Widening repeats the top bits in the low ones, so full values stay full: 255 becomes 31 in
    // five bits and 31 << 3 | 31 >> 2 is 255 again. A colour that comes back unchanged is exactly
    // a 16-bit colour.
    const int r = c.r >> 3, g = c.g >> 2, b = c.b >> 3;
    return Rgb{static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
               static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

TEST(Dither, PicksExactly16BitColoursAndNeverTheColourKey) {
    struct Case {
        double r, g, b;
        Rgb expected; // at every place of the pattern
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}}, {255, 255, 255, {255, 255, 255}}, {66, 8, 132, {66, 8, 132}}, // already a 16-bit colour
    };
    // All 64 places of the 8 by 8 pattern are tried, since an offset that is too large at just one
    // of them would shift an exact colour.
    for (const Case& c : cases)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(ditherToRgb565(c.r, c.g, c.b, x, y), c.expected) << c.r << "," << c.g << "," << c.b;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgb mixed = ditherToRgb565(100.3, 50.7, 201.1, x, y);
            EXPECT_EQ(shownIn16Bit(mixed), mixed) << "exactly a 16-bit colour";
            EXPECT_FALSE(vanishesInRgb565(ditherToRgb565(2, 1, 3, x, y))) << "a dark blue never becomes see-through";
        }
}

// In 16-bit colour the sky's gradient fell into bands tens of rows tall of one
// colour; dithered, no two rows in a row are one colour, and the colour the
// eye averages still follows the gradient.
TEST_F(Scratch, GradientsAreDitheredInsteadOfBanding) {
    const fs::path source = MORVANTA_ASSET_SOURCE_DIR;
    const Palette palette = loadPalette(source / "graphics/palette.txt");
    const Image sky = renderPictureScript(source / "graphics/BackGround.pic", palette)[0].image;
    // The moon's columns, 515 to 585, are left out because its own colours would hide a band in
    // the sky beside it.
    auto outsideTheMoon = [](int x) { return x < 515 || x > 585; };
    int longestBand = 0, band = 0;
    Rgb bandColour;
    for (int y = 0; y < 300; ++y) {
        std::map<std::uint32_t, int> counts;
        int pixels = 0;
        for (int x = 0; x < sky.width; ++x) {
            if (!outsideTheMoon(x))
                continue;
            const Rgb c = shownIn16Bit(sky.at(x, y));
            // Packs the three channels into one number to serve as a map key; it is unpacked below
            // by shifting and keeping the low byte.
            ++counts[static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b];
            ++pixels;
        }
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        const Rgb colour{static_cast<std::uint8_t>(most->first >> 16), static_cast<std::uint8_t>(most->first >> 8),
                         static_cast<std::uint8_t>(most->first)};
        // A 640 px row leaves 569 pixels beside the moon, so 551 of them must share a colour. The
        // other 18 leave room for stars.
        const bool oneColour = most->second >= pixels * 97 / 100; // stars aside
        // Counts successive rows of the same colour: rows A, A, B give 1, 2, 1, and a mixed row
        // resets the count to 0.
        band = oneColour ? (band > 0 && colour == bandColour ? band + 1 : 1) : 0;
        bandColour = colour;
        longestBand = std::max(longestBand, band);
    }
    EXPECT_LE(longestBand, 2) << "rows of one 16-bit colour in a band";

    // Mean over each 8 rows (one turn of the pattern) against the exact
    // gradient, as the game shows it.
    auto file = write("ramp.pic", "size 64 256\nrect 10,20,40>60,120,200 0 0 64 256\n");
    const Image ramp = renderPictureScript(file, palette)[0].image;
    double worst = 0;
    // Moves by half a window, so a drift that straddles two blocks of 8 rows is seen as well.
    for (int y0 = 0; y0 + 8 <= 256; y0 += 4) {
        double mean[3] = {}, exact[3] = {};
        for (int y = y0; y < y0 + 8; ++y) {
            const double t = y / 255.0;
            exact[0] += (10 + 50 * t) / 8, exact[1] += (20 + 100 * t) / 8, exact[2] += (40 + 160 * t) / 8;
            for (int x = 0; x < 64; ++x) {
                const Rgb c = shownIn16Bit(ramp.at(x, y));
                // 8 rows of 64 pixels make 512 samples, so dividing each by 512 adds up to the
                // mean.
                mean[0] += c.r / 512.0, mean[1] += c.g / 512.0, mean[2] += c.b / 512.0;
            }
        }
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(mean[k] - exact[k]));
    }
    // Red and blue levels in 16-bit colour lie about 8 apart, so plain rounding could be off by up
    // to about 4. The bound of 1.5 is met by mixing neighbouring levels.
    EXPECT_LT(worst, 1.5) << "the averaged colour strays from the gradient";
}

TEST_F(Scratch, TheDitheredBackgroundIsTheSameEveryRun) {
    const fs::path source = MORVANTA_ASSET_SOURCE_DIR;
    // Two complete runs into separate folders are compared byte for byte, so dithering that drew
    // on a random or leftover state would be noticed.
    generateAll(source, dir_ / "one");
    generateAll(source, dir_ / "two");
    EXPECT_EQ(readFile(dir_ / "one/Graphics/BackGround.bmp"), readFile(dir_ / "two/Graphics/BackGround.bmp"));
}

TEST_F(Scratch, ShippedSourcesBuildEveryFileWithinTheRules) {
    generateAll(MORVANTA_ASSET_SOURCE_DIR, dir_ / "game");
    Verdict verdict = validateOutput(dir_ / "game");
    // One report line per required asset. The count guards against the list shrinking, which would
    // otherwise make the test pass with fewer checks.
    EXPECT_EQ(verdict.report.size(), 74u);
    // Adds one failure per problem, so a single run shows everything that is wrong with the
    // sources.
    for (const auto& problem : verdict.problems)
        ADD_FAILURE() << problem;
}

TEST_F(Scratch, ABrokenSourceEditFailsTheBuild) {
    // Works on a copy, because the edits below must not touch the real sources.
    fs::copy(MORVANTA_ASSET_SOURCE_DIR, dir_ / "src", fs::copy_options::recursive);
    { std::ofstream(dir_ / "src/graphics/A-claw.pic", std::ios::app) << "size 34 50\nrect red2 0 40 34 10\n"; }
    generateAll(dir_ / "src", dir_ / "game");
    // The appended size line makes the picture 50 px tall, over the alien limit of 40. generateAll
    // still writes such a file; it is validateOutput that objects.
    EXPECT_TRUE(contains(validateOutput(dir_ / "game").problems, "Graphics/A-claw.bmp: height is 50"));

    std::ofstream(dir_ / "src/graphics/A-typo.pic") << "size 30 30\nrect red2 0 0 30 30\n";
    // A picture the game does not load is refused already during generation, so a misspelt file
    // name cannot pass unnoticed.
    EXPECT_NE(errorOf([&] { generateAll(dir_ / "src", dir_ / "game2"); }).find("'A-typo' is not a file the game"),
              std::string::npos);
}
