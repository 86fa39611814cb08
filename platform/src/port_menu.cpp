/*
 * Holds the one pause menu pointer; null means none is installed.
 */
#include "platform/port_menu.h"

namespace platform {

namespace {
PauseMenu* installed = nullptr;
} // namespace

void setPauseMenu(PauseMenu* menu) { installed = menu; }
PauseMenu* pauseMenu() { return installed; }

} // namespace platform
