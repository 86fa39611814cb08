// The per-frame operations (fill, blits, text, present) allocate nothing:
// every operator new and every allocation through SDL's allocator is
// counted across many frames.
#include "real_display.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic because SDL may allocate from threads of its own. The constant initial value is in place
// before dynamic initialisers run, so allocations made by those are counted too.
std::atomic<long> allocations{0};

// Filled with SDL's own functions while the initialiser of countingSdl runs; the counting wrappers
// forward to them.
SDL_malloc_func sdlMalloc;
SDL_calloc_func sdlCalloc;
SDL_realloc_func sdlRealloc;
SDL_free_func sdlFree;

void* countedMalloc(std::size_t size) {
    ++allocations;
    return sdlMalloc(size);
}
void* countedCalloc(std::size_t count, std::size_t size) {
    ++allocations;
    return sdlCalloc(count, size);
}
void* countedRealloc(void* memory, std::size_t size) {
    ++allocations;
    return sdlRealloc(memory, size);
}

// SDL must learn of the counting allocator before it allocates anything.
const bool countingSdl = [] {
    // The originals are fetched before the wrappers go in. The other way round, sdlMalloc would
    // point at countedMalloc, which would then call itself without end.
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    return SDL_SetMemoryFunctions(countedMalloc, countedCalloc, countedRealloc, sdlFree) == 0;
}();

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would be taken for running out of memory, so a zero size
    // asks for one byte.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace display_test {
namespace {

TEST_F(RealDisplay, FramesAllocateNothing) {
    ASSERT_TRUE(countingSdl);
    Surface& background =
        makePicture(640, 480, [](int x, int y) { return static_cast<std::uint32_t>(x ^ y) * 0x010203; });
    Surface& sprite = makePicture(
        48, 48, [](int x, int y) { return (x - 24) * (x - 24) + (y - 24) * (y - 24) < 400 ? 0x40C040u : 0u; });
    Surface& ship = makePicture(160, 60, [](int x, int y) { return y > 10 && y < 50 && x > 5 ? 0x8080A0u : 0u; });
    auto frame = [&](int n) {
        display.fill(0);
        display.blitAt(background, 0, 0, 0);
        // x runs from -20 to 639, so sprites cross the left and right edges and the clipped path
        // is measured too.
        for (int i = 0; i < 40; ++i)
            display.blitAt(sprite, (i * 53 + n) % 660 - 20, (i * 37) % 470, DDBLT_KEYSRC);
        // Moves from x = -150, nearly hidden, to x = 50, wholly visible, at n = 200.
        display.blitAt(ship, -150 + n, 0, DDBLT_KEYSRC);
        display.blitAt(ship, 560, 100, DDBLT_KEYSRC);
        display.drawText(300, 300, "0123456789", 0xC864);
        presentFrame(context);
    };
    frame(0); // glyphs are made on first use
    // Read after the first frame, so loading the pictures and making the glyphs stay out of the
    // difference.
    const long before = allocations.load();
    for (int n = 1; n <= 200; ++n)
        frame(n);
    EXPECT_EQ(allocations.load() - before, 0);
}

} // namespace
} // namespace display_test
