/*
 * Checks a finished output folder against the fixed list of files the game needs and collects
 * complaints instead of stopping at the first. validateOutput walks that list, reads and decodes
 * each file, and hands the result to the song, sound or picture check that fits its kind. An Error
 * thrown on the way becomes one more complaint about that file, so the remaining files are still
 * examined. Two rules span several files: sounds are compared with those already seen, and
 * spinning frames are gathered in list order and judged together after the loop.
 */
#include "validate.hpp"

#include "music.hpp"
#include "sound.hpp"
#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace assetgen {
namespace {

std::string format(double value, int decimals) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

std::string range(const char* what, int value, int low, int high) {
    return std::string(what) + " is " + std::to_string(value) + " px, must be " + std::to_string(low) + ".." +
           std::to_string(high);
}

// Brightness is the strongest channel, not a weighted average, so a pure blue of 255 counts as
// fully bright.
int brightness(Rgb c) { return std::max({c.r, c.g, c.b}); }

} // namespace

// Takes what lies between the first slash and the last dot: "Graphics/A-claw.bmp" has them at 8
// and 15, so 6 characters from index 9 give "A-claw". The path must contain a dot.
std::string Asset::stem() const {
    auto slash = path.find('/');
    auto dot = path.rfind('.');
    return path.substr(slash + 1, dot - slash - 1);
}

// Built on the first call and kept for the life of the program, so callers may hold on to the
// reference. The list has 74 entries, and a test expects that number of report lines; change both
// together.
const std::vector<Asset>& requiredAssets() {
    static const std::vector<Asset> assets = [] {
        std::vector<Asset> list{{"Music/BGM0.mid", Kind::Song}, {"Music/BGM1.mid", Kind::Song}};
        for (const char* weapon : {"sp", "ic", "sdc", "sfc", "vwk", "we", "kp"}) {
            const std::string w = weapon;
            list.push_back({"Sound/" + w + "fire0.wav", Kind::Fire});
            list.push_back({"Sound/" + w + "impact0.wav", Kind::Impact});
            // Load sounds are numbered from 0, so "ic" needs load0 to load4, "we" load0 to load2,
            // and the other weapons just load0.
            int loads = w == "ic" ? 5 : w == "we" ? 3 : 1;
            for (int i = 0; i < loads; ++i)
                list.push_back({"Sound/" + w + "load" + std::to_string(i) + ".wav", Kind::Load});
        }
        for (int i = 0; i < 5; ++i)
            list.push_back({"Sound/go" + std::to_string(i) + ".wav", Kind::Jingle});
        for (const char* alien :
             {"claw", "frog", "head", "hop", "werid", "blob", "thumb", "hand", "fish", "eyewing", "ball"})
            list.push_back({std::string("Graphics/A-") + alien + ".bmp", Kind::Alien});
        list.push_back({"Graphics/parachute.bmp", Kind::Parachute});
        // Added in numeric order because checkSpin compares neighbours in the order the frames
        // arrive.
        for (int i = 1; i <= 16; ++i)
            list.push_back({"Graphics/Sp" + std::to_string(i) + ".bmp", Kind::SpinFrame});
        for (const char* shot : {"IMac", "selfdoubt", "skoolfud", "beetleg", "weapone", "AssultPenguin"})
            list.push_back({std::string("Graphics/") + shot + ".bmp", Kind::Projectile});
        for (const char* ship : {"spaceship2", "BlueSS", "GreenSS", "OrangeSS"})
            list.push_back({std::string("Graphics/") + ship + ".bmp", Kind::Ship});
        list.push_back({"Graphics/crosshair.bmp", Kind::Crosshair});
        list.push_back({"Graphics/BackGround.bmp", Kind::Background});
        return list;
    }();
    return assets;
}

// First gathers the opaque pixel count and the set of distinct colours, then applies the limits
// for the kind. Problems accumulate, so one picture can break several rules at once.
std::vector<std::string> checkPicture(Kind kind, const Image& img, std::string& note) {
    std::vector<std::string> problems;
    const int w = img.width, h = img.height;
    note = std::to_string(w) + "x" + std::to_string(h);
    size_t opaque = 0;
    std::set<std::tuple<int, int, int>> colours;
    for (const Rgb& c : img.pixels) {
        if (c == kTransparent)
            continue;
        if (vanishesInRgb565(c)) {
            problems.push_back("has near-black pixels (" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                               std::to_string(c.b) + ") that the game would make transparent; use (0,0,0) or " +
                               "something at least (8,4,8)");
            // One near-black pixel is enough to reject the picture, so the scan ends here rather
            // than repeating the complaint for a whole dark area.
            break;
        }
        ++opaque;
        colours.insert({c.r, c.g, c.b});
    }
    const double cover = double(opaque) / img.pixels.size();
    // Both ends of a range are allowed, and width and height are reported separately.
    auto size = [&](int minW, int maxW, int minH, int maxH) {
        if (w < minW || w > maxW)
            problems.push_back(range("width", w, minW, maxW));
        if (h < minH || h > maxH)
            problems.push_back(range("height", h, minH, maxH));
    };
    auto rowHas = [&](int y) {
        for (int x = 0; x < w; ++x)
            if (img.opaque(x, y))
                return true;
        return false;
    };
    // The background is left out because it has the opposite rule: it must have no transparent
    // pixel at all.
    if (kind != Kind::Background) {
        if (opaque == 0)
            problems.push_back("is empty");
        if (opaque == img.pixels.size())
            problems.push_back("has no transparent pixels, so it would be drawn as a box");
    }
    switch (kind) {
    // With heights of 30 to 40, a 36 px alien landing at y=431 ends at y=467, right at the ground.
    case Kind::Alien:
        // Aliens land with their top at y=430..432 and the ground is at about y=468.
        size(24, 40, 30, 40);
        if (h > 0 && !rowHas(h - 1))
            problems.push_back("feet must reach the bottom row, or the alien floats above the ground");
        if (colours.size() < 4)
            problems.push_back("uses fewer than 4 colours; aliens should be colourful");
        if (cover < 0.3)
            problems.push_back("covers only " + format(cover * 100, 0) + "% of its box; too thin to read");
        break;
    case Kind::Parachute:
        // Hangs 35 px above the alien, so anything taller would overlap it.
        size(24, 40, 16, 35);
        if (h > 0 && !rowHas(0))
            problems.push_back("canopy must start at the top row");
        // Either of the last two rows will do. The height guard keeps h - 2 from reaching above
        // the picture.
        if (h > 1 && !rowHas(h - 1) && !rowHas(h - 2))
            problems.push_back("lines must reach down to the bottom rows, towards the alien");
        break;
    // The minimum width follows from this: a ship 140 px wide would already meet -150 < -140 where
    // it spawns and be dropped at once.
    case Kind::Ship:
        // Ships spawn at x=-150 and are dropped once x < -width.
        size(150, 180, 40, 70);
        if (colours.size() < 4)
            problems.push_back("uses fewer than 4 colours");
        if (cover < 0.25)
            problems.push_back("covers only " + format(cover * 100, 0) + "% of its box");
        break;
    case Kind::SpinFrame:
        size(12, 16, 12, 16);
        break;
    case Kind::Projectile:
        size(12, 32, 12, 32);
        if (colours.size() < 3)
            problems.push_back("uses fewer than 3 colours");
        break;
    case Kind::Crosshair: {
        size(9, 17, 9, 17);
        long sum = 0;
        for (const Rgb& c : img.pixels)
            if (!(c == kTransparent))
                sum += brightness(c);
        // Averages over the opaque pixels, so the see-through gaps of a crosshair do not count
        // against it; half white and half black gives 127 and fails. Testing `opaque` first avoids
        // a division by zero.
        if (opaque && sum / long(opaque) < 160)
            problems.push_back("is too dim to read against the night sky");
        break;
    }
    case Kind::Background: {
        size(640, 640, 480, 480);
        // The checks below read fixed coordinates up to (419,371), so a picture of another size
        // must leave before them. Its size has already been reported.
        if (w != 640 || h != 480)
            break;
        if (opaque != img.pixels.size())
            problems.push_back("must be opaque everywhere (no colour that turns into RGB565 zero)");
        // The score is drawn in (100,200,0) at (300,300): that patch must stay plain and dark.
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        // Finds the lowest and highest value per channel over the patch. A spread above 32 means
        // visible detail; green is also capped at 110 to leave contrast with the score's green of
        // 200.
        for (int y = 296; y < 320; ++y)
            for (int x = 296; x < 420; ++x) {
                Rgb c = img.at(x, y);
                int v[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], v[k]);
                    high[k] = std::max(high[k], v[k]);
                }
            }
        if (high[0] - low[0] > 32 || high[1] - low[1] > 32 || high[2] - low[2] > 32 || high[1] > 110)
            problems.push_back("the score area around (300,300) must be calm and dark");
        // Shots appear with their top-left at (295,355): the turret's dark bore and bright rim belong there.
        bool bore = false, rim = false;
        // One dark pixel and one bright pixel anywhere in the 17 by 17 square satisfy the rule;
        // where they lie within it is not checked.
        for (int y = 355; y < 372; ++y)
            for (int x = 295; x < 312; ++x) {
                bore = bore || brightness(img.at(x, y)) <= 40;
                rim = rim || brightness(img.at(x, y)) >= 120;
            }
        if (!bore || !rim)
            problems.push_back("the turret muzzle (dark bore, bright rim) must be drawn at (295..311, 355..371)");
        break;
    }
    // Sound and song kinds end up here.
    default:
        problems.push_back("is not a picture");
    }
    return problems;
}

// The last frame is compared with the first, since the animation loops. An empty list never enters
// the loop, so the modulo by its size is never evaluated with zero.
std::vector<std::string> checkSpin(const std::vector<Image>& frames) {
    std::vector<std::string> problems;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Image &a = frames[i], &b = frames[(i + 1) % frames.size()];
        // Must come before the pixel comparison, which uses one index for both frames and would
        // run past the end of the smaller one.
        if (a.width != b.width || a.height != b.height) {
            problems.push_back("spinning frames must all have the same size");
            break;
        }
        int changed = 0;
        for (size_t p = 0; p < a.pixels.size(); ++p)
            changed += !(a.pixels[p] == b.pixels[p]);
        // Frame numbers in the message start at 1, and with 16 frames the last step reads "frame
        // 16 to 1".
        if (changed < 4)
            problems.push_back("frame " + std::to_string(i + 1) + " to " +
                               std::to_string((i + 1) % frames.size() + 1) +
                               " barely changes; the shot would not look like it spins");
    }
    return problems;
}

std::vector<std::string> checkSound(Kind kind, const std::vector<std::uint8_t>& samples, std::string& note) {
    std::vector<std::string> problems;
    const double seconds = double(samples.size()) / kSampleRate;
    note = format(seconds, 2) + " s";
    // Longest allowed length in seconds; jingles take the final 1.5. At 11025 samples a second, a
    // fire sound may hold 4410 samples.
    double limit = kind == Kind::Fire ? 0.4 : kind == Kind::Impact ? 0.8 : kind == Kind::Load ? 1.0 : 1.5;
    if (samples.empty() || seconds > limit)
        problems.push_back("lasts " + format(seconds, 3) + " s; must be at most " + format(limit, 1) + " s");
    // The checks below need at least one sample: they dereference the extremes and read the first
    // and last. Emptiness was already reported as a bad length.
    if (samples.empty())
        return problems;
    auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    if (*lo < 8 || *hi > 247)
        problems.push_back("clips: samples must stay within 8..247");
    // Both sides must be weak to count as silent, meaning that all samples lie within 99..157. A
    // sound that swings far in one direction passes.
    if (*hi - 128 < 30 && 128 - *lo < 30)
        problems.push_back("is nearly silent");
    // Allows 3 steps either way, so 125..131 passes as silence.
    if (std::abs(samples.front() - 128) > 3 || std::abs(samples.back() - 128) > 3)
        problems.push_back("must start and end at silence (128) so it does not click");
    return problems;
}

std::vector<std::string> checkSongFile(const std::vector<std::uint8_t>& bytes, std::string& note) {
    std::vector<std::string> problems;
    MidiSummary s;
    // Bytes that cannot be parsed give that single complaint and leave `note` untouched, as there
    // is no summary to judge.
    try {
        s = summarizeMidi(bytes);
    } catch (const Error& e) {
        return {e.what()};
    }
    note = format(s.seconds, 1) + " s, " + std::to_string(s.trackCount) + " tracks, " + std::to_string(s.noteCount) +
           " notes";
    if (s.format != 1)
        problems.push_back("must be MIDI format 1");
    if (s.trackCount < 2)
        problems.push_back("needs a tempo track and at least one instrument track");
    if (!s.tempoInFirstTrack || s.notesInFirstTrack)
        problems.push_back("first track must hold the tempo and no notes");
    if (s.tracksWithoutEnd)
        problems.push_back(std::to_string(s.tracksWithoutEnd) + " track(s) do not end with End Of Track");
    if (s.hangingNotes)
        problems.push_back(std::to_string(s.hangingNotes) + " note(s) are never released");
    if (s.notesWithoutProgram)
        problems.push_back("notes play before their channel's program change");
    if (s.noteCount == 0)
        problems.push_back("has no notes");
    // Exactly 60 and exactly 120 seconds are both accepted.
    if (s.seconds < 60 || s.seconds > 120)
        problems.push_back("lasts " + format(s.seconds, 1) + " s; must be 60..120 s");
    return problems;
}

Verdict validateOutput(const std::filesystem::path& outputDir) {
    Verdict verdict;
    // Maps the complete sample data to the path of the first sound that had it.
    std::map<std::string, std::string> seenSounds;
    std::vector<Image> spin;
    for (const auto& asset : requiredAssets()) {
        const auto file = outputDir / asset.path;
        std::vector<std::string> problems;
        std::string note;
        // The try sits inside the loop, so a missing or damaged file costs its own checks and not
        // those of the files after it.
        try {
            auto bytes = readFile(file);
            if (asset.kind == Kind::Song) {
                problems = checkSongFile(bytes, note);
            } else if (asset.path.ends_with(".wav")) {
                auto samples = decodeWav(bytes);
                problems = checkSound(asset.kind, samples, note);
                // emplace leaves an existing entry alone, so on a duplicate `it` still points at
                // the earlier file and the message can name it.
                if (auto [it, fresh] = seenSounds.emplace(std::string(samples.begin(), samples.end()), asset.path);
                    !fresh)
                    problems.push_back("sounds exactly like " + it->second);
            } else {
                Image image = decodeBmp(bytes);
                problems = checkPicture(asset.kind, image, note);
                // A frame that fails to decode does not join the set; its own error is reported
                // under its path.
                if (asset.kind == Kind::SpinFrame)
                    spin.push_back(image);
            }
        } catch (const Error& e) {
            problems.push_back(e.what());
        }
        for (const auto& p : problems)
            verdict.problems.push_back(asset.path + ": " + p);
        // Added even when the file failed, so the report has one line per required asset. The note
        // stays empty if decoding threw.
        verdict.report.push_back(asset.path + ": " + note);
    }
    for (const auto& p : checkSpin(spin))
        verdict.problems.push_back("Graphics/Sp*.bmp: " + p);
    return verdict;
}

} // namespace assetgen
