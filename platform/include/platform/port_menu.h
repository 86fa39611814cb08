// The menu the paused picture holds. The port's front-end owns what it says
// and does; the SDL side only turns events into menu events and draws the
// picture the menu describes, over the darkened game, in the game's font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The picture's own coordinates: 640x480, whatever the window's size.
struct MenuEvent {
    enum class Kind : std::uint8_t {
        Up,
        Down,
        Left,
        Right,
        Choose, // Enter, the controller's A, a left click
        Back,   // Esc, Backspace, the controller's B, the right button
        Resume, // the controller's Start
        Clear,  // Delete
        Point,  // the pointer moved to (x, y)
        Click,  // the left button at (x, y)
        Other,  // any other key or button: its key or button below
    };
    Kind kind = Kind::Other;
    int x = 0, y = 0;
    int key = 0;     // the SDL scancode of a key event, else 0
    int button = -1; // the SDL controller button of a button event, else -1
};

struct MenuText {
    enum class Align : std::uint8_t { Left, Centre, Right };
    int x = 0, y = 0; // the top of the line; x is where Align puts it
    std::string text;
    std::uint32_t colour = 0xFFFFFF; // 0xRRGGBB
    Align align = Align::Left;
    int scale = 1; // each pixel of the font drawn as scale x scale
};

struct MenuBox {
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t colour = 0; // 0xRRGGBB, drawn solid
};

struct MenuPicture {
    std::vector<MenuBox> boxes; // first, under the texts
    std::vector<MenuText> texts;
};

enum class MenuReply : std::uint8_t { Stay, Redraw, Resume, Quit };

class PauseMenu {
  public:
    virtual ~PauseMenu() = default;
    // The pause began: the first page, Resume selected.
    virtual void opened() = 0;
    virtual MenuReply handle(const MenuEvent& event) = 0;
    virtual MenuPicture picture() const = 0;
    // While it waits for a key or button to bind, shortcuts do not act.
    virtual bool capturing() const = 0;
    // The keyboard layout changed: the names of the keys may be others now.
    virtual void keymapChanged() {}
};

// Null: the pause shows its "Paused" band alone.
void setPauseMenu(PauseMenu* menu);
PauseMenu* pauseMenu();

// Lines of text in the menu's picture are this many pixels apart.
inline constexpr int MENU_LINE = 20;

// How wide the text is drawn, in the picture's pixels, in the game's font at
// scale 1; 0 when the font is missing (nothing is drawn then).
int menuTextWidth(const std::string& text);

} // namespace platform
