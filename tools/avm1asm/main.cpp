// avm1asm: assembles action text into the bytes of a DoAction tag's body.
//   avm1asm input.txt [-o output.bin] [--hex]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "assembler.h"

int main(int argc, char** argv) {
    std::string input, output;
    bool hex = false;
    // Arguments may come in any order: -o takes the next one, the first other argument is the
    // input and a second one is a usage error; a trailing -o with nothing after it is taken as the
    // input name.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--hex") hex = true;
        else if (input.empty()) input = a;
        else {
            std::fprintf(stderr, "usage: avm1asm input.txt [-o output.bin] [--hex]\n");
            return 2;
        }
    }
    std::stringstream text;
    // No input or "-" reads standard input; the whole text is read before assembling, so the line
    // in an AsmError counts from its start.
    if (input.empty() || input == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "avm1asm: cannot read %s\n", input.c_str());
            return 1;
        }
        text << in.rdbuf();
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = avm1asm::Assemble(text.str());
    } catch (const avm1asm::AsmError& e) {
        std::fprintf(stderr, "avm1asm: %s: %s\n", input.empty() ? "<stdin>" : input.c_str(), e.what());
        return 1;
    }
    // --hex prints the bytes in hex, sixteen to a line; raw bytes go to standard output only when
    // neither --hex nor -o is given, so the two never mix.
    if (hex) {
        for (std::size_t i = 0; i < bytes.size(); ++i) std::printf("%02X%s", bytes[i], (i + 1) % 16 == 0 ? "\n" : " ");
        std::printf("\n");
    }
    if (!output.empty()) {
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "avm1asm: cannot write %s\n", output.c_str());
            return 1;
        }
    } else if (!hex) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    return 0;
}
