/*
 * Compiles a text song into a Song, encodes a Song as a multi-track MIDI file, and reads MIDI
 * bytes back to sum up what they hold. SongReader collects patterns and track blocks first, then
 * compiles each track by moving a tick position forward token by token; velocity, gate, drum flag
 * and current note length are members that one call sets and later ones read. encodeMidi gathers
 * events in any convenient order and leaves sorting and delta times to trackChunk. summarizeMidi
 * uses none of the writing code, so its result depends on the bytes alone.
 */
#include "music.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace assetgen {
namespace {

// Names that key() accepts on the drum channel, with the note number each one plays. Toms count
// downwards in pitch: tom1 is 50, tom2 47, tom3 45.
const std::map<std::string, int> kDrums = {
    {"kick", 36}, {"kick2", 35}, {"rim", 37},   {"snare", 38},  {"clap", 39},    {"snare2", 40}, {"ftom", 41},
    {"hat", 42},  {"tom3", 45},  {"pedal", 44}, {"ohat", 46},   {"tom2", 47},    {"tom1", 50},   {"crash", 49},
    {"ride", 51}, {"bell", 53},  {"tamb", 54},  {"splash", 55}, {"cowbell", 56}, {"shaker", 70}, {"triangle", 81},
};

struct Pattern {
    std::vector<Line> lines;
};

// One message at an absolute tick; trackChunk turns the ticks into deltas. The order values used
// here are 0 for meta events, 1 for channel setup, 2 for note-off, 3 for note-on, 4 for the
// closing all-notes-off and 9 for End Of Track.
struct Event {
    std::uint32_t tick;
    int order; // note-offs before note-ons at the same tick
    std::vector<std::uint8_t> bytes;
};

struct Writer {
    std::vector<std::uint8_t> out;
    // Most significant byte first, as MIDI files require.
    void put32(std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            out.push_back((v >> (8 * i)) & 0xff);
    }
    void put16(unsigned v) {
        out.push_back((v >> 8) & 0xff);
        out.push_back(v & 0xff);
    }
    // Writes seven bits per byte, high group first, with the top bit set on all bytes but the
    // last. Groups come out of v lowest first, so they are buffered and emitted backwards: 480 is
    // 3 * 128 + 96 and becomes 0x83 0x60. Five bytes are enough for any 32-bit value.
    void varLen(std::uint32_t v) {
        std::uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7f;
        while (v >>= 7)
            buf[n++] = 0x80 | (v & 0x7f);
        while (n)
            out.push_back(buf[--n]);
    }
};

// Sorts the events and stores them as one MTrk chunk. No event may lie after end: the deltas are
// unsigned, so a backward step to the End Of Track event would wrap to a huge number.
std::vector<std::uint8_t> trackChunk(std::vector<Event> events, std::uint32_t end) {
    // The sort must be stable so that events with equal tick and order, such as the setup
    // controllers, stay in the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return std::tie(a.tick, a.order) < std::tie(b.tick, b.order);
    });
    events.push_back({end, 9, {0xff, 0x2f, 0x00}});
    Writer body;
    std::uint32_t now = 0;
    for (const auto& e : events) {
        body.varLen(e.tick - now);
        now = e.tick;
        body.out.insert(body.out.end(), e.bytes.begin(), e.bytes.end());
    }
    // The body is built first because the chunk header needs its length in bytes.
    Writer chunk;
    chunk.out = {'M', 'T', 'r', 'k'};
    chunk.put32(static_cast<std::uint32_t>(body.out.size()));
    chunk.out.insert(chunk.out.end(), body.out.begin(), body.out.end());
    return chunk.out;
}

// Builds 0xff, type, variable-length size, data. Order 0 puts it ahead of channel messages at the
// same tick.
Event meta(std::uint32_t tick, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    Event e{tick, 0, {0xff, type}};
    Writer w;
    w.varLen(static_cast<std::uint32_t>(data.size()));
    e.bytes.insert(e.bytes.end(), w.out.begin(), w.out.end());
    e.bytes.insert(e.bytes.end(), data.begin(), data.end());
    return e;
}

Event textMeta(std::uint32_t tick, std::uint8_t type, const std::string& text) {
    return meta(tick, type, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Single-use reader: read() fills song_ and the other members and doesn't reset them. It relies on
// each Line having at least one word, since words[0] is used unchecked, and on fail() not
// returning.
class SongReader {
  public:
    explicit SongReader(const std::filesystem::path& file) : lines_(readLines(file)) {}

    Song read() {
        for (size_t i = 0; i < lines_.size(); ++i) {
            // line and w stay bound to the head line even after block() has moved i on to the
            // closing 'end'.
            const Line& line = lines_[i];
            const auto& w = line.words;
            if (w[0] == "title") {
                for (size_t k = 1; k < w.size(); ++k)
                    song_.title += (k > 1 ? " " : "") + w[k];
            } else if (w[0] == "tempo" && w.size() == 2) {
                song_.bpm = toNumber(w[1], line.where);
                if (song_.bpm < 30 || song_.bpm > 300)
                    fail(line.where, "tempo must be 30..300 beats per minute");
            } else if (w[0] == "meter" && w.size() == 2) {
                auto parts = split(w[1], '/');
                if (parts.size() != 2)
                    fail(line.where, "usage: meter 4/4");
                song_.beatsPerBar = toInt(parts[0], line.where);
                song_.beatUnit = toInt(parts[1], line.where);
                if (song_.beatUnit != 4 && song_.beatUnit != 8)
                    fail(line.where, "meter must count quarters or eighths");
            } else if (w[0] == "pattern" && w.size() == 2) {
                if (patterns_.count(w[1]))
                    fail(line.where, "pattern '" + w[1] + "' is defined twice");
                patterns_[w[1]].lines = block(i);
            } else if (w[0] == "track" && w.size() >= 2) {
                // Track bodies are only stored here and compiled after the loop, so a track may
                // use a pattern that is defined further down.
                trackLines_.push_back({line, block(i)});
            } else {
                fail(line.where, "expected title, tempo, meter, pattern or track");
            }
        }
        if (trackLines_.empty())
            fail(lines_.empty() ? "song" : lines_[0].where, "a song needs at least one track");
        // Each finished track is added before the next is compiled; track() searches song_.tracks
        // to find channels already taken.
        for (const auto& [head, body] : trackLines_)
            song_.tracks.push_back(track(head, body));
        checkLengths();
        return song_;
    }

  private:
    // Lines up to the matching 'end'; advances i past it.
    std::vector<Line> block(size_t& i) {
        // i is left on the 'end' line itself, and the loop increment in read() steps over it. The
        // start index is kept so that a missing 'end' is reported at the head of the block.
        size_t start = i;
        std::vector<Line> body;
        for (++i; i < lines_.size() && lines_[i].words[0] != "end"; ++i)
            body.push_back(lines_[i]);
        if (i == lines_.size())
            fail(lines_[start].where, "block has no 'end'");
        return body;
    }

    // Compiles one track block. Sets velocity_, gate_ and drums_ for the note() and key() calls
    // below, so tracks must be compiled one at a time.
    Track track(const Line& head, const std::vector<Line>& body) {
        Track t;
        t.name = head.words[1];
        t.where = head.where;
        auto opts = parseOptions(head.words, 2, head.where);
        opts.rejectUnknown({"channel", "program", "volume", "pan", "reverb", "chorus", "velocity", "gate"});
        // Channels and programs count from 1 in the text and from 0 in Track, so channel=10 is
        // stored as 9, the drum channel.
        t.channel = static_cast<int>(opts.number("channel", 1)) - 1;
        if (t.channel < 0 || t.channel > 15)
            fail(head.where, "channel must be 1..16 (10 is drums)");
        for (const auto& other : song_.tracks)
            if (other.channel == t.channel)
                fail(head.where, "channel " + std::to_string(t.channel + 1) + " is already used by " + other.name);
        t.program = static_cast<int>(opts.number("program", 1)) - 1;
        t.volume = static_cast<int>(opts.number("volume", 100));
        t.pan = static_cast<int>(opts.number("pan", 64));
        t.reverb = static_cast<int>(opts.number("reverb", 40));
        t.chorus = static_cast<int>(opts.number("chorus", 0));
        for (int v : {t.program, t.volume, t.pan, t.reverb, t.chorus})
            if (v < 0 || v > 127)
                fail(head.where, "program must be 1..128 and controller values 0..127");
        velocity_ = static_cast<int>(opts.number("velocity", 96));
        gate_ = opts.number("gate", 0.9);
        if (gate_ <= 0 || gate_ > 1)
            fail(head.where, "gate must be in (0, 1]");
        drums_ = t.channel == 9;

        std::uint32_t now = 0;
        for (const auto& line : body) {
            const auto& w = line.words;
            for (size_t k = 0; k < w.size(); ++k) {
                // A count is consumed together with the item before it, so one met here has no
                // item: it opens a line or follows another count. A count can't repeat an item
                // from the line above.
                if (w[k][0] == 'x' && w[k].size() > 1 && std::isdigit(static_cast<unsigned char>(w[k][1])))
                    fail(line.where, "'" + w[k] + "' must follow a pattern name");
                int repeat = 1;
                if (k + 1 < w.size() && w[k + 1].size() > 1 && w[k + 1][0] == 'x' &&
                    std::isdigit(static_cast<unsigned char>(w[k + 1][1]))) {
                    repeat = toInt(w[k + 1].substr(1), line.where);
                    if (repeat < 1)
                        fail(line.where, "a repeat count must be at least x1");
                }
                // Each round starts where the previous one ended, so a 1920-tick pattern with x3
                // moves now on by 5760.
                for (int r = 0; r < repeat; ++r)
                    now = play(t, w[k], now, line.where);
                // Skip the count word that was just used, or the next round would reject it as
                // misplaced.
                if (k + 1 < w.size() && w[k + 1].size() > 1 && w[k + 1][0] == 'x' &&
                    std::isdigit(static_cast<unsigned char>(w[k + 1][1])))
                    ++k;
            }
        }
        t.length = now;
        return t;
    }

    // A pattern reference (name, name+N, name-N) or a single note token.
    std::uint32_t play(Track& t, const std::string& item, std::uint32_t now, const std::string& where) {
        std::string name = item;
        int shift = 0;
        // The suffix counts as a transposition only if the text before the sign is a known
        // pattern; otherwise the whole item is looked up, so a pattern name may itself contain
        // '-'. With a pattern 'verse', 'verse-12' plays it 12 semitones lower. The search starts
        // at 1 so that the name is never empty.
        if (auto pos = item.find_first_of("+-", 1);
            pos != std::string::npos && patterns_.count(item.substr(0, pos))) {
            name = item.substr(0, pos);
            shift = toInt(item.substr(pos), where);
        }
        // Patterns are looked up before notes, so a pattern named like a note hides that note.
        if (auto it = patterns_.find(name); it != patterns_.end()) {
            if (drums_ && shift != 0)
                fail(where, "drum patterns cannot be transposed");
            // Every pattern starts at a quarter note, whatever was played before it. Inside the
            // pattern a given length carries over to later tokens and lines: 'C4/8 D4 E4' is three
            // eighths, 720 ticks in all.
            length_ = kTicksPerQuarter;
            // Tokens go straight to note(), so a pattern can't refer to other patterns or use
            // repeat counts.
            for (const auto& line : it->second.lines)
                for (const auto& token : line.words)
                    now = note(t, token, now, shift, line.where);
            return now;
        }
        // Notes written directly in a track don't inherit a length; without a '/' part each one is
        // a quarter.
        length_ = kTicksPerQuarter;
        return note(t, item, now, 0, where);
    }

    // Plays one token of the form pitch, optional /duration, then optional '!' and '?' marks, and
    // returns the tick where the next token starts. The pitch is a note or drum name, 'r' for a
    // rest, or a chord like [C4,E4,G4].
    std::uint32_t note(Track& t, std::string token, std::uint32_t now, int shift, const std::string& where) {
        int velocity = velocity_;
        // Marks add up and are stripped from the end, so they must come after the duration. From
        // velocity 96, '!' gives 120, '?' gives 64 and '!!' gives 144, clamped to 127. The lower
        // clamp is 1 because a note-on with velocity 0 means note-off.
        while (!token.empty() && (token.back() == '!' || token.back() == '?')) {
            velocity += token.back() == '!' ? 24 : -32;
            token.pop_back();
        }
        velocity = std::clamp(velocity, 1, 127);
        std::string pitch = token, duration;
        if (auto slash = token.find('/'); slash != std::string::npos) {
            pitch = token.substr(0, slash);
            duration = token.substr(slash + 1);
        }
        if (!duration.empty())
            length_ = parseDuration(duration, where);
        std::vector<int> keys;
        // A rest adds no keys but still moves time forward and can change the carried length.
        if (pitch == "r") {
        } else if (pitch.size() > 2 && pitch.front() == '[' && pitch.back() == ']') {
            for (const auto& n : split(pitch.substr(1, pitch.size() - 2), ','))
                keys.push_back(key(n, shift, where));
        } else {
            keys.push_back(key(pitch, shift, where));
        }
        // The gate shortens the sounding part, not the step to the next note: a quarter at gate
        // 0.9 sounds for 432 of its 480 ticks. At least one tick is kept so that note-off never
        // falls on the note's own start, where it would sort before the note-on.
        auto sounding = static_cast<std::uint32_t>(std::max(1.0, std::floor(length_ * gate_)));
        for (int k : keys)
            t.notes.push_back({now, sounding, k, velocity});
        return now + length_;
    }

    int key(const std::string& name, int shift, const std::string& where) const {
        if (drums_) {
            auto it = kDrums.find(name);
            if (it == kDrums.end())
                fail(where, "unknown drum '" + name + "'");
            return it->second;
        }
        auto n = noteNumber(name);
        if (!n)
            fail(where, "'" + name + "' is not a note (like C4, F#3, Bb2), a rest 'r' or a pattern");
        int k = *n + shift;
        if (k < 0 || k > 127)
            fail(where, "note out of MIDI range after transposing");
        return k;
    }

    // Converts the text after '/' to ticks. Suffixes are peeled from the right, so they must be
    // written as number, '.', 't', '*N'. '8.' is 240 * 1.5 = 360 ticks and '8t' is 240 * 2/3 =
    // 160.
    static std::uint32_t parseDuration(std::string text, const std::string& where) {
        double factor = 1;
        if (auto star = text.find('*'); star != std::string::npos) {
            factor = toNumber(text.substr(star + 1), where);
            text.erase(star);
        }
        if (!text.empty() && text.back() == 't') {
            factor *= 2.0 / 3.0;
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            factor *= 1.5;
            text.pop_back();
        }
        int division = toInt(text, where);
        if (division != 1 && division != 2 && division != 4 && division != 8 && division != 16 && division != 32)
            fail(where, "note length must be /1, /2, /4, /8, /16 or /32 (with optional '.', 't', '*N')");
        // Fractions are refused rather than rounded, because rounding errors would add up and pull
        // tracks apart.
        double ticks = 4.0 * kTicksPerQuarter / division * factor;
        if (ticks < 1 || ticks != std::floor(ticks))
            fail(where, "note length does not fall on a whole tick");
        return static_cast<std::uint32_t>(ticks);
    }

    // Sets the song length to the longest track and rejects any track that is shorter.
    void checkLengths() {
        // Used only to word the error in bars: 4/4 gives 1920 ticks per bar, 6/8 gives 1440.
        const double ticksPerBar = kTicksPerQuarter * 4.0 * song_.beatsPerBar / song_.beatUnit;
        for (const auto& t : song_.tracks)
            song_.length = std::max(song_.length, t.length);
        for (const auto& t : song_.tracks)
            if (t.length != song_.length)
                fail(t.where, "track " + t.name + " lasts " + std::to_string(t.length / ticksPerBar) +
                                  " bars but the longest track lasts " + std::to_string(song_.length / ticksPerBar));
    }

    std::vector<Line> lines_;
    std::map<std::string, Pattern> patterns_;
    std::vector<std::pair<Line, std::vector<Line>>> trackLines_;
    Song song_;
    int velocity_ = 96;
    double gate_ = 0.9;
    bool drums_ = false;
    // Length in ticks for tokens without their own duration; reset by play(), changed by note().
    std::uint32_t length_ = kTicksPerQuarter;
};

} // namespace

Song loadSong(const std::filesystem::path& file) { return SongReader(file).read(); }

// Writes a format 1 file: a first track with only title, meter and tempo, then one track per
// Track. Expects what loadSong guarantees, above all that no note ends after song.length.
std::vector<std::uint8_t> encodeMidi(const Song& song) {
    Writer file;
    file.out = {'M', 'T', 'h', 'd'};
    file.put32(6);
    file.put16(1);
    // One more than the song's tracks, for the conductor track.
    file.put16(static_cast<unsigned>(song.tracks.size() + 1));
    file.put16(kTicksPerQuarter);

    std::vector<Event> conductor;
    conductor.push_back(textMeta(0, 0x03, song.title));
    // The meter event stores the denominator as a power of two: 2 for quarters, 3 for eighths. The
    // next value is the metronome click in MIDI clocks, 24 per quarter.
    int denominatorPower = song.beatUnit == 8 ? 3 : 2;
    conductor.push_back(
        meta(0, 0x58,
             {static_cast<std::uint8_t>(song.beatsPerBar), static_cast<std::uint8_t>(denominatorPower),
              static_cast<std::uint8_t>(song.beatUnit == 8 ? 12 : 24), 8}));
    // Microseconds per quarter note, stored in three bytes: 120 beats per minute gives 500000, or
    // 07 A1 20. The slowest tempo the reader accepts, 30, gives 2000000, which still fits.
    auto micros = static_cast<std::uint32_t>(std::lround(60'000'000.0 / song.bpm));
    conductor.push_back(meta(0, 0x51,
                             {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                              static_cast<std::uint8_t>(micros)}));
    auto chunk = trackChunk(conductor, song.length);
    file.out.insert(file.out.end(), chunk.begin(), chunk.end());

    for (const auto& t : song.tracks) {
        const auto ch = static_cast<std::uint8_t>(t.channel);
        std::vector<Event> events;
        events.push_back(textMeta(0, 0x03, t.name));
        events.push_back({0, 1, {static_cast<std::uint8_t>(0xB0 | ch), 7, static_cast<std::uint8_t>(t.volume)}});
        events.push_back({0, 1, {static_cast<std::uint8_t>(0xB0 | ch), 10, static_cast<std::uint8_t>(t.pan)}});
        events.push_back({0, 1, {static_cast<std::uint8_t>(0xB0 | ch), 91, static_cast<std::uint8_t>(t.reverb)}});
        events.push_back({0, 1, {static_cast<std::uint8_t>(0xB0 | ch), 93, static_cast<std::uint8_t>(t.chorus)}});
        // The drum channel gets no program change; summarizeMidi exempts it from its
        // missing-program count too.
        if (t.channel != 9)
            events.push_back({0, 1, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(t.program)}});
        for (const auto& n : t.notes) {
            auto key = static_cast<std::uint8_t>(n.key);
            events.push_back(
                {n.start, 3, {static_cast<std::uint8_t>(0x90 | ch), key, static_cast<std::uint8_t>(n.velocity)}});
            // Order 2 releases a key before an order 3 note-on at the same tick; the other way
            // round, a repeated note at full gate would be cut off as it starts.
            events.push_back({n.start + n.length, 2, {static_cast<std::uint8_t>(0x80 | ch), key, 64}});
        }
        // Belt and braces for players that missed a note-off.
        events.push_back({song.length, 4, {static_cast<std::uint8_t>(0xB0 | ch), 123, 0}});
        chunk = trackChunk(events, song.length);
        file.out.insert(file.out.end(), chunk.begin(), chunk.end());
    }
    return file.out;
}

// Walks all tracks once, collecting counts and a tempo map, then converts the last tick to
// seconds.
MidiSummary summarizeMidi(const std::vector<std::uint8_t>& in) {
    auto need = [](bool ok, const std::string& what) {
        if (!ok)
            throw Error("not a well-formed Standard MIDI File: " + what);
    };
    auto be = [&](size_t at, int n) {
        need(at + n <= in.size(), "truncated");
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | in[at + i];
        return v;
    };
    auto tag = [&](size_t at, const char* t) { return at + 4 <= in.size() && std::equal(t, t + 4, &in[at]); };
    need(tag(0, "MThd") && be(4, 4) == 6, "missing MThd header");
    MidiSummary s;
    s.format = static_cast<int>(be(8, 2));
    s.trackCount = static_cast<int>(be(10, 2));
    s.division = static_cast<int>(be(12, 2));
    // With the top bit set, the field would hold an SMPTE frame rate instead of ticks per quarter.
    need(s.division > 0 && s.division < 0x8000, "division must be ticks per quarter note");

    // 500000 is the MIDI default of 120 beats per minute, used until the file sets a tempo; a
    // tempo event at tick 0 replaces it.
    std::map<std::uint32_t, std::uint32_t> tempos{{0, 500000}};
    std::uint32_t lastTick = 0;
    // Kept across tracks and filled in file order, so a program set in an earlier track counts for
    // later ones, whatever the ticks.
    std::set<int> programmed;
    size_t at = 14;
    for (int t = 0; t < s.trackCount; ++t) {
        need(tag(at, "MTrk"), "track " + std::to_string(t) + " chunk missing");
        const size_t end = at + 8 + be(at + 4, 4);
        need(end <= in.size(), "track chunk runs past the end of the file");
        size_t p = at + 8;
        std::uint32_t tick = 0;
        std::uint8_t status = 0;
        bool ended = false;
        // Open note-ons per channel and key in this track. It is a count because the same key can
        // be struck again before its release.
        std::map<std::pair<int, int>, int> sounding;
        auto varLen = [&]() {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                need(p < end, "event runs past its track");
                std::uint8_t b = in[p++];
                v = (v << 7) | (b & 0x7f);
                if (!(b & 0x80))
                    return v;
            }
            need(false, "variable-length number too long");
            return v;
        };
        while (p < end) {
            need(!ended, "events after End Of Track");
            tick += varLen();
            need(p < end, "event runs past its track");
            // A byte without the top bit is data, and the message reuses the previous status
            // (running status).
            if (in[p] & 0x80)
                status = in[p++];
            need(status != 0, "running status without a status byte");
            if (status == 0xff) {
                need(p < end, "truncated meta event");
                std::uint8_t type = in[p++];
                std::uint32_t len = varLen();
                need(p + len <= end, "meta event runs past its track");
                if (type == 0x51 && len == 3) {
                    tempos[tick] = be(p, 3);
                    s.tempoInFirstTrack = s.tempoInFirstTrack || t == 0;
                }
                if (type == 0x2f)
                    ended = true;
                p += len;
                // Meta events end running status, so the next event must bring its own status
                // byte.
                status = 0;
            } else if (status == 0xf0 || status == 0xf7) {
                std::uint32_t len = varLen();
                p += len;
                status = 0;
            } else {
                int kind = status & 0xf0, ch = status & 0x0f;
                int size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                need(p + size <= end, "channel event runs past its track");
                int a = in[p], b = size == 2 ? in[p + 1] : 0;
                p += size;
                if (kind == 0xC0)
                    programmed.insert(ch);
                if (kind == 0x90 && b > 0) {
                    ++s.noteCount;
                    ++sounding[{ch, a}];
                    if (t == 0)
                        s.notesInFirstTrack = true;
                    if (ch != 9 && !programmed.count(ch))
                        ++s.notesWithoutProgram;
                } else if (kind == 0x80 || (kind == 0x90 && b == 0)) {
                    // A note-on with velocity 0 also lands here. A release without an open note is
                    // ignored, so the count never drops below zero.
                    auto& count = sounding[{ch, a}];
                    if (count > 0)
                        --count;
                }
            }
        }
        if (!ended)
            ++s.tracksWithoutEnd;
        for (const auto& [key, count] : sounding)
            s.hangingNotes += count;
        lastTick = std::max(lastTick, tick);
        at = end;
    }
    // Walk the tempo map up to the last event.
    double seconds = 0;
    auto it = tempos.begin();
    while (it != tempos.end() && it->first < lastTick) {
        auto next = std::next(it);
        // Each tempo holds until the next change or the last tick. At 480 ticks per quarter, 960
        // ticks at 500000 add one second.
        std::uint32_t until = next == tempos.end() ? lastTick : std::min(next->first, lastTick);
        seconds += double(until - it->first) * it->second / 1e6 / s.division;
        it = next;
    }
    s.seconds = seconds;
    return s;
}

} // namespace assetgen
