// Input state tables: pointers into the media context's state blocks, valid
// after MediaContext::initInput has succeeded, refreshed by pollInput.
#pragma once

#include "media/media_context.h"

extern BYTE* keyState[256];
extern BYTE* mouseButtonState[8];
extern BYTE* joyButtonState[128];
extern LONG* axisState[39];
extern LONG mouseDeltaX;
extern LONG mouseDeltaY;
extern LONG mouseDeltaZ;

// True when the key's state byte has its high bit set.
inline bool keyDown(int code) { return (*keyState[code] & 0x80) != 0; }
inline bool mouseButtonDown(int button) { return (*mouseButtonState[button] & 0x80) != 0; }
