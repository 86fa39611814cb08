/*
 * Keeps a bit set of reasons to pause and turns its changes into one stop or start of sound, input
 * and display. The setters edit the set, then apply() compares it with the state in force and acts
 * only on a difference. Paused time adds up here for the tick count to subtract.
 */
#include "system/pause.h"

#include "display/window.h"
#include "input/device.h"
#include "sound/output.h"

#include "platform/port_menu.h"
#include "platform/port_options.h"

#include <time.h>

#include <cstdint>

namespace platform::sdl {
namespace {

unsigned reasons = 0;
bool paused = false;
std::uint64_t pausedSince = 0;
std::uint64_t pausedTotal = 0;

// The clock of the game's tick count, so that leaving the pause out never
// turns the count back.
std::uint64_t milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// With the option off, two bits are masked out of this copy only: 5 becomes 0, while 7 leaves 2,
// the player's own pause.
bool counts(unsigned set) {
    if (!portOptions().pauseOnFocusLoss)
        set &= ~(static_cast<unsigned>(PauseReason::Unfocused) | static_cast<unsigned>(PauseReason::Minimised));
    return set != 0;
}

void apply() {
    const bool now = counts(reasons);
    if (now == paused)
        return;
    paused = now;
    if (now) {
        pausedSince = milliseconds();
        AudioOutput::pauseAll(true);
        pauseInput(true);
        // The menu opens on its first page, Resume under the cursor.
        if (PauseMenu* menu = pauseMenu())
            menu->opened();
        forgetMenuPointer();
        DisplayWindow::instance().showPaused(true);
    } else {
        pausedTotal += milliseconds() - pausedSince;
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

void refreshDisplayWhilePaused() { DisplayWindow::instance().refreshPaused(); }

// Includes the pause still running, so the tick count stands still meanwhile. The cast wraps at 32
// bits, as does the count it is taken from.
DWORD pausedMilliseconds() {
    const std::uint64_t total = pausedTotal + (paused ? milliseconds() - pausedSince : 0);
    return static_cast<DWORD>(total);
}

} // namespace platform::sdl
