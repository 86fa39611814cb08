// What the port itself shows over the game's 640x480 picture (the end of a
// game, the list of the best games, the line over a game being watched) and
// the menu keys it takes for that. The game never sees any of it: the layer
// is drawn over a copy of each picture as it is shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Drawing in picture pixels, clipped to the picture. Colours are 0xRRGGBB.
class OverlayPainter {
  public:
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void fill(int x, int y, int w, int h, std::uint32_t rgb) = 0;
    // Three quarters darker, so text over it reads on any picture.
    virtual void darken(int x, int y, int w, int h) = 0;
    // Text in the game's font, `scale` pixels per font pixel.
    virtual void text(int x, int y, std::string_view line, std::uint32_t rgb, int scale = 1) = 0;
    virtual int textWidth(std::string_view line, int scale = 1) const = 0;
    virtual int lineHeight(int scale = 1) const = 0;

  protected:
    ~OverlayPainter() = default;
};

// A press or a pointer move meant for the layer; the pointer in picture
// pixels. Keys still reach the game's keyboard as well.
struct MenuInput {
    enum class Kind { Up, Down, Choose, Back, Point, Click };
    Kind kind;
    int x = 0, y = 0;
};

class PortOverlay {
  public:
    // Whether there is anything to draw over this picture.
    virtual bool showing() = 0;
    virtual void draw(OverlayPainter& painter) = 0;
    virtual void input(const MenuInput& input) = 0;

  protected:
    ~PortOverlay() = default;
};

// Null removes the layer.
void setPortOverlay(PortOverlay* overlay);

// F, or a controller's right shoulder, held down now.
bool fastForwardHeld();

} // namespace platform
