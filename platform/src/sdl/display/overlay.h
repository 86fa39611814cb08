// Drawing the menu's pictures, for the pause and for the port's own layer
// over the running game (platform/port_overlay.h).
#pragma once

#include "display/canvas.h"
#include "platform/port_overlay.h"

#include <cstdint>
#include <vector>

namespace platform::sdl {

// The boxes, then the texts in the game's font.
void drawMenuPicture(Canvas& canvas, const MenuPicture& picture);

// The picture to show: `pixels` itself, or `copy` with the layer drawn
// over it when the layer is up.
const std::uint16_t* withOverlay(const std::uint16_t* pixels, int pitchBytes, int width, int height,
                                 std::vector<std::uint16_t>& copy);
void overlayInput(const MenuEvent& event);
bool overlayShowing();

} // namespace platform::sdl
