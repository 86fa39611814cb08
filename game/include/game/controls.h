// Aiming, firing and weapon selection.
#pragma once

#include <cstdint>

extern float aimAngle;
extern std::int32_t aimX;
extern std::int32_t aimY;
extern std::int32_t currentWeapon;

void handleControls();
void selectWeapon(int weapon);
