// Game controllers as the keys the game reads: SDL's game-controller layer
// with its built-in mappings and those of SDL_GAMECONTROLLERCONFIG; a
// controller may come or go at any time.
//
// D-pad left/right or the left stick past its dead zone hold the arrow keys,
// A or the right trigger hold Space, B or Back hold Esc, and the shoulder
// buttons give the previous / next track keys for one read, which the game
// takes as its previous / next weapon. Start pauses and resumes, and
// nothing pressed meanwhile acts afterwards; a controller that goes away
// pauses.
#pragma once

#include "platform/windows.h"

union SDL_Event;

namespace platform::sdl {

// Counted: the first start opens SDL's controller layer, the last stop closes
// it with every controller.
void startGamepads();
void stopGamepads();

// Reads the controllers and queues their events, comings and goings
// included: SDL leaves it to the program.
void updateGamepads();

// What a controller event asks of the pause; the message pump, which owns
// pausing, carries it out.
enum class GamepadPause { None, Pause, Toggle };

// What the message pump does with controller events: opens and closes
// controllers and notes presses that read as keys once.
GamepadPause gamepadEvent(const SDL_Event& event);

// Adds the keys the controllers hold, and those pressed once since the last
// call, to a 256-byte key state that holds the keyboard's own keys.
void addGamepadKeys(BYTE* keys);

// When a pause ends: presses not yet read do not reach the game.
void forgetGamepadPresses();

} // namespace platform::sdl
