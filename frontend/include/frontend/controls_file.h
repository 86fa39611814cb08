// The player's controls in the settings file: one line an action for its
// keys, one for its controller button, by SDL's names:
//     key-fire = Space, Left Ctrl
//     pad-fire = a
// An empty value leaves the action without keys (or button).
#pragma once

#include "platform/port_controls.h"

#include <optional>
#include <string>
#include <string_view>

namespace frontend {

// Whether the key is one of the controls' (key-... or pad-...).
bool isControlKey(std::string_view key);

// Reads one controls line into `bindings`; empty when accepted, else what
// is wrong (the action then keeps what it had).
std::string readControl(std::string_view key, std::string_view value, platform::Bindings& bindings);

// The lines' keys and values, as the file writes them.
std::string keysKey(platform::Action action);
std::string buttonKey(platform::Action action);
std::string keysText(const platform::Binding& binding);
std::string buttonText(const platform::Binding& binding);

// The action names, comma separated, for --help and the problems.
std::string actionNames();

} // namespace frontend
