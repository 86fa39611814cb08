// The words of the lines that say which key or button does what: those of
// the keyboard after a key or the mouse, those printed on the controller in
// hand after a controller.
#pragma once

#include "platform/port_controls.h"

#include <string>

namespace frontend {

struct Hints {
    platform::Device device = platform::Device::Keyboard;

    bool pad() const { return device != platform::Device::Keyboard; }
    std::string choose() const; // Enter, or A / Cross / the Nintendo pad's A
    std::string back() const;   // Esc, or B / Circle / the Nintendo pad's B
    std::string clear() const;  // Delete, or the left face button
    std::string start() const;  // the controller's Start, as it is printed
    std::string moves() const;  // "the arrows move", "the D-pad moves"
    // A controller button in the words of the controller in hand, or of the
    // one used last while the keyboard is.
    std::string button(int button) const;
};

// For the device used last.
Hints hintsNow();

} // namespace frontend
