// Command line of swfplay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swfplay {

struct Options {
    std::uint32_t frames = 1;  // frames shown, the first one included
    int width = 0, height = 0;  // 0: the stage size
    std::string scale = "ShowAll";
    std::string png;            // empty: no picture written
    std::string movie;
    bool trace = false;         // print the scripts' trace() lines
    // Options added by later stages (script tracing) live in their own fields here and
    // get a row in the table of options.cpp.
};

// Fills `out` or returns why the command line is wrong.
std::optional<std::string> ParseArgs(const std::vector<std::string>& args, Options& out);
const char* UsageText();

}  // namespace swfplay
