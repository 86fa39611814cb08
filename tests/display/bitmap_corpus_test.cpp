// Every third-party bitmap file of the corpus through the game's own loader:
// valid files come out as their reference rendering within RGB565
// precision, invalid ones fail cleanly, and the questionable ones do what
// the table below decides.
#include "hresult_names.h"
#include "media_result_names.h"
#include "real_display.h"

#include <SDL.h>
#include <png.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace display_test {
namespace {

// The trailing slash lets the relative paths from the manifest be appended as they stand, for the
// bitmaps and for their reference images alike.
const std::string CORPUS = std::string(MORVANTA_CORPUS_DIR) + "/bmp/";

// One line of the manifest and the parameter of one test. The file path doubles as the key into
// QUESTIONABLE, so both must spell it the same way.
struct Row {
    std::string file;
    std::string expected; // valid, invalid or questionable
    std::vector<std::string> references;
};

// A failing case names its file and verdict, not the row's bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.file << " (" << row.expected << ")"; }

// Turns the tab-separated manifest into test rows: cell 0 is the file, cell 4 the verdict, and
// cell 7, where present, a list of references separated by semicolons. A manifest that cannot be
// opened yields no rows, because the reads fail at once and the loop is never entered.
std::vector<Row> readManifest() {
    std::vector<Row> rows;
    std::ifstream in(CORPUS + "MANIFEST.tsv");
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        // Reading up to a tab drops an empty last cell: "a, tab, b, tab" gives two cells, not
        // three. A row whose last columns are blank therefore comes out shorter than the header,
        // which is why the cell count is checked before each optional cell is used.
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        // Blank lines and rows too short to hold a verdict make no test.
        if (cells.size() < 5)
            continue;
        Row row{cells[0], cells[4], {}};
        // Without an eighth cell the reference list stays empty, and the test then falls back on
        // SDL's own reader for the picture to compare with.
        if (cells.size() > 7) {
            std::stringstream refs(cells[7]);
            for (std::string ref; std::getline(refs, ref, ';');)
                if (!ref.empty())
                    row.references.push_back(ref);
        }
        rows.push_back(row);
    }
    return rows;
}

// What the loader does with each questionable file.
enum class Outcome {
    Refused,     // loadBitmap 3, loadImage 4
    AsReference, // loads and matches one of its references
    Loads,       // loads; the reference does not apply (see the note)
};

// The key is the path exactly as the manifest writes it, and the text beside the outcome explains
// the decision. The text goes into the test report but does not affect the result, so it may be
// empty. A questionable file that has no entry here fails its test.
const std::map<std::string, std::pair<Outcome, const char*>> QUESTIONABLE = {
    {"bmpsuite/q/pal1huffmsb.bmp", {Outcome::Refused, "OS/2 Huffman compression"}},
    {"bmpsuite/q/pal1p1.bmp", {Outcome::AsReference, "one palette entry, and only it is used"}},
    {"bmpsuite/q/pal2.bmp", {Outcome::AsReference, "2 bits per pixel read like 1, 4 and 8"}},
    {"bmpsuite/q/pal2color.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/pal4rlecut.bmp", {Outcome::AsReference, "skipped pixels stay black"}},
    {"bmpsuite/q/pal4rletrns.bmp", {Outcome::AsReference, "skipped pixels stay black"}},
    {"bmpsuite/q/pal8offs.bmp", {Outcome::AsReference, "pixels start where the header says"}},
    {"bmpsuite/q/pal8os2-hs.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/pal8os2-sz.bmp", {Outcome::AsReference, "a file size smaller than the file is harmless"}},
    {"bmpsuite/q/pal8os2sp.bmp", {Outcome::AsReference, "palette sized by where the pixels start"}},
    {"bmpsuite/q/pal8os2v2-16.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/pal8os2v2-40sz.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/pal8os2v2-sz.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/pal8os2v2.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/pal8oversizepal.bmp", {Outcome::AsReference, "entries past 256 ignored"}},
    {"bmpsuite/q/pal8rlecut.bmp", {Outcome::AsReference, "skipped pixels stay black"}},
    {"bmpsuite/q/pal8rletrns.bmp", {Outcome::AsReference, "skipped pixels stay black"}},
    {"bmpsuite/q/rgb16-231.bmp", {Outcome::AsReference, "channels of any width scaled to 8 bits"}},
    {"bmpsuite/q/rgb16-3103.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/rgb16faketrns.bmp", {Outcome::AsReference, "the unused bit is ignored"}},
    {"bmpsuite/q/rgb24jpeg.bmp", {Outcome::Refused, "embedded JPEG is for printers"}},
    {"bmpsuite/q/rgb24largepal.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/rgb24lprof.bmp", {Outcome::AsReference, "colour profiles are ignored"}},
    {"bmpsuite/q/rgb24png.bmp", {Outcome::Refused, "embedded PNG is for printers"}},
    {"bmpsuite/q/rgb24prof.bmp", {Outcome::AsReference, "colour profiles are ignored"}},
    {"bmpsuite/q/rgb24prof2.bmp", {Outcome::Loads, "profile ignored, so red and green stay swapped"}},
    {"bmpsuite/q/rgb24rle24.bmp", {Outcome::Refused, "OS/2 RLE24 compression"}},
    {"bmpsuite/q/rgb32-111110.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/rgb32-7187.bmp", {Outcome::Loads, "green read exactly from its wide mask; the reference differs"}},
    {"bmpsuite/q/rgb32-xbgr.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/rgb32fakealpha.bmp", {Outcome::AsReference, "unused bits ignored"}},
    {"bmpsuite/q/rgb32h52.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/rgba16-1924.bmp", {Outcome::AsReference, "alpha ignored: the display has none"}},
    {"bmpsuite/q/rgba16-4444.bmp", {Outcome::AsReference, "alpha ignored"}},
    {"bmpsuite/q/rgba16-5551.bmp", {Outcome::AsReference, "alpha ignored"}},
    {"bmpsuite/q/rgba32-1.bmp", {Outcome::AsReference, "alpha ignored"}},
    {"bmpsuite/q/rgba32-1010102.bmp", {Outcome::AsReference, "alpha ignored"}},
    {"bmpsuite/q/rgba32-2.bmp", {Outcome::AsReference, "alpha ignored"}},
    {"bmpsuite/q/rgba32-61754.bmp", {Outcome::Loads, "green read exactly from its wide mask; the reference differs"}},
    {"bmpsuite/q/rgba32-81284.bmp", {Outcome::Loads, "green read exactly from its wide mask; the reference differs"}},
    {"bmpsuite/q/rgba32abf.bmp", {Outcome::AsReference, "alpha bit fields read like bit fields"}},
    {"bmpsuite/q/rgba32h56.bmp", {Outcome::AsReference, ""}},
    {"bmpsuite/q/rgba64.bmp", {Outcome::Refused, "64 bits per pixel is not a display format"}},
    {"bmpsuite/x/ba-bm.bmp", {Outcome::Refused, "a bitmap array, not a bitmap file"}},
    {"pillow/hopper_rle8_row_overflow.bmp", {Outcome::Refused, "RLE rows longer than the picture are damage"}},
    {"pillow/mmap_error.bmp", {Outcome::Refused, "cut short, and the pixels start inside the palette"}},
};

// Rows are packed without padding, so pixel x,y starts at byte (y * width + x) * 4. Both readers
// below fill it in this layout, and compare relies on it.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes; // RGBA rows from the top
};

// Uses libpng's simplified interface, which works in two steps: the first call reads the header
// and fills in the size, the second converts the pixels into a buffer the caller has sized from
// it.
bool readPng(const std::string& path, Rgba& out) {
    // libpng expects the structure zeroed and its version set before the first call, and refuses
    // it otherwise.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format has to be set before PNG_IMAGE_SIZE is used, because the macro works out the byte
    // count from it: a 127x64 picture in RGBA needs 127 * 64 * 4 = 32512 bytes.
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.bytes.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, as Rgba wants them. No background colour is
    // needed because the output keeps its alpha channel.
    const bool ok = png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The same picture as SDL's own reader sees it, for valid files that come
// without a reference rendering.
bool readWithSdl(const std::string& path, Rgba& out) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded)
        return false;
    // SDL names packed formats from the highest byte down, so on a little-endian machine ABGR8888
    // lies in memory as R, G, B, A, the same order readPng produces.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    // Freed before the result is checked, so that a failed conversion does not leak the loaded
    // surface.
    SDL_FreeSurface(loaded);
    if (!rgba)
        return false;
    out.width = rgba->w;
    out.height = rgba->h;
    out.bytes.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    // SDL may pad its rows, so they are copied one by one: the source advances by the pitch, the
    // destination by exactly four bytes per pixel.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(out.bytes.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_FreeSurface(rgba);
    // Byte 3 is the alpha of the first pixel. Left as SDL read them, pixels with an alpha below
    // 255 would be skipped by compare and the picture could match without being looked at.
    for (std::size_t i = 3; i < out.bytes.size(); i += 4)
        out.bytes[i] = 255; // SDL reads unused bits as alpha; the display has none
    return true;
}

// Empty when the picture matches within RGB565 precision; otherwise what
// differs first. Pixels the reference leaves transparent carry no colour
// to compare.
std::string compare(const PixelCopy& ours, const Rgba& reference) {
    // Checked first because the loops index both pictures with the same x and y, which holds only
    // when the sizes agree.
    if (ours.width != reference.width || ours.height != reference.height)
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + " instead of " +
               std::to_string(reference.width) + "x" + std::to_string(reference.height);
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const std::uint8_t* want = &reference.bytes[(static_cast<std::size_t>(y) * reference.width + x) * 4];
            // Partly transparent pixels are skipped as well as fully transparent ones; only an
            // alpha of 255 is compared.
            if (want[3] != 255)
                continue;
            const std::uint16_t p = ours.at(x, y);
            // Each channel is shifted back up to 8 bits with its low bits left at zero. A red of
            // 100 is stored as 100 >> 3 = 12 and comes back as 96, so the reference may exceed
            // ours by 4 here and by 7 at most. The test below is one-sided: a channel brighter
            // than its reference counts as a difference, so a loader that rounded up would fail.
            const int r = (p >> 11) << 3, g = ((p >> 5) & 0x3F) << 2, b = (p & 0x1F) << 3;
            // Truncation to 5 or 6 bits loses at most 7 or 3.
            if (want[0] - r < 0 || want[0] - r > 7 || want[1] - g < 0 || want[1] - g > 3 || want[2] - b < 0 ||
                want[2] - b > 7) {
                std::ostringstream what;
                what << "pixel " << x << "," << y << " is " << r << "/" << g << "/" << b << " for " << int(want[0])
                     << "/" << int(want[1]) << "/" << int(want[2]);
                return what.str();
            }
        }
    return "";
}

// Gives each corpus file a fresh context with a DirectDraw object of its own. The assertions in
// SetUp are fatal, so the test body does not run when one of them fails, while TearDown still
// does; release must therefore cope with a picture that was never loaded.
class BitmapCorpus : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        ASSERT_MEDIA(MEDIA_OK, context.init(MEDIA_NO_GRAPHICS | MEDIA_NO_INPUT | MEDIA_NO_SOUND | MEDIA_NO_MUSIC));
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_ALL, IID_IDirectDraw7,
                                         reinterpret_cast<LPVOID*>(&context.directDraw)));
        // A DirectDraw object made through CoCreateInstance, not DirectDrawCreateEx, has to be
        // initialised before its other methods are used. The null argument picks the active
        // display driver.
        ASSERT_HR(DD_OK, context.directDraw->Initialize(nullptr));
    }
    void TearDown() override {
        // The surface goes before the context it was loaded through.
        picture.release();
        context.shutdown();
    }

    MediaContext context;
    Surface picture;
};

// Settles on an outcome first, then checks it: refused files go through both loaders, accepted
// ones through loadImage, with their pixels compared to the references unless the outcome is
// Loads.
TEST_P(BitmapCorpus, LoadsAsDecided) {
    const Row& row = GetParam();
    const std::string path = CORPUS + row.file;
    // Whatever is not marked valid starts out as refused; a questionable file then has this
    // replaced by its entry in the table.
    Outcome outcome = row.expected == "valid" ? Outcome::AsReference : Outcome::Refused;
    if (row.expected == "questionable") {
        const auto decided = QUESTIONABLE.find(row.file);
        ASSERT_NE(decided, QUESTIONABLE.end()) << row.file << " is new to the corpus: decide what it does";
        outcome = decided->second.first;
        RecordProperty("decision", decided->second.second);
    }

    if (outcome == Outcome::Refused) {
        // Both entry points are tried because they report the same bad file with different codes.
        // After each one the surface must still be null, so that a failed load leaves nothing
        // behind.
        EXPECT_MEDIA(MEDIA_ERR_FILE, picture.loadBitmap(context, path.c_str()));
        EXPECT_EQ(picture.surface, nullptr);
        EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.loadImage(context, path.c_str()));
        EXPECT_EQ(picture.surface, nullptr);
        return;
    }
    ASSERT_MEDIA(MEDIA_OK, picture.loadImage(context, path.c_str()));
    // Read before the early return below, so files that are only expected to load still have their
    // pixels fetched once.
    const PixelCopy ours = readPixels(picture.surface);
    if (outcome == Outcome::Loads)
        return;

    std::vector<Rgba> references;
    // All references are read before any is compared, so an unreadable one fails the test even if
    // another would have matched.
    for (const std::string& ref : row.references) {
        Rgba image;
        ASSERT_TRUE(readPng(CORPUS + ref, image)) << ref;
        references.push_back(image);
    }
    if (references.empty()) {
        Rgba image;
        ASSERT_TRUE(readWithSdl(path, image)) << "no reference rendering for " << row.file;
        references.push_back(image);
    }
    std::string differences;
    // A file may have several acceptable renderings, and matching one is enough. The first
    // difference from each is collected, so a failure shows how far the picture is from all of
    // them.
    for (const Rgba& reference : references) {
        const std::string difference = compare(ours, reference);
        if (difference.empty())
            return;
        differences += difference + "; ";
    }
    ADD_FAILURE() << row.file << " matches none of its references: " << differences;
}

// Test names may hold only letters, digits and underscores, so "bmpsuite/q/pal2.bmp" becomes
// "bmpsuite_q_pal2_bmp". GoogleTest also requires them to be unique: two files that differ only in
// punctuation would clash.
std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.file;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BitmapCorpus, ::testing::ValuesIn(readManifest()), nameOf);

} // namespace
} // namespace display_test
