// Builds standard MIDI files byte by byte for the music tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace smf {

using Bytes = std::vector<std::uint8_t>;

// Assembles MIDI files from small byte vectors that nest: messages get a delta time, are joined
// into a track body, wrapped in a chunk and placed after a header. Multi-byte numbers go out high
// byte first, as the format requires. Nothing is validated, so tests can build malformed files
// with the same helpers.
inline void big32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void big16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A variable-length quantity.
inline Bytes vlq(std::uint32_t v) {
    // The lowest seven bits go last, without the continuation bit, and higher groups are put in
    // front with it set: 200 becomes 0x81 0x48. Zero still gives one byte.
    Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    Bytes out{'M', 'T', 'h', 'd'};
    big32(out, 6);
    big16(out, format);
    big16(out, tracks);
    big16(out, division);
    return out;
}

inline Bytes chunk(const char* id, const Bytes& body) {
    // Reads exactly four characters, so the id must have at least that many.
    Bytes out(id, id + 4);
    big32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes track(const Bytes& events) { return chunk("MTrk", events); }

// Events, each with its delta time.
inline Bytes at(std::uint32_t delta, const Bytes& message) { return cat({vlq(delta), message}); }
inline Bytes endOfTrack(std::uint32_t delta) { return at(delta, {0xFF, 0x2F, 0x00}); }
inline Bytes tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    // Only the low 24 bits are written: 250000 becomes 03 D0 90.
    return at(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                      static_cast<std::uint8_t>(microsPerQuarter >> 8), static_cast<std::uint8_t>(microsPerQuarter)});
}

} // namespace smf
