// Playing a sound, starting a track and asking whether it plays happen every
// frame: none of them may open a file or allocate memory.
//
// This program counts, on the calling thread, every file opened and every
// allocation (operator new always; malloc and its kin too when no sanitizer
// owns them).
#include "hresult_names.h"
#include "media_result_names.h"
#include "midi_builder.h"
#include "riff_builder.h"

#include "media/music_track.h"
#include "media/sound_effect.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANTA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports its sanitizers through __has_feature. The test is nested because a preprocessor
// without that feature could not parse the call in a single condition.
#define MORVANTA_SANITIZED 1
#endif
#endif

// The replacement operators below hand out malloc's memory and give it back
// with free, which is what they are for.
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Per thread, so work done on an audio thread does not reach the tallies. The constant initial
// values mean that malloc can read these variables without any run-time set-up, which might itself
// allocate.
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local std::size_t allocatedBytes = 0;
thread_local int opens = 0;

// Called before the memory is requested, so failed requests count too. Bytes are summed as asked
// for and never subtracted on free, which makes the figure a total and not a peak.
void noteAllocation(std::size_t bytes) {
    if (counting) {
        ++allocations;
        allocatedBytes += bytes;
    }
}

void noteOpen() {
    if (counting)
        ++opens;
}

// Finds the definition that comes after this program's own in the search order, normally the C
// library's. Calling open or fopen by name from its replacement would recurse for ever.
template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

#ifndef MORVANTA_SANITIZED
// glibc's own entry to its allocator. Looking malloc up with dlsym is avoided because dlsym may
// allocate, and would then re-enter the replacement that is waiting for it.
extern "C" void* __libc_malloc(std::size_t);
#endif

namespace {

// Memory for operator new, past the counting malloc below: each allocation
// is counted once.
void* uncountedMalloc(std::size_t size) {
#ifdef MORVANTA_SANITIZED
    // malloc is not replaced in a sanitized build, so this plain call is not counted a second
    // time.
    return std::malloc(size);
#else
    return __libc_malloc(size);
#endif
}

} // namespace

void* operator new(std::size_t size) {
    noteAllocation(size);
    // A request for 0 bytes becomes 1, because operator new must return a non-null pointer even
    // then. The tally still takes the size asked for: one allocation, 0 bytes.
    if (void* p = uncountedMalloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards without noting anything, since operator new above already counts the request.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation(size);
    // Hands back null when memory runs out, where the plain form throws.
    return uncountedMalloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" {

#ifndef MORVANTA_SANITIZED
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) {
    noteAllocation(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    // The product serves the tally alone. Both factors go on to glibc unchanged, and it is glibc
    // that refuses a product that overflows.
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    // Counts the whole new size, even if the block grows in place: going from 100 to 200 bytes
    // adds 200, not 100.
    noteAllocation(size);
    return __libc_realloc(p, size);
}
#endif

// The mode argument is there only when a file may be made.
#define MORVANTA_MODE_OF(flags)                                                                                      \
    unsigned mode = 0;                                                                                               \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                           \
        va_list args;                                                                                                \
        va_start(args, flags);                                                                                       \
        mode = va_arg(args, unsigned);                                                                               \
        va_end(args);                                                                                                \
    }

// Noted before the real call, so an attempt that fails is counted as well. Calls made from shared
// libraries bind to this definition too, through ordinary symbol interposition.
int open(const char* path, int flags, ...) {
    noteOpen();
    MORVANTA_MODE_OF(flags)
    return next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
// Code built for 64-bit file offsets can call the names ending in 64, which are separate symbols
// and need their own replacements.
int open64(const char* path, int flags, ...) {
    noteOpen();
    MORVANTA_MODE_OF(flags)
    return next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
    noteOpen();
    MORVANTA_MODE_OF(flags)
    return next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}
// glibc's fopen reaches the kernel by an internal route that does not pass through the open above,
// so it has to be counted here.
FILE* fopen(const char* path, const char* mode) {
    noteOpen();
    return next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    noteOpen();
    return next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}
}

namespace {

// Merely a non-null value to pass as a window handle; no window is created for it.
HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});

struct Counted {
    int allocations;
    std::size_t bytes;
    int opens;
};

// Takes the callable as its own type, since wrapping it in std::function could allocate. Calls
// must not be nested: the inner one would clear the tallies and switch counting off for the outer.
// The figures are returned as a copy, so later allocations, such as those of a failing check, do
// not alter them.
template <class Work> Counted countWhile(Work work) {
    allocations = opens = 0;
    allocatedBytes = 0;
    counting = true;
    work();
    counting = false;
    return {allocations, allocatedBytes, opens};
}

// Shows that the replacements really are in effect; without this, the zeros expected in the next
// test would prove nothing. The checks use "at least" because fopen may allocate its stream as
// well.
TEST(NoAllocation, CountersSeeAllocationsAndOpens) {
    const Counted seen = countWhile([] {
        // Through a volatile pointer, so the compiler cannot drop the pair.
        int* volatile made = new int(5);
        delete made;
        std::FILE* f = std::fopen("/dev/null", "rb");
        if (f)
            std::fclose(f);
    });
    EXPECT_GE(seen.allocations, 1);
    EXPECT_GE(seen.opens, 1);
}

TEST(NoAllocation, PlayingSoundsAndMusicOpensNothingAndAllocatesNothing) {
    riff::TempDir dir;
    ASSERT_HR(S_OK, CoInitialize(nullptr));
    MediaContext context;
    ASSERT_HR(DS_OK, DirectSoundCreate(nullptr, &context.directSound, nullptr));
    ASSERT_HR(DS_OK, context.directSound->SetCooperativeLevel(someWindow, DSSCL_NORMAL));
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                                     reinterpret_cast<LPVOID*>(&context.musicLoader)));
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC,
                                     IID_IDirectMusicPerformance, reinterpret_cast<LPVOID*>(&context.performance)));
    ASSERT_HR(S_OK, context.performance->Init(nullptr, context.directSound, someWindow));
    ASSERT_HR(S_OK, context.performance->AddPort(nullptr));

    SoundEffect effect;
    effect.context = &context;
    ASSERT_MEDIA(
        MEDIA_OK,
        effect.load(dir.write("shot.wav", riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 1, 11025, 8)),
                                                              riff::chunk("data", riff::ramp(2000))}))
                        .c_str()));
    using namespace smf;
    // The note is held for 960 ticks at 96 to the quarter, which is 10 quarters, or 5 seconds at
    // MIDI's default tempo of 120. The song therefore should not run out while the three frames
    // below are played.
    dir.write("Music/song.mid",
              cat({header(0, 1, 96), track(cat({at(0, {0x90, 60, 100}), at(960, {0x80, 60, 0}), endOfTrack(0)}))}));
    MusicTrack tracks[2];
    {
        riff::WorkingDirectory inside(dir.path());
        ASSERT_MEDIA(MEDIA_OK, tracks[0].load(context, "./Music/song.mid"));
        ASSERT_MEDIA(MEDIA_OK, tracks[1].load(context, "./Music/song.mid"));
    }

    // Answers go into a fixed array and are checked after counting ends, because a check that
    // fails inside the counted work would allocate for its message.
    bool answers[6] = {};
    const Counted seen = countWhile([&] {
        for (int frame = 0; frame < 3; ++frame) {
            effect.play(0);
            // The tracks take turns: frame 0 starts track 0, frame 1 track 1, frame 2 track 0
            // again. Even answers are for the track just started and must be true; odd ones are
            // for the other track and must be false, as starting one song on the shared
            // performance ends the other.
            tracks[frame % 2].play();
            answers[2 * frame] = tracks[frame % 2].isPlaying();
            answers[2 * frame + 1] = tracks[(frame + 1) % 2].isPlaying();
        }
    });
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(answers[2 * frame]) << "frame " << frame;
        EXPECT_FALSE(answers[2 * frame + 1]) << "frame " << frame;
    }
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.opens, 0);

    // Users go before what they use: tracks unload through the performance and the effect was
    // loaded through DirectSound, so both are given up first. The performance is closed down
    // before its release, and COM is shut down last.
    tracks[0].unload();
    tracks[1].unload();
    effect.release();
    context.performance->CloseDown();
    context.performance->Release();
    context.musicLoader->Release();
    context.directSound->Release();
    CoUninitialize();
}

// What loading a sound effect allocates, all told: a file that claims more
// than it holds costs next to nothing, and a large sound is held once.
TEST(NoAllocation, LoadingASoundAllocatesNoMoreThanItsFileHolds) {
    riff::TempDir dir;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    MediaContext context;
    ASSERT_EQ(DirectSoundCreate(nullptr, &context.directSound, nullptr), DS_OK);
    ASSERT_EQ(context.directSound->SetCooperativeLevel(someWindow, DSSCL_NORMAL), DS_OK);
    const riff::Bytes format = riff::chunk("fmt ", riff::format(1, 1, 11025, 8));

    // 50 bytes claiming a data chunk of 256 MiB.
    const std::string liar =
        dir.write("liar.wav", riff::form("WAVE", {format, riff::chunkClaiming("data", 0x0FFFFFF0u, riff::ramp(6))}));
    SoundEffect refused;
    refused.context = &context;
    MediaResult result = MEDIA_OK;
    Counted seen = countWhile([&] { result = refused.load(liar.c_str()); });
    EXPECT_EQ(result, MEDIA_ERR_FAILED);
    // The limit is 1 MiB, so a buffer sized from the claimed length, nearly 256 MiB, would break
    // it at once.
    EXPECT_LT(seen.bytes, std::size_t{1} << 20);

    constexpr std::size_t SIZE = 4u << 20;
    const std::string large =
        dir.write("large.wav", riff::form("WAVE", {format, riff::chunk("data", riff::ramp(SIZE))}));
    SoundEffect effect;
    effect.context = &context;
    seen = countWhile([&] { result = effect.load(large.c_str()); });
    EXPECT_EQ(result, MEDIA_OK);
    // For 4 MiB of samples the limit is 5 MiB: one copy plus small extras fits, while a second
    // full copy would bring the total to 8 MiB.
    EXPECT_LT(seen.bytes, SIZE + SIZE / 4) << "one copy of the samples";
    effect.release();

    context.directSound->Release();
    CoUninitialize();
}

} // namespace
