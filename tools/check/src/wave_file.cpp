/*
 * Reads a RIFF WAVE file held in memory and collects reasons for refusal and warnings about its
 * sound. readWave checks the signature, uses findChunk to locate the format chunk and then a data
 * chunk after it, and copies out the fields it needs. A problem ends the reading, except for a
 * data chunk cut short, after which the warnings are still worked out. describeWave later turns
 * the finished report into one line of text.
 */
#include "wave_file.h"

#include <cstdio>
#include <optional>

namespace check {
namespace {

// The format every buffer of the game is made in, whatever the file says.
constexpr std::uint16_t WAVE_GAME_CHANNELS = 1;
constexpr std::uint16_t WAVE_GAME_BITS = 8;
constexpr std::uint32_t WAVE_GAME_RATE = 11025;

// Positions are 64-bit, so a declared size close to 4 GB cannot wrap them.
struct Chunk {
    std::uint64_t at = 0;   // where its header starts
    std::uint64_t size = 0; // as declared
    std::uint64_t data() const { return at + 8; }
    // RIFF pads odd chunks to an even length: a 5-byte chunk at 12 is followed by one at 12 + 8 +
    // 5 + 1 = 26.
    std::uint64_t next() const { return at + 8 + size + (size & 1); }
};

// The next chunk at or after `at` whose identifier is `id`, inside [at, end).
std::optional<Chunk> findChunk(Bytes bytes, std::uint64_t at, std::uint64_t end, const char* id) {
    // The size can be dereferenced because callers pass an end within the file. Only the chunk's
    // header is sure to lie inside the range; its data may run past it, which the caller has to
    // check.
    while (at + 8 <= end) {
        const Chunk chunk{at, *readU32(bytes, at + 4)};
        if (hasTag(bytes, at, id))
            return chunk;
        at = chunk.next();
    }
    return std::nullopt;
}

// Text to put right after the tag number, comma included; an unlisted tag adds nothing.
std::string tagName(std::uint16_t tag) {
    switch (tag) {
    case 2:
        return ", ADPCM";
    case 3:
        return ", floating point";
    case 6:
        return ", A-law";
    case 7:
        return ", mu-law";
    case 0x11:
        return ", IMA ADPCM";
    case 0x31:
        return ", GSM";
    case 0x55:
        return ", MP3";
    case 0xFFFE:
        return ", extensible: save it as plain PCM";
    default:
        return "";
    }
}

// Inserts commas from the right, so 11025 gets one at index 2 and the next index, -1, stops the
// loop.
std::string withThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string layoutText(const WaveReport& report) {
    return std::string(report.channels == 1   ? "mono"
                       : report.channels == 2 ? "stereo"
                                              : std::to_string(report.channels) + "-channel") +
           " " + std::to_string(report.bitsPerSample) + "-bit " + withThousands(report.sampleRate) + " Hz";
}

} // namespace

// Gives the four characters, or all four bytes as hex as soon as one is not printable ASCII: 00 01
// 02 03 becomes "00010203". Reading them big-endian keeps the digits in file order.
std::string tagText(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 4))
        return "?";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = bytes[offset + i];
        if (c < 0x20 || c > 0x7E) {
            char hex[12];
            std::snprintf(hex, sizeof hex, "%08X", *readU32BigEndian(bytes, offset));
            return hex;
        }
        text += static_cast<char>(c);
    }
    return text;
}

WaveReport readWave(Bytes bytes) {
    WaveReport report;
    auto fail = [&](std::string problem) {
        report.problems.push_back(std::move(problem));
        return report;
    };
    if (bytes.empty())
        return fail("the file is empty");
    // The related signatures are tested before the general one so that they get a more exact
    // message.
    if (hasTag(bytes, 0, "RIFX"))
        return fail("a big-endian RIFX file, not a RIFF WAVE file");
    if (hasTag(bytes, 0, "RF64"))
        return fail("an RF64 file, not a RIFF WAVE file");
    if (!hasTag(bytes, 0, "RIFF"))
        return fail("not a WAVE file (it does not start with \"RIFF\")");
    if (!fits(bytes, 8, 4))
        return fail("the file ends inside its RIFF header");
    if (!hasTag(bytes, 8, "WAVE"))
        return fail("a RIFF file of form \"" + tagText(bytes, 8) + "\", not WAVE");

    // Chunks are searched inside the RIFF form, as far as the file goes.
    std::uint64_t end = 8 + static_cast<std::uint64_t>(*readU32(bytes, 4));
    // The declared size counts from byte 8, so a 44-byte file declares 36. A larger claim is cut
    // to the bytes present; a smaller one leaves the chunks beyond it unsearched.
    if (end > bytes.size())
        end = bytes.size();
    const auto format = findChunk(bytes, 12, end, "fmt ");
    if (!format)
        return fail("it has no format chunk");
    // The loader reads 18 bytes whatever size the chunk declares.
    if (!fits(bytes, format->data(), 18)) {
        // Tells a complete but short chunk from a truncated one. In a 36-byte file with a 16-byte
        // format chunk at 12, the data starts at 20: 16 bytes fit, 18 do not.
        if (format->size < 18 && fits(bytes, format->data(), format->size))
            return fail("the file ends right after its " + std::to_string(format->size) +
                        "-byte format chunk, and the game reads 18 bytes of format");
        return fail("the file ends inside its format chunk");
    }
    report.haveFormat = true;
    // Filled in before the PCM test, so describeWave can still give the layout of a compressed
    // file. The byte rate and block alignment at offsets 8 to 13 are skipped.
    report.formatTag = *readU16(bytes, format->data());
    report.channels = *readU16(bytes, format->data() + 2);
    report.sampleRate = *readU32(bytes, format->data() + 4);
    report.bitsPerSample = *readU16(bytes, format->data() + 14);
    if (report.formatTag != 1)
        return fail("not PCM (format tag " + std::to_string(report.formatTag) + tagName(report.formatTag) + ")");
    if (format->next() > end)
        return fail("its format chunk runs past the end of the file");

    // The search starts behind the format chunk, so an earlier data chunk does not count. The
    // second search below only picks the clearer message.
    const auto data = findChunk(bytes, format->next(), end, "data");
    if (!data) {
        if (findChunk(bytes, 12, format->at, "data"))
            return fail("its data chunk comes before the format chunk");
        return fail("it has no data chunk after the format chunk");
    }
    // Counts to the end of the file, not of the RIFF form. With 1,000 bytes declared and 600
    // there, dataBytes becomes 600 and the problem says "600 of 1,000 bytes".
    const std::uint64_t have = bytes.size() - data->data();
    report.dataBytes = data->size < have ? data->size : have;
    if (data->size > have)
        report.problems.push_back("its data chunk is cut short (" + withThousands(have) + " of " +
                                  withThousands(data->size) + " bytes)");

    if (report.channels != WAVE_GAME_CHANNELS || report.bitsPerSample != WAVE_GAME_BITS ||
        report.sampleRate != WAVE_GAME_RATE)
        report.warnings.push_back(layoutText(report) + " PCM plays wrong: the game plays every sound as mono 8-bit " +
                                  withThousands(WAVE_GAME_RATE) + " Hz");
    // Covers both a chunk declared empty and one whose header ends the file.
    if (report.dataBytes == 0)
        report.warnings.push_back("it holds no sound");
    return report;
}

std::string describeWave(const WaveReport& report) {
    if (!report.haveFormat)
        return "";
    std::string text = layoutText(report);
    // Widened before multiplying, as two large 16-bit values would overflow int. A result of 0
    // suppresses the duration and the division by it.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(report.channels) * report.bitsPerSample / 8;
    if (report.formatTag == 1 && frameBytes > 0 && report.sampleRate > 0) {
        char seconds[32];
        // Uses the bytes present, in whole frames: 44,100 bytes of stereo 16-bit at 22,050 Hz are
        // 11,025 frames, or 0.50 s.
        std::snprintf(seconds, sizeof seconds, ", %.2f s",
                      static_cast<double>(report.dataBytes / frameBytes) / report.sampleRate);
        text += seconds;
    }
    return text;
}

} // namespace check
