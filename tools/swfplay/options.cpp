/*
 * Turns the tool's argument list into an Options value through the kOptions table. ParseArgs walks
 * the arguments once: one that starts with "--" plus more text is looked up by name, split at '='
 * when it holds a value inline, or else paired with the next argument, and its row's apply
 * function checks the value and stores it. Any other argument is the movie path, and exactly one
 * must be given. Fields no option touches keep the defaults of Options, and a repeated option
 * overwrites the earlier value. On the first error ParseArgs returns a message, and `out` keeps
 * whatever was stored before that.
 */
#include "tools/swfplay/options.h"

#include <charconv>
#include <string_view>

namespace swfplay {

namespace {

// Takes only plain decimal digits that use up the whole view. A sign, spaces or trailing text make
// it fail, and so does a value too big for 32 bits, because from_chars then reports an error. For
// example "12" gives 12, while "12x" and "" give false.
bool ParseUint(std::string_view s, std::uint32_t& v) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// Splits at the first 'x' or 'X', so "640x480" and "640X480" both give 640 and 480. "x480", "640x"
// and "640" fail.
bool ParseSize(std::string_view s, int& w, int& h) {
    std::size_t x = s.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    std::uint32_t a = 0, b = 0;
    if (!ParseUint(s.substr(0, x), a) || !ParseUint(s.substr(x + 1), b)) return false;
    // Both sides must be within 1..16384, checked before the casts, so the ints always fit. "0x10"
    // and "20000x10" are rejected.
    if (a == 0 || b == 0 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// One row of the table: the option's name, a capture-less lambda that checks and stores its value,
// and whether it is a bare flag.
struct OptionRow {
    const char* name;
    // returns false when the value is unusable
    bool (*apply)(std::string_view value, Options& o);
    bool flag = false;  // takes no value
};

const OptionRow kOptions[] = {
    {"--frames",
     [](std::string_view v, Options& o) { return ParseUint(v, o.frames) && o.frames >= 1 && o.frames <= 1000000; }},
    {"--size", [](std::string_view v, Options& o) { return ParseSize(v, o.width, o.height); }},
    {"--scale",
     [](std::string_view v, Options& o) {
         // Any non-empty text is stored as it is. main only warns about names it does not know.
         o.scale = std::string(v);
         return !v.empty();
     }},
    {"--png",
     [](std::string_view v, Options& o) {
         o.png = std::string(v);
         return !v.empty();
     }},
    {"--trace",
     [](std::string_view, Options& o) {
         o.trace = true;
         return true;
     },
     true},
};

}  // namespace

const char* UsageText() {
    return "usage: swfplay [--frames N] [--size WxH] [--scale MODE] [--png OUT.png] [--trace] MOVIE.swf\n"
           "  --frames N     frames to play, the first one included (default 1)\n"
           "  --size WxH     picture size in pixels (default the stage size)\n"
           "  --scale MODE   ShowAll, NoBorder, ExactFit or NoScale (default ShowAll)\n"
           "  --png OUT.png  write the last frame\n"
           "  --trace        print the movie's trace() lines (and nothing else) to standard output\n"
           "Every FSCommand goes to standard error as \"FSCommand: command args\"; \"quit\" ends the run.\n";
}

std::optional<std::string> ParseArgs(const std::vector<std::string>& args, Options& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        // Only arguments longer than two characters that start with "--" count as options. "--"
        // alone, "-h" next to other arguments, and "-x" are all taken as the movie path.
        if (a.size() > 2 && a.substr(0, 2) == "--") {
            std::string_view name = a, value;
            bool inlineValue = false;
            if (std::size_t eq = a.find('='); eq != std::string_view::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inlineValue = true;
            }
            const OptionRow* row = nullptr;
            // The names are distinct, so at most one row can match.
            for (const OptionRow& r : kOptions)
                if (name == r.name) row = &r;
            if (!row) return "unknown option " + std::string(name);
            if (row->flag) {
                // A flag given as "--trace=1" is rejected rather than ignored.
                if (inlineValue) return std::string(name) + " takes no value";
                row->apply({}, out);
                continue;
            }
            if (!inlineValue) {
                if (i + 1 >= args.size()) return std::string(name) + " needs a value";
                // The next argument is used as the value whatever it looks like, so "--png
                // --trace" sets png to "--trace".
                value = args[++i];
            }
            // An empty inline value such as "--png=" reaches apply, and every row turns it down.
            if (!row->apply(value, out)) return "bad value for " + std::string(name) + ": " + std::string(value);
            continue;
        }
        // A second positional argument is an error, not a replacement.
        if (!out.movie.empty()) return "more than one movie given";
        out.movie = std::string(a);
    }
    if (out.movie.empty()) return "no movie given";
    return std::nullopt;
}

}  // namespace swfplay
