/*
 * Puts the findings of the game's sound and music readers into words. The wave functions work on a
 * WaveFile that has already been filled in and choose their text by its refusal and format, while
 * readMidi runs the parser itself and keeps its result in a MidiReport for the two functions after
 * it. An empty string or list means there is nothing to say.
 */
#include "reports.h"

#include "sound/midi_file.h"

#include <cstdio>

namespace check {
namespace {

// The format every buffer of the game is made in, whatever the file says.
constexpr WORD WAVE_GAME_CHANNELS = 1;
constexpr WORD WAVE_GAME_BITS = 8;
constexpr DWORD WAVE_GAME_RATE = 11025;
// The rate only times the events; what the reader refuses does not depend on it.
constexpr int MIDI_CHECK_RATE = 44100;

// The name brings its own comma so that it can follow the number directly: tag 2 gives "2, ADPCM",
// and an unlisted tag leaves the number alone.
std::string tagName(WORD tag) {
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

// Works from the right, so the positions still to come do not shift: 1234567 becomes 1234,567 and
// then 1,234,567. The index is signed because it drops below zero at the end, and starts there for
// one or two digits.
std::string withThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string layoutText(const WAVEFORMATEX& format) {
    return std::string(format.nChannels == 1   ? "mono"
                       : format.nChannels == 2 ? "stereo"
                                               : std::to_string(format.nChannels) + "-channel") +
           " " + std::to_string(format.wBitsPerSample) + "-bit " + withThousands(format.nSamplesPerSec) + " Hz";
}

// Tells whether the format fields can be described. A refusal not listed here counts as coming
// after the format was read, so a new one that comes earlier must be added to the list.
bool formatRead(const WaveFile& wave) {
    switch (wave.refusal) {
    case WaveRefusal::CannotOpen:
    case WaveRefusal::NoWaveForm:
    case WaveRefusal::NoFormatChunk:
    case WaveRefusal::FormatCutShort:
        return false;
    default:
        return true;
    }
}

} // namespace

std::string describeWave(const WaveFile& wave) {
    if (!formatRead(wave))
        return "";
    std::string text = layoutText(wave.format);
    // Whole bytes for one sample of every channel. It comes to 0 for mono 4-bit, for example, and
    // the duration is then left out instead of dividing by zero.
    const std::uint64_t frameBytes = std::uint64_t{wave.format.nChannels} * wave.format.wBitsPerSample / 8;
    if (wave.format.wFormatTag == WAVE_FORMAT_PCM && frameBytes > 0 && wave.format.nSamplesPerSec > 0) {
        char seconds[32];
        // The integer division drops an incomplete last frame. At mono 8-bit 11,025 Hz, 8,048
        // bytes give 0.73 s.
        std::snprintf(seconds, sizeof seconds, ", %.2f s",
                      static_cast<double>(wave.dataBytes / frameBytes) / wave.format.nSamplesPerSec);
        text += seconds;
    }
    return text;
}

std::string waveRefusalText(const WaveFile& wave) {
    switch (wave.refusal) {
    case WaveRefusal::None:
        return "";
    case WaveRefusal::CannotOpen:
        return "it cannot be opened";
    case WaveRefusal::NoWaveForm:
        return "it is not a RIFF WAVE file";
    case WaveRefusal::NoFormatChunk:
        return "it has no format chunk";
    case WaveRefusal::FormatCutShort:
        // WAVEFORMATEX takes 18 bytes, two more than the 16-byte format chunk common in plain PCM
        // files.
        return "the file ends within the 18 bytes of format the game reads";
    case WaveRefusal::NotPcm:
        // Tag 0x55 reads "not PCM (format tag 85, MP3)".
        return "not PCM (format tag " + std::to_string(wave.format.wFormatTag) + tagName(wave.format.wFormatTag) +
               ")";
    case WaveRefusal::FormatUnended:
        return "its format chunk cannot be stepped over";
    case WaveRefusal::NoDataChunk:
        return "it has no data chunk after the format chunk";
    case WaveRefusal::DataTooLarge:
        return "its data chunk is larger than any sound the game can hold";
    case WaveRefusal::DataCutShort:
        // dataHeld is what the file has, dataBytes what the chunk declares.
        return "its data chunk is cut short (" + withThousands(wave.dataHeld) + " of " +
               withThousands(wave.dataBytes) + " bytes)";
    }
    return "";
}

// Looks at the format fields and not at the refusal, so ask only about a file the loader took.
// Several differences still make a single warning, which names the whole layout.
std::vector<std::string> waveWarnings(const WaveFile& wave) {
    std::vector<std::string> warnings;
    const WAVEFORMATEX& f = wave.format;
    if (f.nChannels != WAVE_GAME_CHANNELS || f.wBitsPerSample != WAVE_GAME_BITS || f.nSamplesPerSec != WAVE_GAME_RATE)
        warnings.push_back(layoutText(f) + " PCM plays wrong: the game plays every sound as mono 8-bit " +
                           withThousands(WAVE_GAME_RATE) + " Hz");
    return warnings;
}

// Only words the refusal; the caller must already know that the buffer could not be made.
std::string waveBufferRefusalText(const WaveFile& wave) {
    return "the game cannot make a sound buffer of " + withThousands(wave.dataBytes) +
           (wave.dataBytes == 1 ? " byte" : " bytes");
}

// The parser writes its reason straight into the report. Format and track count are copied even
// when it fails, so check read before using them. The parsed song itself is dropped on return.
MidiReport readMidi(std::span<const std::uint8_t> bytes) {
    MidiReport report;
    platform::sdl::MidiSong song;
    report.read = platform::sdl::parseMidiFile(bytes.data(), bytes.size(), MIDI_CHECK_RATE, song, &report.problem);
    report.format = song.format;
    report.tracks = song.tracks;
    return report;
}

std::string describeMidi(const MidiReport& report) {
    if (!report.read)
        return "";
    return "format " + std::to_string(report.format) + ", " + std::to_string(report.tracks) +
           (report.tracks == 1 ? " track" : " tracks");
}

std::vector<std::string> midiWarnings(const MidiReport& report) {
    std::vector<std::string> warnings;
    // Format 0 allows a single track, so two or more break the standard, yet the reader accepted
    // the file.
    if (report.read && report.format == 0 && report.tracks > 1)
        warnings.push_back("a format 0 file with " + std::to_string(report.tracks) +
                           " tracks (the game plays them together)");
    return warnings;
}

} // namespace check
