// Scales the game's RGB565 picture into a framebuffer in memory, its aspect
// kept and centred: by a whole factor where that fills most of the
// framebuffer, and otherwise to the largest 4:3 area with every picture
// pixel a solid block and only the one line where two pixels meet blended
// (the player's scale option may fix either way). A picture larger than the
// framebuffer shrinks by the nearest pixel, as does one into a paletted
// framebuffer, which cannot blend.
//
// It draws any block of the picture on its own, so that only what changed
// need be scaled. The framebuffer is written past the cache where its rows
// are long: the X server, not this process, reads it next.
#pragma once

#include "platform/port_options.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform::sdl {

class DisplayScaler {
  public:
    // Places a picture of width x height in a framebuffer of targetWidth x
    // targetHeight pixels of `format`. False (SDL's error set) for a format
    // it cannot draw into.
    bool layout(int width, int height, int targetWidth, int targetHeight, const SDL_PixelFormat& format,
                ScaleMode mode);

    // Draws picture columns x0..x1, rows y0..y1 into the framebuffer at
    // `target`, whose rows are `pitch` bytes apart, and returns the
    // framebuffer rectangle it wrote (empty when the block shrank away).
    // Blended lines at the block's edges depend on the pixels beyond them,
    // which are read from the same picture.
    SDL_Rect draw(const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1, std::uint8_t* target,
                  int pitch);

    // Scaled lines kept between the blocks of one picture are stale.
    void newPicture() { lineRow_[0] = lineRow_[1] = -1; }
    // Makes every pixel drawn since visible to other readers of the
    // framebuffer: some were written past the cache.
    static void finishPicture();

    // The framebuffer rectangle the whole picture covers.
    SDL_Rect area() const { return SDL_Rect{left_, top_, outWidth_, outHeight_}; }
    // The whole factor, or 0 for any other scale.
    int factor() const { return factor_; }
    bool sharp() const { return sharp_; }

    // The loops it draws with: all must draw the same bytes.
    enum class Loops { Plain, Sse2, Best };
    void useLoops(Loops loops) { loops_ = loops; }

    // One output line of a sharp scale: it shows picture line `from` with
    // weight/WHOLE, the rest from the line after.
    static constexpr int WHOLE = 128;
    struct Tap {
        int from;
        int weight;
    };
    // The taps of an axis of `source` pixels shown on `target` > source
    // lines, and for each picture line the output lines that depend on it.
    static void sharpTaps(int source, int target, std::vector<Tap>& taps, std::vector<int>& first,
                          std::vector<int>& end);

    // Four output columns of a sharp line from one load of four pixels from
    // `base`: the bytes of each channel's two sources side by side, and
    // their weights. As every picture pixel has a solid column of its own,
    // four columns never reach further.
    struct alignas(16) ColumnGroup {
        std::uint8_t pick[2][16];
        std::int8_t weight[2][16];
        int base;
    };

  private:
    enum class Conversion { Xrgb8888, Rgb565, Table };

    SDL_Rect drawBlock(const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1,
                       std::uint8_t* base, int pitch);
    SDL_Rect drawSharp(const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1,
                       std::uint8_t* base, int pitch);
    // Picture row y scaled across output columns from..to, as 0xRRGGBB.
    const Uint32* sharpLine(const std::uint16_t* pixels, int pitchBytes, int y, int from, int to);
    // Writes count 0xRRGGBB pixels into the framebuffer's own format.
    void emit(std::uint8_t* to, const Uint32* from, int count) const;

    int width_ = 0;
    int height_ = 0;
    int left_ = 0;
    int top_ = 0;
    int outWidth_ = 0;
    int outHeight_ = 0;
    int bytes_ = 4;
    int factor_ = 0;
    bool sharp_ = false;
    Loops loops_ = Loops::Best;
    Conversion conversion_ = Conversion::Xrgb8888;
    Uint32 alphaMask_ = 0;
    // Where a 0xRRGGBB channel goes in the framebuffer's pixel.
    Uint8 loss_[3] = {}, shift_[3] = {};
    // RGB565 to the framebuffer's pixel, for formats without a fast path.
    std::vector<Uint32> colourTable_;
    // First framebuffer column (row) of each picture column (row); one more
    // entry for the end.
    std::vector<int> columnStart_;
    std::vector<int> rowStart_;
    std::vector<Tap> columnTaps_;
    // Each column's weight four times over, one per channel.
    std::vector<std::uint64_t> columnWeights_;
    std::vector<ColumnGroup> columnGroups_;
    std::vector<Tap> rowTaps_;
    std::vector<int> columnFirst_, columnEnd_;
    std::vector<int> rowFirst_, rowEnd_;
    // Scratch sized by the layout: a converted picture row, two scaled rows
    // (with the picture row each holds), a blended one.
    std::vector<Uint32> converted_;
    std::vector<Uint32> lines_[2];
    int lineRow_[2] = {-1, -1};
    int lineFrom_ = 0, lineTo_ = 0; // the output columns the two hold
    std::vector<Uint32> blended_;
};

} // namespace platform::sdl
