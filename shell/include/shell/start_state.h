// The game as start-up leaves it, kept so that another game can begin from
// exactly there without loading anything again.
#pragma once

#include <functional>

// Keeps every value the game changes in play as it is now: called once,
// after a complete start-up.
void keepStartState();
// Puts the kept values back, with an empty world and no music playing,
// and seeds the random numbers from the tick count as start-up does.
void restoreStartState();

// Runs when the loop has ended while the game still holds its window;
// true when another game is to be played. Without a handler: false.
void setBetweenGames(std::function<bool()> handler);
bool anotherGame();
