// Pixel data of the bitmap tags: zlib for the lossless forms, stb_image for JPEG (and
// the PNG/GIF data that later formats allow in the JPEG tags).
#include "player/swf/bits.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace swf {

Bytes Inflate(std::span<const std::uint8_t> in, std::size_t maxOut, int tagCode, bool allowTruncated) {
    // zlib counts in 32 bits: a larger input is handed over in parts
    const ChunkSource next = [&in]() {
        // Each part is at most 2^30 bytes, so its size fits zlib's 32-bit avail_in; the lambda
        // shrinks the captured span as it hands parts out.
        auto part = in.first(std::min<std::size_t>(in.size(), 1u << 30));
        in = in.subspan(part.size());
        return part;
    };
    // in.size() is read before next() is first called, so the whole input size is passed as the
    // sizing hint.
    return Inflate(next, in.size(), maxOut, tagCode, allowTruncated);
}

Bytes Inflate(const ChunkSource& next, std::size_t inSize, std::size_t maxOut, int tagCode, bool allowTruncated) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw ParseError(ErrorCode::Compression, tagCode, "zlib init failed");
    Bytes out;
    // Grow as data arrives: the size a file claims is never trusted for the allocation beyond
    // a few times the input (most data packs to a quarter or more), which spares regrowing
    // copies of large movies.
    out.resize(std::min<std::size_t>(maxOut, std::max<std::size_t>(64 * 1024, inSize * 4)));
    std::size_t produced = 0;
    int rc = Z_OK;
    bool inputDone = false;
    for (;;) {
        // A new part is fetched only once zlib has used up the previous one, and an empty part
        // marks the end of the input.
        if (zs.avail_in == 0 && !inputDone) {
            const std::span<const std::uint8_t> part = next();
            inputDone = part.empty();
            zs.next_in = const_cast<Bytef*>(part.data());
            zs.avail_in = static_cast<uInt>(part.size());
        }
        // When the buffer is full it grows to twice its size plus one, capped at maxOut; reaching
        // maxOut stops decoding even if the stream goes on.
        if (produced == out.size()) {
            if (out.size() >= maxOut) break;
            out.resize(std::min(maxOut, out.size() * 2 + 1));
        }
        zs.next_out = out.data() + produced;
        // avail_out is 32 bits wide too, so zlib gets at most 2^30 bytes of free space per call.
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(zs.next_out - out.data());
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inputDone) break;  // input ran out
        // Any other zlib error, such as corrupt data, also ends the loop, leaving rc short of
        // Z_STREAM_END.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&zs);
    out.resize(produced);
    // a stream shorter than it claimed leaves room that is kept for the whole play otherwise
    if (out.capacity() - produced > produced / 8) out.shrink_to_fit();
    // Filling maxOut counts as complete, so a stream longer than the cap is cut silently rather
    // than rejected.
    bool complete = rc == Z_STREAM_END || produced == maxOut;
    if (!complete) {
        // With allowTruncated, partial output is returned; an empty result is still an error.
        if (!allowTruncated || produced == 0)
            throw ParseError(ErrorCode::Compression, tagCode, "zlib stream broken or cut");
    }
    return out;
}

namespace {

// Scales each channel by alpha with rounding and packs the result as ARGB; for example, c=255 and
// a=128 gives (32640+127)/255 = 128.
std::uint32_t Premultiply(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    auto m = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

void CheckSize(std::uint32_t w, std::uint32_t h, int tagCode, const Limits& limits) {
    if (w == 0 || h == 0) throw ParseError(ErrorCode::BadData, tagCode, "empty bitmap");
    // The product is taken in 64 bits so that two large 16-bit sides cannot overflow before the
    // cap is checked.
    if (static_cast<std::uint64_t>(w) * h > limits.maxBitmapPixels)
        throw ParseError(ErrorCode::TooLarge, tagCode, "bitmap above the pixel cap");
}

}  // namespace

// Reads id, format, width and height, then inflates the palette and pixel rows. Format 3 is 8-bit
// palette indices, format 4 is 15-bit colour (accepted only without alpha), and format 5 is 32
// bits per pixel.
Bitmap DecodeLossless(BitReader& r, bool withAlpha, const Limits& limits) {
    Bitmap b;
    b.id = r.u16();
    std::uint8_t format = r.u8();
    b.width = r.u16();
    b.height = r.u16();
    CheckSize(b.width, b.height, r.tag(), limits);
    std::size_t tableSize = 0;
    // The stored count is one less than the number of entries, so 255 means a 256-entry palette.
    if (format == 3) tableSize = static_cast<std::size_t>(r.u8()) + 1;
    else if (format != 5 && !(format == 4 && !withAlpha))
        r.fail(ErrorCode::BadData, "unknown lossless bitmap format");
    std::size_t w = b.width, h = b.height;
    std::size_t entry = withAlpha ? 4 : 3;
    // Rows of formats 3 and 4 are padded to four bytes; for example, width 5 in format 3 gives 8
    // bytes, and width 3 in format 4 gives 6, rounded up to 8.
    std::size_t rowBytes = format == 3 ? (w + 3) & ~std::size_t(3) : format == 4 ? (w * 2 + 3) & ~std::size_t(3) : w * 4;
    std::size_t need = tableSize * entry + rowBytes * h;
    // The expected size is the output cap, so a bomb-like stream cannot allocate more than the
    // bitmap needs.
    Bytes data = Inflate(r.rest(), need, r.tag(), true);
    if (data.size() < need) data.resize(need, 0);  // cut data shows as transparent/black
    b.pixels.resize(w * h);
    if (format == 3) {
        // The table always has 256 slots, so any index byte is in range; indices past tableSize
        // read 0, which is transparent black.
        std::vector<std::uint32_t> table(256, 0);
        for (std::size_t i = 0; i < tableSize; ++i) {
            const std::uint8_t* p = &data[i * entry];
            table[i] = withAlpha ? Premultiply(p[0], p[1], p[2], p[3]) : Premultiply(p[0], p[1], p[2], 255);
        }
        const std::uint8_t* px = data.data() + tableSize * entry;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) b.pixels[y * w + x] = table[px[y * rowBytes + x]];
    } else if (format == 4) {
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t* p = &data[y * rowBytes + x * 2];
                // Each pixel is a big-endian 16-bit value with red in bits 10-14; a channel of 31
                // expands to 31*255/31 = 255.
                std::uint32_t v = (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
                std::uint32_t r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                b.pixels[y * w + x] = Premultiply(r5 * 255 / 31, g5 * 255 / 31, b5 * 255 / 31, 255);
            }
    } else {
        for (std::size_t i = 0; i < w * h; ++i) {
            // Bytes are in ARGB order; without alpha, the first byte is ignored and the pixel is
            // made opaque.
            const std::uint8_t* p = &data[i * 4];
            if (withAlpha) {
                // already premultiplied in the file; keep channels within alpha
                std::uint32_t a = p[0];
                std::uint32_t rr = std::min<std::uint32_t>(p[1], a), gg = std::min<std::uint32_t>(p[2], a),
                              bb = std::min<std::uint32_t>(p[3], a);
                b.pixels[i] = (a << 24) | (rr << 16) | (gg << 8) | bb;
            } else {
                b.pixels[i] = 0xFF000000u | (static_cast<std::uint32_t>(p[1]) << 16) |
                              (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
            }
        }
    }
    return b;
}

namespace {

// Older tools put a stray end-of-image/start-of-image pair into the data; the JPEG
// stream is whole without it.
void AppendWithoutStrayMarkers(Bytes& out, std::span<const std::uint8_t> in) {
    std::size_t i = 0;
    while (i < in.size()) {
        // Every FF D9 FF D8 run is dropped wherever it occurs, not only at the junction between
        // tables and image.
        if (i + 3 < in.size() && in[i] == 0xFF && in[i + 1] == 0xD9 && in[i + 2] == 0xFF && in[i + 3] == 0xD8) {
            i += 4;
            continue;
        }
        out.push_back(in[i++]);
    }
}

}  // namespace

Bitmap DecodeJpeg(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image,
                  std::span<const std::uint8_t> zlibAlpha, int tagCode, const Limits& limits) {
    Bytes stream;
    stream.reserve(tables.size() + image.size());
    if (!tables.empty()) {
        // tables (without their end marker) followed by the image (without its start marker)
        Bytes t, im;
        AppendWithoutStrayMarkers(t, tables);
        AppendWithoutStrayMarkers(im, image);
        if (t.size() >= 2 && t[t.size() - 2] == 0xFF && t[t.size() - 1] == 0xD9) t.resize(t.size() - 2);
        std::size_t skip = (im.size() >= 2 && im[0] == 0xFF && im[1] == 0xD8) ? 2 : 0;
        stream = std::move(t);
        stream.insert(stream.end(), im.begin() + static_cast<std::ptrdiff_t>(skip), im.end());
    } else {
        // Only data starting with FF D8 or FF D9 is treated as JPEG and cleaned of stray markers;
        // PNG or GIF data is passed through unchanged.
        bool jpeg = image.size() >= 2 && ((image[0] == 0xFF && image[1] == 0xD8) || (image[0] == 0xFF && image[1] == 0xD9));
        if (jpeg) AppendWithoutStrayMarkers(stream, image);
        else stream.assign(image.begin(), image.end());
    }
    // stb_image takes the length as an int.
    if (stream.size() > 0x7FFFFFFF) throw ParseError(ErrorCode::TooLarge, tagCode, "image data too large");
    int w = 0, h = 0, comp = 0;
    int len = static_cast<int>(stream.size());
    // Reading only the header first lets the pixel cap reject a huge image before stb allocates
    // its pixels.
    if (!stbi_info_from_memory(stream.data(), len, &w, &h, &comp))
        throw ParseError(ErrorCode::BadData, tagCode, "image data not readable");
    CheckSize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), tagCode, limits);
    // Four channels are requested, so px is always RGBA whatever the source format is.
    unsigned char* px = stbi_load_from_memory(stream.data(), len, &w, &h, &comp, 4);
    if (!px) throw ParseError(ErrorCode::BadData, tagCode, "image data not readable");
    Bitmap b;
    b.width = static_cast<std::uint32_t>(w);
    b.height = static_cast<std::uint32_t>(h);
    std::size_t n = b.width * static_cast<std::size_t>(b.height);
    Bytes alpha;
    if (!zlibAlpha.empty()) {
        try {
            // A broken alpha stream does not fail the image: it is cleared and then filled with
            // 255, just as a short stream's missing tail becomes opaque.
            alpha = Inflate(zlibAlpha, n, tagCode, true);
        } catch (const ParseError&) {
            alpha.clear();
        }
        if (alpha.size() < n) alpha.resize(n, 255);
    }
    b.pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* p = px + i * 4;
        // Without a separate alpha stream, stb's own alpha channel is used, which is 255 for JPEG.
        std::uint32_t a = alpha.empty() ? p[3] : alpha[i];
        b.pixels[i] = Premultiply(p[0], p[1], p[2], a);
    }
    // The decoded buffer is released only after the copy into b.pixels, and only on this path.
    stbi_image_free(px);
    return b;
}

}  // namespace swf
