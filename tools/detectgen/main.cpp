// Writes the updater's detection movie: detectgen <output file>
#include <cstdio>
#include <exception>
#include <fstream>

#include "detect_movie.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: detectgen <output file>\n");
        return 2;
    }
    try {
        // The movie is built before the file is opened, so a wrong size (the logic_error) leaves
        // any existing output file untouched.
        const std::string movie = detectgen::MakeDetectionMovie();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(movie.data(), static_cast<std::streamsize>(movie.size()));
        // Closing first flushes the stream, so a failed write shows in the state tested next.
        out.close();
        if (!out) {
            std::fprintf(stderr, "detectgen: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "detectgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
