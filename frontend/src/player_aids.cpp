#include "frontend/player_aids.h"

#include "frontend/best_games.h"
#include "frontend/speech.h"

#include "game/controls.h"
#include "game/frame.h"
#include "game/rules.h"
#include "game/score.h"
#include "game/world.h"
#include "shell/main_loop.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace frontend {

namespace {

bool toggleOn = false;
bool captionsOn = false;
int speedNow = platform::replay::FULL_SPEED;
int slowest = platform::replay::FULL_SPEED;
FireToggle* theToggle = nullptr;

constexpr BYTE DOWN = 0x80;
// Near the top of the picture: the score is at (300, 300), the turret below it.
constexpr int CAPTION_TOP = 40;

} // namespace

std::uint32_t frameLengthAt(int speed) {
    speed = std::clamp(speed, platform::replay::SLOWEST_SPEED, platform::replay::FULL_SPEED);
    return static_cast<std::uint32_t>((FRAME_MS * 100 + speed / 2) / speed);
}

std::string atSpeed(int speed) {
    return speed >= platform::replay::FULL_SPEED ? std::string() : " at " + std::to_string(speed) + " %";
}

void applyPlayerAids(const Settings& settings) {
    speedNow = settings.speed;
    slowest = std::min(slowest, speedNow);
    setFrameLength(frameLengthAt(speedNow));
    setAfterFrame(captionsAfterFrame);
    toggleOn = settings.fireToggle;
    captionsOn = settings.captions;
    speech().setOn(settings.speak);
    if (!captionsOn)
        forgetCaptions();
    if (!toggleOn)
        stopToggledFire();
}

void gameBegins() { slowest = speedNow; }
int slowestSpeed() { return slowest; }

FireToggle* fireToggle() { return theToggle; }
void setFireToggle(FireToggle* toggle) { theToggle = toggle; }

void stopToggledFire() {
    if (theToggle)
        theToggle->stop();
}

HRESULT FireToggle::deviceState(platform::replay::DeviceKind kind, IDirectInputDevice7& real, DWORD bytes,
                                LPVOID state) {
    using platform::replay::DeviceKind;
    const HRESULT hr = real.GetDeviceState(bytes, state);
    if (FAILED(hr) || !state)
        return hr;
    BYTE* fire = nullptr;
    bool* wasDown = nullptr;
    if (kind == DeviceKind::Keyboard && bytes == 256) {
        fire = static_cast<BYTE*>(state) + DIK_SPACE;
        wasDown = &keyWasDown_;
    } else if (kind == DeviceKind::Mouse && bytes == sizeof(DIMOUSESTATE2)) {
        fire = &static_cast<DIMOUSESTATE2*>(state)->rgbButtons[0];
        wasDown = &buttonWasDown_;
    } else {
        return hr;
    }
    const bool down = (*fire & DOWN) != 0;
    const bool pressed = down && !*wasDown;
    *wasDown = down;
    if (!toggleOn || gameState != STATE_PLAYING) {
        firing_ = false;
        return hr;
    }
    if (pressed)
        firing_ = !firing_;
    // The keyboard carries the firing; the button only starts it sooner
    // when it is the one pressed, the keyboard having been read first.
    if (kind == DeviceKind::Keyboard)
        *fire = firing_ ? DOWN : 0;
    else
        *fire = firing_ && pressed ? DOWN : 0;
    return hr;
}

namespace {

// What the game was like after the frame before.
struct Seen {
    GameState state = 0;
    std::int32_t level = 0, weapon = 0, track = 0, shotTimer = 0;
};
std::optional<Seen> seen;
std::string line;
std::uint32_t lineFrames = 0;

// The weapons' keys as the game reads them: the main keyboard's, the keypad's.
constexpr BYTE WEAPON_KEYS[WEAPON_COUNT][2] = {{DIK_1, DIK_NUMPAD1}, {DIK_2, DIK_NUMPAD2}, {DIK_3, DIK_NUMPAD3},
                                               {DIK_4, DIK_NUMPAD4}, {DIK_5, DIK_NUMPAD5}, {DIK_6, DIK_NUMPAD6},
                                               {DIK_7, DIK_NUMPAD7}};

std::string weapons(int from, int to, const char* what) {
    if (from == to)
        return "Weapon " + std::to_string(from + 1) + " " + what;
    return "Weapons " + std::to_string(std::min(from, to) + 1) + " to " + std::to_string(std::max(from, to) + 1) +
           " " + what;
}

void say(std::string text) {
    line = std::move(text);
    // About two seconds, whatever the speed.
    lineFrames = std::max<std::uint32_t>(1, (2000 + frameLength() / 2) / frameLength());
}

} // namespace

void forgetCaptions() {
    seen.reset();
    line.clear();
    lineFrames = 0;
}

const std::string& caption() { return line; }

void captionsAfterFrame() {
    if (!captionsOn)
        return;
    if (lineFrames > 0 && --lineFrames == 0)
        line.clear();
    const Seen now{gameState, level, currentWeapon, currentTrack, shotTimer};
    const std::optional<Seen> before = std::exchange(seen, now);
    if (!before || before->state != STATE_PLAYING)
        return;
    // In the order the frame made its sounds: the hits' and the shot's
    // levels, then the weapon keys, each line replacing the one before.
    if (now.level > before->level)
        say(weapons(before->level + 1, now.level, "ready"));
    else if (now.level < before->level)
        say(weapons(before->level, now.level + 1, "lost"));
    // The keys counted only where the frame's controls were open to them.
    if (before->shotTimer >= shotCooldown) {
        for (int w = 0; w < WEAPON_COUNT; ++w) {
            if (!((mediaContext.keyboardState[WEAPON_KEYS[w][0]] | mediaContext.keyboardState[WEAPON_KEYS[w][1]]) &
                  DOWN))
                continue;
            if (now.level >= w)
                say("Weapon " + std::to_string(w + 1));
            else
                say("Weapon " + std::to_string(w + 1) + " not yet: " +
                    groupedNumber(std::max<std::int64_t>(1, std::int64_t{levelThresholds[w]} - score)) + " points");
        }
    }
    if (now.track != before->track)
        say("Music: track " + std::to_string(now.track + 1));
}

platform::MenuPicture captionPicture() {
    platform::MenuPicture p;
    if (line.empty())
        return p;
    // The font at twice its size is about 14 pixels a letter.
    const int width = static_cast<int>(line.size()) * 14 + 24;
    p.boxes.push_back({320 - width / 2, CAPTION_TOP - 6, width, 40, 0x000000});
    p.texts.push_back({320, CAPTION_TOP, line, 0xFFFFFF, platform::MenuText::Align::Centre, 2});
    return p;
}

} // namespace frontend
