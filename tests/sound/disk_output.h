// What SDL's disk driver wrote: the audio output's 32-bit float stereo
// frames, as they would have been played.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// The left channel of every frame in `path`.
inline std::vector<float> leftChannelOf(const std::string& path) {
    std::vector<float> left;
    std::ifstream raw(path, std::ios::binary);
    float frame[2];
    while (raw.read(reinterpret_cast<char*>(frame), sizeof frame))
        left.push_back(frame[0]);
    return left;
}
