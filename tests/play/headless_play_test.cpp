// A whole game on the real backend, headless: start-up from the built asset
// folder, a scripted player pushing SDL key and mouse events, and the real
// frame function called in a loop. Every frame is compared with a model of
// the game's rules that this file works out on its own.
//
// The music clock runs in real time, so when a track ends depends on how fast
// the machine plays the frames. The model does not guess it: it is told what
// the game heard when it asked whether its track still played, and works out
// the rest (which track is asked about, the draw and the track started).
#include "game/behaviours.h"
#include "game/controls.h"
#include "game/entity.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"
#include "intercept.h"
#include "media/input.h"
#include "media/music_track.h"
#include "sdl_events.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "whole_game.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace platform::testing;

constexpr unsigned SEED = 4242;
// The player asks for the end screen from this playing frame on.
constexpr int END_REQUEST = 3000;
constexpr int FRAME_LIMIT = END_REQUEST + 40;

// --- input, as a player's devices send it -----------------------------------

struct Input {
    std::set<int> keys;
    bool leftButton = false;
    bool rightButton = false;
    LONG motion = 0;
};

SDL_Scancode scancodeOf(int key) {
    switch (key) {
    case DIK_ESCAPE:
        return SDL_SCANCODE_ESCAPE;
    case DIK_SPACE:
        return SDL_SCANCODE_SPACE;
    case DIK_LEFT:
        return SDL_SCANCODE_LEFT;
    case DIK_RIGHT:
        return SDL_SCANCODE_RIGHT;
    case DIK_1:
        return SDL_SCANCODE_1;
    case DIK_2:
        return SDL_SCANCODE_2;
    case DIK_3:
        return SDL_SCANCODE_3;
    case DIK_4:
        return SDL_SCANCODE_4;
    case DIK_5:
        return SDL_SCANCODE_5;
    case DIK_6:
        return SDL_SCANCODE_6;
    case DIK_7:
        return SDL_SCANCODE_7;
    case DIK_NUMPAD1:
        return SDL_SCANCODE_KP_1;
    case DIK_NUMPAD2:
        return SDL_SCANCODE_KP_2;
    case DIK_NUMPAD3:
        return SDL_SCANCODE_KP_3;
    case DIK_NUMPAD4:
        return SDL_SCANCODE_KP_4;
    case DIK_NUMPAD5:
        return SDL_SCANCODE_KP_5;
    case DIK_NUMPAD6:
        return SDL_SCANCODE_KP_6;
    case DIK_NUMPAD7:
        return SDL_SCANCODE_KP_7;
    default:
        return SDL_SCANCODE_UNKNOWN;
    }
}

// Sends what changed since the previous frame, as a player's devices would,
// then empties the queue the way the window's message pump does.
void play(const Input& now, const Input& before) {
    for (int key : before.keys)
        if (!now.keys.count(key))
            pushKey(scancodeOf(key), false);
    for (int key : now.keys)
        if (!before.keys.count(key))
            pushKey(scancodeOf(key), true);
    if (now.leftButton != before.leftButton)
        pushButton(SDL_BUTTON_LEFT, now.leftButton);
    if (now.rightButton != before.rightButton)
        pushButton(SDL_BUTTON_RIGHT, now.rightButton);
    if (now.motion != 0)
        pushMotion(static_cast<int>(now.motion));
    drainEvents();
}

// --- picture sizes, read from the bitmap files themselves --------------------

struct Size {
    int w = 0;
    int h = 0;
};

Size bitmapSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[26]{};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_TRUE(file.good()) << path;
    auto i32 = [&](int o) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(header[o]) | header[o + 1] << 8 |
                                         header[o + 2] << 16 | static_cast<std::uint32_t>(header[o + 3]) << 24);
    };
    return {i32(18), std::abs(i32(22))};
}

struct Sizes {
    Size ship[4], alien[11], chute, shot[7];
};

Sizes sizesFromFiles() {
    static const char* const ships[4] = {"spaceship2", "BlueSS", "GreenSS", "OrangeSS"};
    static const char* const aliens[11] = {"A-claw",  "A-frog", "A-head", "A-hop",     "A-werid", "A-blob",
                                           "A-thumb", "A-hand", "A-fish", "A-eyewing", "A-ball"};
    static const char* const shots[7] = {"Sp1",     "IMac",    "selfdoubt",    "skoolfud",
                                         "beetleg", "weapone", "AssultPenguin"};
    auto size = [](const std::string& name) { return bitmapSize("./Graphics/" + name + ".bmp"); };
    Sizes s;
    for (int k = 0; k < 4; ++k)
        s.ship[k] = size(ships[k]);
    for (int k = 0; k < 11; ++k)
        s.alien[k] = size(aliens[k]);
    s.chute = size("parachute");
    for (int w = 0; w < 7; ++w)
        s.shot[w] = size(shots[w]);
    return s;
}

// --- the model -----------------------------------------------------------------

enum Kind { SHIP, ALIEN, CHUTE, SHOT };

struct Body {
    Kind kind;
    int variant; // ship kind, alien kind or weapon
    float x, y, vx, vy;
    int w, h;
    int frame, frames;
};

struct Snapshot {
    int state, score, level, weapon, aimX, aimY, shotTimer, shipTimer, running;
    float angle;
    std::vector<Body> bodies;
    // What the frame asked of the music and started, in order.
    std::string music;
};

std::string describe(const Snapshot& s) {
    static const char* const names[4] = {"ship", "alien", "parachute", "projectile"};
    char line[256];
    std::snprintf(line, sizeof line,
                  "state %d score %d level %d weapon %d aim %.9g (%d, %d) shotTimer %d shipTimer %d running %d\n",
                  s.state, s.score, s.level, s.weapon, static_cast<double>(s.angle), s.aimX, s.aimY, s.shotTimer,
                  s.shipTimer, s.running);
    std::string text = line;
    for (const Body& b : s.bodies) {
        std::snprintf(line, sizeof line, "%s%d at (%.9g, %.9g) moving (%.9g, %.9g) size %dx%d frame %d/%d\n",
                      names[b.kind], b.variant, static_cast<double>(b.x), static_cast<double>(b.y),
                      static_cast<double>(b.vx), static_cast<double>(b.vy), b.w, b.h, b.frame, b.frames);
        text += line;
    }
    if (!s.music.empty())
        text += "music:" + s.music + "\n";
    return text;
}

// The rules of play, worked out independently of the game's code.
class Model {
  public:
    explicit Model(const Sizes& sizes) : sizes_(sizes) {}

    // `heard`: the answers the game got, in this frame, to whether its track
    // still played.
    void frame(const Input& in, const std::vector<bool>& heard) {
        music_.clear();
        heard_ = &heard;
        switch (state_) {
        case STATE_PLAYING:
            playFrame();
            controls(in);
            break;
        case STATE_END_SCREEN:
            if (in.keys.count(DIK_ESCAPE) || in.rightButton)
                running_ = 0;
            break;
        default:
            state_ = STATE_PLAYING;
            break;
        }
        ++shotTimer_;
    }

    Snapshot snapshot() const {
        Snapshot s{state_,     score_,     level_,   weapon_, aimX_, aimY_,
                   shotTimer_, shipTimer_, running_, angle_,  {},    music_};
        s.bodies.assign(bodies_.begin(), bodies_.end());
        return s;
    }

    int hits[4]{};
    int groundKills = 0;
    int chutesCut = 0;
    int refusals = 0;
    int maxLevel = 0;
    int tracksStarted = 0;
    std::set<int> weaponsFired;

  private:
    using Iter = std::list<Body>::iterator;

    static bool off(const Body& b) {
        return b.x < static_cast<float>(-b.w) || b.x > 640.0f || b.y < static_cast<float>(-b.h) || b.y > 480.0f;
    }

    void playFrame() {
        if (++shipTimer_ > 100) {
            const int k = rand() % 4;
            bodies_.push_back({SHIP, k, -150.0f, 0.0f, 2.0f, 0.0f, sizes_.ship[k].w, sizes_.ship[k].h, 0, 1});
            shipTimer_ = 0;
        }
        // Draws happen here; nothing of them is state.
        bool hasPending = false;
        Iter pending;
        for (Iter it = bodies_.begin(); it != bodies_.end();) {
            if (hasPending) {
                bodies_.erase(pending);
                hasPending = false;
            }
            it->x = it->x + it->vx;
            it->y = it->y + it->vy;
            const bool leaves = behave(it);
            if (++it->frame >= it->frames)
                it->frame = 0;
            if (leaves) {
                pending = it;
                hasPending = true;
            }
            ++it;
        }
        if (hasPending)
            bodies_.erase(pending);

        // Every playing frame asks about the track last started; only an
        // ended one is replaced, by a draw that may pick it again.
        music_ += " asked " + std::to_string(track_);
        if (heard_->empty()) {
            music_ += " unheard";
            return;
        }
        const bool playing = heard_->front();
        music_ += playing ? " playing" : " ended";
        if (!playing) {
            track_ = rand() % 2;
            music_ += ", started " + std::to_string(track_);
            ++tracksStarted;
        }
    }

    bool behave(Iter it) {
        Body& b = *it;
        switch (b.kind) {
        case SHIP:
            if (off(b))
                return true;
            if (b.x >= 0.0f && b.x < 590.0f && rand() % 100 == 0) {
                const int k = rand() % 11;
                const float speed = static_cast<float>(rand() % 3 + 1);
                bodies_.push_back({ALIEN, k, b.x, b.y, 0.0f, speed, sizes_.alien[k].w, sizes_.alien[k].h, 0, 1});
                bodies_.push_back({CHUTE, 0, b.x, b.y - 35.0f, 0.0f, speed, sizes_.chute.w, sizes_.chute.h, 0, 1});
            }
            return false;
        case ALIEN:
            if (b.y < 430.0f)
                return false;
            if (b.vy == 6.0f) {
                ++groundKills;
                return true;
            }
            b.vy = 0.0f;
            return false;
        case CHUTE:
            return b.y >= 430.0f;
        case SHOT:
            return shot(it);
        }
        return false;
    }

    bool shot(Iter self) {
        const Body& p = *self;
        if (off(p))
            return true;
        for (Iter n = bodies_.begin(); n != bodies_.end(); ++n) {
            if (n->x == p.x || n->y == p.y)
                continue;
            const bool overlap = double(n->x) + n->w > double(p.x) && double(p.x) + p.w > double(n->x) &&
                                 double(n->y) + n->h > double(p.y) && double(p.y) + p.h > double(n->y);
            if (!overlap)
                continue;
            if (n->kind == CHUTE && n != bodies_.begin()) {
                Body& below = *std::prev(n);
                if (below.kind == ALIEN && below.vy > 0.0f) {
                    below.vy = 6.0f;
                    ++chutesCut;
                }
            }
            static const int points[4] = {1000, 500, 500, -500};
            ++hits[n->kind];
            addScore(points[n->kind]);
            bodies_.erase(n);
            return true;
        }
        return false;
    }

    void controls(const Input& in) {
        auto down = [&](int key) { return in.keys.count(key) != 0; };
        if (shotTimer_ >= 10) {
            if (down(DIK_ESCAPE) || in.rightButton)
                state_ = STATE_END_SCREEN;
            if (down(DIK_SPACE) || in.leftButton) {
                const Size s = sizes_.shot[weapon_];
                bodies_.push_back({SHOT, weapon_, 295.0f, 355.0f, static_cast<float>(-std::cos(double(angle_)) * 8.0),
                                   static_cast<float>(-std::sin(double(angle_)) * 8.0), s.w, s.h, 0,
                                   weapon_ == 0 ? 16 : 1});
                weaponsFired.insert(weapon_);
                shotTimer_ = 0;
                addScore(-10 * (level_ + 1));
            }
            static const int mainRow[7] = {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7};
            static const int keypad[7] = {DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4,
                                          DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7};
            for (int w = 0; w < 7; ++w)
                if (down(mainRow[w]) || down(keypad[w]))
                    select(w);
        }
        const float step = 0.034906585f;
        if ((down(DIK_RIGHT) || in.motion > 0) && angle_ < 3.1415925f) {
            angle_ = angle_ + step;
            aim();
        }
        if ((down(DIK_LEFT) || in.motion < 0) && angle_ > 0.0f) {
            angle_ = angle_ - step;
            aim();
        }
    }

    void aim() {
        aimX_ = static_cast<int>(295.0 - std::cos(double(angle_)) * 75.0);
        aimY_ = static_cast<int>(355.0 - std::sin(double(angle_)) * 75.0);
    }

    void select(int w) {
        if (level_ >= w)
            weapon_ = w;
        else
            ++refusals;
    }

    void addScore(int delta) {
        score_ += delta;
        for (int i = 0; i < 7; ++i) {
            const int threshold = 1000 * (i + 1);
            if (i > level_ && score_ > threshold)
                select(++level_);
            if (i < level_ && score_ < threshold)
                select(--level_);
        }
        maxLevel = std::max(maxLevel, level_);
    }

    Sizes sizes_;
    std::list<Body> bodies_;
    int state_ = STATE_STARTING;
    int shotTimer_ = 0;
    int shipTimer_ = 0;
    int score_ = 1500;
    int level_ = 0;
    int weapon_ = 0;
    int running_ = 1;
    float angle_ = 1.5707963f;
    int aimX_ = 295;
    int aimY_ = 280;
    int track_ = 0;
    std::string music_;
    const std::vector<bool>* heard_ = nullptr;
};

// --- the scripted player -------------------------------------------------

bool interceptAngle(const Body& b, float& angle) {
    return scripted::interceptAngle(b.x + b.w / 2.0, b.y + b.h / 2.0, b.vx, b.vy, angle);
}

// Hunts the first thing in the world it can reach: a descending alien or a
// parachute high enough, or a ship late in its crossing, when it has had
// time to drop something. Turns with the arrows on
// even frames and with the mouse on odd ones, and fires once aimed. Input
// for overall frame f (frame 1 is the starting frame, so playing frame p is
// f - 1), decided from the model only.
Input decide(int f, const Snapshot& s) {
    Input in;
    const int p = f - 1;
    if (p < 1)
        return in;
    if (p >= END_REQUEST) {
        in.keys.insert(DIK_ESCAPE);
        return in;
    }

    // Weapon keys, each held long enough to meet an open gate.
    const struct {
        int from;
        std::vector<int> keys;
    } weaponKeys[] = {
        {150, {DIK_7}},        {400, {DIK_1}},  {700, {DIK_NUMPAD2}},  {1000, {DIK_7}}, {1300, {DIK_3, DIK_NUMPAD5}},
        {1600, {DIK_NUMPAD1}}, {1900, {DIK_2}}, {2200, {DIK_NUMPAD4}}, {2500, {DIK_4}}, {2800, {DIK_NUMPAD7}},
    };
    for (const auto& w : weaponKeys)
        if (p >= w.from && p < w.from + 12)
            in.keys.insert(w.keys.begin(), w.keys.end());

    float wanted = 0.0f;
    bool found = false;
    for (const Body& b : s.bodies) {
        const bool descending = (b.kind == ALIEN && b.vy > 0.0f && b.vy < 6.0f) || b.kind == CHUTE;
        const bool candidate = (descending && b.y < 300.0f) || (b.kind == SHIP && b.x > 300.0f && b.x < 560.0f);
        if (candidate && interceptAngle(b, wanted)) {
            found = true;
            break;
        }
    }
    if (!found)
        return in;

    const float step = 0.034906585f;
    const bool arrows = p % 2 == 0;
    if (wanted > s.angle + step / 2) {
        if (arrows)
            in.keys.insert(DIK_RIGHT);
        else
            in.motion = p % 3 == 0 ? 25 : 1;
    } else if (wanted < s.angle - step / 2) {
        if (arrows)
            in.keys.insert(DIK_LEFT);
        else
            in.motion = p % 3 == 0 ? -25 : -1;
    } else if (p >= 2000 && p < 2100) {
        in.leftButton = true;
    } else {
        in.keys.insert(DIK_SPACE);
    }
    return in;
}

// --- the game as it stands ---------------------------------------------------

template <std::size_t N> int indexIn(const Surface* picture, const Surface (&pictures)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (picture == &pictures[i])
            return static_cast<int>(i);
    return -1;
}

// Stands between the two tracks and the real performance, and notes what the
// game asked in a frame and what it started, so the model can be told what
// the game heard.
class ListeningPerformance final : public IDirectMusicPerformance {
  public:
    void attach() {
        real_ = musicTracks[0].performance;
        for (MusicTrack& track : musicTracks)
            track.performance = this;
    }
    void detach() {
        for (MusicTrack& track : musicTracks)
            if (track.performance == this)
                track.performance = real_;
    }

    // Empties the notes for the next frame.
    void newFrame() {
        log_.clear();
        heard_.clear();
    }
    const std::string& log() const { return log_; }
    const std::vector<bool>& heard() const { return heard_; }

    HRESULT QueryInterface(REFIID iid, void** out) override { return real_->QueryInterface(iid, out); }
    // Lives as long as the fixture; the tracks hold no reference of their own.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Init(IDirectMusic** music, IDirectSound* sound, HWND window) override {
        return real_->Init(music, sound, window);
    }
    HRESULT AddPort(IDirectMusicPort* port) override { return real_->AddPort(port); }
    HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, REFERENCE_TIME start,
                        IDirectMusicSegmentState** state) override {
        log_ += ", started " + trackOf(segment);
        return real_->PlaySegment(segment, flags, start, state);
    }
    HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) override {
        const HRESULT answer = real_->IsPlaying(segment, state);
        heard_.push_back(answer != S_FALSE);
        log_ += " asked " + trackOf(segment) + (answer != S_FALSE ? " playing" : " ended");
        return answer;
    }
    HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                 DWORD flags) override {
        return real_->Stop(segment, state, time, flags);
    }
    HRESULT CloseDown() override { return real_->CloseDown(); }

  private:
    static std::string trackOf(const IDirectMusicSegment* segment) {
        for (int i = 0; i < 2; ++i)
            if (segment == musicTracks[i].segment)
                return std::to_string(i);
        return "?";
    }

    IDirectMusicPerformance* real_ = nullptr;
    std::string log_;
    std::vector<bool> heard_;
};

Snapshot gameSnapshot(const ListeningPerformance& music) {
    Snapshot s{gameState, score,     level,   currentWeapon, aimX, aimY,
               shotTimer, shipTimer, running, aimAngle,      {},   music.log()};
    for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next) {
        const Entity& e = n->entity;
        Body b{SHOT, -1, e.x, e.y, e.vx, e.vy, e.width, e.height, e.frameIndex, e.frameCount};
        if (e.behaviour == shipBehaviour) {
            b.kind = SHIP;
            b.variant = indexIn(e.frames[0], shipPictures);
        } else if (e.behaviour == alienBehaviour) {
            b.kind = ALIEN;
            b.variant = indexIn(e.frames[0], alienPictures);
        } else if (e.behaviour == parachuteBehaviour) {
            b.kind = CHUTE;
            b.variant = e.frames[0] == &parachutePicture ? 0 : -1;
        } else {
            for (int w = 0; w < 7; ++w)
                if (e.frames[0] == &projectilePictures[w][0])
                    b.variant = w;
        }
        s.bodies.push_back(b);
    }
    return s;
}

class Play : public ::testing::Test {
  protected:
    void SetUp() override {
        startWholeGame();
        ASSERT_EQ(score, 1500) << "start-up did not complete";
        music_.attach();
    }
    void TearDown() override {
        music_.detach();
        shutdownGame();
        resetGameForTests();
    }

    // Plays the scripted game, then replays it on the model with the same
    // input and the same music answers, frame by frame; leaves the model for
    // the caller's own checks.
    // With tracks that end by the wall clock, the draws each end costs change
    // what the script meets, so only the rules are held to, not the tally.
    enum class Tally { Required, Free };
    void playScriptedGame(Model& model, Tally coverage = Tally::Required) {
        const Sizes sizes = sizesFromFiles();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(shipTemplates[k].width, sizes.ship[k].w);
            EXPECT_EQ(shipTemplates[k].height, sizes.ship[k].h);
        }
        ASSERT_GT(sizes.ship[0].w, 148) << "these ships would leave in the frame they arrive";

        // The game plays first; its input is decided from what it shows, which
        // is what the model shows for as long as the two agree.
        srand(SEED);
        std::vector<Input> inputs;
        std::vector<std::vector<bool>> heard;
        std::vector<Snapshot> actual;
        Snapshot shown = gameSnapshot(music_);
        Input before;
        int playingFor = 0;
        for (int f = 1; f <= FRAME_LIMIT && shown.running; ++f) {
            inputs.push_back(decide(f, shown));
            play(inputs.back(), before);
            before = inputs.back();
            music_.newFrame();
            EXPECT_EQ(runFrame(), 0);
            shown = gameSnapshot(music_);
            actual.push_back(shown);
            heard.push_back(music_.heard());
            // Frames run far faster than the music plays: a track heard
            // playing for long is given the time to end, so how often tracks
            // end follows the frames, not the machine's speed.
            const bool ended = std::find(heard.back().begin(), heard.back().end(), false) != heard.back().end();
            playingFor = ended ? 0 : playingFor + 1;
            if (trackFrames_ > 0 && playingFor >= trackFrames_) {
                SDL_Delay(TRACK_WAIT_MS);
                playingFor = 0;
            }
        }

        srand(SEED);
        model = Model(sizes);
        std::vector<Snapshot> expected;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            model.frame(inputs[i], heard[i]);
            expected.push_back(model.snapshot());
            ASSERT_EQ(describe(actual[i]), describe(expected[i])) << "frame " << i + 1;
        }
        ASSERT_EQ(expected.back().running, 0) << "the script never left the game";
        EXPECT_EQ(gameState, STATE_END_SCREEN);

        // A landmark worked out by hand: the first ship arrived in playing
        // frame 101 and had moved once.
        EXPECT_EQ(expected[101].shipTimer, 0);
        ASSERT_FALSE(expected[101].bodies.empty());
        EXPECT_EQ(expected[101].bodies.back().kind, SHIP);
        EXPECT_EQ(expected[101].bodies.back().x, -148.0f);

        char tally[200];
        std::snprintf(tally, sizeof tally,
                      "hits: %d ships, %d aliens, %d parachutes; %d aliens cut loose; highest level %d; %zu weapons "
                      "fired; %d refusals",
                      model.hits[SHIP], model.hits[ALIEN], model.hits[CHUTE], model.chutesCut, model.maxLevel,
                      model.weaponsFired.size(), model.refusals);
        if (coverage == Tally::Free)
            return;
        // The script is only worth its frames if it met every part of play.
        EXPECT_GT(model.hits[SHIP], 0) << tally;
        EXPECT_GT(model.hits[ALIEN], 0) << tally;
        EXPECT_GT(model.hits[CHUTE], 0) << tally;
        EXPECT_GT(model.chutesCut, 0) << tally;
        EXPECT_GE(model.maxLevel, 2) << tally;
        EXPECT_GE(model.weaponsFired.size(), 3u) << tally;
        EXPECT_GT(model.refusals, 0) << tally;
    }

    ListeningPerformance music_;
    // Frames after which a track still playing is waited for; 0: never.
    int trackFrames_ = 0;
    static constexpr Uint32 TRACK_WAIT_MS = 60; // twice a short track
};

TEST_F(Play, ScriptedGameFollowsTheRulesFrameByFrame) {
    Model model{Sizes{}};
    playScriptedGame(model);
    if (!HasFatalFailure()) {
        EXPECT_GE(model.tracksStarted, 1);
    }
}

// The same game from a folder whose two tracks last 31 ms each: tracks end
// over and over, each end costing a draw the rest of play must allow for.
class PlayWithShortTracks : public Play {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvanta-short-tracks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        built_ = std::filesystem::current_path();
        std::filesystem::create_directory_symlink(built_ / "Graphics", folder_ / "Graphics");
        std::filesystem::create_directory_symlink(built_ / "Sound", folder_ / "Sound");
        std::filesystem::create_directory(folder_ / "Music");
        // Format 0, 96 ticks a quarter at the default 120 beats a minute: one
        // note of 6 ticks, 31 ms.
        static const unsigned char song[] = {'M', 'T', 'h',  'd',  0,   0,   0,    6,    0,    0,   0,    1,
                                             0,   96,  'M',  'T',  'r', 'k', 0,    0,    0,    12,  0x00, 0x90,
                                             60,  100, 0x06, 0x80, 60,  0,   0x00, 0xFF, 0x2F, 0x00};
        for (const char* name : {"BGM0.mid", "BGM1.mid"}) {
            std::ofstream file(folder_ / "Music" / name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(song), sizeof song);
            ASSERT_TRUE(file.good());
        }
        std::filesystem::current_path(folder_);
        trackFrames_ = 40;
        Play::SetUp();
    }
    void TearDown() override {
        Play::TearDown();
        std::filesystem::current_path(built_);
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path built_;
    std::filesystem::path folder_;
};

TEST_F(PlayWithShortTracks, ScriptedGameFollowsTheRulesWhileTracksEnd) {
    Model model{Sizes{}};
    playScriptedGame(model, Tally::Free);
    if (!HasFatalFailure()) {
        EXPECT_GT(model.tracksStarted, 10) << "the tracks hardly ended";
    }
}

} // namespace
