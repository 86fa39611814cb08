// Shutdown: every loaded asset back, then the media context.
#pragma once

// Safe to run again, or after a start-up that stopped half-way: only what is
// held is released. Always returns 0.
int shutdownGame();
