// The player's options changed while the game runs, from the pause's menu.
#include "display/window.h"
#include "sound/output.h"

#include "platform/port_options.h"

namespace platform {

std::string changePortOptions(const PortOptions& options) {
    // A copy, since set() replaces the stored options and the tests below compare old with new.
    const PortOptions before = portOptions();
    const std::shared_ptr<sdl::AudioOutput> output = sdl::AudioOutput::current();
    auto set = [&output](const PortOptions& o) {
        if (!output) {
            setPortOptions(o);
            return;
        }
        // The audio thread reads the levels as it mixes.
        sdl::AudioOutput::Hold hold(*output);
        setPortOptions(o);
    };
    set(options);
    std::string problem;
    // Music going from on to off with the same font skips the reload.
    if (output && (options.soundFont != before.soundFont || (options.music && !before.music))) {
        problem = output->reloadMusic();
        if (!problem.empty()) {
            // Only the sound font goes back: the other new options stay in force, and the caller
            // gets the failure as text.
            PortOptions kept = options;
            kept.soundFont = before.soundFont;
            set(kept);
            problem += "; the one before stays";
        }
    }
    if (output && (options.soundVolume != before.soundVolume || (options.sound && !before.sound)))
        output->preview();
    sdl::DisplayWindow& display = sdl::DisplayWindow::instance();
    if (options.fullscreen != before.fullscreen)
        display.setFullScreen(options.fullscreen);
    // Comes after the switch of screen mode, so the redraw follows it; a change of scale alone
    // needs just this step.
    if (options.fullscreen != before.fullscreen || options.scale != before.scale)
        display.redrawPaused();
    return problem;
}

} // namespace platform
