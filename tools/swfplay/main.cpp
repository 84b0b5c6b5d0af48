// swfplay: plays a movie headless for a number of frames and writes the last one as PNG;
// with --trace it prints what the movie's scripts trace.
#include "player/core/player.h"
#include "tools/swfplay/options.h"
#include "tools/swfplay/png.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// A negative tag means the diagnostic is tied to no tag, and that part of the message is left out.
void PrintDiagnostic(const char* kind, const swf::Diagnostic& d) {
    if (d.tag >= 0)
        std::fprintf(stderr, "swfplay: %s: tag %d: %s (%s)\n", kind, d.tag, d.message.c_str(), swf::ErrorCodeName(d.code));
    else
        std::fprintf(stderr, "swfplay: %s: %s (%s)\n", kind, d.message.c_str(), swf::ErrorCodeName(d.code));
}

bool KnownScale(const std::string& s) {
    std::string t;
    // Only ASCII letters are lowered, so "SHOWALL" and "showAll" both match.
    for (char c : s) t.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return t == "showall" || t == "noborder" || t == "exactfit" || t == "noscale";
}

int Run(const swfplay::Options& o) {
    player::Player p;
    // Looping means playing past the last frame goes on from the start, and ticking does not stop.
    p.SetLoop(true);
    // set before loading: the first frame's scripts run while the movie loads
    bool quit = false;
    p.SetFsCommandHandler([&quit](const std::string& command, const std::string& args) {
        if (args.empty()) std::fprintf(stderr, "FSCommand: %s\n", command.c_str());
        else std::fprintf(stderr, "FSCommand: %s %s\n", command.c_str(), args.c_str());
        // The flush keeps FSCommand lines in step with trace lines written to standard output.
        std::fflush(stderr);
        // quit ends the tick loop below before the frames asked for have all played.
        if (command == "quit") quit = true;
    });
    if (o.trace)
        p.SetTraceHandler([](const std::string& line) {
            // fwrite writes the line's exact bytes, including any embedded NUL, and each line is
            // flushed at once.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
    bool loaded = p.LoadFile(o.movie);
    for (const swf::Diagnostic& w : p.Warnings()) PrintDiagnostic("warning", w);
    // A load error on a movie that did load means reading stopped partway and what was read still
    // plays, so it is reported only as a warning.
    if (p.LoadError()) PrintDiagnostic(loaded ? "warning: reading stopped early" : "error", *p.LoadError());
    if (!loaded) {
        std::fprintf(stderr, "swfplay: cannot play %s\n", o.movie.c_str());
        return 1;
    }
    if (!KnownScale(o.scale)) std::fprintf(stderr, "swfplay: warning: unknown scale mode %s, using ShowAll\n", o.scale.c_str());
    // An unknown name is only warned about, and SetScale still gets the text as given.
    p.SetScale(o.scale);

    // one frame per tick, whatever the rounding of the frame interval
    p.SetMaxFramesPerTick(1);
    // The tick is rounded up, so 24 frames per second gives 1000/24 = 41.67, ticked as 42 ms.
    const auto tick = static_cast<std::uint32_t>(std::ceil(1000.0 / p.FrameRate()));
    std::uint32_t shown = 1;
    // The first frame is shown at load, so --frames 3 needs two ticks, and shown ends at 3 or at
    // the frame where quit was set.
    for (; shown < o.frames && !quit; ++shown) p.Tick(tick);

    int w = o.width, h = o.height;
    if (w == 0 || h == 0) {
        swf::Rect st = p.Stage();
        auto px = [](std::int64_t lo, std::int64_t hi) {
            // For example a stage span of 11000 gives 550 pixels. Results stay within 1..16384,
            // the same bounds --size accepts.
            return static_cast<int>(std::clamp<std::int64_t>((hi - lo) / 20, 1, 16384));
        };
        w = px(st.xmin, st.xmax);
        h = px(st.ymin, st.ymax);
    }
    raster::Frame frame = p.Render(w, h);
    // with --trace standard output holds the trace lines only
    if (!o.trace)
        std::printf("%s: %u frames of %u, %dx%d, frame %u shown\n", o.movie.c_str(), shown, p.FrameCount(), w, h,
                    p.CurrentFrame() + 1);
    if (!o.png.empty() && !swfplay::WritePng(o.png, frame)) {
        std::fprintf(stderr, "swfplay: cannot write %s\n", o.png.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognized only as the sole argument. Anywhere else "--help" is an unknown option
    // and "-h" is taken as a movie path.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(swfplay::UsageText(), stdout);
        return 0;
    }
    swfplay::Options o;
    if (auto err = swfplay::ParseArgs(args, o)) {
        std::fprintf(stderr, "swfplay: %s\n%s", err->c_str(), swfplay::UsageText());
        // Exit code 2 means a command-line error. Code 1 means the movie could not be played, the
        // PNG could not be written, or something threw.
        return 2;
    }
    try {
        return Run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swfplay: %s\n", e.what());
        return 1;
    }
}
