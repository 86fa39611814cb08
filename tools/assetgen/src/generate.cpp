/*
 * Turns the source tree into the game's files in three passes: pictures, then sounds, then songs.
 * Each pass collects the names it makes in a set and compares that set with the names from
 * requiredAssets. Files are written as they are made, so a coverage error leaves that pass's
 * output on disk. composeScene reads the written pictures back, so generateAll must have filled
 * the same output directory first.
 */
#include "generate.hpp"

#include "draw.hpp"
#include "music.hpp"
#include "sound.hpp"
#include "text.hpp"
#include "validate.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace assetgen {
namespace {

namespace fs = std::filesystem;

// A missing directory gives an empty list, which the coverage check then reports as missing
// sources.
std::vector<fs::path> filesWithExtension(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ext)
                files.push_back(entry.path());
    // Directory order is unspecified; sorting makes processing order, and so the first error
    // reported, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::set<std::string> requiredStems(const std::string& folder) {
    std::set<std::string> stems;
    // The added slash keeps a folder from matching a longer name that starts the same way.
    for (const auto& asset : requiredAssets())
        if (asset.path.starts_with(folder + "/"))
            stems.insert(asset.stem());
    return stems;
}

// Every output needs exactly one source, and a source the game never loads is most likely a typo.
void checkCoverage(const std::set<std::string>& wanted, const std::set<std::string>& made, const std::string& what,
                   const fs::path& where) {
    // Surplus names go first, so a source misspelled "clw" is reported itself, not as a missing
    // "claw".
    for (const auto& name : made)
        if (!wanted.count(name))
            throw Error(where.string() + ": " + what + " '" + name + "' is not a file the game loads");
    for (const auto& name : wanted)
        if (!made.count(name))
            throw Error(where.string() + ": no source for " + what + " '" + name + "'");
}

void blit(Image& target, const Image& sprite, int left, int top) {
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x) {
            Rgb c = sprite.at(x, y);
            // Near-black counts as see-through too: (7,3,7) is skipped, (8,0,0) is copied. The
            // bounds test clips sprites that overhang the target.
            if (!vanishesInRgb565(c) && target.inside(left + x, top + y))
                target.at(left + x, top + y) = c;
        }
}

} // namespace

void generateAll(const fs::path& sourceDir, const fs::path& outputDir) {
    const fs::path graphics = sourceDir / "graphics";
    const Palette palette = loadPalette(graphics / "palette.txt");
    std::set<std::string> made;
    for (const auto& script : filesWithExtension(graphics, ".pic"))
        for (const auto& picture : renderPictureScript(script, palette)) {
            // Numbered frames can collide with another script's name, so this is tested before the
            // write could replace the earlier picture.
            if (!made.insert(picture.name).second)
                throw Error(script.string() + ": picture '" + picture.name + "' is made twice");
            writeBmp(outputDir / "Graphics" / (picture.name + ".bmp"), picture.image);
        }
    checkCoverage(requiredStems("Graphics"), made, "picture", graphics);

    const fs::path soundTable = sourceDir / "sound" / "sounds.txt";
    // Without this, picture names would be rejected as unknown sounds.
    made.clear();
    for (const auto& [name, sound] : loadSounds(soundTable)) {
        made.insert(name);
        writeFile(outputDir / "Sound" / (name + ".wav"), encodeWav(synthesize(sound)));
    }
    checkCoverage(requiredStems("Sound"), made, "sound", soundTable);

    made.clear();
    // Stems can't repeat here, since all the files share one directory and extension.
    for (const auto& songFile : filesWithExtension(sourceDir / "music", ".song")) {
        made.insert(songFile.stem().string());
        writeFile(outputDir / "Music" / (songFile.stem().string() + ".mid"), encodeMidi(loadSong(songFile)));
    }
    checkCoverage(requiredStems("Music"), made, "song", sourceDir / "music");
}

Image composeScene(const fs::path& outputDir) {
    auto load = [&](const std::string& name) {
        return decodeBmp(readFile(outputDir / "Graphics" / (name + ".bmp")));
    };
    Image scene = load("BackGround");
    const double pivotX = 295, pivotY = 355;
    // Degrees run counter-clockwise from the right; y is subtracted because rows grow downwards.
    // along(90, 150) gives (295, 205), which blit takes as the sprite's top left corner.
    auto along = [&](double degrees, double distance) {
        double a = degrees * std::numbers::pi / 180;
        return std::pair{static_cast<int>(std::lround(pivotX + distance * std::cos(a))),
                         static_cast<int>(std::lround(pivotY - distance * std::sin(a)))};
    };
    blit(scene, load("spaceship2"), 30, 24);
    blit(scene, load("BlueSS"), 420, 70);
    blit(scene, load("GreenSS"), 150, 130);
    blit(scene, load("OrangeSS"), 460, 190);

    const char* aliens[] = {"claw", "frog", "head", "hop", "werid", "blob", "thumb", "hand", "fish", "eyewing"};
    const int xs[] = {8, 58, 108, 158, 208, 368, 418, 468, 518, 568};
    // The bound must match the length of both arrays.
    for (int i = 0; i < 10; ++i)
        blit(scene, load(std::string("A-") + aliens[i]), xs[i], i % 2 ? 432 : 430);
    blit(scene, load("A-ball"), 600, 300);
    blit(scene, load("parachute"), 600, 265);

    // A burst from the turret: the spinning shot in flight, and one of each other shot.
    for (int k = 0; k < 16; k += 3) {
        auto [x, y] = along(62, 8.0 * k);
        blit(scene, load("Sp" + std::to_string(k % 16 + 1)), x, y);
    }
    const char* shots[] = {"IMac", "selfdoubt", "skoolfud", "beetleg", "weapone", "AssultPenguin"};
    for (int i = 0; i < 6; ++i) {
        // Angles are 20, 48, 106, 134, 162 and 190: the extra 30 keeps the burst's line at 62
        // degrees open.
        auto [x, y] = along(20 + i * 28.0 + (i >= 2 ? 30 : 0), 150);
        blit(scene, load(shots[i]), x, y);
    }
    auto [cx, cy] = along(62, 75);
    blit(scene, load("crosshair"), cx, cy);
    return scene;
}

} // namespace assetgen
