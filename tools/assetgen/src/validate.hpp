// The files the game loads, and the rules of play they must obey.
#pragma once

#include "image.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

enum class Kind {
    Alien,
    Parachute,
    Ship,
    SpinFrame,
    Projectile,
    Crosshair,
    Background,
    Fire,
    Impact,
    Load,
    Jingle,
    Song
};

struct Asset {
    std::string path; // relative to the output folder
    Kind kind;
    std::string stem() const;
};

const std::vector<Asset>& requiredAssets();

// Each returns the broken rules (empty when fine); `note` gets a short description for the report.
std::vector<std::string> checkPicture(Kind kind, const Image& image, std::string& note);
std::vector<std::string> checkSound(Kind kind, const std::vector<std::uint8_t>& samples, std::string& note);
std::vector<std::string> checkSongFile(const std::vector<std::uint8_t>& bytes, std::string& note);
// Spinning frames judged as a set: same size, and every step of the loop visibly turns.
std::vector<std::string> checkSpin(const std::vector<Image>& frames);

struct Verdict {
    std::vector<std::string> problems; // "path: what is wrong"
    std::vector<std::string> report;   // "path: size or length"
};

// Reads every required file back from disk and checks it.
Verdict validateOutput(const std::filesystem::path& outputDir);

} // namespace assetgen
