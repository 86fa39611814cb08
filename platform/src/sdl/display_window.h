// Shows the game's 640x480 RGB565 picture in its window: in desktop full
// screen or in a window, its aspect kept and black bars around. It is scaled
// by a whole factor where that fills most of the screen, and otherwise to
// the largest 4:3 area with every picture pixel a solid block and only the
// one line where two pixels meet blended (the player's scale option may fix
// either way). A picture larger than its window shrinks by the nearest
// pixel.
//
// Alt+Enter switches between full screen and a window; F12 saves the
// game's picture in the pictures folder. Losing the focus in
// full screen leaves full screen and minimises the window, so the desktop
// comes back with a free pointer; getting it back returns to full screen.
//
// The picture goes into the window's own framebuffer (shared memory on X11)
// and only the blocks that changed since the last picture are converted,
// scaled and sent: most of a playing frame is the same background.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform::sdl {

class DisplayWindow {
  public:
    // Takes over the SDL window for a picture of width x height, in full
    // screen when asked. False (cause noted) when SDL cannot render to it.
    bool open(SDL_Window* window, int width, int height, bool fullScreen);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }

    // Uploads and shows one picture of the opened size.
    bool present(const std::uint16_t* pixels, int pitchBytes);

    // While paused the last picture stays, with a "Paused" line over it;
    // refreshPaused keeps it shown (after the window was uncovered or
    // switched) between frames that do not come.
    void showPaused(bool on);
    void refreshPaused();
    bool showingPaused() const { return paused_; }

    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool on);
    static DisplayWindow& instance();

  private:
    static int watch(void* self, SDL_Event* event);
    void applyRequests();
    // Fits the picture to a new framebuffer; false for one it cannot use.
    bool layout(SDL_Surface* surface);
    // Whether rows y0..y1 differ from the picture last shown.
    bool bandDiffers(const std::uint16_t* pixels, int pitchBytes, int y0, int y1) const;
    // Sets columnChanged_ for the block columns that differ in rows y0..y1.
    void markChangedColumns(const std::uint16_t* pixels, int pitchBytes, int y0, int y1);
    // Converts and scales source columns x0..x1, rows y0..y1 into the
    // framebuffer, remembers them as shown, and notes their target rectangle.
    void drawBlock(SDL_Surface* surface, const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0, int y1);
    // The same for a scale that is not whole, with the boundary lines blended.
    void drawSharpBlock(SDL_Surface* surface, const std::uint16_t* pixels, int pitchBytes, int x0, int x1, int y0,
                        int y1);
    // Picture row y scaled across output columns from..to, as 0xRRGGBB.
    const Uint32* sharpLine(const std::uint16_t* pixels, int pitchBytes, int y, int from, int to);
    // Writes count 0xRRGGBB pixels into the framebuffer's own format.
    void emit(std::uint8_t* to, const Uint32* from, int count) const;

    // One output line of a sharp scale: it shows picture line `from` with
    // weight/256, the rest from the line after.
    struct Tap {
        int from;
        int weight;
    };
    // The taps of an axis of `source` pixels shown on `target` > source
    // lines, and for each picture line the output lines that depend on it.
    static void sharpTaps(int source, int target, std::vector<Tap>& taps, std::vector<int>& first,
                          std::vector<int>& end);

    enum class Conversion { Xrgb8888, Rgb565, Table };

    SDL_Window* window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // The framebuffer the layout was made for.
    SDL_Surface* surface_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    Uint32 surfaceFormat_ = 0;
    // Scale factor when it is a whole number, else 0.
    int factor_ = 0;
    // Scaled sharply (by the taps below) rather than by the nearest pixel.
    bool sharp_ = false;
    // The scale option the layout was made for.
    int scaleMode_ = -1;
    int left_ = 0;
    int top_ = 0;
    std::vector<Tap> columnTaps_;
    // Each column's weight four times over, one per channel.
    std::vector<std::uint64_t> columnWeights_;
    std::vector<Tap> rowTaps_;
    std::vector<int> columnFirst_, columnEnd_;
    std::vector<int> rowFirst_, rowEnd_;
    // Scratch of the sharp scale, sized by the layout: a converted picture
    // row, two scaled rows (with the picture row each holds) and a blended
    // one.
    std::vector<Uint32> converted_;
    std::vector<Uint32> lines_[2];
    int lineRow_[2] = {-1, -1};
    int lineFrom_ = 0, lineTo_ = 0; // the output columns the two hold
    std::vector<Uint32> blended_;
    // First framebuffer column (row) of each picture column (row); one more
    // entry for the end.
    std::vector<int> columnStart_;
    std::vector<int> rowStart_;
    Conversion conversion_ = Conversion::Xrgb8888;
    Uint32 alphaMask_ = 0;
    // RGB565 to the framebuffer's pixel, for formats without a fast path.
    std::vector<Uint32> colourTable_;
    // The picture as last shown, to find what changed.
    std::vector<std::uint16_t> shown_;
    std::vector<SDL_Rect> changed_;
    std::vector<std::uint8_t> columnChanged_;
    // The last picture with the pause line over it, and as the game drew it.
    std::vector<std::uint16_t> pausedPicture_;
    std::vector<std::uint16_t> pausedFrame_;
    // F12 was pressed: the next picture shown is saved.
    bool saveRequested_ = false;
    bool paused_ = false;
    // The next present draws and sends everything.
    bool stale_ = true;
    bool fullScreen_ = false;
    // Set by the event watch, acted on by the next present.
    bool toggleRequested_ = false;
    bool focusLost_ = false;
    bool focusGained_ = false;
    bool leftForFocus_ = false;
};

} // namespace platform::sdl
