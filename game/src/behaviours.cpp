#include "game/behaviours.h"

#include "game/controls.h"
#include "game/rules.h"
#include "game/score.h"
#include "game/world.h"

#include <cstdlib>

namespace {

constexpr float ALIEN_GROUND_LINE = 430.0f;
constexpr float SHIP_DROP_END = 590.0f;

// Strict on every side: an entity exactly on an edge is still on the screen.
bool offScreen(const Entity& entity) {
    return entity.x < static_cast<float>(-entity.width) || entity.x > static_cast<float>(SCREEN_WIDTH) ||
           entity.y < static_cast<float>(-entity.height) || entity.y > static_cast<float>(SCREEN_HEIGHT);
}

// Sums are formed in double so a size never rounds away against a position.
bool overlaps(const Entity& a, const Entity& b) {
    return static_cast<double>(a.x) + a.width > b.x && static_cast<double>(b.x) + b.width > a.x &&
           static_cast<double>(a.y) + a.height > b.y && static_cast<double>(b.y) + b.height > a.y;
}

} // namespace

std::int32_t shipBehaviour(Entity& ship) {
    if (offScreen(ship))
        return 1;
    if (ship.x < 0.0f || ship.x >= SHIP_DROP_END)
        return 0;
    if (rand() % alienDropChance != 0)
        return 0;

    const int kind = rand() % ALIEN_KINDS;
    Entity alien = alienTemplates[kind];
    alien.x = ship.x;
    alien.y = ship.y;
    alien.vx = 0.0f;
    alien.vy = static_cast<float>(rand() % descentSpeedCount + 1);
    entityList.append(alien);

    // Appended right after its alien: a hit on the parachute finds the alien
    // as its predecessor.
    Entity parachute = parachuteTemplate;
    parachute.x = ship.x;
    parachute.y = ship.y - 50.0f + 15.0f;
    parachute.vx = 0.0f;
    parachute.vy = alien.vy;
    entityList.append(parachute);
    return 0;
}

std::int32_t alienBehaviour(Entity& alien) {
    if (alien.y < ALIEN_GROUND_LINE)
        return 0;
    if (alien.vy == static_cast<float>(freeFallSpeed))
        return 1;
    alien.vy = 0.0f;
    return 0;
}

std::int32_t parachuteBehaviour(Entity& parachute) { return parachute.y >= ALIEN_GROUND_LINE ? 1 : 0; }

std::int32_t projectileBehaviour(Entity& projectile) {
    if (offScreen(projectile))
        return 1;

    EntityList::Node* const self = EntityList::nodeOf(projectile);
    EntityList::Node* hit = nullptr;
    for (EntityList::Node* node = entityList.first(); node != entityList.end(); node = node->next) {
        const Entity& other = node->entity;
        // The exact match is how the projectile passes over itself; it also
        // spares anything sharing its x or y this frame.
        if (node == self || other.x == projectile.x || other.y == projectile.y)
            continue;
        if (overlaps(other, projectile)) {
            hit = node;
            break;
        }
    }
    if (hit == nullptr)
        return 0;

    // The weapon selected now, not the one that fired.
    weaponSounds[currentWeapon][WEAPON_SOUND_IMPACT].play(0);

    Entity& target = hit->entity;
    if (target.behaviour == parachuteBehaviour && hit != entityList.first()) {
        Entity& below = hit->prev->entity;
        if (below.behaviour == alienBehaviour && below.vy > 0.0f)
            below.vy = static_cast<float>(freeFallSpeed);
    }

    if (target.behaviour == alienBehaviour || target.behaviour == parachuteBehaviour)
        addScore(SCORE_ALIEN_HIT);
    else if (target.behaviour == projectileBehaviour)
        addScore(SCORE_PROJECTILE_HIT);
    else if (target.behaviour == shipBehaviour)
        addScore(SCORE_SHIP_HIT);

    entityList.erase(hit);
    return 1;
}
