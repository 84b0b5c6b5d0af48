// Checks a picture written by swfplay: its size, and that the movie drew more than its
// background. usage: swfplay_check OUT.png MOVIE.swf WIDTH HEIGHT
#include "player/swf/swf.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// the decoder itself is compiled into the reader library
#define STBI_NO_STDIO
#include <stb_image.h>

namespace {
std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: swfplay_check OUT.png MOVIE.swf WIDTH HEIGHT\n");
        return 2;
    }
    std::vector<std::uint8_t> data = ReadFile(argv[2]);
    swf::ParseResult r = swf::Parse(data);
    if (!r.movie || !r.movie->background) {
        std::fprintf(stderr, "movie without a background colour\n");
        return 1;
    }
    const swf::Rgba bg = *r.movie->background;

    int w = 0, h = 0, n = 0;
    std::vector<std::uint8_t> png = ReadFile(argv[1]);
    unsigned char* px = png.empty() ? nullptr : stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
    if (!px) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int ew = std::atoi(argv[3]), eh = std::atoi(argv[4]);
    long drawn = 0, opaque = 0;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
        const unsigned char* p = px + i * 4;
        if (p[3] == 255) ++opaque;
        if (std::abs(p[0] - bg.r) + std::abs(p[1] - bg.g) + std::abs(p[2] - bg.b) > 12) ++drawn;
    }
    stbi_image_free(px);
    const long total = static_cast<long>(w) * h;
    std::printf("%dx%d, %ld of %ld pixels differ from the background\n", w, h, drawn, total);
    if (w != ew || h != eh) {
        std::fprintf(stderr, "size %dx%d, expected %dx%d\n", w, h, ew, eh);
        return 1;
    }
    if (opaque != total) {
        std::fprintf(stderr, "%ld pixels not opaque\n", total - opaque);
        return 1;
    }
    // the sample movie covers most of its stage with shapes
    if (drawn * 4 < total) {
        std::fprintf(stderr, "too few pixels drawn\n");
        return 1;
    }
    return 0;
}
