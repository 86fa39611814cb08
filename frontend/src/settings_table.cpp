/*
 * Holds one table of the settings and the functions that read it, so a setting's name, texts and
 * storage are stated in one place. Each row carries a pair of member pointers, one to an optional
 * value in OptionLayer and one to the final value in Settings, and std::visit picks the code for
 * the value's type. Text enters a layer through readSetting, combineSettings merges the layers
 * into Settings, and settingText turns a final value back into text. The table is constant, so the
 * functions share no changing state.
 */
#include "frontend/settings_table.h"

#include <algorithm>
#include <iterator>

namespace frontend {

namespace {

using platform::ScaleMode;

// Pairs the two places of one setting and makes the compiler check that both have the same type T.
// Owner is deduced apart from Settings because a pointer to an inherited member has the base
// class's type; the cast turns it into a pointer usable on Settings.
template <class T, class Owner> constexpr SettingField<T> in(std::optional<T> OptionLayer::*layer, T Owner::*value) {
    return {layer, static_cast<T Settings::*>(value)};
}

// In the order of the menu's page and of --help. A new setting is one row
// here, and a field in OptionLayer and Settings (or PortOptions).
const SettingRow ROWS[] = {
    {"fullscreen", SettingKind::Switch, "--fullscreen", "--window", "Full screen",
     "Whether to play in full screen or in a window (Alt+Enter and F11 switch too)", "yes or no",
     in(&OptionLayer::fullscreen, &Settings::fullscreen)},
    {"scale", SettingKind::Scale, "", "", "Scaling",
     "integer: whole multiples, sharp; fit: the largest 4:3 area; auto: integer when it fills most",
     "auto, integer or fit", in(&OptionLayer::scale, &Settings::scale)},
    {"sound", SettingKind::Switch, "--sound", "--no-sound", "Sound effects", "Whether to play the sound effects",
     "yes or no", in(&OptionLayer::sound, &Settings::sound)},
    {"sound-volume", SettingKind::Volume, "", "", "Effects volume", "The sound effects' volume, 0 to 100",
     "a whole number from 0 to 100", in(&OptionLayer::soundVolume, &Settings::soundVolume)},
    {"music", SettingKind::Switch, "--music", "--no-music", "Music", "Whether to play the music", "yes or no",
     in(&OptionLayer::music, &Settings::music)},
    {"music-volume", SettingKind::Volume, "", "", "Music volume", "The music's volume, 0 to 100",
     "a whole number from 0 to 100", in(&OptionLayer::musicVolume, &Settings::musicVolume)},
    {"pause-on-focus-loss", SettingKind::Switch, "--pause-on-focus-loss", "--no-pause-on-focus-loss",
     "Pause on focus loss", "Whether to pause while the window has lost the focus or is minimised", "yes or no",
     in(&OptionLayer::pauseOnFocusLoss, &Settings::pauseOnFocusLoss)},
    {"run-ahead", SettingKind::Switch, "--run-ahead", "--no-run-ahead", "Run ahead",
     "Show the frame after the one played, so a turn shows a frame (33 ms) sooner; half the work per frame "
     "without it",
     "yes or no", in(&OptionLayer::runAhead, &Settings::runAhead)},
    {"instant-input", SettingKind::Switch, "--instant-input", "--no-instant-input", "Instant input",
     "With run ahead: a press between two frames runs the last frame again with it and shows at once, "
     "not at the next frame; a little more work per press",
     "yes or no", in(&OptionLayer::instantInput, &Settings::instantInput)},
    {"record", SettingKind::Switch, "", "--no-record", "Keep my games",
     "Whether to keep the ten best finished games, to watch them again", "yes or no",
     in(&OptionLayer::record, &Settings::record), "Do not keep the games of this run among the ten best"},
    {"speed", SettingKind::Speed, "", "", "Game speed",
     "How fast the game goes, in per cent: at 50 each frame lasts twice as long; the rules per frame are the same",
     "50, 60, 70, 80, 90 or 100", in(&OptionLayer::speed, &Settings::speed)},
    {"fire", SettingKind::Fire, "", "", "Fire",
     "hold: fires while the fire key is held; toggle: a press starts firing, the next stops it", "hold or toggle",
     in(&OptionLayer::fireToggle, &Settings::fireToggle)},
    {"captions", SettingKind::Switch, "--captions", "--no-captions", "Captions",
     "Whether to show a line for what the sounds tell: a weapon ready, lost, chosen or refused, the music's track",
     "yes or no", in(&OptionLayer::captions, &Settings::captions)},
    {"speak", SettingKind::Switch, "--speak", "--no-speak", "Speak the menus",
     "Whether to read the menus aloud through the speech service (F2 switches it in the menu)", "yes or no",
     in(&OptionLayer::speak, &Settings::speak)},
    {"soundfont", SettingKind::SoundFont, "", "", "SoundFont", "The General MIDI SoundFont the music is played with",
     "the absolute path of a SoundFont", in(&OptionLayer::soundFont, &Settings::soundFont)},
};

} // namespace

// The span views the static table, so it and pointers to its rows stay valid while the program
// runs.
std::span<const SettingRow> settingRows() { return ROWS; }

// Compares the whole key, case included, and answers null for an unknown one, so callers must
// check before using the row.
const SettingRow* settingRow(std::string_view key) {
    const auto found =
        std::find_if(std::begin(ROWS), std::end(ROWS), [key](const SettingRow& r) { return r.key == key; });
    return found == std::end(ROWS) ? nullptr : &*found;
}

std::string settingText(const SettingRow& row, const Settings& settings) {
    return std::visit(
        [&settings, &row](const auto& f) -> std::string {
            // The row's member pointer selects the field, and its type alone decides which branch
            // below is compiled.
            const auto& value = settings.*f.value;
            using T = std::decay_t<decltype(value)>;
            // Two kinds share bool, so the type is not enough here: true reads "toggle" for a Fire
            // row and "yes" for a Switch.
            if constexpr (std::is_same_v<T, bool>)
                return row.kind == SettingKind::Fire ? (value ? "toggle" : "hold") : (value ? "yes" : "no");
            else if constexpr (std::is_same_v<T, ScaleMode>)
                return scaleName(value);
            else if constexpr (std::is_same_v<T, int>)
                return std::to_string(value);
            else
                return value;
        },
        row.field);
}

// Returns an empty string on success, else a message built from the row, such as "fire takes hold
// or toggle". The slot is overwritten either way: a refused text leaves it empty, even if the
// layer held a value before, and combineSettings then falls back to a less important layer.
std::string readSetting(const SettingRow& row, std::string_view text, OptionLayer& layer) {
    const std::string takes = std::string(row.key) + " takes " + std::string(row.values);
    return std::visit(
        [&](const auto& f) -> std::string {
            auto& slot = layer.*f.layer;
            using T = typename std::decay_t<decltype(slot)>::value_type;
            // The kind chooses the parser where a type serves two kinds: bool for Fire and Switch,
            // int for Speed and Volume.
            if constexpr (std::is_same_v<T, bool>)
                slot = row.kind == SettingKind::Fire ? parseFire(text) : parseSwitch(text);
            else if constexpr (std::is_same_v<T, ScaleMode>)
                slot = parseScale(text);
            else if constexpr (std::is_same_v<T, int>)
                slot = row.kind == SettingKind::Speed ? parseSpeed(text) : parseVolume(text);
            else {
                // A path has its own check, whose reason is added to the general message.
                const std::string problem = soundFontProblem(std::string(text));
                // Cleared before the early return, so a refused path cannot leave an older one in
                // force.
                slot.reset();
                if (!problem.empty())
                    return takes + "; " + problem;
                slot = std::string(text);
            }
            // Tests whether a value is present, not what it is: "no" stores false and still counts
            // as success.
            return slot ? "" : takes;
        },
        row.field);
}

// The pointers must not be null. With a first layer giving music-volume 30 and a second giving
// music-volume 80 and sound off, the second is applied first, then 30 replaces 80, while sound
// stays off because the first layer leaves it empty.
Settings combineSettings(std::initializer_list<const OptionLayer*> highestFirst) {
    Settings settings;
    // The least important level first, so each more important one overwrites it.
    for (auto it = std::rbegin(highestFirst); it != std::rend(highestFirst); ++it)
        for (const SettingRow& row : ROWS)
            std::visit(
                [&](const auto& f) {
                    // An empty optional leaves the value from the less important layers or the
                    // default; a given false or 0 does overwrite it.
                    if (const auto& given = (*it)->*f.layer)
                        settings.*f.value = *given;
                },
                row.field);
    return settings;
}

} // namespace frontend
