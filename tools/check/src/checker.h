// Checks asset files the way the game loads them and puts the verdict on one
// line per file.
#pragma once

#include "game_media.h"

#include <filesystem>
#include <string>
#include <vector>

namespace check {

enum class AssetKind { Picture, Sound, Music };

// What the game does with a picture, where that decides which sizes work.
enum class PictureRole { Other, Ship, Alien };

enum class Level { Ok, Warn, Fail };

struct Verdict {
    Level level = Level::Ok;
    std::string path;                  // as shown to the player
    std::string detail;                // "32x34", "mono 8-bit 11,025 Hz, 0.73 s"
    std::vector<std::string> failures; // what stops the file loading or breaks play
    std::vector<std::string> warnings; // what spoils it without breaking anything
};

// "OK   ./Graphics/A-claw.bmp (32x34)", "FAIL ./Sound/go0.wav: missing".
std::string formatVerdict(const Verdict& verdict);

// The kind a file's extension names, any case: .bmp and .dib are pictures,
// .wav and .wave sounds, .mid, .midi and .kar standard MIDI files. False
// when it names none.
bool kindFromExtension(const std::filesystem::path& file, AssetKind& kind);

// The kind a word given to --as names: picture, sound or music, or any of
// the extensions above without its dot, any case. False when it names none.
bool kindFromName(const std::string& name, AssetKind& kind);

// What the game's template wiring makes of the picture with this file name
// (compared without its folder).
PictureRole roleOf(const std::string& fileName);

// Ships start 150 px left of the screen and move 2 px before their first
// test, so a narrower one is off the screen, and removed, at once.
inline constexpr int CHECK_MIN_SHIP_WIDTH = 148;
// Aliens land at y 432 at the latest (ground line 430, falling 3 px a
// frame) on a 480-line screen.
inline constexpr int CHECK_MAX_ALIEN_HEIGHT = 48;

// Loads `path` (relative to the working directory) with the game's loader
// for its kind and explains the outcome. `shownPath` is what the line shows.
Verdict checkFile(GameMedia& media, const std::string& path, const std::string& shownPath, AssetKind kind,
                  PictureRole role);

} // namespace check
