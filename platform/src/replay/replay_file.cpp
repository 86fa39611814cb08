/*
 * Packs recorded frames of input events into a compact byte stream, wraps that body in a
 * checksummed header, and reads both back from untrusted lengths and counts with an error text
 * instead of a crash. The writer and the reader each keep the same running state (last frame,
 * keys, mouse, text), and an event is often stored only as its difference from that state, so both
 * sides must update it at the same points. Frames go through add() and then finish(), and
 * encodeReplay puts the header in front; decodeReplay checks the header first and then walks the
 * body to confirm its frame count. The file functions at the end read with a size limit and write
 * through a temporary file that is renamed into place.
 */
#include "platform/replay_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::replay {

namespace {

// Eight characters with no terminating zero, so it is compared with memcmp over sizeof MAGIC and
// not as a string.
constexpr char MAGIC[8] = {'M', 'V', 'R', 'E', 'P', 'L', 'A', 'Y'};

// These values are stored in replays, so renumbering one would make existing bodies unreadable.
// BodyReader::decode also uses them as indexes into its KINDS table.
enum Op : std::uint8_t {
    OP_END = 0x00,
    OP_NO_MESSAGE = 0x01,
    OP_MESSAGE = 0x02,
    OP_KEYS = 0x03,
    OP_MOUSE = 0x04,
    OP_DEVICE_FAILED = 0x05,
    OP_PLAYING_YES = 0x06, // S_OK, the common answer, in one byte
    OP_PLAYING_NO = 0x07,  // S_FALSE
    OP_PLAYING = 0x08,
    OP_TEXT = 0x09,
    OP_TEXT_SAME = 0x0A,
    OP_REPEAT = 0x0B,
    OP_LIKE = 0x0C, // the events of the frame before, some of them changed
};

// Bits of the byte that says which parts of a mouse state follow. The reader tests axis i with 1
// << i, so x, y and z must stay 1, 2 and 4 in that order.
constexpr std::uint8_t MOUSE_X = 1, MOUSE_Y = 2, MOUSE_Z = 4, MOUSE_BUTTONS = 8;

// Seven bits a byte, lowest first, with the top bit set on each byte but the last. 300 becomes AC
// 02: its low seven bits are 2C, marked with 80, and 300 >> 7 leaves 2.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. Unfolded, -1 would have all 64 bits set and take ten bytes.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
// Undoes zigzag: for 3 the low bit gives a mask of -1, and 1 ^ -1 is -2.
std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Lowest byte first whatever the machine's own order: a 32-bit 0x01020304 goes out as 04 03 02 01.
template <class T> void putLittle(std::vector<std::uint8_t>& out, T value) {
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Bounds-checked reading over a byte span.
class Cursor {
  public:
    // `pos` must not lie past the end of `bytes`, or the subtraction in left() would wrap round to
    // a huge number and defeat the bounds checks.
    explicit Cursor(std::span<const std::uint8_t> bytes, std::size_t pos = 0) : bytes_(bytes), pos_(pos) {}
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return bytes_.size() - pos_; }
    bool byte(std::uint8_t& out) {
        if (pos_ >= bytes_.size())
            return false;
        out = bytes_[pos_++];
        return true;
    }
    template <class T> bool little(T& out) {
        if (left() < sizeof(T))
            return false;
        std::make_unsigned_t<T> bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::make_unsigned_t<T>>(bytes_[pos_ + i]) << (8 * i);
        pos_ += sizeof(T);
        out = static_cast<T>(bits);
        return true;
    }
    // Shifts of 0, 7, ... 63 allow ten bytes at most, enough for 64 bits. Unlike the other reads,
    // a failed one may already have moved the position, so callers give up instead of trying
    // again.
    bool varint(std::uint64_t& out) {
        out = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            out |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false; // longer than any 64-bit value
    }
    // Hands out a pointer into the span, not a copy; it holds only as long as the bytes beneath
    // the span do.
    bool bytes(std::size_t count, const std::uint8_t*& out) {
        if (left() < count)
            return false;
        out = bytes_.data() + pos_;
        pos_ += count;
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

} // namespace

// The common reflected CRC-32, one table lookup a byte. The result is inverted on the way in and
// out, so passing an earlier result as `crc` continues it: the checksum of two pieces taken in
// turn equals that of the two joined.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// ---- body ---------------------------------------------------------------------

void BodyWriter::add(const Frame& frame) {
    ++frames_;
    if (havePrevious_ && frame == previous_) {
        ++run_;
        return;
    }
    // The run repeats the frame before this one, so it has to be written before encode() adds new
    // bytes and replaces previous_.
    flushRun();
    encode(frame);
    // Set only after encode(), which looks at it. Were it set earlier, an empty first frame would
    // match the empty previous_ and be written as OP_LIKE, which the reader refuses when no frame
    // came before.
    havePrevious_ = true;
}

void BodyWriter::flushRun() {
    if (run_ == 0)
        return;
    out_.push_back(OP_REPEAT);
    putVarint(out_, run_);
    run_ = 0;
}

// Writes out a run still being counted, without which equal frames at the end would be lost, and
// then moves the bytes out. The writer has given its output away and is not meant to take more
// frames.
std::vector<std::uint8_t> BodyWriter::finish() {
    flushRun();
    return std::move(out_);
}

namespace {

// What follows an event's op byte; key and mouse states as changes from the
// last ones, which `keys` and `mouse` then become.
void putPayload(std::vector<std::uint8_t>& out, const Event& e, std::array<std::uint8_t, 256>& keys,
                MouseState& mouse) {
    switch (e.kind) {
    case EventKind::NoMessage:
        break;
    case EventKind::Message:
        putVarint(out, e.message);
        putVarint(out, e.wParam);
        putVarint(out, zigzag(e.lParam));
        break;
    case EventKind::Keys: {
        // Counted in a pass of its own because the count stands before the pairs of index and
        // value. It can reach 256, one more than a byte holds, hence the varint.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < 256; ++i)
            changed += e.keys[i] != keys[i];
        putVarint(out, changed);
        for (std::size_t i = 0; i < 256; ++i) {
            if (e.keys[i] == keys[i])
                continue;
            out.push_back(static_cast<std::uint8_t>(i));
            out.push_back(e.keys[i]);
        }
        keys = e.keys;
        break;
    }
    case EventKind::Mouse: {
        // The mask names the parts that changed, but each of those is written as its whole new
        // value, not as a distance. With x and z changed the mask is 5, followed by x and then z.
        const MouseState& m = e.mouse;
        const std::uint8_t mask = (m.x != mouse.x ? MOUSE_X : 0) | (m.y != mouse.y ? MOUSE_Y : 0) |
                                  (m.z != mouse.z ? MOUSE_Z : 0) | (m.buttons != mouse.buttons ? MOUSE_BUTTONS : 0);
        out.push_back(mask);
        if (mask & MOUSE_X)
            putVarint(out, zigzag(m.x));
        if (mask & MOUSE_Y)
            putVarint(out, zigzag(m.y));
        if (mask & MOUSE_Z)
            putVarint(out, zigzag(m.z));
        if (mask & MOUSE_BUTTONS)
            out.insert(out.end(), m.buttons.begin(), m.buttons.end());
        mouse = m;
        break;
    }
    case EventKind::DeviceFailed:
    case EventKind::Playing:
        putVarint(out, zigzag(e.result));
        break;
    case EventKind::Text:
        putVarint(out, e.text.size());
        out.insert(out.end(), e.text.begin(), e.text.end());
        break;
    }
}

// The sizes are compared first because this form of std::equal takes the length from `a` alone and
// would run past the end of a shorter `b`.
bool sameKinds(const Frame& a, const Frame& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Event& x, const Event& y) { return x.kind == y.kind; });
}

} // namespace

void BodyWriter::encode(const Frame& original) {
    // Works on a copy with long texts cut to MAX_TEXT, the longest the reader accepts. The cut
    // comes before the comparisons, so previous_ and text_ hold exactly what the reader will have
    // at this point.
    Frame frame = original;
    for (Event& e : frame)
        if (e.kind == EventKind::Text && e.text.size() > MAX_TEXT)
            e.text.resize(MAX_TEXT);

    // Most frames ask what the one before asked: then only the answers that
    // changed are written.
    if (havePrevious_ && sameKinds(frame, previous_) && frame.size() <= MAX_EVENTS_PER_FRAME) {
        // One bit for each event, so the shifts need indexes below 64 and MAX_EVENTS_PER_FRAME
        // must not be raised above 64. Changes to events 0 and 2 give 5.
        std::uint64_t changed = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            if (!(frame[i] == previous_[i]))
                changed |= std::uint64_t{1} << i;
        // This form carries neither op bytes for its events nor an OP_END: the reader takes their
        // number and kinds from the frame before.
        out_.push_back(OP_LIKE);
        putVarint(out_, changed);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const Event& e = frame[i];
            if (changed & (std::uint64_t{1} << i))
                putPayload(out_, e, keys_, mouse_);
            else if (e.kind == EventKind::Keys)
                keys_ = e.keys;
            else if (e.kind == EventKind::Mouse)
                mouse_ = e.mouse;
            // Kept up to date for changed and unchanged texts alike, since a later frame in the
            // full form may refer to the last text with OP_TEXT_SAME.
            if (e.kind == EventKind::Text)
                text_ = e.text;
        }
        previous_ = frame;
        return;
    }

    for (const Event& e : frame) {
        switch (e.kind) {
        case EventKind::NoMessage:
            out_.push_back(OP_NO_MESSAGE);
            break;
        case EventKind::Message:
            out_.push_back(OP_MESSAGE);
            break;
        case EventKind::Keys:
            out_.push_back(OP_KEYS);
            break;
        case EventKind::Mouse:
            out_.push_back(OP_MOUSE);
            break;
        case EventKind::DeviceFailed:
            out_.push_back(OP_DEVICE_FAILED);
            break;
        case EventKind::Playing:
            // The common answers in one byte.
            if (e.result == 0 || e.result == 1) {
                out_.push_back(e.result == 0 ? OP_PLAYING_YES : OP_PLAYING_NO);
                // Skips putPayload below: the op byte already holds the answer, and a payload here
                // would be read as the next op.
                continue;
            }
            out_.push_back(OP_PLAYING);
            break;
        case EventKind::Text:
            if (e.text == text_) {
                out_.push_back(OP_TEXT_SAME);
                continue;
            }
            out_.push_back(OP_TEXT);
            text_ = e.text;
            break;
        }
        putPayload(out_, e, keys_, mouse_);
    }
    // Closes the full form, whose length is not stored anywhere else. An empty frame is this one
    // byte.
    out_.push_back(OP_END);
    previous_ = frame;
}

// Keeps the first error only, and moves to the end of the body with no run left, so reading cannot
// go on. It returns false so that callers can fail and return in one statement.
bool BodyReader::fail(const char* why) {
    if (error_.empty())
        error_ = std::string(why) + " at byte " + std::to_string(pos_) + " of the body";
    pos_ = body_.size();
    run_ = 0;
    return false;
}

// Gives the next frame, or false both at the end of the body and on damage; error() tells the two
// apart. Frames left in a run are served from previous_ without touching the body.
bool BodyReader::next(Frame& frame) {
    if (!error_.empty())
        return false;
    if (run_ > 0) {
        --run_;
        frame = previous_;
        return true;
    }
    // Also what decode() relies on, as it reads its first op byte without checking the position.
    if (pos_ == body_.size())
        return false;
    if (!decode(frame))
        return false;
    previous_ = frame;
    havePrevious_ = true;
    return true;
}

// Mirrors putPayload and must read its fields in the same order. It reads through a cursor of its
// own and moves pos_ only on success, so an error names the byte where the payload began. keys_
// and mouse_ may be half changed by then, which does not matter because fail() ends the reading.
bool BodyReader::payload(EventKind kind, Event& e) {
    Cursor in(body_, pos_);
    std::uint64_t a = 0, b = 0, c = 0;
    e.kind = kind;
    switch (kind) {
    case EventKind::NoMessage:
        break;
    case EventKind::Message:
        if (!in.varint(a) || !in.varint(b) || !in.varint(c) || a > 0xFFFFFFFFu)
            return fail("a damaged message");
        e.message = static_cast<std::uint32_t>(a);
        e.wParam = b;
        e.lParam = unzigzag(c);
        break;
    case EventKind::Keys:
        if (!in.varint(a) || a > 256)
            return fail("a damaged key state");
        for (std::uint64_t i = 0; i < a; ++i) {
            std::uint8_t index = 0, value = 0;
            if (!in.byte(index) || !in.byte(value))
                return fail("a damaged key state");
            // Changes the running state, not the event: the pairs hold only the keys that differ,
            // and the event then gets all 256.
            keys_[index] = value;
        }
        e.keys = keys_;
        break;
    case EventKind::Mouse: {
        std::uint8_t mask = 0;
        if (!in.byte(mask) || (mask & ~(MOUSE_X | MOUSE_Y | MOUSE_Z | MOUSE_BUTTONS)))
            return fail("a damaged mouse state");
        std::int32_t* axes[] = {&mouse_.x, &mouse_.y, &mouse_.z};
        for (int i = 0; i < 3; ++i) {
            if (!(mask & (1 << i)))
                continue;
            if (!in.varint(a))
                return fail("a damaged mouse state");
            const std::int64_t value = unzigzag(a);
            // The varint can hold 64 bits but the axis only 32, so a value out of range is refused
            // instead of being cut down silently.
            if (value < INT32_MIN || value > INT32_MAX)
                return fail("a damaged mouse state");
            *axes[i] = static_cast<std::int32_t>(value);
        }
        if (mask & MOUSE_BUTTONS) {
            const std::uint8_t* buttons = nullptr;
            if (!in.bytes(8, buttons))
                return fail("a damaged mouse state");
            std::memcpy(mouse_.buttons.data(), buttons, 8);
        }
        e.mouse = mouse_;
        break;
    }
    case EventKind::DeviceFailed:
    case EventKind::Playing: {
        if (!in.varint(a))
            return fail("a damaged result");
        const std::int64_t value = unzigzag(a);
        if (value < INT32_MIN || value > INT32_MAX)
            return fail("a damaged result");
        e.result = static_cast<std::int32_t>(value);
        break;
    }
    case EventKind::Text: {
        const std::uint8_t* text = nullptr;
        if (!in.varint(a) || a > MAX_TEXT || !in.bytes(static_cast<std::size_t>(a), text))
            return fail("a damaged text");
        text_.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(a));
        e.text = text_;
        break;
    }
    }
    pos_ = in.pos();
    return true;
}

bool BodyReader::decode(Frame& frame) {
    frame.clear();
    std::uint8_t op = body_[pos_];
    // Both forms are an op and one varint, a number of repeats for OP_REPEAT and a mask of changed
    // events for OP_LIKE, and both need an earlier frame.
    if (op == OP_REPEAT || op == OP_LIKE) {
        Cursor in(body_, pos_ + 1);
        std::uint64_t count = 0;
        if (!in.varint(count))
            return fail("a damaged frame");
        if (!havePrevious_)
            return fail("a frame built on no frame before it");
        pos_ = in.pos();
        if (op == OP_REPEAT) {
            if (count == 0 || count > MAX_FRAMES)
                return fail("a bad run of frames");
            // This call already returns the first of the run, so a count of 5 leaves 4 for next()
            // to hand out.
            run_ = static_cast<std::uint32_t>(count - 1);
            frame = previous_;
            return true;
        }
        // Refuses bits beyond the last event: after a frame of 3 events, 7 passes but 8 >> 3
        // leaves 1. With 64 events each bit has its event, and shifting by 64 would be undefined,
        // hence the size test.
        if (previous_.size() < 64 && (count >> previous_.size()) != 0)
            return fail("a frame that changes events it does not have");
        // Starts from the frame before and replaces only the marked events. The branches below for
        // unmarked ones repeat the state updates of BodyWriter::encode, and the two must stay in
        // step.
        frame = previous_;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            Event& e = frame[i];
            if (count & (std::uint64_t{1} << i)) {
                if (!payload(e.kind, e))
                    return false;
            } else if (e.kind == EventKind::Keys) {
                keys_ = e.keys;
            } else if (e.kind == EventKind::Mouse) {
                mouse_ = e.mouse;
            } else if (e.kind == EventKind::Text) {
                text_ = e.text;
            }
        }
        return true;
    }
    for (;;) {
        if (pos_ >= body_.size())
            return fail("a frame cut short");
        op = body_[pos_++];
        if (op == OP_END)
            return true;
        // Comes after the test for OP_END, so that a frame with exactly the greatest number of
        // events can still be closed.
        if (frame.size() == MAX_EVENTS_PER_FRAME)
            return fail("a frame with too many events");
        Event e;
        switch (op) {
        case OP_NO_MESSAGE:
        case OP_MESSAGE:
        case OP_KEYS:
        case OP_MOUSE:
        case OP_DEVICE_FAILED:
        case OP_PLAYING:
        case OP_TEXT: {
            // Indexed by op, so its order follows Op. Entries 0, 6 and 7 are only fillers, because
            // OP_END and the two short playing answers are handled elsewhere.
            static constexpr EventKind KINDS[] = {EventKind::NoMessage, EventKind::NoMessage, EventKind::Message,
                                                  EventKind::Keys,      EventKind::Mouse,     EventKind::DeviceFailed,
                                                  EventKind::Playing,   EventKind::Playing,   EventKind::Playing,
                                                  EventKind::Text};
            if (!payload(KINDS[op], e))
                return false;
            break;
        }
        case OP_PLAYING_YES:
        case OP_PLAYING_NO:
            e.kind = EventKind::Playing;
            e.result = op == OP_PLAYING_YES ? 0 : 1;
            break;
        case OP_TEXT_SAME:
            e.kind = EventKind::Text;
            e.text = text_;
            break;
        default:
            // Steps back so that the error names the unknown op itself and not the byte after it.
            --pos_;
            return fail("an unknown event");
        }
        frame.push_back(std::move(e));
    }
}

// ---- the whole file -------------------------------------------------------------

std::vector<std::uint8_t> encodeReplay(const Header& header, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> out(std::begin(MAGIC), std::end(MAGIC));
    putLittle(out, header.formatVersion);
    const std::string version = header.gameVersion.substr(0, MAX_GAME_VERSION);
    out.push_back(static_cast<std::uint8_t>(version.size()));
    out.insert(out.end(), version.begin(), version.end());
    putLittle(out, header.rulesChecksum);
    putLittle(out, header.date);
    putLittle(out, header.seed);
    putLittle(out, header.finalScore);
    putLittle(out, header.frames);
    // Earlier formats have no speed field; writing one would shift the body length behind it.
    if (header.formatVersion >= 2)
        putLittle(out, header.speed);
    putLittle(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The checksum is computed before it is appended, so it covers everything from the magic to
    // the last body byte but not itself.
    putLittle(out, crc32(out));
    return out;
}

namespace {

// The header and where the body lies; the checksum is checked, the body not
// walked.
std::variant<Header, std::string> readHeader(std::span<const std::uint8_t> bytes, std::size_t& bodyAt,
                                             std::size_t& bodySize) {
    if (bytes.size() > MAX_FILE_BYTES)
        return "is larger than any replay (" + std::to_string(bytes.size()) + " bytes)";
    Cursor in(bytes);
    const std::uint8_t* magic = nullptr;
    if (!in.bytes(sizeof MAGIC, magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0)
        return std::string("is not a replay");
    Header h;
    auto cut = [](const char* field) { return std::string("is cut short in its header (") + field + ")"; };
    if (!in.little(h.formatVersion))
        return cut("format version");
    // Tested before the rest of the layout and the checksum are relied on, so a replay of another
    // format is reported as that and not as damaged.
    if (h.formatVersion < OLDEST_FORMAT_VERSION || h.formatVersion > FORMAT_VERSION)
        return "is a replay of format " + std::to_string(h.formatVersion) + "; this game plays formats " +
               std::to_string(OLDEST_FORMAT_VERSION) + " to " + std::to_string(FORMAT_VERSION);
    std::uint8_t versionSize = 0;
    const std::uint8_t* version = nullptr;
    if (!in.byte(versionSize) || versionSize > MAX_GAME_VERSION || !in.bytes(versionSize, version))
        return cut("game version");
    h.gameVersion.assign(reinterpret_cast<const char*>(version), versionSize);
    if (!in.little(h.rulesChecksum))
        return cut("rules checksum");
    if (!in.little(h.date))
        return cut("date");
    if (!in.little(h.seed))
        return cut("seed");
    if (!in.little(h.finalScore))
        return cut("final score");
    if (!in.little(h.frames))
        return cut("frame count");
    // A file older than format 2 keeps the speed that Header starts with. The range check further
    // down applies to it as well, so that initial value has to pass it.
    if (h.formatVersion >= 2 && !in.little(h.speed))
        return cut("speed");
    std::uint32_t size = 0;
    if (!in.little(size))
        return cut("body length");
    // The 4 bytes are the checksum. Widening `size` first keeps the sum from wrapping where size_t
    // has 64 bits: in 32 bits a claimed length of 0xFFFFFFFF plus 4 would come out as 3.
    if (in.left() < std::size_t{size} + 4)
        return std::string("is cut short in its body");
    if (in.left() > std::size_t{size} + 4)
        return std::string("has bytes after its end");
    bodyAt = in.pos();
    bodySize = size;
    std::uint32_t stored = 0;
    Cursor tail(bytes, bodyAt + size);
    // Its result needs no test, since the two length checks above leave exactly 4 bytes here.
    tail.little(stored);
    if (crc32(bytes.first(bodyAt + size)) != stored)
        return std::string("is damaged (its checksum does not match)");
    if (h.frames > MAX_FRAMES)
        return "claims " + std::to_string(h.frames) + " frames, more than any game";
    if (h.speed < SLOWEST_SPEED || h.speed > FULL_SPEED || h.speed % 10 != 0)
        return "claims a speed of " + std::to_string(h.speed) + " %, which no game is played at";
    return h;
}

} // namespace

// Needs the bytes of the whole file, not just its start, because the checksum at the end is
// verified. Whether the body really holds the frames claimed is left to decodeReplay.
std::variant<Header, std::string> decodeHeader(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0, size = 0;
    return readHeader(bytes, at, size);
}

std::variant<Replay, std::string> decodeReplay(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0, size = 0;
    auto header = readHeader(bytes, at, size);
    if (auto* why = std::get_if<std::string>(&header))
        return *why;
    Replay replay{std::get<Header>(header), {}};
    const auto body = bytes.subspan(at, size);
    // The start-up before the loop is one frame more than the loop's passes.
    BodyReader reader(body);
    Frame frame;
    std::uint64_t frames = 0;
    while (reader.next(frame)) {
        // A run is counted in one step and then dropped, so a long one costs no more than a single
        // frame.
        frames += 1 + reader.pendingRun();
        reader.dropRun();
        // Tested inside the loop to stop as soon as there are too many; too few can only be known
        // once the body has ended.
        if (frames > std::uint64_t{replay.header.frames} + 1)
            return "holds more frames than its header's " + std::to_string(replay.header.frames);
    }
    // The loop ends the same way on damage as at the end, so this comes before the count is
    // judged; otherwise a damaged body would be reported as one with missing frames.
    if (!reader.error().empty())
        return "is damaged: " + reader.error();
    if (frames != std::uint64_t{replay.header.frames} + 1)
        return "holds " + std::to_string(frames == 0 ? 0 : frames - 1) + " frames, not its header's " +
               std::to_string(replay.header.frames);
    replay.body.assign(body.begin(), body.end());
    return replay;
}

std::variant<std::vector<std::uint8_t>, std::string> readFile(const std::string& path) {
    // Not blocking: a pipe or a device in a replay's place must not hold up
    // the game. Only a regular file is read, and reading one never waits.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return "cannot read it: " + std::string(std::strerror(errno));
    struct stat info {};
    // Asks about the opened descriptor, not the path, so the file examined is the one read even if
    // the name is given to another meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::string("is not a file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > MAX_FILE_BYTES) {
        ::close(fd);
        return std::string("is larger than any replay");
    }
    // The size said is only a hint: reading stops one byte past the limit
    // however the file grows meanwhile.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (bytes.size() > MAX_FILE_BYTES)
                break;
            // Never grows beyond one byte over the limit; filling that byte proves the file too
            // large without reading the rest.
            bytes.resize(std::min(bytes.size() * 2, MAX_FILE_BYTES + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return "cannot read it: " + std::string(std::strerror(error));
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (have > MAX_FILE_BYTES)
        return std::string("is larger than any replay");
    bytes.resize(have);
    return bytes;
}

namespace {

std::string cannotWrite(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// A new file beside `path` that no one else has, written whole and flushed
// to the disk; its name, or empty with `error` set.
std::string writeTemporary(const std::string& path, std::span<const std::uint8_t> bytes, int& error) {
    // The temporary file goes into the folder of `path`, because a rename cannot cross file
    // systems. For saves/a.rep and process 4711 the first name is saves/.a.rep.4711.0; without a
    // slash the folder part is empty.
    const std::size_t slash = path.rfind('/');
    const std::string stem = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                             path.substr(slash == std::string::npos ? 0 : slash + 1) + "." +
                             std::to_string(::getpid()) + ".";
    // Made only if no one has it (another process, another machine sharing
    // the folder), with what the player's umask allows a new file.
    static std::atomic<unsigned> made{0};
    std::string name;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        name = stem + std::to_string(made++);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        // Only a name already taken is worth another try with the next number; other errors, such
        // as a missing folder, would come back each time.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errno;
        return "";
    }
    error = 0;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write may take only part of the bytes, so the loop goes on from `done`. One that takes
        // none is treated as a full disk, as the loop might otherwise never end.
        if (put <= 0)
            error = put < 0 ? errno : ENOSPC;
        else
            done += static_cast<std::size_t>(put);
    }
    // Flushed before the caller renames it, so that after a crash the final name does not stand
    // for contents that never reached the disk.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // close() is called even after an earlier error, and can itself report a write that failed
    // late. The first error is the one kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(name.c_str());
        return "";
    }
    return name;
}

// Gives `temporary` the name `path` unless a file has it: 0, EEXIST, or
// another error.
int renameNoReplace(const std::string& temporary, const std::string& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename so: a second name, and the first let go.
    if (::link(temporary.c_str(), path.c_str()) != 0)
        return errno;
    ::unlink(temporary.c_str());
    return 0;
}

} // namespace

namespace {

// Only a file is replaced: a rename would put ours in the place of a pipe,
// a device or a folder's entry, not write to it.
bool somethingElseIsThere(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace

// Others see either the old file or the complete new one under `path`, since the name changes
// hands only after the contents are written. Returns an empty text on success and the reason
// otherwise.
std::string writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (somethingElseIsThere(path))
        return "cannot write " + path + ": it is not a file";
    int error = 0;
    const std::string temporary = writeTemporary(path, bytes, error);
    if (temporary.empty())
        return cannotWrite(path, error);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return cannotWrite(path, error);
    }
    return "";
}

// Writes the contents once and then only tries names, from nameFor(1) up to MOST_NAMES_TRIED,
// until one is free. The temporary file lies beside the first name, so the other names should be
// on the same file system.
NewFile writeNewFile(const std::function<std::string(int)>& nameFor, std::span<const std::uint8_t> bytes) {
    const std::string first = nameFor(1);
    int error = 0;
    const std::string temporary = writeTemporary(first, bytes, error);
    if (temporary.empty())
        return {"", cannotWrite(first, error)};
    for (int n = 1; n <= MOST_NAMES_TRIED; ++n) {
        const std::string path = n == 1 ? first : nameFor(n);
        error = renameNoReplace(temporary, path);
        if (error == 0)
            return {path, ""};
        // Only a taken name leads to the next one. If all are taken, `error` is still EEXIST and
        // becomes the reason reported.
        if (error != EEXIST)
            break;
    }
    ::unlink(temporary.c_str());
    return {"", cannotWrite(first, error)};
}

// Finds out by making an empty temporary file beside `path` and removing it again. That is the
// right test because saving creates a file in the folder and never opens an existing `path` for
// writing.
std::string checkWritable(const std::string& path) {
    if (somethingElseIsThere(path))
        return "cannot write " + path + ": it is not a file";
    int error = 0;
    const std::string probe = writeTemporary(path, {}, error);
    if (probe.empty())
        return cannotWrite(path, error);
    ::unlink(probe.c_str());
    return "";
}

} // namespace platform::replay
