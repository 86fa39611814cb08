// Saving the game's picture as a PNG file in the player's pictures folder.
#pragma once

#include <cstdint>
#include <string>

namespace platform::sdl {

// The pictures folder: $XDG_PICTURES_DIR, else the one named in
// user-dirs.dirs of the configuration folder, else ~/Pictures; empty without
// a home folder. Saving refuses a folder that is not an absolute path.
std::string picturesFolder();

// Writes an RGB565 picture as morvanta-<date>-<time>.png into the pictures
// folder (made if missing), adding -2, -3 ... rather than replacing a file.
// Says on stderr in one line where it went, or why it could not be written;
// true when written, its path then in `savedAs` if given.
bool saveScreenshot(const std::uint16_t* pixels, int pitchBytes, int width, int height,
                    std::string* savedAs = nullptr);

} // namespace platform::sdl
