// A game world on doubles: the display, the pictures, the sounds, the music
// and the input devices are mocks that record what the game does with them.
#pragma once

#include "game/behaviours.h"
#include "game/controls.h"
#include "game/entity.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"
#include "mock_backend.h"
#include "mock_com.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace gametest {

using platform::testing::MockBackend;
using platform::testing::MockInputDevice;
using platform::testing::MockPerformance;
using platform::testing::MockSegment;
using platform::testing::MockSoundBuffer;
using platform::testing::MockSurface;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Picture sizes. Ships are wider than 148 so a new one survives its first
// frame; frame 5 of weapon 0 differs from frame 0 in size.
inline constexpr int ALIEN_W = 40, ALIEN_H = 30;
inline constexpr int CHUTE_W = 40, CHUTE_H = 30;
inline constexpr int SP_W = 16, SP_H = 16;
inline constexpr int SP5_W = 24, SP5_H = 20;
inline constexpr int SHOT_W = 20, SHOT_H = 20;
inline constexpr int SHIP_W = 160, SHIP_H = 50;
inline constexpr int CROSSHAIR_W = 21, CROSSHAIR_H = 21;

// One picture copied to the back buffer, with the name it was registered under and its destination
// rectangle. Colour fills are not recorded here but counted in fills.
struct Draw {
    std::string source;
    RECT rect;
    DWORD flags;
};

// One text output, with the colour that was set last before it.
struct Text {
    std::string text;
    int x;
    int y;
    COLORREF colour;
};

// The game keeps its state in globals, so SetUp points those globals at mocks owned by this object
// and TearDown clears them again before the mocks are destroyed. A derived fixture that overrides
// SetUp has to call this one first.
class GameFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        resetGameForTests();
        scoreColour = 0xC864;

        ON_CALL(display, Blt(_, _, _, _, _))
            .WillByDefault(Invoke([this](RECT* rect, IDirectDrawSurface7* source, RECT*, DWORD flags, DDBLTFX*) {
                // Fills and pictures use the same call; the flag separates them, so clearing the
                // screen never shows up in draws.
                if ((flags & DDBLT_COLORFILL) != 0)
                    ++fills;
                else
                    draws.push_back({nameOf(source), rect != nullptr ? *rect : RECT{}, flags});
                return DD_OK;
            }));
        ON_CALL(display, GetDC(_)).WillByDefault(DoAll(SetArgPointee<0>(fakeDc()), Return(DD_OK)));
        ON_CALL(primary, IsLost()).WillByDefault(Return(DD_OK));
        // Each flip of the primary surface stands for one frame shown.
        ON_CALL(primary, Flip(_, _)).WillByDefault(Invoke([this](IDirectDrawSurface7*, DWORD) {
            ++presents;
            return DD_OK;
        }));
        ON_CALL(backend, SetTextColor(_, _)).WillByDefault(Invoke([this](HDC, COLORREF colour) {
            textColour = colour;
            return COLORREF{0};
        }));
        // The text is taken with its length, so the record does not depend on a terminating zero.
        ON_CALL(backend, TextOutA(_, _, _, _, _)).WillByDefault(Invoke([this](HDC, int x, int y, LPCSTR text, int n) {
            texts.push_back({std::string(text, static_cast<std::size_t>(n)), x, y, textColour});
            return TRUE;
        }));

        // Drawing goes to the back buffer mock and presenting to the primary one, which keeps the
        // two kinds of call apart.
        mediaContext.primarySurface = &primary;
        mediaContext.backBuffer = &display;
        displaySurface.owner = &mediaContext;
        displaySurface.surface = &display;
        displaySurface.width = 640;
        displaySurface.height = 480;

        // Input as the media library publishes it: tables into the context's
        // state blocks, refreshed from the devices by each poll.
        std::memset(keys, 0, sizeof keys);
        mouse = DIMOUSESTATE2{};
        // The poll fetches its state here, so a key set in the fixture reaches the game with the
        // next frame. The requested size must not exceed the 256 bytes of keys.
        ON_CALL(keyboard, GetDeviceState(_, _)).WillByDefault(Invoke([this](DWORD size, LPVOID out) {
            std::memcpy(out, keys, size);
            return DI_OK;
        }));
        ON_CALL(mouseDevice, GetDeviceState(_, _)).WillByDefault(Invoke([this](DWORD size, LPVOID out) {
            std::memcpy(out, &mouse, size);
            return DI_OK;
        }));
        mediaContext.keyboardDevice = &keyboard;
        mediaContext.mouseDevice = &mouseDevice;
        std::memset(mediaContext.keyboardState, 0, sizeof mediaContext.keyboardState);
        mediaContext.mouseState = DIMOUSESTATE2{};
        // The tables hold pointers into the context's state blocks, so they are set once; a poll
        // or publishInput overwrites the bytes in place and the game sees the new state through
        // them.
        for (int i = 0; i < 256; ++i)
            keyState[i] = &mediaContext.keyboardState[i];
        for (int i = 0; i < 8; ++i)
            mouseButtonState[i] = &mediaContext.mouseState.rgbButtons[i];
        // A plain value and not a pointer into the state block, so it has to be updated separately
        // whenever the mouse state is.
        mouseDeltaX = 0;

        // The order matches the second index of weaponSounds: 0 fire, 1 impact, 2 load. Together
        // with the weapon number it gives labels such as "load3".
        static const char* const slotNames[3] = {"fire", "impact", "load"};
        for (int w = 0; w < 7; ++w) {
            for (int s = 0; s < 3; ++s) {
                const std::string label = slotNames[s] + std::to_string(w);
                // The label is captured by value because it goes out of scope with the loop, long
                // before the game plays the sound.
                ON_CALL(sounds[w][s], Play(_, _, _)).WillByDefault(Invoke([this, label](DWORD, DWORD, DWORD) {
                    played.push_back(label);
                    return DS_OK;
                }));
                weaponSounds[w][s].context = &mediaContext;
                weaponSounds[w][s].buffer = &sounds[w][s];
            }
        }

        // Music keeps playing unless a test says otherwise, so no frame draws
        // a random track number behind a test's back.
        ON_CALL(performance, IsPlaying(_, _))
            .WillByDefault(Invoke([this](IDirectMusicSegment*, IDirectMusicSegmentState*) { return musicAnswer; }));
        ON_CALL(performance, PlaySegment(_, _, _, _))
            .WillByDefault(
                Invoke([this](IDirectMusicSegment* segment, DWORD, REFERENCE_TIME, IDirectMusicSegmentState**) {
                    // Records the track number by comparing addresses; -1 would reveal a segment
                    // that belongs to neither track.
                    startedTracks.push_back(segment == &segments[0] ? 0 : segment == &segments[1] ? 1 : -1);
                    return S_OK;
                }));
        for (int t = 0; t < 2; ++t) {
            musicTracks[t].context = &mediaContext;
            musicTracks[t].performance = &performance;
            musicTracks[t].segment = &segments[t];
            musicTracks[t].segmentState = nullptr;
        }

        // Pictures come before templates, since wiring copies the width and height of the first
        // picture into the entity.
        setPictures();
        wireTemplates();
    }

    // The globals outlast the fixture, while the mocks they point to do not. Everything SetUp or a
    // test has connected is set back to its default here, so the next test cannot reach a
    // destroyed mock.
    void TearDown() override {
        resetGameForTests();
        for (Entity* e : allTemplates())
            *e = Entity{};
        for (Surface* s : allPictures())
            *s = Surface{};
        // The end-screen pictures are not part of allPictures. SetUp leaves them empty and only
        // some tests fill them, but they are cleared every time.
        for (Surface& s : endLinePictures)
            s = Surface{};
        endPicture = Surface{};
        displaySurface = Surface{};
        for (auto& group : weaponSounds)
            for (SoundEffect& sound : group)
                sound = SoundEffect{};
        for (MusicTrack& track : musicTracks)
            track = MusicTrack{};
        mediaContext = MediaContext{};
        for (auto& entry : keyState)
            entry = nullptr;
        for (auto& entry : mouseButtonState)
            entry = nullptr;
        mouseDeltaX = 0;
    }

    // No device context stands behind this handle; it is only passed on to backend mocks that
    // ignore it.
    static HDC fakeDc() { return reinterpret_cast<HDC>(std::uintptr_t{0x2000}); }

    // --- pictures -------------------------------------------------------

    void picture(Surface& slot, const std::string& name, int width, int height) {
        // Every call takes a fresh mock, even for a slot that already has one, and nothing checks
        // the end of the array.
        MockSurface* mock = &pictureMocks[nextPicture++];
        slot.surface = mock;
        slot.width = width;
        slot.height = height;
        // Draws are identified by the address of the mock, so a picture has to be registered here
        // to appear under its name.
        names[mock] = name;
    }

    void setPictures() {
        for (int k = 0; k < 11; ++k)
            picture(alienPictures[k], "alien" + std::to_string(k), ALIEN_W, ALIEN_H);
        picture(parachutePicture, "parachute", CHUTE_W, CHUTE_H);
        for (int f = 0; f < 16; ++f)
            picture(projectilePictures[0][f], "sp" + std::to_string(f), f == 5 ? SP5_W : SP_W, f == 5 ? SP5_H : SP_H);
        // Only weapon 0 is animated; the other weapons use just the first slot of their row.
        for (int w = 1; w < 7; ++w)
            picture(projectilePictures[w][0], "shot" + std::to_string(w), SHOT_W, SHOT_H);
        for (int k = 0; k < 4; ++k)
            picture(shipPictures[k], "ship" + std::to_string(k), SHIP_W, SHIP_H);
        picture(crosshairPicture, "crosshair", CROSSHAIR_W, CROSSHAIR_H);
        picture(backgroundPicture, "background", 640, 480);
    }

    // The pictures must lie next to each other in one array, as frames 0 to count - 1 are taken by
    // address from the first. The entity's bounds come from the first picture alone, whatever the
    // size of the later ones.
    static void wire(Entity& entity, Surface* first, int count, Behaviour behaviour) {
        entity.frameCount = count;
        for (int i = 0; i < count; ++i)
            entity.frames[i] = first + i;
        entity.behaviour = behaviour;
        entity.width = first->width;
        entity.height = first->height;
    }

    static void wireTemplates() {
        for (int k = 0; k < 11; ++k)
            wire(alienTemplates[k], &alienPictures[k], 1, alienBehaviour);
        wire(parachuteTemplate, &parachutePicture, 1, parachuteBehaviour);
        // The 16 frames are the whole first row of the projectile pictures, in order.
        wire(projectileTemplates[0], &projectilePictures[0][0], 16, projectileBehaviour);
        for (int w = 1; w < 7; ++w)
            wire(projectileTemplates[w], &projectilePictures[w][0], 1, projectileBehaviour);
        for (int k = 0; k < 4; ++k)
            wire(shipTemplates[k], &shipPictures[k], 1, shipBehaviour);
    }

    static std::vector<Entity*> allTemplates() {
        std::vector<Entity*> all;
        for (Entity& e : alienTemplates)
            all.push_back(&e);
        all.push_back(&parachuteTemplate);
        for (Entity& e : projectileTemplates)
            all.push_back(&e);
        for (Entity& e : shipTemplates)
            all.push_back(&e);
        return all;
    }

    // Covers the pictures that setPictures fills plus the unused slots of the other projectile
    // rows.
    static std::vector<Surface*> allPictures() {
        std::vector<Surface*> all;
        for (Surface& s : alienPictures)
            all.push_back(&s);
        all.push_back(&parachutePicture);
        for (auto& row : projectilePictures)
            for (Surface& s : row)
                all.push_back(&s);
        for (Surface& s : shipPictures)
            all.push_back(&s);
        all.push_back(&crosshairPicture);
        all.push_back(&backgroundPicture);
        return all;
    }

    // Null gives "none" and an unregistered surface gives "unknown", so an unexpected source makes
    // a comparison fail with a readable name instead of crashing.
    std::string nameOf(IDirectDrawSurface7* surface) const {
        if (surface == nullptr)
            return "none";
        const auto found = names.find(surface);
        return found != names.end() ? found->second : "unknown";
    }

    // --- the world ------------------------------------------------------

    static Entity& spawn(const Entity& from, float x, float y, float vx = 0.0f, float vy = 0.0f) {
        // Works on a copy, so the template keeps its values for later spawns.
        Entity copy = from;
        copy.x = x;
        copy.y = y;
        copy.vx = vx;
        copy.vy = vy;
        entityList.append(copy);
        // Refers to the element inside the list, not to the local copy, so a test can go on
        // changing it; it is valid until that element is erased.
        return entityList.last()->entity;
    }

    // Lists the elements in the order the pass visits them. The pointers lead into the list and
    // become invalid when their element is erased.
    static std::vector<Entity*> world() {
        std::vector<Entity*> all;
        for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next)
            all.push_back(&n->entity);
        return all;
    }

    // The behaviour pointer decides the kind, not the picture. An alien whose behaviour a test has
    // replaced is therefore "none" or "other".
    static std::string kindOf(const Entity& e) {
        if (e.behaviour == shipBehaviour)
            return "ship";
        if (e.behaviour == alienBehaviour)
            return "alien";
        if (e.behaviour == parachuteBehaviour)
            return "parachute";
        if (e.behaviour == projectileBehaviour)
            return "projectile";
        return e.behaviour == nullptr ? "none" : "other";
    }

    static std::vector<std::string> kinds() {
        std::vector<std::string> all;
        for (Entity* e : world())
            all.push_back(kindOf(*e));
        return all;
    }

    // Puts the game at a given level and score without playing a sound.
    static void setScore(std::int32_t value, std::int32_t newLevel, std::int32_t weapon) {
        // Writes the three values directly, so they need not agree with the scoring rules: a test
        // may ask for level 6 with only 1500 points.
        score = value;
        level = newLevel;
        currentWeapon = weapon;
    }

    // --- input ----------------------------------------------------------

    void press(int key) { keys[key] = 0x80; }
    // Like the other three input helpers, this changes only the fixture's copy; the game notices
    // at the next poll or publishInput. A pressed key or button has the high bit set, as
    // DirectInput reports it.
    void release(int key) { keys[key] = 0; }
    void pressButton(int button) { mouse.rgbButtons[button] = 0x80; }
    void releaseButton(int button) { mouse.rgbButtons[button] = 0; }

    // For tests that call handleControls or showEndScreen without a poll.
    void publishInput() {
        std::memcpy(mediaContext.keyboardState, keys, sizeof keys);
        mediaContext.mouseState = mouse;
        // Repeats what a poll does for the movement, which the game reads from this variable.
        mouseDeltaX = mouse.lX;
    }

    std::vector<Draw> drawsOf(const std::string& prefix) const {
        std::vector<Draw> found;
        for (const Draw& d : draws)
            if (d.source.rfind(prefix, 0) == 0)
                found.push_back(d);
        return found;
    }

    // Forgets what was recorded but leaves the world, the input and the music answer as they are,
    // so a test can examine a single later frame.
    void clearRecords() {
        draws.clear();
        texts.clear();
        played.clear();
        startedTracks.clear();
        fills = 0;
        presents = 0;
    }

    NiceMock<MockBackend> backend;
    // Declared after the backend it refers to, so it is destroyed first and never outlives the
    // mock.
    platform::ScopedBackend guard{backend};
    NiceMock<MockSurface> display;
    NiceMock<MockSurface> primary;
    // setPictures uses 40 of these: 11 aliens, the parachute, 16 + 6 projectiles, 4 ships, the
    // crosshair and the background. The remaining 8 are enough for the end picture and its five
    // lines; raise the number when adding more.
    NiceMock<MockSurface> pictureMocks[48];
    int nextPicture = 0;
    std::map<const IDirectDrawSurface7*, std::string> names;
    NiceMock<MockInputDevice> keyboard;
    NiceMock<MockInputDevice> mouseDevice;
    NiceMock<MockSoundBuffer> sounds[7][3];
    NiceMock<MockPerformance> performance;
    NiceMock<MockSegment> segments[2];

    BYTE keys[256]{};
    DIMOUSESTATE2 mouse{};
    // The answer to the question whether music is playing: S_OK for yes, S_FALSE for ended. A test
    // may also set an error code.
    HRESULT musicAnswer = S_OK;
    COLORREF textColour = 0;

    std::vector<Draw> draws;
    std::vector<Text> texts;
    std::vector<std::string> played;
    std::vector<int> startedTracks;
    int fills = 0;
    int presents = 0;
};

// A seed whose first rand() % 100 is 0, so a ship in the drop window drops.
inline unsigned seedForDrop() {
    // Tries seeds in turn because the sequence of rand() depends on the C library, so a fixed seed
    // would not be portable. The search has already used up the zero it found: the caller must
    // pass the result to srand again before the game draws.
    for (unsigned seed = 1;; ++seed) {
        srand(seed);
        if (rand() % 100 == 0)
            return seed;
    }
}

} // namespace gametest
