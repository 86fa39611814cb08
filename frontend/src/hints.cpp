/*
 * Gives the words that help lines use for an input: the controller's button when pad() holds,
 * otherwise the keyboard key.
 */
#include "frontend/hints.h"

namespace frontend {

using platform::Device;

std::string Hints::choose() const { return pad() ? button(platform::chooseButton(device)) : "Enter"; }

std::string Hints::back() const { return pad() ? button(platform::backButton(device)) : "Esc"; }

std::string Hints::clear() const { return pad() ? button(platform::buttonFromName("x")) : "Delete"; }

std::string Hints::start() const { return button(platform::buttonFromName("start")); }

std::string Hints::moves() const { return pad() ? "the D-pad moves" : "the arrows move"; }

std::string Hints::button(int b) const {
    if (b == platform::NO_BUTTON)
        return "";
    // start() has no keyboard form, so without a pad the last controller decides the word.
    return platform::buttonWord(b, pad() ? device : platform::lastController());
}

Hints hintsNow() { return Hints{platform::lastDevice()}; }

} // namespace frontend
