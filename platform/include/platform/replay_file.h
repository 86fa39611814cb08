// A recorded game: every answer the game got from outside, frame by frame,
// in the order it asked. The layout is described in docs/replay-format.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform::replay {

inline constexpr std::uint16_t FORMAT_VERSION = 2;
// Format 1 is read too: it has no speed, and its games were all played at
// full speed.
inline constexpr std::uint16_t OLDEST_FORMAT_VERSION = 1;
// The game's speed in per cent: each frame lasts 33 ms at 100, twice that
// at 50.
inline constexpr int SLOWEST_SPEED = 50;
inline constexpr int FULL_SPEED = 100;
// Far above a day of play, far below what memory could not hold.
inline constexpr std::size_t MAX_FILE_BYTES = 16u << 20;
inline constexpr std::uint32_t MAX_FRAMES = 30u * 60 * 60 * 24;
inline constexpr std::size_t MAX_GAME_VERSION = 32;
inline constexpr std::size_t MAX_TEXT = 64;
// A frame asks a handful of questions; more means a damaged file.
inline constexpr std::size_t MAX_EVENTS_PER_FRAME = 32;

struct Header {
    std::uint16_t formatVersion = FORMAT_VERSION;
    std::string gameVersion;
    std::uint32_t rulesChecksum = 0;
    std::int64_t date = 0; // seconds since 1970, UTC
    std::uint32_t seed = 0;
    std::int32_t finalScore = 0;
    std::uint32_t frames = 0;        // main loop passes
    std::uint8_t speed = FULL_SPEED; // per cent, the slowest the game was played at
};

enum class EventKind : std::uint8_t {
    NoMessage = 1, // the loop found no message
    Message,       // the loop took `message`
    Keys,          // the keyboard's 256 state bytes
    Mouse,         // the mouse's state
    DeviceFailed,  // a device answered `result` and no state
    Playing,       // whether the music played: `result`
    Text,          // text drawn, to notice a game that goes its own way
};

struct MouseState {
    std::int32_t x = 0, y = 0, z = 0;
    std::array<std::uint8_t, 8> buttons{};
    bool operator==(const MouseState&) const = default;
};

struct Event {
    EventKind kind = EventKind::NoMessage;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::array<std::uint8_t, 256> keys{};
    MouseState mouse;
    std::int32_t result = 0;
    std::string text;
    bool operator==(const Event&) const = default;
};

using Frame = std::vector<Event>;

// Builds the body a frame at a time: key and mouse states as changes from
// the last ones, and runs of equal frames as one count.
class BodyWriter {
  public:
    void add(const Frame& frame);
    // The body, with any run still open written out.
    std::vector<std::uint8_t> finish();
    std::uint32_t frames() const { return frames_; }
    // Bytes written so far, a run still open aside.
    std::size_t size() const { return out_.size(); }

  private:
    void flushRun();
    void encode(const Frame& frame);

    std::vector<std::uint8_t> out_;
    Frame previous_;
    bool havePrevious_ = false;
    std::uint32_t run_ = 0;
    std::uint32_t frames_ = 0;
    std::array<std::uint8_t, 256> keys_{};
    MouseState mouse_;
    std::string text_;
};

// Reads a body back, a frame at a time, refusing anything malformed.
class BodyReader {
  public:
    explicit BodyReader(std::span<const std::uint8_t> body) : body_(body) {}
    // False at the end of the body or on damage; error() tells which.
    bool next(Frame& frame);
    const std::string& error() const { return error_; }
    bool atEnd() const { return pos_ == body_.size() && run_ == 0; }
    // Frames still to come as copies of the last one; dropRun() skips them.
    std::uint32_t pendingRun() const { return run_; }
    void dropRun() { run_ = 0; }

  private:
    bool fail(const char* why);
    bool decode(Frame& frame);
    bool payload(EventKind kind, Event& e);

    std::span<const std::uint8_t> body_;
    std::size_t pos_ = 0;
    Frame previous_;
    bool havePrevious_ = false;
    std::uint32_t run_ = 0;
    std::array<std::uint8_t, 256> keys_{};
    MouseState mouse_;
    std::string text_;
    std::string error_;
};

struct Replay {
    Header header;
    std::vector<std::uint8_t> body;
};

// The whole file: header, body, checksum.
std::vector<std::uint8_t> encodeReplay(const Header& header, std::span<const std::uint8_t> body);

// The replay in `bytes`, or one line saying why it is refused. The body is
// walked once, so a replay that comes back plays to its end without damage.
std::variant<Replay, std::string> decodeReplay(std::span<const std::uint8_t> bytes);

// Only the header, for listings; the checksum is still checked.
std::variant<Header, std::string> decodeHeader(std::span<const std::uint8_t> bytes);

// Reads a file of at most MAX_FILE_BYTES; one line why not.
std::variant<std::vector<std::uint8_t>, std::string> readFile(const std::string& path);

// Writes through a temporary file of its own and a rename, so a reader
// never sees half a file and two writers never share one; empty on success,
// else one line why not.
std::string writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// As above, under the first of nameFor(1), nameFor(2), ... that no file
// has, never replacing one, even when another process picks the same name
// at the same moment.
struct NewFile {
    std::string path;    // written, or empty
    std::string problem; // one line why not, or empty
};
inline constexpr int MOST_NAMES_TRIED = 1000;
NewFile writeNewFile(const std::function<std::string(int)>& nameFor, std::span<const std::uint8_t> bytes);

// Empty when a file can be written at `path` (a temporary one is made there
// and removed), else the line writing it would fail with.
std::string checkWritable(const std::string& path);

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

} // namespace platform::replay
