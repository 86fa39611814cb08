/*
 * Translates between the text of the control settings, "key-" or "pad-" followed by an action's
 * name, and platform::Bindings. readControl takes one such setting into the bindings, while
 * keysKey, buttonKey, keysText and buttonText produce the names and values to be written. An empty
 * value means nothing is bound, in both directions. Problems come back as a sentence for the
 * player, and an empty string means success.
 */
#include "frontend/controls_file.h"

#include "frontend/settings_file.h"

#include <vector>

namespace frontend {

namespace {

using platform::Action;
using platform::Binding;

// Strips spaces and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string inQuotes(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<Action> actionNamed(std::string_view name) {
    for (const platform::ActionInfo& info : platform::actionInfos())
        if (name == info.name)
            return info.action;
    return std::nullopt;
}

} // namespace

bool isControlKey(std::string_view key) { return key.starts_with("key-") || key.starts_with("pad-"); }

std::string actionNames() {
    std::string names;
    for (const platform::ActionInfo& info : platform::actionInfos())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

// The key must already have passed isControlKey: the prefix is cut as four characters, and
// whatever does not start with "key-" is taken as a pad setting. On any problem the bindings stay
// as they were.
std::string readControl(std::string_view key, std::string_view value, platform::Bindings& bindings) {
    const bool keys = key.starts_with("key-");
    const std::optional<Action> action = actionNamed(key.substr(4));
    if (!action)
        return "no action is called " + inQuotes(key.substr(4)) + "; the actions are " + actionNames();
    Binding& binding = bindings[static_cast<std::size_t>(*action)];
    value = trimmed(value);
    if (!keys) {
        if (value.empty()) {
            binding.button = platform::NO_BUTTON;
            return "";
        }
        const int button = platform::buttonFromName(value);
        if (button == platform::NO_BUTTON)
            return inQuotes(value) + " is not a controller button's name (a, b, x, y, back, start, leftshoulder, "
                                     "rightshoulder, dpup, dpdown, dpleft, dpright, ...)";
        binding.button = button;
        return "";
    }
    // Codes are collected here first, so a bad second name cannot leave the action with half of
    // its new keys.
    std::vector<int> found;
    if (!value.empty()) {
        std::vector<std::string> names;
        const std::string problem = splitList(value, names);
        if (!problem.empty())
            return problem;
        for (const std::string& name : names) {
            if (name.empty())
                return "a key's name is missing between the commas (the comma key itself is written \",\")";
            const int code = platform::keyFromName(name);
            if (code == platform::NO_KEY)
                return inQuotes(name) + " is not a key's name (Space, Left Ctrl, A, Keypad 1, F11, ...)";
            found.push_back(code);
        }
    }
    if (found.size() > static_cast<std::size_t>(platform::KEYS_PER_ACTION))
        return "an action takes at most two keys";
    // Both slots are cleared before filling, so a single key also removes the former second one,
    // and an empty value unbinds the action's keys.
    binding.keys = {platform::NO_KEY, platform::NO_KEY};
    for (std::size_t i = 0; i < found.size(); ++i)
        binding.keys[i] = found[i];
    return "";
}

std::string keysKey(Action action) { return std::string("key-") + platform::actionInfo(action).name; }
std::string buttonKey(Action action) { return std::string("pad-") + platform::actionInfo(action).name; }

// Unused slots are skipped, and an action without keys gives an empty string, which readControl
// reads back as no keys.
std::string keysText(const Binding& binding) {
    std::string text;
    for (int key : binding.keys)
        if (key != platform::NO_KEY)
            text += (text.empty() ? "" : ", ") + quotedIfNeeded(platform::keySavedName(key), true);
    return text;
}

// NO_BUTTON is written as an empty value, the form readControl turns back into NO_BUTTON.
std::string buttonText(const Binding& binding) {
    return binding.button == platform::NO_BUTTON ? "" : platform::buttonName(binding.button);
}

} // namespace frontend
