/*
 * Converts a rendered frame into a PNG file through stb_image_write. Each 32-bit pixel holds alpha
 * in the top byte and red, green and blue below it, with the colour premultiplied. WritePng
 * divides the alpha back out and writes the bytes in R, G, B, A order.
 */
#include "tools/swfplay/png.h"

#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace swfplay {

bool WritePng(const std::string& path, const raster::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    // The buffer is sized from width and height, but only frame.pixels.size() pixels are
    // converted, so any pixels left over stay 0.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(frame.width) * frame.height * 4);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        std::uint32_t p = frame.pixels[i];
        std::uint32_t a = p >> 24;
        auto un = [a](std::uint32_t v) -> std::uint8_t {
            if (a == 0) return 0;
            if (a == 255) return static_cast<std::uint8_t>(v);
            // Rounded division undoes the premultiplication. For a=128 and v=64: (64*255+64)/128 =
            // 128. The clamp catches any channel that is larger than its alpha.
            std::uint32_t r = (v * 255 + a / 2) / a;
            return static_cast<std::uint8_t>(r > 255 ? 255 : r);
        };
        rgba[i * 4 + 0] = un((p >> 16) & 255);
        rgba[i * 4 + 1] = un((p >> 8) & 255);
        rgba[i * 4 + 2] = un(p & 255);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    // Rows are packed with no padding, so the stride is width*4 bytes. stb returns 0 on failure.
    return stbi_write_png(path.c_str(), frame.width, frame.height, 4, rgba.data(), frame.width * 4) != 0;
}

}  // namespace swfplay
