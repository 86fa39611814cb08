// A reader for RIFF WAVE files that follows the game's sound loader chunk by
// chunk, to say in plain words why a file is refused or will sound wrong.
#pragma once

#include "bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace check {

struct WaveReport {
    // Why the game's loader refuses the file, most serious first.
    std::vector<std::string> problems;
    // Things that do not stop the file loading but spoil how it sounds.
    std::vector<std::string> warnings;
    bool haveFormat = false; // the fields below come from the format chunk
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint64_t dataBytes = 0; // as much of the data chunk as the file holds
};

WaveReport readWave(Bytes bytes);

// "mono 8-bit 11,025 Hz, 0.73 s", from the format chunk.
std::string describeWave(const WaveReport& report);

} // namespace check
