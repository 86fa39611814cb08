// Feeds arbitrary bytes to the RIFF reader as a file: every chunk walk must
// end, and SoundEffect::load must answer 0 or 4, never read past the data.
#include "media/sound_effect.h"
#include "platform/mmsystem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int memoryFile = -1;
std::string memoryPath;
MediaContext context;

// Walks every chunk, descending into RIFF and LIST containers, as far as the
// step budget goes.
void walk(HMMIO file, const MMCKINFO* parent, int depth, int& steps) {
    MMCKINFO chunk{};
    while (steps-- > 0 && mmioDescend(file, &chunk, parent, 0) == MMSYSERR_NOERROR) {
        char bytes[64];
        mmioRead(file, bytes, sizeof bytes);
        if (depth < 4 &&
            (chunk.ckid == mmioFOURCC('R', 'I', 'F', 'F') || chunk.ckid == mmioFOURCC('L', 'I', 'S', 'T')))
            walk(file, &chunk, depth + 1, steps);
        if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No sound device: the output keeps time silently, with no audio thread.
    setenv("SDL_AUDIODRIVER", "none", 1);
    memoryFile = memfd_create("riff", 0);
    if (memoryFile < 0)
        std::abort();
    memoryPath = "/proc/self/fd/" + std::to_string(memoryFile);
    if (DirectSoundCreate(nullptr, &context.directSound, nullptr) != DS_OK ||
        context.directSound->SetCooperativeLevel(reinterpret_cast<HWND>(std::uintptr_t{1}), DSSCL_NORMAL) != DS_OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(memoryFile, 0) != 0 || pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();

    SoundEffect effect;
    effect.context = &context;
    const MediaResult result = effect.load(memoryPath.c_str());
    if (result != MEDIA_OK && result != MEDIA_ERR_FAILED)
        std::abort();
    if (result == MEDIA_OK && effect.play(0) != MEDIA_OK)
        std::abort();
    effect.release();

    HMMIO file = mmioOpenA(memoryPath.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file)
        std::abort();
    int steps = 4096;
    walk(file, nullptr, 0, steps);
    mmioClose(file, 0);
    return 0;
}
