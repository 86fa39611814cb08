// The SDL side of the port's own layer (platform/port_overlay.h).
#pragma once

#include "platform/port_overlay.h"

#include <cstdint>
#include <vector>

namespace platform::sdl {

// The picture to show: `pixels` itself, or `copy` with the layer drawn
// over it when the layer is up.
const std::uint16_t* withOverlay(const std::uint16_t* pixels, int pitchBytes, int width, int height,
                                 std::vector<std::uint16_t>& copy);
void overlayInput(const MenuInput& input);
bool overlayShowing();

} // namespace platform::sdl
