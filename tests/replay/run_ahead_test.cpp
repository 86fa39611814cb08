// Running one frame ahead changes what is shown, never the game: the real
// frames are the same with it on and off, the picture shown at a pass is
// the one the next real frame draws, and the frame run ahead is heard by no
// one and recorded by no replay. With instant input, a change of input
// between two passes runs the last frame again: the frames are those of the
// input read as it came, each sound is heard once, and the picture shown is
// still the next frame's.
#include "../sound/disk_output.h"
#include "game/controls.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"
#include "platform/com_object.h"
#include "platform/dsound.h"
#include "platform/frame_pass.h"
#include "platform/port_options.h"
#include "seeded_recording.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace platform::replay;
using platform::FramePass;

constexpr std::uint32_t SEED = 20;

void setRunAhead(bool on) {
    platform::PortOptions options;
    options.runAhead = on;
    platform::setPortOptions(options);
}

struct RunAheadDefault : ::testing::Test {
    void TearDown() override { platform::setPortOptions(platform::PortOptions{}); }
};

Replay decoded(const std::vector<std::uint8_t>& file) {
    auto replay = decodeReplay(file);
    if (auto* why = std::get_if<std::string>(&replay))
        ADD_FAILURE() << "the recording is refused: " << *why;
    return std::holds_alternative<Replay>(replay) ? std::get<Replay>(std::move(replay)) : Replay{};
}

std::uint64_t fnv(const void* data, std::size_t bytes, std::uint64_t hash = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// The picture on the front of the display chain: the one last shown.
std::uint64_t shownPicture() {
    IDirectDrawSurface7* front = mediaContext.primarySurface;
    DDSURFACEDESC2 desc{};
    desc.dwSize = DD_SURFACE_DESC_SIZE;
    if (!front || FAILED(front->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        hash = fnv(static_cast<const char*>(desc.lpSurface) + y * desc.lPitch, desc.dwWidth * 2, hash);
    front->Unlock(nullptr);
    return hash;
}

// ---- a whole seeded game ------------------------------------------------------

TEST_F(RunAheadDefault, ASeededGameIsTheSameGameAndReplaysTheSameWithRunAheadOnAndOff) {
    setRunAhead(false);
    const seeded::Recording off = seeded::recordSeededGame(SEED, 2 * longplay::FRAMES_PER_MINUTE);
    setRunAhead(true);
    const seeded::Recording on = seeded::recordSeededGame(SEED, 2 * longplay::FRAMES_PER_MINUTE);
    ASSERT_NE(off.score, SCORE_START) << "the player did nothing worth comparing";
    // Every answer the game asked for and every score it drew, frame by frame.
    EXPECT_EQ(on.file, off.file);
    EXPECT_EQ(on.score, off.score);

    for (bool ahead : {false, true}) {
        setRunAhead(ahead);
        const seeded::Playback playback = seeded::playUnseen(decoded(on.file));
        EXPECT_TRUE(playback.complete) << "run-ahead " << ahead << ": left at frame " << playback.leftAt.value_or(0)
                                       << ": " << playback.leftWhy;
        EXPECT_EQ(playback.score, on.score) << "run-ahead " << ahead;
    }
}

// Per pass, the input the real frame read and the picture the pass showed.
struct Pass {
    std::uint64_t input = 0;
    std::uint64_t shown = 0;
};
std::vector<Pass>* passes = nullptr;

int watchedFrame() {
    const int result = runFrame();
    if (platform::framePass() != FramePass::Preview) {
        Pass pass;
        pass.input = fnv(mediaContext.keyboardState, sizeof mediaContext.keyboardState);
        pass.input = fnv(&mediaContext.mouseState, sizeof mediaContext.mouseState, pass.input);
        passes->push_back(pass);
    }
    if (platform::framePass() != FramePass::Unseen && !passes->empty())
        passes->back().shown = shownPicture();
    return result;
}

std::vector<Pass> playWatched(const Replay& replay) {
    std::vector<Pass> seen;
    passes = &seen;
    Player player(platform::sdlBackend(), replay, Player::Mode::Unseen);
    platform::ScopedBackend scoped(player);
    startWholeGame();
    runMainLoop(watchedFrame);
    EXPECT_TRUE(player.complete()) << player.leftWhy();
    seeded::closeGame();
    passes = nullptr;
    return seen;
}

TEST_F(RunAheadDefault, EachPassShowsThePictureTheNextRealFrameDraws) {
    const Replay replay = decoded(seeded::recordSeededGame(SEED, longplay::FRAMES_PER_MINUTE).file);
    setRunAhead(false);
    const std::vector<Pass> off = playWatched(replay);
    setRunAhead(true);
    const std::vector<Pass> on = playWatched(replay);
    ASSERT_EQ(on.size(), off.size());
    ASSERT_GT(on.size(), 1000u);

    // The game draws a frame before it reads the controls, so what a frame
    // shows follows from the frame before it alone: the picture run ahead is
    // the next frame's also when the input changed in between.
    std::size_t changedInput = 0, moving = 0;
    for (std::size_t n = 0; n + 1 < on.size(); ++n) {
        ASSERT_EQ(on[n].input, off[n].input) << "pass " << n;
        EXPECT_EQ(on[n].shown, off[n + 1].shown) << "pass " << n;
        changedInput += off[n + 1].input != off[n].input;
        moving += off[n + 1].shown != off[n].shown;
    }
    EXPECT_GT(changedInput, on.size() / 10) << "the player's input must change often";
    EXPECT_GT(moving, on.size() / 2) << "the pictures compared must move from frame to frame";
}

// ---- a table of states: the frame run ahead leaves nothing behind ---------------

// Scripted input, music that ends when told, a clock that never waits, and
// every start of a sound noted where it reaches the device.
std::vector<std::string> soundLog;

class NotedBuffer final : public platform::ComObject<IDirectSoundBuffer> {
  public:
    NotedBuffer(IDirectSoundBuffer* real, int id) : ComObject(IID_IUnknown), real_(real), id_(id) {}
    ~NotedBuffer() override { real_->Release(); }
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* r1, DWORD* b1, LPVOID* r2, DWORD* b2, DWORD flags) override {
        return real_->Lock(offset, bytes, r1, b1, r2, b2, flags);
    }
    HRESULT Unlock(LPVOID r1, DWORD b1, LPVOID r2, DWORD b2) override { return real_->Unlock(r1, b1, r2, b2); }
    HRESULT SetCurrentPosition(DWORD position) override { return real_->SetCurrentPosition(position); }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        soundLog.push_back("sound " + std::to_string(id_));
        return real_->Play(reserved, priority, flags);
    }
    HRESULT Stop() override { return real_->Stop(); }
    HRESULT GetStatus(DWORD* status) override { return real_->GetStatus(status); }

  private:
    IDirectSoundBuffer* real_;
    int id_;
};

class NotedSound final : public platform::ComObject<IDirectSound> {
  public:
    explicit NotedSound(IDirectSound* real) : ComObject(IID_IUnknown), real_(real) {}
    ~NotedSound() override { real_->Release(); }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        return real_->SetCooperativeLevel(window, level);
    }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) override {
        const HRESULT hr = real_->CreateSoundBuffer(desc, out, outer);
        if (SUCCEEDED(hr) && out && *out)
            *out = new NotedBuffer(*out, buffers_++);
        return hr;
    }

  private:
    IDirectSound* real_;
    int buffers_ = 0;
};

struct Script {
    std::function<void()> setUp;      // after start-up, before the first pass
    std::vector<BYTE> keysByFrame[8]; // keys held in each real frame
    int musicEndsAt = -1;             // the real frame whose music query finds it over
    int frames = 6;                   // real frames played
    bool paced = false;               // on the real clock, as a player hears it
};

class Scripted final : public TappingBackend {
  public:
    explicit Scripted(const Script& script) : TappingBackend(platform::sdlBackend()), script_(script) {}
    HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) override {
        const HRESULT hr = inner_.DirectSoundCreate(device, out, outer);
        if (SUCCEEDED(hr) && out && *out)
            *out = new NotedSound(*out);
        return hr;
    }
    HRESULT deviceState(DeviceKind kind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) override {
        real.GetDeviceState(bytes, state);
        std::memset(state, 0, bytes);
        if (kind == DeviceKind::Keyboard && bytes == 256) {
            ++frame_;
            if (frame_ >= 0 && frame_ < 8)
                for (BYTE key : script_.keysByFrame[frame_])
                    static_cast<BYTE*>(state)[key] = 0x80;
        }
        return DI_OK;
    }
    HRESULT isPlaying(IDirectMusicPerformance&, IDirectMusicSegment*, IDirectMusicSegmentState*) override {
        soundLog.push_back("music asked");
        return frame_ == script_.musicEndsAt ? S_FALSE : S_OK;
    }
    DWORD GetTickCount() override { return script_.paced ? inner_.GetTickCount() : now_ += 50; }
    int frame() const { return frame_; }
    const Script& script() const { return script_; }

  private:
    const Script& script_;
    int frame_ = -1;
    DWORD now_ = 0x10000;
};

Scripted* scripted = nullptr;
std::vector<std::string>* trace = nullptr;
IDirectMusicSegmentState* trackStates[MUSIC_TRACKS]{};

// Everything a real frame left behind, and what reached the devices in it.
std::string frameTrace() {
    std::string t = "state " + std::to_string(gameState) + " running " + std::to_string(running) + " score " +
                    std::to_string(score) + " '" + scoreText + "' level " + std::to_string(level) + " weapon " +
                    std::to_string(currentWeapon) + " aim " + std::to_string(aimAngle) + " " + std::to_string(aimX) +
                    "," + std::to_string(aimY) + " timers " + std::to_string(shotTimer) + "," +
                    std::to_string(shipTimer) + " track " + std::to_string(currentTrack) + " random " +
                    std::to_string(platform::randomState()) + "\n";
    for (EntityList::Node* n = entityList.first(); n != entityList.end(); n = n->next) {
        const Entity& e = n->entity;
        t += "  " + std::to_string(reinterpret_cast<std::uintptr_t>(e.frames[0]) % 100000) + " " +
             std::to_string(e.x) + "," + std::to_string(e.y) + " " + std::to_string(e.vx) + "," +
             std::to_string(e.vy) + " frame " + std::to_string(e.frameIndex) + "\n";
    }
    for (int i = 0; i < MUSIC_TRACKS; ++i) {
        if (musicTracks[i].segmentState != trackStates[i])
            t += "  track " + std::to_string(i) + " started\n";
        trackStates[i] = musicTracks[i].segmentState;
    }
    for (const std::string& call : soundLog)
        t += "  " + call + "\n";
    soundLog.clear();
    return t;
}

int scriptedFrame() {
    const int result = runFrame();
    if (platform::framePass() != FramePass::Preview) {
        trace->push_back(frameTrace());
        if (scripted->frame() + 1 >= scripted->script().frames)
            running = 0;
    }
    return result;
}

std::vector<std::string> playScript(const Script& script, bool ahead, bool music = true) {
    setRunAhead(ahead);
    platform::PortOptions options = platform::portOptions();
    options.music = music;
    platform::setPortOptions(options);
    std::vector<std::string> frames;
    Scripted backend(script);
    platform::ScopedBackend scoped(backend);
    scripted = &backend;
    trace = &frames;
    startWholeGame();
    // The starting frame is behind us: play is on and the controls are open.
    gameState = STATE_PLAYING;
    shotTimer = shotCooldown;
    srand(SEED);
    if (script.setUp)
        script.setUp();
    for (int i = 0; i < MUSIC_TRACKS; ++i)
        trackStates[i] = musicTracks[i].segmentState;
    soundLog.clear();
    runMainLoop(scriptedFrame);
    seeded::closeGame();
    scripted = nullptr;
    trace = nullptr;
    return frames;
}

Entity placed(const Entity& from, float x, float y, float vx, float vy) {
    Entity e = from;
    e.x = x, e.y = y, e.vx = vx, e.vy = vy;
    return e;
}

struct Case {
    const char* name;
    Script script;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = [] {
        std::vector<Case> c;
        // Fired in frame 1, in flight after it.
        c.push_back({"a shot in flight", {nullptr, {{}, {DIK_SPACE}}, -1}});
        // Weapon 2 chosen in frame 2, where the level allows it.
        c.push_back({"a weapon change", {[] { addScore(1600); }, {{}, {}, {DIK_2}}, -1}});
        // A shot closing on a ship hits it in frame 1: the points cross a level.
        c.push_back({"a level crossing",
                     {[] {
                          const Entity& shot = projectileTemplates[0];
                          entityList.append(placed(shipTemplates[0], 100, 100, 0, 0));
                          entityList.append(
                              placed(shot, 100.5f - static_cast<float>(shot.width) - 16.0f, 110.5f, 8, 0));
                      },
                      {},
                      -1}});
        // A ship is due in frame 2.
        c.push_back({"a ship spawning", {[] { shipTimer = shipInterval - 2; }, {}, -1}});
        // The music's query in frame 2 finds it over: a track is drawn and starts.
        c.push_back({"the music ending", {nullptr, {}, 2}});
        // Esc in frame 1 asks for the end screen, held until it ends the game.
        c.push_back({"Esc into the end screen", {nullptr, {{}, {DIK_ESCAPE}, {DIK_ESCAPE}}, -1}});
        // On the end screen, Esc in frame 3 ends the game.
        c.push_back({"the end screen's Esc", {[] { gameState = STATE_END_SCREEN; }, {{}, {}, {}, {DIK_ESCAPE}}, -1}});
        return c;
    }();
    return table;
}

class FrameRunAhead : public RunAheadDefault, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FrameRunAhead, LeavesTheRealFramesAsTheyAreWithoutIt) {
    const Case& c = cases()[GetParam()];
    const std::vector<std::string> off = playScript(c.script, false);
    const std::vector<std::string> on = playScript(c.script, true);
    ASSERT_FALSE(off.empty());
    ASSERT_EQ(on.size(), off.size()) << c.name;
    for (std::size_t i = 0; i < off.size(); ++i)
        EXPECT_EQ(on[i], off[i]) << c.name << ", real frame " << i;
    // The case happens within the script's frames.
    EXPECT_NE(off.front(), off.back()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(States, FrameRunAhead, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = cases()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---- silence: what the sound device plays -------------------------------------

// Stretches of sound, apart by at least 50 ms of silence: where each starts
// and how long it lasts, in samples.
struct Burst {
    std::size_t start = 0, length = 0;
};

std::vector<Burst> bursts(const std::vector<float>& left) {
    constexpr std::size_t GAP = 2205;
    std::vector<Burst> found;
    std::size_t quiet = GAP;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) < 1e-4f) {
            ++quiet;
            continue;
        }
        if (quiet >= GAP)
            found.push_back({i, 0});
        found.back().length = i + 1 - found.back().start;
        quiet = 0;
    }
    return found;
}

// Three shots close on three ships, hitting in frames 10, 60 and 110 with no
// input at all, each sound well over before the next: each hit is an impact and the first a level's loading
// sound. A second frame that sounded would start each of them a frame, 33
// ms, early and then again.
Script threeHits() {
    Script script;
    script.frames = 150; // and every sound has ended
    script.paced = true;
    script.setUp = [] {
        const Entity& shot = projectileTemplates[0];
        int row = 0;
        for (int hitFrame : {10, 60, 110}) {
            const float y = 60.0f + 120.0f * static_cast<float>(row++);
            entityList.append(placed(shipTemplates[0], 600, y, 0, 0));
            const float x = 600.5f - static_cast<float>(shot.width) - 4.0f * static_cast<float>(hitFrame + 1);
            entityList.append(placed(shot, x, y + 5.5f, 4, 0));
        }
    };
    return script;
}

std::vector<float> heard(bool ahead, const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // The music would cover the effects; its calls are in the table above.
    const std::vector<std::string> frames = playScript(threeHits(), ahead, false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_NE(frames.back().find("score 4500"), std::string::npos) << frames.back();
    return leftChannelOf(file);
}

TEST_F(RunAheadDefault, TheFrameRunAheadIsSilent) {
    char folder[] = "/tmp/morvanta-run-ahead-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string base = folder;
    const std::vector<Burst> off = bursts(heard(false, base + "/off.raw"));
    const std::vector<Burst> on = bursts(heard(true, base + "/on.raw"));
    std::filesystem::remove_all(base);
    ASSERT_EQ(off.size(), 3u) << "one stretch of sound for each hit";
    ASSERT_EQ(on.size(), off.size());
    for (std::size_t i = 0; i < off.size(); ++i) {
        // A sound started a frame (33 ms) early and then again would last
        // one or two of the device's 1024-sample buffers longer. Where it
        // lands moves with the device's pace on a busy machine; how long it
        // lasts does not.
        EXPECT_NEAR(static_cast<double>(on[i].length), static_cast<double>(off[i].length), 200.0) << "hit " << i;
    }
}

// ---- instant input: a change between two passes runs the last frame again ---------

// One change of the input, delivered as SDL delivers it to the devices.
struct Change {
    enum Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Move } kind;
    int what; // a scancode, a button, or the motion along x
};
Change keyDown(SDL_Scancode key) { return {Change::KeyDown, key}; }
Change keyUp(SDL_Scancode key) { return {Change::KeyUp, key}; }

void deliver(const Change& change) {
    SDL_Event event{};
    switch (change.kind) {
    case Change::KeyDown:
    case Change::KeyUp:
        event.type = change.kind == Change::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = change.kind == Change::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(change.what);
        event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
        break;
    case Change::ButtonDown:
    case Change::ButtonUp:
        event.type = change.kind == Change::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.state = change.kind == Change::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
        event.button.button = static_cast<Uint8>(change.what);
        break;
    case Change::Move:
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = change.what;
        break;
    }
    SDL_PushEvent(&event);
}

// What changes after each pass's frame, by pass.
using Changes = std::map<int, std::vector<Change>>;

enum class Build {
    Instant,       // each change comes in the pass's wait and runs the frame again
    AsItCame,      // run-ahead alone, the pass's changes come before its frame reads
    AsItCameAlone, // the same without run-ahead: each pass shows its own frame
};

// The devices are the real ones, fed through SDL's events; the clock is a
// count that only waits move on, or the real one.
class Arrivals final : public TappingBackend {
  public:
    Arrivals(const Changes& changes, Build build, int passes, bool realClock)
        : TappingBackend(platform::sdlBackend()), changes_(changes), build_(build), passes_(passes),
          realClock_(realClock) {}
    HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) override {
        const HRESULT hr = inner_.DirectSoundCreate(device, out, outer);
        if (SUCCEEDED(hr) && out && *out)
            *out = new NotedSound(*out);
        return hr;
    }
    HRESULT deviceState(DeviceKind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) override {
        return real.GetDeviceState(bytes, state);
    }
    // The music ends in pass 2, until a track starts again: the frame that
    // counts finds it over, and so must the same frame run again after it
    // started the next track.
    HRESULT isPlaying(IDirectMusicPerformance&, IDirectMusicSegment*, IDirectMusicSegmentState*) override {
        soundLog.push_back("music asked");
        bool started = false;
        for (int i = 0; i < MUSIC_TRACKS; ++i)
            started = started || musicTracks[i].segmentState != tracksAtPass_[i];
        return pass_ == 2 && !started ? S_FALSE : S_OK;
    }
    DWORD GetTickCount() override { return realClock_ ? inner_.GetTickCount() : now_; }
    void Sleep(DWORD milliseconds) override {
        if (realClock_)
            inner_.Sleep(milliseconds);
        else
            now_ += milliseconds;
    }
    DWORD MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD milliseconds, DWORD) override {
        const auto it = changes_.find(pass_);
        if (build_ == Build::Instant && it != changes_.end() && next_ < it->second.size()) {
            // Well into the frame, where a sound started by its first run
            // and started again would be heard to start again.
            Sleep(std::min<DWORD>(milliseconds, realClock_ ? 12 : 1));
            deliver(it->second[next_++]);
            return WAIT_OBJECT_0;
        }
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) override {
        if (msg && !window && filterMin == 0 && filterMax == 0 && (removeMessage & PM_REMOVE)) {
            if (onPass)
                onPass();
            ++pass_;
            next_ = 0;
            for (int i = 0; i < MUSIC_TRACKS; ++i)
                tracksAtPass_[i] = musicTracks[i].segmentState;
            if (pass_ > passes_) {
                *msg = MSG{};
                msg->message = WM_QUIT;
                return TRUE;
            }
            if (build_ != Build::Instant)
                if (const auto it = changes_.find(pass_); it != changes_.end())
                    for (const Change& change : it->second)
                        deliver(change);
        }
        return inner_.PeekMessageA(msg, window, filterMin, filterMax, removeMessage);
    }
    std::function<void()> onPass; // as each pass begins, before its frame

  private:
    const Changes& changes_;
    Build build_;
    int passes_;
    bool realClock_;
    int pass_ = 0;
    std::size_t next_ = 0;
    DWORD now_ = 0x10000;
    IDirectMusicSegmentState* tracksAtPass_[MUSIC_TRACKS]{};
};

void setInstant(Build build, bool music = true) {
    platform::PortOptions options = platform::portOptions();
    options.runAhead = build != Build::AsItCameAlone;
    options.instantInput = build == Build::Instant;
    options.music = music;
    platform::setPortOptions(options);
}

// A game as each build plays it: per pass, what the real frame before it
// left behind and the picture then shown; and its recording.
struct Played {
    std::vector<std::string> frames;
    std::vector<std::uint64_t> shown;
    std::vector<std::uint8_t> file;
    int runsAgain = 0;
};

int runsAgain = 0;
int countedFrame() {
    runsAgain += platform::framePass() == FramePass::Again;
    return runFrame();
}

Played playArriving(const Changes& changes, Build build, int passes, const std::function<void()>& setUp,
                    bool realClock = false, bool music = true) {
    setInstant(build, music);
    Played played;
    Arrivals arrivals(changes, build, passes, realClock);
    Recorder recorder(arrivals);
    platform::ScopedBackend scoped(recorder);
    startWholeGame();
    if (setUp) {
        // The starting frame is behind us: play is on and the controls are open.
        gameState = STATE_PLAYING;
        shotTimer = shotCooldown;
        srand(SEED);
        setUp();
    }
    for (int i = 0; i < MUSIC_TRACKS; ++i)
        trackStates[i] = musicTracks[i].segmentState;
    soundLog.clear();
    arrivals.onPass = [&] {
        played.frames.push_back(frameTrace());
        played.shown.push_back(shownPicture());
    };
    runsAgain = 0;
    runMainLoop(countedFrame);
    if (running == 0)
        played.frames.push_back(frameTrace()); // the last frame: no pass follows it
    played.runsAgain = runsAgain;
    Header header;
    header.gameVersion = "instant";
    header.rulesChecksum = frontend::rulesChecksum();
    played.file = recorder.finish(header);
    seeded::closeGame();
    return played;
}

struct InstantCase {
    const char* name;
    std::function<void()> setUp;
    Changes changes;
};

const std::vector<InstantCase>& instantCases() {
    static const std::vector<InstantCase> table = [] {
        std::vector<InstantCase> c;
        c.push_back({"a shot", [] {}, {{1, {keyDown(SDL_SCANCODE_SPACE)}}, {2, {keyUp(SDL_SCANCODE_SPACE)}}}});
        // Weapon 2 is open from 2000 points.
        // Held, a weapon key chooses again in every frame: a release mid-frame
        // would undo the choice its frame's first run made and heard.
        c.push_back({"a weapon change",
                     [] { addScore(600); },
                     {{1, {keyDown(SDL_SCANCODE_2), keyUp(SDL_SCANCODE_2)}},
                      {3, {keyDown(SDL_SCANCODE_1), keyUp(SDL_SCANCODE_1)}}}});
        // 1005 points on weapon 2: its shot's 20 points take the level down.
        c.push_back({"a level crossing by the shot's cost",
                     [] {
                         addScore(600);
                         addScore(-1095);
                     },
                     {{1, {keyDown(SDL_SCANCODE_SPACE)}}, {3, {keyUp(SDL_SCANCODE_SPACE)}}}});
        // Half a step short of the right end: one step reaches it, no more.
        c.push_back({"a turn at an end of the half circle",
                     [] { aimAngle = maxAngle - angleStep / 2; },
                     {{1, {keyDown(SDL_SCANCODE_RIGHT)}},
                      {2, {{Change::Move, 4}}},
                      {3, {keyUp(SDL_SCANCODE_RIGHT), keyDown(SDL_SCANCODE_LEFT)}},
                      {4, {keyUp(SDL_SCANCODE_LEFT)}}}});
        c.push_back({"Esc into the end screen",
                     [] {},
                     {{1, {keyDown(SDL_SCANCODE_ESCAPE)}}, {3, {keyUp(SDL_SCANCODE_ESCAPE)}}}});
        // Down and up again before the next pass reads the keyboard.
        c.push_back({"a tap shorter than a frame",
                     [] {},
                     {{1, {keyDown(SDL_SCANCODE_SPACE), keyUp(SDL_SCANCODE_SPACE)}},
                      {3, {keyDown(SDL_SCANCODE_LEFT), keyUp(SDL_SCANCODE_LEFT)}}}});
        c.push_back({"the mouse moving and firing",
                     [] {},
                     {{1, {{Change::Move, 5}, {Change::Move, -7}, {Change::ButtonDown, SDL_BUTTON_LEFT}}},
                      {2, {{Change::ButtonUp, SDL_BUTTON_LEFT}, {Change::Move, 3}}}}});
        return c;
    }();
    return table;
}

class InstantInput : public RunAheadDefault, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(InstantInput, RealFramesAreThoseOfInputReadAsItCame) {
    const InstantCase& c = instantCases()[GetParam()];
    const Played asItCame = playArriving(c.changes, Build::AsItCame, 6, c.setUp);
    const Played instant = playArriving(c.changes, Build::Instant, 6, c.setUp);
    ASSERT_GT(instant.runsAgain, 0) << c.name;
    ASSERT_EQ(instant.frames.size(), asItCame.frames.size());
    for (std::size_t i = 0; i < asItCame.frames.size(); ++i)
        EXPECT_EQ(instant.frames[i], asItCame.frames[i]) << c.name << ", real frame " << i;
    // Every answer the frames took and every score they drew, as recorded.
    EXPECT_EQ(instant.file, asItCame.file) << c.name;
    EXPECT_NE(asItCame.frames.front(), asItCame.frames.back()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(MidFrame, InstantInput, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = instantCases()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A longer game from its start, with changes after most frames: turns both
// ways, taps and holds of Space, weapons, the mouse; then Esc.
Changes busyGame(int passes) {
    std::mt19937 random(SEED);
    const SDL_Scancode keys[] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_1,
                                 SDL_SCANCODE_2};
    bool held[5]{};
    Changes changes;
    for (int pass = 2; pass < passes - 10; ++pass) {
        const int count = static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            const unsigned pick = random() % 6;
            if (pick == 5) {
                changes[pass].push_back({Change::Move, static_cast<int>(random() % 9) - 4});
                continue;
            }
            held[pick] = !held[pick];
            changes[pass].push_back(held[pick] ? keyDown(keys[pick]) : keyUp(keys[pick]));
        }
    }
    for (int k = 0; k < 5; ++k)
        if (held[k])
            changes[passes - 10].push_back(keyUp(keys[k]));
    changes[passes - 5].push_back(keyDown(SDL_SCANCODE_ESCAPE));
    return changes;
}

TEST_F(RunAheadDefault, AGamePlayedWithInstantInputIsTheGameOfItsInputAndVerifiesWithItOnAndOff) {
    constexpr int PASSES = 400;
    const Changes changes = busyGame(PASSES);
    const Played asItCame = playArriving(changes, Build::AsItCame, PASSES, nullptr);
    const Played instant = playArriving(changes, Build::Instant, PASSES, nullptr);
    ASSERT_GT(instant.runsAgain, PASSES / 2);
    EXPECT_EQ(instant.file, asItCame.file);
    for (Build build : {Build::Instant, Build::AsItCame}) {
        setInstant(build);
        const seeded::Playback playback = seeded::playUnseen(decoded(instant.file));
        EXPECT_TRUE(playback.complete) << "instant " << (build == Build::Instant) << ": left at frame "
                                       << playback.leftAt.value_or(0) << ": " << playback.leftWhy;
        EXPECT_NE(playback.score, SCORE_START);
    }
}

TEST_F(RunAheadDefault, ThePictureShownAfterARunAgainIsTheNextRealFramesPicture) {
    constexpr int PASSES = 200;
    const Changes changes = busyGame(PASSES);
    const Played alone = playArriving(changes, Build::AsItCameAlone, PASSES, nullptr);
    const Played instant = playArriving(changes, Build::Instant, PASSES, nullptr);
    ASSERT_EQ(instant.shown.size(), alone.shown.size());
    std::size_t afterRunsAgain = 0;
    for (std::size_t n = 0; n + 1 < instant.shown.size(); ++n) {
        EXPECT_EQ(instant.shown[n], alone.shown[n + 1]) << "pass " << n;
        afterRunsAgain += changes.count(static_cast<int>(n) + 1);
    }
    EXPECT_GT(afterRunsAgain, 50u);
}

// Space held across a shot's cooldown fires again in the frame that counts;
// something else changing in that frame's wait runs it again, and the shot
// must not sound twice. Each round: a shot from a press mid-frame, the
// second from the held key, then the key let go.
Changes heldShots() {
    Changes changes;
    for (int round = 0; round < 3; ++round) {
        const int pass = 10 + 40 * round;
        changes[pass] = {keyDown(SDL_SCANCODE_SPACE)};
        changes[pass + shotCooldown] = {{Change::Move, 2}};
        changes[pass + shotCooldown + 1] = {keyUp(SDL_SCANCODE_SPACE)};
    }
    return changes;
}

std::vector<float> heardArriving(Build build, const std::string& file, std::vector<std::string>& frames) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // The music would cover the effects.
    frames = playArriving(
                 heldShots(), build, 140, [] {}, true, false)
                 .frames;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return leftChannelOf(file);
}

TEST_F(RunAheadDefault, EachFiringSoundIsHeardOnceWithInstantInput) {
    char folder[] = "/tmp/morvanta-instant-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string base = folder;
    std::vector<std::string> asItCameFrames, instantFrames;
    const std::vector<Burst> asItCame =
        bursts(heardArriving(Build::AsItCame, base + "/as-it-came.raw", asItCameFrames));
    const std::vector<Burst> instant = bursts(heardArriving(Build::Instant, base + "/instant.raw", instantFrames));
    std::filesystem::remove_all(base);
    ASSERT_EQ(instantFrames.size(), asItCameFrames.size());
    for (std::size_t i = 0; i < asItCameFrames.size(); ++i)
        EXPECT_EQ(instantFrames[i], asItCameFrames[i]) << "real frame " << i;
    ASSERT_EQ(asItCame.size(), 6u) << "one stretch of sound for each shot";
    ASSERT_EQ(instant.size(), asItCame.size());
    for (std::size_t i = 0; i < asItCame.size(); ++i)
        // A shot started again 12 ms into its frame would last 529 samples longer.
        EXPECT_NEAR(static_cast<double>(instant[i].length), static_cast<double>(asItCame[i].length), 200.0)
            << "shot " << i;
}

} // namespace
