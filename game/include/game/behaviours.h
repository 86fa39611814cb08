// What each kind of entity does every frame.
#pragma once

#include "game/entity.h"

std::int32_t shipBehaviour(Entity& ship);
std::int32_t alienBehaviour(Entity& alien);
std::int32_t parachuteBehaviour(Entity& parachute);
std::int32_t projectileBehaviour(Entity& projectile);
