#pragma once

#include "image.hpp"

#include <filesystem>

namespace assetgen {

// Builds every file the game loads from the sources; throws Error on a bad source.
void generateAll(const std::filesystem::path& sourceDir, const std::filesystem::path& outputDir);

// A still of a game moment built from the written pictures, for eyeballing the art in place.
Image composeScene(const std::filesystem::path& outputDir);

} // namespace assetgen
