// swfgen: writes the sample screensaver movie and small test movies.
#include "tools/swfgen/swfwriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Returns the usage status 2 so callers can simply return Usage().
int Usage() {
    std::fprintf(stderr,
                 "usage: swfgen sample OUT.swf          animated sample movie (1024x768, compressed)\n"
                 "       swfgen square OUT.swf          one red square on white, 100x100 stage\n"
                 "       swfgen bench OUT.swf [N W H]   N shapes on a W x H stage (default 200 1920 1080)\n"
                 "       swfgen big OUT.swf [MB]        a large movie of about MB megabytes decompressed (default 10)\n"
                 "       swfgen seeds DIR               small movies of every kind the writer makes\n");
    return 2;
}

bool Write(const std::string& path, const swfgen::Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closed before checking, so a failed flush is reported too.
    out.close();
    if (!out) {
        std::fprintf(stderr, "swfgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Every command needs a second argument: the output file, or for seeds the directory.
    if (argc < 3) return Usage();
    std::string cmd = argv[1], path = argv[2];
    try {
        swfgen::Bytes data;
        if (cmd == "sample") {
            data = swfgen::SampleMovie();
        } else if (cmd == "square") {
            // Version 6, a 2000 by 2000 twip stage (100 by 100 pixels at 20 twips each) and 12
            // fps; the square spans 500 to 1500, the middle half.
            swfgen::MovieWriter m(6, {0, 2000, 0, 2000}, 12);
            m.Background({255, 255, 255, 255});
            swfgen::ShapeBuilder s(1);
            int f = s.SolidFill({255, 0, 0, 255});
            s.Rectangle(500, 500, 1500, 1500, f);
            m.Shape(1, s);
            swfgen::Place p;
            p.character = 1;
            m.Place(p);
            m.ShowFrame();
            data = m.Finish(false);
        } else if (cmd == "bench") {
            // atoi gives 0 for text that is not a number, which the range check turns into the
            // usage message; at most 60000 shapes keeps their ids within 16 bits.
            int n = argc > 3 ? std::atoi(argv[3]) : 200;
            int w = argc > 4 ? std::atoi(argv[4]) : 1920;
            int h = argc > 5 ? std::atoi(argv[5]) : 1080;
            if (n <= 0 || n > 60000 || w <= 0 || h <= 0 || w > 8000 || h > 8000) return Usage();
            data = swfgen::BenchScene(n, w, h);
        } else if (cmd == "big") {
            int mb = argc > 3 ? std::atoi(argv[3]) : 10;
            if (mb <= 0 || mb > 60) return Usage();
            // Megabytes to bytes, e.g. 10 gives 10485760; BigMovie adds shapes until its count of
            // shape tag bytes reaches this.
            data = swfgen::BigMovie(static_cast<std::size_t>(mb) << 20);
        } else if (cmd == "seeds") {
            // The directory is created when needed; writing stops at the first failure, leaving
            // the movies already written.
            std::filesystem::create_directories(path);
            for (const auto& [name, movie] : swfgen::SeedMovies())
                if (!Write((std::filesystem::path(path) / name).string(), movie)) return 1;
            return 0;
        } else {
            return Usage();
        }
        return Write(path, data) ? 0 : 1;
    } catch (const std::exception& e) {
        // Exceptions from the writer, such as an edge too long for one record or a zlib failure,
        // and from create_directories end here with status 1.
        std::fprintf(stderr, "swfgen: %s\n", e.what());
        return 1;
    }
}
