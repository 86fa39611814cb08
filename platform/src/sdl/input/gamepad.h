// Game controllers as the keys the game reads: SDL's game-controller layer
// with its built-in mappings and those of SDL_GAMECONTROLLERCONFIG; a
// controller may come or go at any time.
//
// Each action's button, as the player's controls say (by default D-pad
// left/right, A, B, the shoulder buttons and Start), gives its key code:
// held for as long as it is held, the previous / next weapon for one read.
// The left stick past its dead zone holds the arrow keys, the right trigger
// Space and Back Esc, whatever the controls. The pause's button pauses and
// resumes, and nothing pressed meanwhile acts afterwards; a controller that
// goes away pauses. While the pause's menu is open the buttons and the
// stick are the menu's (see menuEventOf).
#pragma once

#include "platform/port_menu.h"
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

// While on, a press or a move of any controller ends a wait for SDL's
// events at once (SDL itself reads the controllers only when asked).
// Turned on before the controllers are read for the last time ahead of the
// wait, nothing pressed in between is missed.
void wakeOnControllers(bool on);

// What a controller event asks of the pause and the window; the message
// pump, which owns them, carries it out.
enum class GamepadPause { None, Pause, Toggle, Mute, Screenshot, FullScreen };

// What the message pump does with controller events: opens and closes
// controllers and notes presses that read as keys once.
GamepadPause gamepadEvent(const SDL_Event& event);

// A controller event as the pause's menu takes it: the D-pad and the left
// stick move, the choose button chooses, the back button and Back go back,
// X clears, Start resumes; any button is also given as itself, to be bound.
// False for events the menu has no use for (the stick within its dead zone,
// or still held the same way, or along its other axis).
bool menuEventOf(const SDL_Event& event, platform::MenuEvent& out);

// The device a press came from, for the words of the screens: a key, a
// mouse button or the wheel, or a controller's button or stick (the
// pointer's motion alone changes nothing).
void noteUse(const SDL_Event& event);

// A direction the D-pad or the stick still holds in a menu, given again
// after 0.3 s and then every 0.1 s; false when none is due. Asked at each
// pump while a menu shows.
bool menuRepeat(platform::MenuEvent& out);
// No menu shows: a direction held now starts its delay afresh in the next.
void forgetMenuRepeat();
// Milliseconds until the next repeat is due (0: now), -1 when nothing is held.
int menuRepeatDue();

// Adds the keys the controllers hold, and those pressed once since the last
// call, to a 256-byte key state that holds the keyboard's own keys. Again,
// those the last call took count once more: the read is made again in its
// place.
void addGamepadKeys(BYTE* keys, bool again = false);

// Whether a controller is open now.
bool gamepadOpen();

// When a pause ends: presses not yet read do not reach the game.
void forgetGamepadPresses();

} // namespace platform::sdl
