#include "game/controls.h"

#include "game/frame.h"
#include "game/rules.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"

#include <algorithm>
#include <cmath>

float aimAngle = AIM_START_ANGLE;
std::int32_t aimX = AIM_START_X;
std::int32_t aimY = AIM_START_Y;
std::int32_t currentWeapon = 0;

namespace {

constexpr double WEAPON_SHOT_SPEED = 8.0;

constexpr BYTE WEAPON_MAIN_KEYS[WEAPON_COUNT] = {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7};
constexpr BYTE WEAPON_KEYPAD_KEYS[WEAPON_COUNT] = {DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4,
                                                   DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7};
// A controller's shoulder buttons: its player has no number keys.
constexpr BYTE PREVIOUS_WEAPON_KEY = DIK_PREVTRACK;
constexpr BYTE NEXT_WEAPON_KEY = DIK_NEXTTRACK;

void updateAimPoint() {
    const double angle = aimAngle;
    aimX = static_cast<std::int32_t>(static_cast<double>(AIM_PIVOT_X) - std::cos(angle) * AIM_RADIUS);
    aimY = static_cast<std::int32_t>(static_cast<double>(AIM_PIVOT_Y) - std::sin(angle) * AIM_RADIUS);
}

void fire() {
    weaponSounds[currentWeapon][WEAPON_SOUND_FIRE].play(0);

    const double angle = aimAngle;
    Entity shot = projectileTemplates[currentWeapon];
    shot.x = AIM_PIVOT_X;
    shot.y = AIM_PIVOT_Y;
    shot.vx = static_cast<float>(-std::cos(angle) * WEAPON_SHOT_SPEED);
    shot.vy = static_cast<float>(-std::sin(angle) * WEAPON_SHOT_SPEED);
    entityList.append(shot);

    shotTimer = 0;
    addScore(shotCosts[level]);
}

} // namespace

void handleControls() {
    // Compared once: a shot resets the timer, and the weapon keys of the same
    // frame still count.
    if (shotTimer >= shotCooldown) {
        if (keyDown(DIK_ESCAPE) || mouseButtonDown(1))
            gameState = STATE_END_SCREEN;
        if (keyDown(DIK_SPACE) || mouseButtonDown(0))
            fire();
        for (int weapon = 0; weapon < WEAPON_COUNT; ++weapon) {
            if (keyDown(WEAPON_MAIN_KEYS[weapon]) || keyDown(WEAPON_KEYPAD_KEYS[weapon]))
                selectWeapon(weapon);
        }
    }
    // Stepped from the weapon in use, whatever the score did to it. Not held
    // back by the cooldown: a press lasts one frame, and would mostly be lost
    // while fire is held.
    if (keyDown(PREVIOUS_WEAPON_KEY))
        selectWeapon(std::max(currentWeapon - 1, 0));
    if (keyDown(NEXT_WEAPON_KEY))
        selectWeapon(std::min(currentWeapon + 1, WEAPON_COUNT - 1));

    // Only the sign of the motion counts: at most one step each way a frame.
    const LONG motion = mouseDeltaX;
    if (keyDown(DIK_RIGHT) || motion > 0) {
        if (aimAngle < maxAngle) {
            aimAngle = aimAngle + angleStep;
            updateAimPoint();
        }
    }
    if (keyDown(DIK_LEFT) || motion < 0) {
        if (aimAngle > 0.0f) {
            aimAngle = aimAngle - angleStep;
            updateAimPoint();
        }
    }
}

void selectWeapon(int weapon) {
    if (weapon >= 0 && weapon < WEAPON_COUNT && level >= weapon) {
        weaponSounds[weapon][WEAPON_SOUND_LOAD].play(0);
        currentWeapon = weapon;
    } else {
        // Weapon 0's firing sound doubles as the refusal.
        weaponSounds[0][WEAPON_SOUND_FIRE].play(0);
    }
}
