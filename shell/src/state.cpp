#include "shell/state.h"

std::int32_t classRegistered = 0;
std::int32_t windowCreated = 0;
// Zeroed, so a run that ends before taking any message exits with 0.
MSG lastMessage{};
bool gameShutDown = false;

void resetShellForTests() {
    classRegistered = 0;
    windowCreated = 0;
    lastMessage = MSG{};
    gameShutDown = false;
}
