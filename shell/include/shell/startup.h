// Start-up: from a fresh process to the first frame.
#pragma once

int startGame();
