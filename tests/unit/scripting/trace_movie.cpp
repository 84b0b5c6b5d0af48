// Writes the movie of the swfplay --trace test: it traces in frames 1 to 3 (a number,
// a text with a blank, undefined and a computed value), sends an FSCommand with an
// argument, sends "quit" on frame 3 and would trace again on frame 4.
#include "assembler.h"
#include "tools/swfgen/swfwriter.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: scripting_trace_movie OUT.swf\n", stderr);
        return 2;
    }
    const char* frames[] = {
        "push 1.5\ntrace\npush \"two words\"\ntrace",
        "push \"nothing\"\ngetvariable\ntrace\npush 6 7\nmultiply\ntrace\ngeturl \"FSCommand:showmenu\" \"false\"",
        "push \"last\"\ntrace\ngeturl \"FSCommand:quit\" \"\"",
        "push \"after quit\"\ntrace",
    };
    swfgen::MovieWriter m(6, {0, 2000, 0, 2000}, 10);
    for (const char* f : frames) {
        m.Tag(swf::tag::DoAction, avm1asm::Assemble(f));
        m.ShowFrame();
    }
    const swfgen::Bytes data = m.Finish(true);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return out ? 0 : 1;
}
