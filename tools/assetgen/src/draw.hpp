// Pictures drawn from small text scripts (see assets/README.md for the language).
#pragma once

#include "image.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

using Palette = std::map<std::string, Rgb>;

// "name r,g,b" per line.
Palette loadPalette(const std::filesystem::path& file);

struct Picture {
    std::string name; // output name without extension
    Image image;
};

// One picture, or several when the script asks for spinning frames (named <stem>1..<stem>N).
std::vector<Picture> renderPictureScript(const std::filesystem::path& file, const Palette& palette);

} // namespace assetgen
