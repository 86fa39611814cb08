// Feeds arbitrary bytes to the RIFF reader as a file: every chunk walk must
// end within a number of steps the file's size allows, moving forward only,
// and SoundEffect::load must answer 0 or 4, never read past the data.
#include "media/sound_effect.h"
#include "platform/mmsystem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int memoryFile = -1;
std::string memoryPath;
MediaContext context;

constexpr FOURCC RIFF_ID = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC LIST_ID = mmioFOURCC('L', 'I', 'S', 'T');

// How deep the walk goes into RIFF and LIST containers.
constexpr int DEEPEST = 4;

// Looks for a chunk of the same identifier from `from`, as the sound loader
// looks for the data after the format: whatever skipping the search does, it
// finds only a chunk ahead of where it began and inside the parent. Then
// goes back to `from`.
void findAnother(HMMIO file, FOURCC id, const MMCKINFO* parent, std::uint64_t from, std::uint64_t end) {
    MMCKINFO same{};
    same.ckid = id;
    if (mmioDescend(file, &same, parent, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
        (same.dwDataOffset < 8 || same.dwDataOffset - 8u < from || same.dwDataOffset > end))
        std::abort();
    if (mmioSeek(file, static_cast<LONG>(from), SEEK_SET) != static_cast<LONG>(from))
        std::abort();
}

// Walks every chunk, descending into RIFF and LIST containers: each chunk
// must lie inside its parent, after the one before it, and ascending must
// leave the file just past it. Every chunk found owns the 8 bytes of its
// header within the parent, and the walk ends with one search that finds
// nothing: a walk that needs more searches than that has gone back or round
// in circles.
void walk(HMMIO file, std::uint64_t size, const MMCKINFO* parent, int depth) {
    std::uint64_t next = 0;
    std::uint64_t end = size;
    if (parent) {
        next = std::uint64_t{parent->dwDataOffset} + 4;
        end = std::min(end, std::uint64_t{parent->dwDataOffset} + parent->cksize);
    }
    std::uint64_t budget = (end > next ? (end - next) / 8 : 0) + 1;
    for (;;) {
        if (budget-- == 0)
            std::abort();
        MMCKINFO chunk{};
        if (mmioDescend(file, &chunk, parent, 0) != MMSYSERR_NOERROR)
            return;
        const bool container = chunk.ckid == RIFF_ID || chunk.ckid == LIST_ID;
        const std::uint64_t header = std::uint64_t{chunk.dwDataOffset} - 8;
        if (chunk.dwDataOffset < 8 || header < next || std::uint64_t{chunk.dwDataOffset} + (container ? 4 : 0) > end)
            std::abort();
        // A container's children start where its type ends: reading first
        // would skip them.
        if (depth < DEEPEST && container) {
            walk(file, size, &chunk, depth + 1);
        } else {
            char bytes[64];
            mmioRead(file, bytes, sizeof bytes);
        }
        if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR)
            std::abort();
        next = std::uint64_t{chunk.dwDataOffset} + chunk.cksize + (chunk.cksize & 1u);
        const LONG at = mmioSeek(file, 0, SEEK_CUR);
        if (next <= INT32_MAX ? at != static_cast<LONG>(next) : at != -1)
            std::abort();
        if (at >= 0)
            findAnother(file, chunk.ckid, parent, next, end);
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
    walk(file, size, nullptr, 0);
    mmioClose(file, 0);
    return 0;
}
