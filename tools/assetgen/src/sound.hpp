// Sound effects synthesised from a text table (see assets/README.md).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 11025;

struct Ramp {
    std::vector<double> points; // evenly spread over the layer's length
    bool exponential = false;
    double at(double t01) const;
};

struct Layer {
    std::string where;
    bool noise = false;
    std::string wave = "sine";
    Ramp freq, gain, bend, index, lowpass, highpass;
    std::vector<double> chord;    // Hz, sounded together
    std::vector<double> sequence; // Hz, one after another; 0 is a rest
    double start = 0, length = 0, step = 0, last = 0;
    double attack = 0.003, decay = 0, release = 0.02;
    double duty = 0.5, ratio = 0;
    double vibRate = 0, vibDepth = 0, tremRate = 0, tremDepth = 0;
    unsigned seed = 1;
};

struct SoundDef {
    std::string name, where;
    double volume = 0.8;
    std::vector<Layer> layers;
};

std::map<std::string, SoundDef> loadSounds(const std::filesystem::path& file);

// Unsigned 8-bit samples, 128 = silence, with short fades at both ends.
std::vector<std::uint8_t> synthesize(const SoundDef& sound);

std::vector<std::uint8_t> encodeWav(const std::vector<std::uint8_t>& samples);
// Accepts only 8-bit mono 11025 Hz PCM; throws Error naming what is off.
std::vector<std::uint8_t> decodeWav(const std::vector<std::uint8_t>& bytes);

} // namespace assetgen
