/*
 * Encodes an image as a PNG held in memory, using libpng's simplified interface in two passes, one
 * for the size and one for the bytes. Failure gives an empty vector and a reason in error.
 */
#include "icon_png.h"

#include <png.h>

namespace icon {

std::vector<std::uint8_t> encodePng(const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        error = "the image has no pixels or not one per point";
        return {};
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    static_assert(sizeof(Rgba) == 4, "pixels are handed to libpng as packed RGBA bytes");
    // The first call only measures.
    png_alloc_size_t size = 0;
    // The zero row stride tells libpng that rows follow each other without padding, which the size
    // check above guarantees.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        return {};
    }
    // The second call stores the length actually written in size, so the buffer is cut to it.
    bytes.resize(size);
    return bytes;
}

} // namespace icon
