// Small writers of bitmap, WAVE and MIDI files for the checker's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace checktest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first: 0x1234 becomes 34 12. Bits above the lowest 16 are dropped, which
// put32 relies on for its upper half.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// High byte first, as MIDI files want it. The shift is signed so that the loop can end below 0.
inline void put32be(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void putText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
// Overwrites four bytes that must already be there; at() throws if the position runs past the end.
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void set16(Bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A bitmap with a 40-byte header. `table` is what follows the header (colour
// masks, palette), `pixels` the pixel bytes exactly as stored.
inline Bytes bitmap(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression, const Bytes& table,
                    const Bytes& pixels, std::uint32_t coloursUsed = 0) {
    Bytes b;
    putText(b, "BM");
    // The size of the whole file: 14 bytes of file header, 40 of bitmap header, then table and
    // pixels. The offset of the pixels, two fields on, is the same sum without the pixels.
    put32(b, static_cast<std::uint32_t>(14 + 40 + table.size() + pixels.size()));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(14 + 40 + table.size()));
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    // A negative height, which marks a top-down bitmap, passes through the cast with its bits
    // unchanged.
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, compression);
    put32(b, static_cast<std::uint32_t>(pixels.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, coloursUsed);
    put32(b, 0);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// 24-bit, bottom-up; `rows` top row first.
inline Bytes bitmap24(const std::vector<std::vector<Colour>>& rows) {
    const int height = static_cast<int>(rows.size());
    // There must be at least one row, and all rows must be as long as the first.
    const int width = static_cast<int>(rows[0].size());
    Bytes pixels;
    for (int y = height - 1; y >= 0; --y) {
        for (const Colour& c : rows[y])
            pixels.insert(pixels.end(), {c.b, c.g, c.r});
        // Each row is filled up to a multiple of 4 bytes. Testing the total size is enough because
        // the earlier rows already end on one: at width 3, 9 bytes get 3 more.
        while (pixels.size() % 4 != 0)
            pixels.push_back(0);
    }
    return bitmap(width, height, 24, 0, {}, pixels);
}

inline Bytes solidBitmap(int width, int height, Colour colour) {
    return bitmap24(std::vector<std::vector<Colour>>(height, std::vector<Colour>(width, colour)));
}

// A RIFF WAVE file: a format chunk of `formatSize` bytes (16 or 18), then
// the data chunk.
inline Bytes wave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  const Bytes& samples, std::uint32_t formatSize = 16) {
    Bytes b;
    putText(b, "RIFF");
    // Holds the place of the RIFF size, which is filled in at the end when the length is known.
    put32(b, 0);
    putText(b, "WAVEfmt ");
    put32(b, formatSize);
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, channels * bits / 8);
    put16(b, bits);
    // The longer format chunk ends with the size of its extra data, here none.
    if (formatSize >= 18)
        put16(b, 0);
    putText(b, "data");
    put32(b, static_cast<std::uint32_t>(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    // Chunks start on even offsets, so odd data gets a filler byte that the data size above does
    // not count.
    if (samples.size() % 2)
        b.push_back(0);
    // The RIFF size leaves out its own first 8 bytes: gameSound makes 1148 bytes in all, so 1140
    // is stored.
    set32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

// About a tenth of a second of silence, since 128 is the middle level of unsigned 8-bit samples.
inline Bytes gameSound() { return wave(1, 1, 11025, 8, Bytes(1103, 128)); }

// A format 0 MIDI file with one track holding `events` (end of track added).
inline Bytes midi(const Bytes& events, std::uint16_t format = 0, std::uint16_t tracks = 1) {
    Bytes track = events;
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes b;
    putText(b, "MThd");
    put32be(b, 6);
    // Format and track count are cut to one byte each. The last two bytes make 480 ticks to a
    // quarter note, which matches the delta 0x83 0x60 in gameMusic: 3 * 128 + 96.
    b.insert(b.end(), {0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks), 0x01, 0xE0});
    // One track chunk is written whatever `tracks` says, so a test can make a header that
    // disagrees with the contents.
    putText(b, "MTrk");
    put32be(b, static_cast<std::uint32_t>(track.size()));
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

// Middle C for a quarter note.
inline Bytes gameMusic() { return midi({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}); }

// Replaces a file already there; the folder must exist, as ofstream does not make it.
inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace checktest
