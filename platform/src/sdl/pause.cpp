/*
 * Keeps the reasons for a pause as bits and reduces them to one paused state. Setting, toggling or
 * forgetting reasons ends in apply(), which touches audio, input and window only when that state
 * flips, and times the pause.
 */
#include "pause.h"

#include "audio_output.h"
#include "display_window.h"
#include "input_pause.h"

#include "platform/port_options.h"

#include <SDL.h>

namespace platform::sdl {
namespace {

unsigned reasons = 0;
bool paused = false;
Uint64 pausedSince = 0;
Uint64 pausedTotal = 0;

bool counts(unsigned set) {
    // Away stays recorded in reasons while the option is off; it just does not count here.
    if (!portOptions().pauseOnFocusLoss)
        set &= ~static_cast<unsigned>(PauseReason::Away);
    return set != 0;
}

void apply() {
    const bool now = counts(reasons);
    if (now == paused)
        return;
    paused = now;
    if (now) {
        pausedSince = SDL_GetTicks64();
        AudioOutput::pauseAll(true);
        pauseInput(true);
        DisplayWindow::instance().showPaused(true);
    } else {
        // Reasons overlapping from tick 1000 to 1500 add 500 once, since a second reason leaves
        // paused unchanged.
        pausedTotal += SDL_GetTicks64() - pausedSince;
        DisplayWindow::instance().showPaused(false);
        pauseInput(false);
        AudioOutput::pauseAll(false);
    }
}

} // namespace

void setPaused(PauseReason reason, bool on) {
    if (on)
        reasons |= static_cast<unsigned>(reason);
    else
        reasons &= ~static_cast<unsigned>(reason);
    apply();
}

void togglePaused(PauseReason reason) { setPaused(reason, (reasons & static_cast<unsigned>(reason)) == 0); }

bool gamePaused() { return paused; }

void forgetPause() {
    reasons = 0;
    apply();
}

DWORD pausedMilliseconds() {
    // Includes the pause still running, which apply() adds to pausedTotal only at its end.
    const Uint64 total = pausedTotal + (paused ? SDL_GetTicks64() - pausedSince : 0);
    return static_cast<DWORD>(total);
}

} // namespace platform::sdl
