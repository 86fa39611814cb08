// The player's sound settings as the audio output applies them: effects and
// music on or off, their volumes, the mute key and the SoundFont.
//
// Switched off or muted, the sounds and songs still play in time, only
// silently, so the game sees no difference.
#pragma once

#include <string>

namespace platform::sdl {

// The environment variable that names a SoundFont of the player's choice.
inline constexpr const char* SOUND_FONT_VARIABLE = "MORVANTA_SOUNDFONT";

// Whether anything may be heard this run; without it no device is opened.
bool soundWanted();
// Whether the music needs its synthesizer this run.
bool musicWanted();

// The factors the effects and the music are multiplied by: 0 when switched
// off or muted, else from the volume (0 to 100) on a square law, so equal
// steps sound like equal steps.
float effectsGain();
float musicGain();

// M: mutes everything, or brings it back. Safe from any thread.
void toggleMute();
bool muted();

// The SoundFont the player chose: the option, else MORVANTA_SOUNDFONT;
// empty for the installed ones.
std::string chosenSoundFont();

} // namespace platform::sdl
