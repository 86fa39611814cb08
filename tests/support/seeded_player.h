// A seeded player for long runs of the real game. It hunts what it can
// reach, fires, switches weapons at random (now and then to one it has not
// unlocked), and steers the weapon level through every level in turn, up and
// down, so that over a long run every weapon is fired at every level. It
// sends its input as SDL events, the way a player's devices do, and never
// asks for the end screen.
//
// Nothing here allocates once play runs: a long run measures the game, not
// the player.
#pragma once

#include "game/behaviours.h"
#include "game/controls.h"
#include "game/entity.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"
#include "intercept.h"

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>

namespace longplay {

inline constexpr int FRAMES_PER_MINUTE = 1800; // 30 frames a second

class SeededPlayer {
  public:
    explicit SeededPlayer(std::uint32_t seed) : random_(seed) {}

    // Sends the input for the coming frame and empties the event queue as
    // the window's message pump would. Call before runFrame.
    void act() {
        ++frame_;
        Held next;
        // For the first twelve minutes it steers the level through every
        // level, a minute each: below the level it steers for, it hunts;
        // above it, or close to the points that would raise it, it turns low
        // and throws away shots that meet nothing on their way until the
        // level comes down. From then on it only hunts.
        const long minute = frame_ / FRAMES_PER_MINUTE;
        bool squander = false;
        if (minute < LEVEL_TOUR_LENGTH) {
            const int target = LEVEL_TOUR[minute];
            const int ceiling = levelThresholds[target < 6 ? target + 1 : 6] - 300;
            squander = level > target || (level == target && score > ceiling);
        }

        // A weapon key, held long enough to meet an open gate.
        if (weaponKeyFrames_ == 0 && chance(30)) {
            const int weapon = chance(5) ? pick(7) : pick(level + 1);
            weaponKey_ = chance(2) ? MAIN_ROW[weapon] : KEYPAD[weapon];
            weaponKeyFrames_ = 12;
        }
        if (weaponKeyFrames_ > 0) {
            next.weaponKey = weaponKey_;
            --weaponKeyFrames_;
        }

        float wanted = 0.0f;
        const bool aimed = squander || findTarget(wanted);
        int turn = 0;
        if (aimed) {
            if (wanted > aimAngle + angleStep / 2)
                turn = 1;
            else if (wanted < aimAngle - angleStep / 2)
                turn = -1;
        } else if (chance(4)) {
            turn = pick(2) == 0 ? -1 : 1;
        }
        bool fire = aimed && turn == 0 && (!squander || pathClear());
        if (!aimed && chance(40))
            fire = true; // a stray shot now and then
        if (fire) {
            // One of the two fire controls, kept while firing goes on.
            next.space = held_.space || (!held_.leftButton && chance(2));
            next.leftButton = !next.space;
        }
        if (turn != 0) {
            if (chance(2)) {
                next.right = turn > 0;
                next.left = turn < 0;
            } else {
                motion_ = turn * (1 + pick(30));
            }
        }
        send(next);
    }

    // Lets go of every key and button, so that frames from now on run with
    // no input at all.
    void letGo() { send(Held{}); }

    // Notes what the frame did. Call after runFrame.
    void observe() {
        std::size_t count = 0;
        for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next)
            ++count;
        entities_ = count;
        if (count > peak_)
            peak_ = count;
        // A shot is appended last in its frame and leaves the timer at 1.
        if (shotTimer == 1 && !entityList.empty() && entityList.last()->entity.behaviour == projectileBehaviour) {
            const Surface* picture = entityList.last()->entity.frames[0];
            for (int w = 0; w < 7; ++w)
                if (picture == &projectilePictures[w][0] && level >= 0 && level < 7)
                    ++shots_[level][w];
        }
    }

    std::size_t entities() const { return entities_; }
    std::size_t peakEntities() const { return peak_; }
    long shots(int atLevel, int weapon) const { return shots_[atLevel][weapon]; }
    bool firedEveryWeaponAtEveryLevel() const {
        for (int l = 0; l < 7; ++l)
            for (int w = 0; w <= l; ++w)
                if (shots_[l][w] == 0)
                    return false;
        return true;
    }

  private:
    // Minute by minute, the level the player steers for at first: up to the
    // top and back down.
    static constexpr int LEVEL_TOUR[] = {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1};
    static constexpr int LEVEL_TOUR_LENGTH = sizeof LEVEL_TOUR / sizeof LEVEL_TOUR[0];
    static constexpr int MOVING_LIMIT = 512;
    static constexpr SDL_Scancode MAIN_ROW[7] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                                 SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7};
    static constexpr SDL_Scancode KEYPAD[7] = {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                               SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6,
                                               SDL_SCANCODE_KP_7};

    struct Held {
        bool space = false;
        bool left = false;
        bool right = false;
        bool leftButton = false;
        SDL_Scancode weaponKey = SDL_SCANCODE_UNKNOWN;
    };

    bool chance(int oneIn) { return pick(oneIn) == 0; }
    int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

    static bool interceptAngle(const Entity& e, float& angle) {
        return scripted::interceptAngle(e.x + e.width / 2.0, e.y + e.height / 2.0, e.vx, e.vy, angle);
    }

    // Whether a shot fired now from the current angle leaves the screen
    // without meeting anything that moves on as it does now. Landed aliens
    // lie below every shot's path.
    bool pathClear() {
        int count = 0;
        for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next) {
            if (n->entity.vx == 0.0f && n->entity.vy == 0.0f)
                continue;
            if (count == MOVING_LIMIT)
                return false; // too busy to tell
            moving_[count++] = &n->entity;
        }
        const Entity& shot = projectileTemplates[currentWeapon];
        const double vx = -std::cos(double(aimAngle)) * 8.0;
        const double vy = -std::sin(double(aimAngle)) * 8.0;
        const double margin = 4.0;
        for (int t = 1; t < 120; ++t) {
            const double x = 295.0 + vx * t;
            const double y = 355.0 + vy * t;
            if (x < -shot.width || x > 640.0 || y < -shot.height || y > 480.0)
                return true;
            for (int i = 0; i < count; ++i) {
                const Entity& e = *moving_[i];
                const double ex = e.x + double(e.vx) * t;
                const double ey = e.y + double(e.vy) * t;
                if (ex - margin < x + shot.width && x - margin < ex + e.width && ey - margin < y + shot.height &&
                    y - margin < ey + e.height)
                    return false;
            }
        }
        return true;
    }

    // The lowest descending alien or parachute in reach, the nearest to
    // landing; else the first ship in reach.
    static bool findTarget(float& angle) {
        bool found = false;
        float lowest = -1.0e9f;
        for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next) {
            const Entity& e = n->entity;
            const bool descending =
                (e.behaviour == alienBehaviour && e.vy > 0.0f && e.vy < 6.0f) || e.behaviour == parachuteBehaviour;
            float a = 0.0f;
            if (descending && e.y < 340.0f && e.y > lowest && interceptAngle(e, a)) {
                lowest = e.y;
                angle = a;
                found = true;
            }
        }
        if (found)
            return true;
        for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next) {
            const Entity& e = n->entity;
            if (e.behaviour == shipBehaviour && e.x > 0.0f && interceptAngle(e, angle))
                return true;
        }
        return false;
    }

    static void key(SDL_Scancode scancode, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        SDL_PushEvent(&event);
    }

    void send(const Held& next) {
        auto change = [](bool was, bool now, SDL_Scancode scancode) {
            if (was != now)
                key(scancode, now);
        };
        change(held_.space, next.space, SDL_SCANCODE_SPACE);
        change(held_.left, next.left, SDL_SCANCODE_LEFT);
        change(held_.right, next.right, SDL_SCANCODE_RIGHT);
        if (held_.weaponKey != next.weaponKey) {
            if (held_.weaponKey != SDL_SCANCODE_UNKNOWN)
                key(held_.weaponKey, false);
            if (next.weaponKey != SDL_SCANCODE_UNKNOWN)
                key(next.weaponKey, true);
        }
        if (held_.leftButton != next.leftButton) {
            SDL_Event event{};
            event.type = next.leftButton ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = next.leftButton ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&event);
        }
        if (motion_ != 0) {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.xrel = motion_;
            SDL_PushEvent(&event);
            motion_ = 0;
        }
        held_ = next;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    std::mt19937 random_;
    long frame_ = 0;
    Held held_;
    SDL_Scancode weaponKey_ = SDL_SCANCODE_UNKNOWN;
    int weaponKeyFrames_ = 0;
    int motion_ = 0;
    std::size_t entities_ = 0;
    std::size_t peak_ = 0;
    long shots_[7][7]{};
    const Entity* moving_[MOVING_LIMIT]{};
};

} // namespace longplay
