// Feeds arbitrary bytes to the bitmap decoder and converts what it accepts
// the way BitBlt does, so every decoded pixel is touched.
#include "display/bmp_decode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::bmp::Picture picture;
    if (!platform::bmp::decode(data, size, picture))
        return 0;
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        __builtin_trap();
    std::uint32_t mix = 0;
    for (std::uint32_t p : picture.pixels) {
        if (p > 0xFFFFFF)
            __builtin_trap();
        mix += (p >> 19) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F);
    }
    return mix == 0xFFFFFFFFu ? 0 : 0;
}
