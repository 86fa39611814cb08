// Recording a game and playing it back at the platform's edge. The game
// learns about the outside world only through a few answers: the tick count
// it seeds its random numbers with, the message each loop pass takes, the
// keyboard and mouse states it polls and whether its music still plays. A
// Recorder notes those answers as the real backend gives them; a Player
// gives them back from a recording, so the same game unfolds again.
#pragma once

#include "platform/backend.h"
#include "platform/dmusic.h"
#include "platform/replay_file.h"

#include <map>
#include <optional>
#include <string>

namespace platform::replay {

enum class DeviceKind { Keyboard, Mouse, Other };

// Passes every call on to another backend, and hands the device states and
// the music's answers to the class below it.
class TappingBackend : public Backend {
  public:
    explicit TappingBackend(Backend& inner);

    virtual HRESULT deviceState(DeviceKind kind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) = 0;
    virtual HRESULT isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                              IDirectMusicSegmentState* state) = 0;

    // The window the game draws in, for a backend put in place after the
    // window was made.
    void adoptWindow(HWND window) { window_ = window; }
    // While set, the devices and the music this backend tapped answer from
    // `other` instead (a Player, for a recording watched in the same window).
    void answerThrough(TappingBackend* other) { standIn_ = other; }
    TappingBackend& answerer() { return standIn_ ? *standIn_ : *this; }

    // The real performance behind one this backend handed out, or `param`.
    void* realPerformance(void* param) const;
    void forgetPerformance(void* wrapper) { performances_.erase(wrapper); }

    HRESULT CoInitialize(LPVOID reserved) override { return inner_.CoInitialize(reserved); }
    void CoUninitialize() override { inner_.CoUninitialize(); }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) override;
    HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer) override;
    HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) override {
        return inner_.DirectSoundCreate(device, out, outer);
    }

    ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) override { return inner_.RegisterClassExA(windowClass); }
    HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) override;
    BOOL DestroyWindow(HWND window) override { return inner_.DestroyWindow(window); }
    BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) override {
        return inner_.PeekMessageA(msg, window, filterMin, filterMax, removeMessage);
    }
    BOOL TranslateMessage(const MSG* msg) override { return inner_.TranslateMessage(msg); }
    LRESULT DispatchMessageA(const MSG* msg) override { return inner_.DispatchMessageA(msg); }
    LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return inner_.DefWindowProcA(window, message, wParam, lParam);
    }
    void PostQuitMessage(int exitCode) override { inner_.PostQuitMessage(exitCode); }
    HDC BeginPaint(HWND window, PAINTSTRUCT* paint) override { return inner_.BeginPaint(window, paint); }
    BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) override { return inner_.EndPaint(window, paint); }
    int ShowCursor(BOOL show) override { return inner_.ShowCursor(show); }
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override {
        return inner_.MessageBoxA(owner, text, caption, type);
    }
    DWORD GetTickCount() override { return inner_.GetTickCount(); }
    void Sleep(DWORD milliseconds) override { inner_.Sleep(milliseconds); }
    DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                    DWORD wakeMask) override {
        return inner_.MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
    }
    HICON LoadIconA(HINSTANCE instance, LPCSTR name) override { return inner_.LoadIconA(instance, name); }
    HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) override { return inner_.LoadCursorA(instance, name); }
    int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textBytes, WCHAR* wide,
                            int wideChars) override {
        return inner_.MultiByteToWideChar(codePage, flags, text, textBytes, wide, wideChars);
    }

    HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT load) override {
        return inner_.LoadImageA(instance, name, type, cx, cy, load);
    }
    HDC CreateCompatibleDC(HDC reference) override { return inner_.CreateCompatibleDC(reference); }
    HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) override { return inner_.SelectObject(dc, object); }
    int GetObjectA(HANDLE object, int bytes, LPVOID out) override { return inner_.GetObjectA(object, bytes, out); }
    BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) override {
        return inner_.BitBlt(dest, x, y, width, height, src, srcX, srcY, rop);
    }
    BOOL DeleteDC(HDC dc) override { return inner_.DeleteDC(dc); }
    BOOL DeleteObject(HGDIOBJ object) override { return inner_.DeleteObject(object); }
    COLORREF SetTextColor(HDC dc, COLORREF colour) override { return inner_.SetTextColor(dc, colour); }
    int SetBkMode(HDC dc, int mode) override { return inner_.SetBkMode(dc, mode); }
    BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) override {
        return inner_.TextOutA(dc, x, y, text, length);
    }
    HGDIOBJ GetStockObject(int which) override { return inner_.GetStockObject(which); }

    HMMIO mmioOpenA(LPSTR path, MMIOINFO* info, DWORD flags) override { return inner_.mmioOpenA(path, info, flags); }
    MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) override {
        return inner_.mmioDescend(file, chunk, parent, flags);
    }
    LONG mmioRead(HMMIO file, char* buffer, LONG bytes) override { return inner_.mmioRead(file, buffer, bytes); }
    LONG mmioSeek(HMMIO file, LONG offset, int origin) override { return inner_.mmioSeek(file, offset, origin); }
    MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags) override {
        return inner_.mmioAscend(file, chunk, flags);
    }
    MMRESULT mmioClose(HMMIO file, UINT flags) override { return inner_.mmioClose(file, flags); }

  protected:
    // Called as each pass through the main loop begins.
    void frameBegins(std::uint32_t frame);

    Backend& inner_;
    HWND window_ = nullptr; // the last window created
    // The picture this frame ends with is saved.
    bool pictured_ = false;

  private:
    std::map<void*, void*> performances_;
    TappingBackend* standIn_ = nullptr;
};

// Notes every answer while the real backend plays.
class Recorder final : public TappingBackend {
  public:
    explicit Recorder(Backend& inner) : TappingBackend(inner) {}

    HRESULT deviceState(DeviceKind kind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) override;
    HRESULT isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                      IDirectMusicSegmentState* state) override;
    DWORD GetTickCount() override;
    BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) override;
    BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) override;
    // A frame whose picture is saved runs once: the picture saved is the
    // one its pass showed first, and a replay shows no other.
    DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                    DWORD wakeMask) override {
        if (!pictured_)
            return inner_.MsgWaitForMultipleObjects(count, handles, waitAll, milliseconds, wakeMask);
        inner_.Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }

    // The file for the game so far. `header` gives the game version, the
    // rules, the date and the final score; the rest comes from the play.
    std::vector<std::uint8_t> finish(Header header);
    // Whether the game got as far as reading its controls.
    bool played() const { return played_; }
    // The recording reached what a reader takes (a day of frames, or the
    // largest file) and stopped; the game goes on unrecorded.
    bool full() const { return full_; }
    // Forgets the game so far: what follows is the next game, from its seed.
    void startOver();

  private:
    bool fits(const Frame& frame);
    // A frame run again is recorded in place of its earlier runs.
    void noteRunAgain();

    BodyWriter writer_;
    Frame current_;
    // The frame's first run, while it runs again: the music's answers are
    // the ones that run had, the music having moved on since.
    Frame firstRun_;
    bool runningAgain_ = false;
    std::uint32_t againRun_ = 0;
    std::size_t musicAnswered_ = 0;
    std::optional<std::uint32_t> seed_;
    bool played_ = false;
    bool full_ = false;
};

// Gives the game the answers of a recording. Unseen, nothing outside is
// asked at all and time does not wait; shown, the real window and sound run
// alongside and the player's Esc still reaches the game, so the watcher can
// end it as a player would. Once the game goes its own way, an unseen
// replay ends at the next message; a shown one hands the game to the real
// backend, with no input but Esc.
class Player final : public TappingBackend {
  public:
    enum class Mode { Unseen, Shown };
    Player(Backend& inner, Replay replay, Mode mode);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    HRESULT deviceState(DeviceKind kind, IDirectInputDevice7& real, DWORD bytes, LPVOID state) override;
    HRESULT isPlaying(IDirectMusicPerformance& real, IDirectMusicSegment* segment,
                      IDirectMusicSegmentState* state) override;
    DWORD GetTickCount() override;
    void Sleep(DWORD milliseconds) override;
    // The recording's input is all the game hears: this only sleeps.
    DWORD MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD milliseconds, DWORD) override {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) override;
    BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) override;
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override;

    const Header& header() const { return replay_.header; }
    // Loop passes given out so far.
    std::uint32_t framesPlayed() const { return frame_; }
    // The first frame where the game asked what the recording did not hold,
    // or went on past its end, and why.
    std::optional<std::uint32_t> leftAt() const { return leftAt_; }
    const std::string& leftWhy() const { return leftWhy_; }
    // Every recorded frame was played and every answer asked for.
    bool complete() const;
    // The watcher pressed Esc where the recording did not, closed the
    // window or quit.
    bool endedByWatcher() const { return endedByWatcher_; }
    // Unseen, every frame of a recording that stopped at the frame limit
    // was played as recorded; the game went on from there unrecorded, so
    // its score is not the recording's.
    bool playedToTheLimit() const { return playedToTheLimit_; }
    // The signal that stopped an unseen replay before its end, or 0.
    int stoppedBy() const { return stoppedBy_; }

  private:
    const Event* take(const char* asked);
    void leave(std::uint32_t frame, std::string why);
    bool live() const { return mode_ == Mode::Shown && (leftAt_ || endedByWatcher_); }

    Replay replay_;
    Mode mode_;
    BodyReader reader_;
    Frame current_;
    std::size_t next_ = 0;
    std::uint32_t frame_ = 0;
    bool seedGiven_ = false;
    DWORD clock_ = 0;
    std::optional<std::uint32_t> leftAt_;
    std::string leftWhy_;
    bool endedByWatcher_ = false;
    bool playedToTheLimit_ = false;
    int stoppedBy_ = 0;
};

} // namespace platform::replay
