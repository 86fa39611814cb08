// Ways to play for those who cannot play the game as it was made: a slower
// game, fire without holding, and captions for what the sounds tell. None of
// them changes a rule: a slower game has the same frames, each longer, and
// the fire toggle changes only which keys the game reads as held, which is
// what the recording keeps.
#pragma once

#include "frontend/settings_table.h"
#include "platform/port_overlay.h"
#include "platform/replay_backend.h"

#include <cstdint>
#include <string>

namespace frontend {

// How long a frame lasts at `speed` per cent: 33 ms at 100, 66 at 50.
std::uint32_t frameLengthAt(int speed);

// " at 70 %" for a game not played at full speed, else empty.
std::string atSpeed(int speed);

// Makes the settings take effect: the frame's length, the fire mode, the
// captions.
void applyPlayerAids(const Settings& settings);

// The slowest speed of the game in progress, since gameBegins.
void gameBegins();
int slowestSpeed();

// Between the game's reads and the real devices: with the toggle on, a
// press of Space (what the fire key, the fire button and the right trigger
// give the game) or of the left mouse button starts firing, the next press
// stops it. Outside play it passes everything as it is.
class FireToggle final : public platform::replay::TappingBackend {
  public:
    explicit FireToggle(platform::Backend& inner) : TappingBackend(inner) {}

    HRESULT deviceState(platform::replay::DeviceKind kind, IDirectInputDevice7& real, DWORD bytes,
                        LPVOID state) override;
    HRESULT isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                      IDirectMusicSegmentState* state) override {
        return real.IsPlaying(segment, state);
    }
    // The music is not this backend's business.
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) override {
        return inner_.CoCreateInstance(clsid, outer, context, iid, out);
    }

    bool firing() const { return firing_; }
    void stop() { firing_ = false; }

  private:
    bool firing_ = false;
    bool keyWasDown_ = false;
    bool buttonWasDown_ = false;
};

// The one the game's devices go through, once playGames made it.
FireToggle* fireToggle();
void setFireToggle(FireToggle* toggle);
// The pause, the end of a game and Play again stop the firing.
void stopToggledFire();

// Captions: after each frame that counts, what the game's sounds told in
// it, read from the game's state: a weapon ready or lost as the score
// crosses a level, a weapon chosen or refused by its key, the music's new
// track. Each line stays about two seconds.
void captionsAfterFrame();
// A new game, or one watched: what was seen before is not a change.
void forgetCaptions();
// The line showing now, or empty.
const std::string& caption();
// The line in the picture, near the top: away from the score and the turret.
platform::MenuPicture captionPicture();

// The captions alone over a game shown by --replay.
class CaptionLayer final : public platform::PortOverlay {
  public:
    bool showing() override { return !caption().empty(); }
    platform::MenuPicture picture() const override { return captionPicture(); }
    void handle(const platform::MenuEvent&) override {}
    bool takesPointer() const override { return false; }
};

} // namespace frontend
