// Writes a single-file screensaver fixture:
//   singlefile <program> <output.scr> <flash version>
// The program (for instance Template.exe) gives the file its version block.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "singlefile_writer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: singlefile <program> <output.scr> <flash version>\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "singlefile: cannot read %s\n", argv[1]);
            return 1;
        }
        std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        singlefile::Options options;
        // Entries 1 to 18 are placeholders and the third argument becomes entry 19; the other
        // Options keep their defaults: empty separator, computed offset, no overrides and no
        // truncation.
        options.blocks = singlefile::DefaultBlocks(argv[3]);
        // GLIMMER_SCRAMBLE_CYCLE expands to the array's entries; Build scrambles every block and
        // the directory with it.
        const singlefile::Cycle cycle = {GLIMMER_SCRAMBLE_CYCLE};
        // Build throws invalid_argument when the program is longer than 652288 bytes; that and any
        // other exception end in the handler below with status 1.
        const std::string file = singlefile::Build(std::move(program), options, cycle);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "singlefile: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "singlefile: %s\n", e.what());
        return 1;
    }
    return 0;
}
