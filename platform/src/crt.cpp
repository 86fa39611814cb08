#include "platform/windows.h"

#include <cstdlib>

char* itoa(int value, char* text, int radix) {
    if (radix < 2 || radix > 36) {
        text[0] = '\0';
        return text;
    }
    // Work in unsigned so the lowest int has a magnitude too.
    unsigned magnitude = static_cast<unsigned>(value);
    bool negative = false;
    // Only radix 10 gets a minus sign: -1 in radix 16 gives ffffffff.
    if (radix == 10 && value < 0) {
        negative = true;
        magnitude = 0u - magnitude;
    }
    char digits[40];
    int n = 0;
    do {
        const unsigned d = magnitude % static_cast<unsigned>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    char* out = text;
    if (negative)
        *out++ = '-';
    while (n > 0)
        *out++ = digits[--n];
    *out = '\0';
    return text;
}

namespace {
// Seeded with 1 until srand, as the run-time library's generator is.
std::uint32_t randomSeed = 1;
} // namespace

namespace platform {
std::uint32_t randomState() { return randomSeed; }
void setRandomState(std::uint32_t state) { randomSeed = state; }
} // namespace platform

// The link binds the programs' rand and srand to these (see windows.h).
extern "C" int __wrap_rand() {
    randomSeed = randomSeed * 214013u + 2531011u;
    return static_cast<int>((randomSeed >> 16) & 0x7FFFu);
}

extern "C" void __wrap_srand(unsigned seed) { randomSeed = seed; }
