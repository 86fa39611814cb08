#include "sound/midi_file.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {
namespace {

constexpr std::uint32_t DEFAULT_TEMPO = 500000; // microseconds per quarter note
constexpr std::uint8_t TEMPO_MARK = 0xFF;       // a tempo change among the merged events

// An event of one track, with its tick, before the tracks are merged.
struct TrackEvent {
    std::uint64_t tick;
    std::uint32_t order; // position in the file, to keep equal ticks in order
    std::uint32_t value; // tempo, or the sysex offset
    std::uint32_t length;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t left() const { return size_ - at_; }
    std::size_t position() const { return at_; }
    bool take(std::uint8_t& out) {
        if (at_ >= size_)
            return false;
        out = data_[at_++];
        return true;
    }
    bool peek(std::uint8_t& out) const {
        if (at_ >= size_)
            return false;
        out = data_[at_];
        return true;
    }
    bool skip(std::uint64_t bytes) {
        if (bytes > left())
            return false;
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool big32(std::uint32_t& out) {
        if (left() < 4)
            return false;
        out = (std::uint32_t{data_[at_]} << 24) | (std::uint32_t{data_[at_ + 1]} << 16) |
              (std::uint32_t{data_[at_ + 2]} << 8) | data_[at_ + 3];
        at_ += 4;
        return true;
    }
    bool big16(std::uint16_t& out) {
        if (left() < 2)
            return false;
        out = static_cast<std::uint16_t>((data_[at_] << 8) | data_[at_ + 1]);
        at_ += 2;
        return true;
    }
    // A variable-length quantity: at most four bytes, 28 bits.
    bool quantity(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t byte;
            if (!take(byte))
                return false;
            out = (out << 7) | (byte & 0x7Fu);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    const std::uint8_t* here() const { return data_ + at_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool fail(std::string* why, const char* reason) {
    if (why)
        *why = reason;
    return false;
}

// Reads one track chunk's events; `endTick` gets the tick of its End of Track
// (or of its last event when the chunk ends without one).
bool readTrack(Reader track, std::uint64_t startTick, std::vector<TrackEvent>& events,
               std::vector<std::uint8_t>& sysexBytes, std::uint64_t& endTick, std::string* why) {
    std::uint64_t tick = startTick;
    std::uint8_t running = 0;
    while (track.left() > 0) {
        std::uint32_t delta = 0;
        if (!track.quantity(delta))
            return fail(why, "bad delta time");
        tick += delta;
        std::uint8_t first = 0;
        if (!track.peek(first))
            return fail(why, "delta time without an event");
        if (events.size() >= MIDI_MAX_EVENTS)
            return fail(why, "too many events");
        const auto order = static_cast<std::uint32_t>(events.size());

        if (first == 0xFF) {
            track.skip(1);
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!track.take(type) || !track.quantity(length) || length > track.left())
                return fail(why, "meta event runs past its track");
            if (type == 0x2F) {
                endTick = tick;
                return true; // whatever follows End of Track is not part of the track
            }
            if (type == 0x51 && length == 3) {
                const std::uint8_t* t = track.here();
                std::uint32_t tempo = (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
                events.push_back({tick, order, std::max<std::uint32_t>(tempo, 1), 0, TEMPO_MARK, 0, 0});
            }
            track.skip(length);
            // Running status is kept across meta and system exclusive events:
            // files that rely on it are common, and nothing else is meant.
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            track.skip(1);
            std::uint32_t length = 0;
            if (!track.quantity(length) || length > track.left())
                return fail(why, "system exclusive message runs past its track");
            if (first == 0xF0) {
                std::uint32_t payload = length;
                if (payload > 0 && track.here()[payload - 1] == 0xF7)
                    --payload;
                events.push_back({tick, order, static_cast<std::uint32_t>(sysexBytes.size()), payload, 0xF0, 0, 0});
                sysexBytes.insert(sysexBytes.end(), track.here(), track.here() + payload);
            }
            // An F7 packet continues a divided message or escapes raw bytes;
            // neither matters to the synthesizer, so it is passed over.
            track.skip(length);
            continue;
        }
        if (first > 0xF0)
            return fail(why, "system common or real-time status inside a track");

        std::uint8_t status = running;
        if (first & 0x80) {
            status = first;
            track.skip(1);
            running = status;
        } else if (running == 0) {
            return fail(why, "data byte without a status");
        }
        const int kind = status & 0xF0;
        const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        std::uint8_t data[2] = {0, 0};
        for (int i = 0; i < count; ++i) {
            if (!track.take(data[i]))
                return fail(why, "channel message runs past its track");
            if (data[i] & 0x80)
                return fail(why, "status byte where a data byte belongs");
        }
        events.push_back({tick, order, 0, 0, status, data[0], data[1]});
    }
    endTick = tick;
    return true;
}

} // namespace

bool parseMidiFile(const std::uint8_t* data, std::size_t size, int outputRate, MidiSong& song, std::string* why) {
    song = MidiSong{};
    if (!data || size > MIDI_MAX_FILE_BYTES)
        return fail(why, "not a file of a usable size");
    if (outputRate <= 0)
        return fail(why, "no output rate");
    Reader file(data, size);
    std::uint32_t id = 0;
    std::uint32_t headerLength = 0;
    if (!file.big32(id) || id != 0x4D546864u || !file.big32(headerLength)) // "MThd"
        return fail(why, "no MThd header");
    if (headerLength < 6 || headerLength > file.left())
        return fail(why, "bad header length");
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;
    file.big16(format);
    file.big16(trackCount);
    file.big16(division);
    file.skip(headerLength - 6);
    if (format > 2)
        return fail(why, "unknown format");
    if (trackCount == 0)
        return fail(why, "no tracks");
    song.format = format;
    song.tracks = trackCount;

    // Seconds per tick, for SMPTE time; ticks per quarter note otherwise.
    double smpteTick = 0;
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
            ticksPerFrame == 0)
            return fail(why, "bad SMPTE division");
        const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        smpteTick = 1.0 / (rate * ticksPerFrame);
    } else if (division == 0) {
        return fail(why, "zero division");
    }

    std::vector<TrackEvent> events;
    std::uint64_t songEnd = 0;
    std::uint64_t nextStart = 0;
    for (int found = 0; found < trackCount;) {
        std::uint32_t chunkId = 0;
        std::uint32_t chunkLength = 0;
        if (!file.big32(chunkId) || !file.big32(chunkLength))
            return fail(why, "fewer tracks than the header declares");
        if (chunkLength > file.left())
            return fail(why, "chunk runs past the end of the file");
        Reader chunk(file.here(), chunkLength);
        file.skip(chunkLength);
        if (chunkId != 0x4D54726Bu) // "MTrk"; other chunks are skipped
            continue;
        ++found;
        std::uint64_t endTick = 0;
        // Format 2 tracks are separate pieces: each starts where the previous ended.
        const std::uint64_t start = format == 2 ? nextStart : 0;
        if (!readTrack(chunk, start, events, song.sysexBytes, endTick, why))
            return false;
        songEnd = std::max(songEnd, endTick);
        nextStart = endTick;
    }

    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.tick < b.tick || (a.tick == b.tick && a.order < b.order);
    });

    // Ticks to seconds: from the latest tempo change, so rounding never adds up.
    std::uint64_t baseTick = 0;
    double baseSeconds = 0;
    double secondsPerTick = smpteTick > 0 ? smpteTick : DEFAULT_TEMPO / 1e6 / division;
    auto frameAt = [&](std::uint64_t tick) {
        const double seconds = baseSeconds + static_cast<double>(tick - baseTick) * secondsPerTick;
        const double frames = seconds * outputRate;
        // Songs of absurd length are cut at a bound no game will reach.
        return frames < 0x1p62 ? static_cast<std::uint64_t>(std::llround(frames)) : std::uint64_t{1} << 62;
    };
    song.events.reserve(events.size());
    for (const TrackEvent& e : events) {
        if (e.status == TEMPO_MARK) {
            if (smpteTick == 0) {
                baseSeconds += static_cast<double>(e.tick - baseTick) * secondsPerTick;
                baseTick = e.tick;
                secondsPerTick = e.value / 1e6 / division;
            }
            continue;
        }
        song.events.push_back({frameAt(e.tick), e.value, e.length, e.status, e.data1, e.data2});
    }
    song.lengthFrames = frameAt(songEnd);
    return true;
}

} // namespace platform::sdl
