// The player's choices for this port: how the picture fills the screen, what
// happens when the window is left, and the sound. The program entry sets them
// once, before the game starts; the SDL backend reads them where it needs
// them. They change nothing of the game's rules.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class ScaleMode {
    Auto,    // Integer when a whole factor fills at least 75 % of the screen, Fit otherwise.
    Integer, // The largest whole factor; the picture stays sharp and centred.
    Fit,     // The largest 4:3 area; solid pixel blocks, one blended line where two meet.
};

struct PortOptions {
    bool fullscreen = true;
    ScaleMode scale = ScaleMode::Auto;
    bool pauseOnFocusLoss = true;
    // Each loop pass shows the frame after the one that counts (the shell's
    // main loop): a turn shows a frame sooner.
    bool runAhead = true;
    // With run-ahead on: input that changes between two passes runs the
    // last real frame again with it at once and shows the frame after it,
    // the pace of the passes unmoved.
    bool instantInput = true;
    bool sound = true;
    bool music = true;
    int soundVolume = 100; // 0 to 100
    int musicVolume = 100; // 0 to 100
    std::string soundFont; // Empty: MORVANTA_SOUNDFONT, then the system's General MIDI font.
};

// Read by the backend; the defaults above until the program entry sets them.
const PortOptions& portOptions();
void setPortOptions(const PortOptions& options);

// Sets the options while the game runs, each change taking effect at once:
// the picture switches or rescales, the sound's levels change, a short tone
// plays at a new effects volume, a new SoundFont is loaded. Empty, or one
// line saying what could not be done (a SoundFont that does not load: the
// old one stays). Main thread only.
std::string changePortOptions(const PortOptions& options);

// Called on the main thread when the player switches between full screen and
// a window (Alt+Enter), so the choice can be kept for the next start.
void setFullscreenChangedHandler(std::function<void(bool fullscreen)> handler);

} // namespace platform
