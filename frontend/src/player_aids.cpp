#include "frontend/player_aids.h"

#include "game/frame.h"
#include "game/rules.h"
#include "shell/main_loop.h"

#include <algorithm>
#include <cstring>

namespace frontend {

namespace {

bool toggleOn = false;
int speedNow = platform::replay::FULL_SPEED;
int slowest = platform::replay::FULL_SPEED;
FireToggle* theToggle = nullptr;

constexpr BYTE DOWN = 0x80;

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
    toggleOn = settings.fireToggle;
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

} // namespace frontend
