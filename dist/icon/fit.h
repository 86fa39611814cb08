// Turns one of the game's pictures into a square icon.
#pragma once

#include "bmp_file.h"
#include "icon_png.h"

#include <vector>

namespace icon {

// The pictures one under the other, each centred; uncovered space is left
// undefined, so it stays transparent.
check::Picture stack(const std::vector<check::Picture>& pictures);

// Scales the picture to fit a size x size square, centred, keeping its
// proportions. What the game leaves out as transparent (colours that are 0
// in its 16-bit display format) becomes transparent in the icon.
Image fitIcon(const check::Picture& picture, int size);

} // namespace icon
