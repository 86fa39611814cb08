// What the port itself shows over the game's running picture: the end of a
// game with its result, the list of the best games, the line over a game
// being watched. It is drawn over a copy of each picture as it is shown, so
// the game never sees it, and it hears the menu's keys, which still reach
// the game's devices too.
#pragma once

#include "platform/port_menu.h"

namespace platform {

class PortOverlay {
  public:
    // Whether there is anything to show now. Asked between the game's frames
    // and at each picture.
    virtual bool showing() = 0;
    virtual MenuPicture picture() const = 0;
    virtual void handle(const MenuEvent& event) = 0;
    // Whether the pointer is the layer's while it shows; a line over play
    // leaves it to the game's aim.
    virtual bool takesPointer() const { return true; }

  protected:
    ~PortOverlay() = default;
};

// Null removes the layer.
void setPortOverlay(PortOverlay* overlay);

// What is pressed or held now (the Enter or the A that chose another game)
// reaches the game only once pressed again, as after a pause.
void forgetHeldInput();

// For the port's own pages with no game running: sleeps until a key, the
// mouse, a controller or the window has something (true), or a quarter of a
// second has passed (false, time to look at the window's state). What came
// stays for the message pump to take. The controllers are watched until
// stopWaitingForInput.
bool waitForInput();
void stopWaitingForInput();

// F, or a controller's right shoulder, held down now.
bool fastForwardHeld();

} // namespace platform
