/*
 * Wraps another backend so that what a game is told can be recorded and later told to it again.
 * Tapped COM objects stand in for the real input and music objects and send device and music
 * questions to the tap's answerer; messages, clock readings and text reach the recorder or player
 * directly. Both cut the session into frames at the main loop's peek: what is asked before the
 * first one forms the start-up frame, and each later frame opens with its message. Playback hands
 * events out in recorded order, so the game must ask the same questions in the same sequence.
 */
#include "platform/replay_backend.h"

#include "platform/com_object.h"
#include "platform/frame_pass.h"
#include "sdl/sdl_backend.h"
#include "sdl/system/signal.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::replay {

namespace {

// ---- the objects whose answers pass through the tap -------------------------

class TappedDevice final : public ComObject<IDirectInputDevice7> {
  public:
    // Takes over the caller's reference to `real`, which the destructor gives back. The tap is
    // held by reference and has to outlive the device.
    TappedDevice(TappingBackend& tap, IDirectInputDevice7* real, DeviceKind kind)
        : ComObject(IID_IDirectInputDevice7A), tap_(tap), real_(real), kind_(kind) {}
    ~TappedDevice() override { real_->Release(); }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        return real_->SetCooperativeLevel(window, flags);
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override { return real_->SetDataFormat(format); }
    HRESULT Acquire() override { return real_->Acquire(); }
    HRESULT Unacquire() override { return real_->Unacquire(); }
    // The one device call whose answer is recorded or replayed. The answerer gets the real device
    // too and decides whether to read it.
    HRESULT GetDeviceState(DWORD bytes, LPVOID state) override {
        return tap_.answerer().deviceState(kind_, *real_, bytes, state);
    }

  private:
    TappingBackend& tap_;
    IDirectInputDevice7* real_;
    DeviceKind kind_;
};

class TappedInput final : public ComObject<IDirectInput7> {
  public:
    TappedInput(TappingBackend& tap, IDirectInput7* real) : ComObject(IID_IDirectInput7A), tap_(tap), real_(real) {}
    ~TappedInput() override { real_->Release(); }
    HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* out, IUnknown* outer) override {
        const HRESULT hr = real_->CreateDeviceEx(device, iid, out, outer);
        // Only a device asked for through the 7A interface is wrapped, since the cast below relies
        // on that type. A failed call or an empty `out` goes back unchanged.
        if (FAILED(hr) || !out || !*out || iid != IID_IDirectInputDevice7A)
            return hr;
        // The kind decides the later treatment: Other is read from the real device and stays out
        // of the recording.
        const DeviceKind kind = device == GUID_SysKeyboard ? DeviceKind::Keyboard
                                : device == GUID_SysMouse  ? DeviceKind::Mouse
                                                           : DeviceKind::Other;
        *out =
            static_cast<IDirectInputDevice7*>(new TappedDevice(tap_, static_cast<IDirectInputDevice7*>(*out), kind));
        return hr;
    }

  private:
    TappingBackend& tap_;
    IDirectInput7* real_;
};

// Segments are wrapped only so that the performance handed to them as a
// parameter can be swapped back for the real one.
class TappedSegment final : public ComObject<IDirectMusicSegment> {
  public:
    TappedSegment(TappingBackend& tap, IDirectMusicSegment* real)
        : ComObject(IID_IDirectMusicSegment), tap_(tap), real_(real) {}
    ~TappedSegment() override { real_->Release(); }
    // The parameter may be the performance pointer the game holds, which is a wrapper the real
    // segment does not know. realPerformance swaps that one and lets other values through.
    HRESULT SetParam(REFGUID type, DWORD groupBits, DWORD index, MUSIC_TIME time, void* param) override {
        return real_->SetParam(type, groupBits, index, time, tap_.realPerformance(param));
    }
    // Lent without a new reference, so it is good only while the wrapper lives.
    IDirectMusicSegment* real() const { return real_; }

  private:
    TappingBackend& tap_;
    IDirectMusicSegment* real_;
};

// The real performance must be given real segments. Null stays null, as dynamic_cast of null gives
// null, and a segment that was not wrapped passes unchanged.
IDirectMusicSegment* unwrap(IDirectMusicSegment* segment) {
    auto* tapped = dynamic_cast<TappedSegment*>(segment);
    return tapped ? tapped->real() : segment;
}

class TappedLoader final : public ComObject<IDirectMusicLoader> {
  public:
    TappedLoader(TappingBackend& tap, IDirectMusicLoader* real)
        : ComObject(IID_IDirectMusicLoader), tap_(tap), real_(real) {}
    ~TappedLoader() override { real_->Release(); }
    HRESULT GetObject(DMUS_OBJECTDESC* desc, REFIID iid, LPVOID* out) override {
        const HRESULT hr = real_->GetObject(desc, iid, out);
        // Whatever is loaded through another interface goes out as the real loader made it.
        if (FAILED(hr) || !out || !*out || iid != IID_IDirectMusicSegment)
            return hr;
        *out = static_cast<IDirectMusicSegment*>(new TappedSegment(tap_, static_cast<IDirectMusicSegment*>(*out)));
        return hr;
    }
    HRESULT SetSearchDirectory(REFGUID type, WCHAR* path, BOOL clear) override {
        return real_->SetSearchDirectory(type, path, clear);
    }

  private:
    TappingBackend& tap_;
    IDirectMusicLoader* real_;
};

class TappedPerformance final : public ComObject<IDirectMusicPerformance> {
  public:
    TappedPerformance(TappingBackend& tap, IDirectMusicPerformance* real)
        : ComObject(IID_IDirectMusicPerformance), tap_(tap), real_(real) {}
    ~TappedPerformance() override {
        // Dropped from the map before this object's memory is freed, or a later object at the same
        // address would be taken for this performance. The cast gives the same interface pointer
        // that CoCreateInstance used as the key.
        tap_.forgetPerformance(static_cast<IDirectMusicPerformance*>(this));
        real_->Release();
    }
    HRESULT Init(IDirectMusic** music, IDirectSound* sound, HWND window) override {
        return real_->Init(music, sound, window);
    }
    HRESULT AddPort(IDirectMusicPort* port) override { return real_->AddPort(port); }
    HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, REFERENCE_TIME start,
                        IDirectMusicSegmentState** state) override {
        return real_->PlaySegment(unwrap(segment), flags, start, state);
    }
    // The real performance goes along because the answerer may have to ask it: the recorder does
    // so unless a repeated frame already has its answer, the player only when live.
    HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) override {
        return tap_.answerer().isPlaying(*real_, unwrap(segment), state);
    }
    HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                 DWORD flags) override {
        return real_->Stop(unwrap(segment), state, time, flags);
    }
    HRESULT CloseDown() override { return real_->CloseDown(); }

  private:
    TappingBackend& tap_;
    IDirectMusicPerformance* real_;
};

// MORVANTA_FRAME_PICTURES: frames (a list of numbers) of a recorded or
// replayed game whose pictures are saved, as F12 saves them, so that the
// pictures of a replay can be laid beside those of its recording.
const std::vector<std::uint32_t>& pictureFrames() {
    // The variable is read once, on the first call. One character of any kind is skipped after
    // each number: "12,40" gives 12 and 40, while "5,,6" stops after 5, since no number starts at
    // the second comma.
    static const std::vector<std::uint32_t> frames = [] {
        std::vector<std::uint32_t> list;
        const char* text = std::getenv("MORVANTA_FRAME_PICTURES");
        while (text && *text) {
            char* end = nullptr;
            const unsigned long frame = std::strtoul(text, &end, 10);
            if (end == text)
                break;
            // Clamped before it is narrowed, so a number beyond 32 bits cannot wrap round to an
            // early frame.
            list.push_back(static_cast<std::uint32_t>(std::min<unsigned long>(frame, MAX_FRAMES)));
            text = *end ? end + 1 : end;
        }
        // frameBegins looks frames up with binary_search, which needs them sorted.
        std::sort(list.begin(), list.end());
        return list;
    }();
    return frames;
}

// Tells the main loop's peek from others: any window, no filter, the message removed. Recorder and
// player both cut frames by this test, so changing it puts existing recordings out of step.
bool isLoopPeek(const MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    return msg && !window && filterMin == 0 && filterMax == 0 && (removeMessage & PM_REMOVE);
}

} // namespace

// ---- passing on ----------------------------------------------------------------

TappingBackend::TappingBackend(Backend& inner) : inner_(inner) {}

// The recorder numbers frames by how many it has stored, so the first loop peek, which stores
// start-up, opens frame 1.
void TappingBackend::frameBegins(std::uint32_t frame) {
    pictured_ = std::binary_search(pictureFrames().begin(), pictureFrames().end(), frame);
    if (!pictured_)
        return;
    SDL_Window* window = sdl::windowFor(window_);
    if (!window)
        return;
    // F12 as the window gets it: the picture this frame ends with is saved.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_F12;
    event.key.keysym.sym = SDLK_F12;
    SDL_PushEvent(&event);
    // SDL_PushEvent copies the event, so the same record can be turned into the key's release.
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

// Called with whatever the game passes to SetParam; a pointer that is not in the map, null
// included, comes back as it was.
void* TappingBackend::realPerformance(void* param) const {
    const auto it = performances_.find(param);
    return it == performances_.end() ? param : it->second;
}

HRESULT TappingBackend::CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) {
    const HRESULT hr = inner_.CoCreateInstance(clsid, outer, context, iid, out);
    if (FAILED(hr) || !out || !*out)
        return hr;
    // Class and interface must both match before the pointer is cast. The performance alone is
    // entered in the map, because it comes back later as an untyped parameter.
    if (clsid == CLSID_DirectMusicPerformance && iid == IID_IDirectMusicPerformance) {
        auto* real = static_cast<IDirectMusicPerformance*>(*out);
        auto* tapped = static_cast<IDirectMusicPerformance*>(new TappedPerformance(*this, real));
        performances_[tapped] = real;
        *out = tapped;
    } else if (clsid == CLSID_DirectMusicLoader && iid == IID_IDirectMusicLoader) {
        *out = static_cast<IDirectMusicLoader*>(new TappedLoader(*this, static_cast<IDirectMusicLoader*>(*out)));
    }
    return hr;
}

HRESULT TappingBackend::DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out,
                                            IUnknown* outer) {
    const HRESULT hr = inner_.DirectInputCreateEx(instance, version, iid, out, outer);
    // An input object asked for through another interface is not wrapped, and its devices bypass
    // the tap.
    if (FAILED(hr) || !out || !*out || iid != IID_IDirectInput7A)
        return hr;
    *out = static_cast<IDirectInput7*>(new TappedInput(*this, static_cast<IDirectInput7*>(*out)));
    return hr;
}

HWND TappingBackend::CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                     LPVOID param) {
    const HWND window = inner_.CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent,
                                               menu, instance, param);
    // Remembered for two uses: F12 is sent to this window, and the player addresses replayed
    // messages to it. A later window takes the place of an earlier one; a failed creation does
    // not.
    if (window)
        window_ = window;
    return window;
}

// ---- recording -------------------------------------------------------------------

// The most a frame can take in the body: every event a key state that
// changes all 256 keys.
constexpr std::size_t MOST_FRAME_BYTES = MAX_EVENTS_PER_FRAME * (1 + 2 + 256 * 2) + 16;
// The header at its longest, and the checksum.
constexpr std::size_t MOST_OUTSIDE_BODY = 8 + 2 + 1 + MAX_GAME_VERSION + 4 + 8 + 4 + 4 + 4 + 1 + 4 + 4;

// Asked before a frame is added, so the size test assumes the largest frame possible: 1 + 2 + 512
// = 515 bytes for each event the limit permits, plus 16. After the first refusal full_ keeps the
// answer at false until startOver, so the reason is printed once per recording.
bool Recorder::fits(const Frame& frame) {
    if (full_)
        return false;
    const char* why = nullptr;
    // The count includes the start-up frame, hence > and not >=. With MAX_FRAMES stored one more
    // is let in, and finish, which leaves start-up out, then writes exactly MAX_FRAMES.
    if (writer_.frames() > MAX_FRAMES)
        why = "the game has gone on for a day";
    else if (writer_.size() + MOST_FRAME_BYTES + MOST_OUTSIDE_BODY > MAX_FILE_BYTES)
        why = "the recording is as large as a replay may be";
    else if (frame.size() > MAX_EVENTS_PER_FRAME)
        why = "the game asked more in one frame than a replay holds";
    if (!why)
        return true;
    // What was recorded stays a replay that plays that far.
    full_ = true;
    std::fprintf(stderr, "morvanta: %s: the rest of it is not recorded\n", why);
    std::fflush(stderr);
    return false;
}

// A frame may be run again, and only its last run belongs in the recording. The first question of
// each new run drops what the run before it noted; againRun_ lets the further questions of the
// same run pass by.
void Recorder::noteRunAgain() {
    if (framePass() != FramePass::Again || frameRun() == againRun_)
        return;
    againRun_ = frameRun();
    if (!runningAgain_) {
        // Taken only at the first repeat, so a third run still finds the answers of the first and
        // not those of the second.
        firstRun_ = current_;
        runningAgain_ = true;
    }
    // The message the pass took stays: it was dispatched before the frame.
    current_.resize(std::min<std::size_t>(current_.size(), 1));
    // isPlaying pairs questions with answers by position, so the count starts again with each run.
    musicAnswered_ = 0;
}

// The game gets the real device's answer in every case; the event is a copy taken afterwards.
HRESULT Recorder::deviceState(DeviceKind kind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) {
    noteRunAgain();
    const HRESULT hr = real.GetDeviceState(bytes, state);
    if (kind == DeviceKind::Other || full_)
        return hr;
    Event e;
    // A failure is an answer as well: its code is kept so that the player can return the same one.
    if (FAILED(hr)) {
        e.kind = EventKind::DeviceFailed;
        e.result = hr;
    } else if (kind == DeviceKind::Keyboard && bytes == 256) {
        e.kind = EventKind::Keys;
        std::memcpy(e.keys.data(), state, 256);
        // Set by any successful read of the whole keyboard, whether or not a key is down.
        played_ = true;
    } else if (kind == DeviceKind::Mouse && bytes == sizeof(DIMOUSESTATE2)) {
        const auto* mouse = static_cast<const DIMOUSESTATE2*>(state);
        e.kind = EventKind::Mouse;
        e.mouse.x = mouse->lX;
        e.mouse.y = mouse->lY;
        e.mouse.z = mouse->lZ;
        std::memcpy(e.mouse.buttons.data(), mouse->rgbButtons, 8);
    } else {
        return hr; // a state block the game does not ask for
    }
    current_.push_back(std::move(e));
    return hr;
}

HRESULT Recorder::isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                            IDirectMusicSegmentState* state) {
    noteRunAgain();
    HRESULT hr = S_OK;
    bool answered = false;
    // The music moves on between runs, so the nth question of a repeated run gets the nth answer
    // of the first. With musicAnswered_ at 1, the first Playing event compares 0 with 1 and is
    // passed over, and the second compares 1 with 1 and is used; other kinds are not counted. If
    // the first run asked fewer times, the real performance answers.
    if (runningAgain_) {
        std::size_t seen = 0;
        for (const Event& first : firstRun_)
            if (first.kind == EventKind::Playing && seen++ == musicAnswered_) {
                hr = first.result;
                answered = true;
                break;
            }
        ++musicAnswered_;
    }
    if (!answered)
        hr = real.IsPlaying(segment, state);
    if (full_)
        return hr;
    Event e;
    e.kind = EventKind::Playing;
    e.result = hr;
    // Noted again even when it came from the first run, since noteRunAgain cut that answer out of
    // current_.
    current_.push_back(std::move(e));
    return hr;
}

// seed_ is tested for being set, not for being nonzero, so a first reading of 0 is kept too.
DWORD Recorder::GetTickCount() {
    const DWORD now = inner_.GetTickCount();
    // The first reading seeds the game's random numbers; the rest only pace it.
    if (!seed_)
        seed_ = now;
    return now;
}

// The loop's peek closes one frame and opens the next. The first one stores what start-up asked,
// even if that was nothing, so the body holds one frame more than the loop has finished.
BOOL Recorder::PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    const BOOL took = inner_.PeekMessageA(msg, window, filterMin, filterMax, removeMessage);
    if (!isLoopPeek(msg, window, filterMin, filterMax, removeMessage))
        return took;
    if (fits(current_))
        writer_.add(current_);
    current_.clear();
    firstRun_.clear();
    // Left set, it would stop noteRunAgain from saving the first run of the next repeated frame,
    // whose music questions would then find no answers.
    runningAgain_ = false;
    if (full_)
        return took;
    frameBegins(writer_.frames());
    Event e;
    // A repaint or pointer motion changes nothing of the game (it paints
    // through its surfaces and reads the mouse as a device), and a frame
    // runs whether or not a message was taken: kept out, a moving mouse
    // costs a replay nothing.
    if (took && msg->message != WM_PAINT && msg->message != WM_MOUSEMOVE) {
        e.kind = EventKind::Message;
        e.message = msg->message;
        e.wParam = msg->wParam;
        e.lParam = msg->lParam;
    }
    // Pushed even when there is no message to keep: each loop frame must open with this event,
    // because the player takes it first and noteRunAgain keeps only the first entry.
    current_.push_back(std::move(e));
    return took;
}

BOOL Recorder::TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    // A frame run ahead for its picture is no part of the game.
    noteRunAgain();
    // The player leaves out the same previews and cuts at the same MAX_TEXT, so both sides of its
    // comparison are made alike.
    if (text && length >= 0 && !full_ && framePass() != FramePass::Preview) {
        Event e;
        e.kind = EventKind::Text;
        e.text.assign(text, std::min<std::size_t>(static_cast<std::size_t>(length), MAX_TEXT));
        current_.push_back(std::move(e));
    }
    return inner_.TextOutA(dc, x, y, text, length);
}

// What is asked from here to the next loop peek becomes the new start-up frame, and the next clock
// reading the new seed. againRun_ stays as it is, because the run count it is compared with is not
// reset either.
void Recorder::startOver() {
    writer_ = BodyWriter();
    current_.clear();
    firstRun_.clear();
    runningAgain_ = false;
    seed_.reset();
    played_ = false;
    full_ = false;
}

std::vector<std::uint8_t> Recorder::finish(Header header) {
    // Works on a copy, so recording can go on afterwards: the open frame is added to the copy
    // alone and reaches writer_ at the next loop peek.
    BodyWriter writer = writer_;
    if (fits(current_))
        writer.add(current_);
    // A game at full speed needs no speed byte: format 1 keeps its file the
    // same as before there was a speed, and readable by older builds.
    header.formatVersion = header.speed == FULL_SPEED ? OLDEST_FORMAT_VERSION : FORMAT_VERSION;
    // A game that never read the clock gets 0. The frame count below leaves start-up out: 4 stored
    // frames give a header count of 3.
    header.seed = seed_.value_or(0);
    // The first frame is start-up's; a recording that holds not even that
    // claims none, and no reader takes it.
    header.frames = writer.frames() == 0 ? 0 : writer.frames() - 1;
    const std::vector<std::uint8_t> body = writer.finish();
    return encodeReplay(header, body);
}

// ---- playing back ---------------------------------------------------------------

Player::Player(Backend& inner, Replay replay, Mode mode)
    : TappingBackend(inner), replay_(std::move(replay)), mode_(mode), reader_(replay_.body) {
    // decodeReplay has walked the body: the start-up frame is there.
    reader_.next(current_);
}

// True only when the game stopped exactly at the recording's last event: one event not taken or
// one frame not read makes it false.
bool Player::complete() const { return !leftAt_ && !stoppedBy_ && next_ == current_.size() && reader_.atEnd(); }

// Only the first departure is kept, since later differences tend to follow from it.
void Player::leave(std::uint32_t frame, std::string why) {
    if (leftAt_)
        return;
    leftAt_ = frame;
    leftWhy_ = std::move(why);
}

// Gives the next event whatever its kind; the caller checks it and calls leave on a mismatch. The
// pointer looks into current_, so it is good only until the next frame is read. Null means there
// is nothing more to play.
const Event* Player::take(const char* asked) {
    if (leftAt_ || endedByWatcher_ || stoppedBy_ || playedToTheLimit_)
        return nullptr;
    if (next_ == current_.size()) {
        leave(frame_, std::string("the game asked for ") + asked + " the recording does not hold");
        return nullptr;
    }
    return &current_[next_++];
}

namespace {
const char* kindName(EventKind kind) {
    switch (kind) {
    case EventKind::NoMessage:
    case EventKind::Message:
        return "a message";
    case EventKind::Keys:
        return "the keyboard";
    case EventKind::Mouse:
        return "the mouse";
    case EventKind::DeviceFailed:
        return "a device";
    case EventKind::Playing:
        return "the music";
    case EventKind::Text:
        return "text";
    }
    return "something";
}
} // namespace

HRESULT Player::deviceState(DeviceKind kind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) {
    if (kind == DeviceKind::Other)
        return real.GetDeviceState(bytes, state);
    // Shown, the watcher's own keys are read every frame: Esc passes to the game.
    BYTE watcher[256]{};
    // The watcher's Esc is looked up by its key code, so it is read only when the game asks for
    // the whole 256-byte keyboard.
    const bool watching = mode_ == Mode::Shown && kind == DeviceKind::Keyboard && bytes == 256;
    if (watching)
        real.GetDeviceState(256, watcher);
    else if (mode_ == Mode::Shown && state)
        real.GetDeviceState(bytes, state); // keeps the device drained; overwritten below
    // Cleared before the recording is consulted, so that a call without a matching event leaves
    // released keys and a still mouse, not the watcher's own input.
    if (state)
        std::memset(state, 0, bytes);
    // Runs after the recorded keys are in place, because it compares the two. Esc held by the
    // watcher while the recording has it down as well changes nothing; Esc from the watcher alone
    // sets endedByWatcher_, and take gives out no events after that.
    auto withWatcherEsc = [&](HRESULT hr) {
        if (watching && state && (watcher[DIK_ESCAPE] & 0x80)) {
            auto* keys = static_cast<BYTE*>(state);
            // From here on the game is the watcher's, not the recording's.
            if (!(keys[DIK_ESCAPE] & 0x80))
                endedByWatcher_ = true;
            keys[DIK_ESCAPE] |= 0x80;
        }
        return hr;
    };
    const Event* e = take(kind == DeviceKind::Keyboard ? "the keyboard" : "the mouse");
    if (!e)
        return withWatcherEsc(DI_OK);
    // The recorded code goes back with the state left cleared, and the watcher's Esc is not added
    // to this call.
    if (e->kind == EventKind::DeviceFailed)
        return e->result;
    if (kind == DeviceKind::Keyboard && e->kind == EventKind::Keys && bytes == 256 && state) {
        std::memcpy(state, e->keys.data(), 256);
        return withWatcherEsc(DI_OK);
    }
    if (kind == DeviceKind::Mouse && e->kind == EventKind::Mouse && bytes == sizeof(DIMOUSESTATE2) && state) {
        auto* mouse = static_cast<DIMOUSESTATE2*>(state);
        mouse->lX = e->mouse.x;
        mouse->lY = e->mouse.y;
        mouse->lZ = e->mouse.z;
        std::memcpy(mouse->rgbButtons, e->mouse.buttons.data(), 8);
        return DI_OK;
    }
    leave(frame_, std::string("the game asked for ") + (kind == DeviceKind::Keyboard ? "the keyboard" : "the mouse") +
                      " where the recording holds " + kindName(e->kind));
    return withWatcherEsc(DI_OK);
}

HRESULT Player::isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                          IDirectMusicSegmentState* state) {
    if (live())
        return real.IsPlaying(segment, state);
    const Event* e = take("the music");
    // Without an event the music is reported as still playing, which is what S_OK means from
    // IsPlaying.
    if (!e)
        return S_OK;
    if (e->kind == EventKind::Playing)
        return e->result;
    leave(frame_, std::string("the game asked for the music where the recording holds ") + kindName(e->kind));
    return S_OK;
}

DWORD Player::GetTickCount() {
    // Matches the recorder, which took the seed from the first reading. It comes before the mode
    // is looked at, so a shown replay also starts from the recorded seed.
    if (!seedGiven_) {
        seedGiven_ = true;
        return replay_.header.seed;
    }
    if (mode_ == Mode::Shown)
        return inner_.GetTickCount();
    // Unseen, every wait is over as soon as it is asked about.
    clock_ += 1000;
    return clock_;
}

// Unseen, nothing is paced.
void Player::Sleep(DWORD milliseconds) {
    if (mode_ == Mode::Shown)
        inner_.Sleep(milliseconds);
}

BOOL Player::PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    // Peeks other than the loop's go straight to the inner backend and do not move the playback
    // on.
    if (!isLoopPeek(msg, window, filterMin, filterMax, removeMessage) || live())
        return inner_.PeekMessageA(msg, window, filterMin, filterMax, removeMessage);

    // Unseen, the window's messages are never read, so a TERM or INT is
    // looked for here; the game ends at once, as after its last frame.
    if (mode_ == Mode::Unseen && !stoppedBy_)
        stoppedBy_ = sdl::endSignal();
    // Comes before any frame is read, and holds for each later loop peek too, so a game that peeks
    // again gets WM_QUIT again.
    if (stoppedBy_ || playedToTheLimit_) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        return TRUE;
    }

    // A new frame begins only when the last one is used up. Events left over mean that the game
    // asked for less than when it was recorded, and the first of them names the difference. After
    // a departure no more frames are read.
    if (!leftAt_) {
        if (next_ != current_.size()) {
            leave(frame_, std::string("the game did not ask for ") + kindName(current_[next_].kind) +
                              " as the recording did");
        } else if (!reader_.next(current_)) {
            current_.clear();
            if (mode_ == Mode::Unseen && replay_.header.frames == MAX_FRAMES) {
                // The rest of the game was never recorded: it ends here.
                playedToTheLimit_ = true;
                *msg = MSG{};
                msg->message = WM_QUIT;
                return TRUE;
            }
            // The departure is put in the frame the recording lacks: if frame 3 was the last, it
            // is frame 4.
            leave(frame_ + 1, "the game went on past the end of the recording");
        } else {
            ++frame_;
            next_ = 0;
            frameBegins(frame_);
        }
    }

    if (mode_ == Mode::Shown) {
        // The window still answers the watcher: a close or a quit ends the
        // game, a repaint is done here, and nothing else reaches the game.
        MSG real{};
        // At most one real message is taken at each loop peek, and it is dropped unless it is
        // handled below.
        if (inner_.PeekMessageA(&real, nullptr, 0, 0, PM_REMOVE)) {
            if (real.message == WM_CLOSE || real.message == WM_QUIT) {
                endedByWatcher_ = true;
                *msg = real;
                return TRUE;
            }
            // Under the Windows rules a window goes on asking for a repaint until BeginPaint has
            // answered, and the game never gets to see this message.
            if (real.message == WM_PAINT && real.hwnd) {
                PAINTSTRUCT paint{};
                if (inner_.BeginPaint(real.hwnd, &paint))
                    inner_.EndPaint(real.hwnd, &paint);
            }
        }
        // After a departure a shown game carries on with real messages, while an unseen one is
        // told to quit.
        if (leftAt_)
            return inner_.PeekMessageA(msg, window, filterMin, filterMax, removeMessage);
    } else if (leftAt_) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        return TRUE;
    }

    // The message is the first event of a loop frame, so it is taken here, before the frame's
    // device, music and text questions.
    const Event* e = take("a message");
    if (!e)
        return FALSE;
    if (e->kind == EventKind::NoMessage)
        return FALSE;
    if (e->kind != EventKind::Message) {
        leave(frame_, std::string("the loop looked for a message where the recording holds ") + kindName(e->kind));
        return FALSE;
    }
    *msg = MSG{};
    // WM_QUIT belongs to no window. Other messages go to the window this run created, as the
    // recording holds no handle; the time and pointer position stay 0.
    msg->hwnd = e->message == WM_QUIT ? nullptr : window_;
    msg->message = e->message;
    msg->wParam = static_cast<WPARAM>(e->wParam);
    msg->lParam = static_cast<LPARAM>(e->lParam);
    return TRUE;
}

BOOL Player::TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    // Drawn text serves as a check that the game is still on the recorded course. A mismatch only
    // marks where it left: the string is drawn below either way.
    if (!live() && text && length >= 0 && framePass() != FramePass::Preview) {
        const std::string drawn(text, std::min<std::size_t>(static_cast<std::size_t>(length), MAX_TEXT));
        if (const Event* e = take("text")) {
            if (e->kind != EventKind::Text)
                leave(frame_, std::string("the game drew text where the recording holds ") + kindName(e->kind));
            else if (e->text != drawn)
                leave(frame_, "the game drew '" + drawn + "' where the recording drew '" + e->text + "'");
        }
    }
    return inner_.TextOutA(dc, x, y, text, length);
}

// Unseen, the answer is IDOK whatever buttons `type` asks for, and a null text is printed as an
// empty one.
int Player::MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (mode_ == Mode::Shown)
        return inner_.MessageBoxA(owner, text, caption, type);
    // Nobody is there to answer a box.
    std::fprintf(stderr, "morvanta: %s\n", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}

} // namespace platform::replay
