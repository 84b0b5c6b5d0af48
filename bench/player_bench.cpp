// Frame rendering against the cost of filling the same frame with one colour, and
// parsing speed. Run: player_bench (prints ms per frame and the ratio at the end).
#include "player/core/player.h"
#include "tools/swfgen/swfwriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

const swfgen::Bytes& Scene() {
    static const swfgen::Bytes scene = swfgen::BenchScene(200, 1920, 1080);
    return scene;
}

void BM_SolidFill1080p(benchmark::State& state) {
    std::vector<std::uint32_t> frame(1920 * 1080);
    std::uint32_t c = 0xFF336699u;
    for (auto _ : state) {
        std::fill(frame.begin(), frame.end(), c);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
        c ^= 0x00010101u;
    }
}
BENCHMARK(BM_SolidFill1080p)->Unit(benchmark::kMillisecond);

void BM_Scene200Shapes1080p(benchmark::State& state) {
    player::Player p;
    p.LoadBytes(Scene());
    raster::Frame f;
    // one frame before timing: the first one also allocates and faults in the frame's pages
    p.Render(f, 1920, 1080);
    for (auto _ : state) {
        p.Render(f, 1920, 1080);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_Scene200Shapes1080p)->Unit(benchmark::kMillisecond);

void BM_SampleMovie1024x768(benchmark::State& state) {
    player::Player p;
    p.LoadBytes(swfgen::SampleMovie());
    raster::Frame f;
    for (auto _ : state) {
        p.Tick(p.FrameIntervalMs());
        p.Render(f, 1024, 768);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_SampleMovie1024x768)->Unit(benchmark::kMillisecond);

void BM_ParseCompressed(benchmark::State& state) {
    // many shapes, compressed; bytes counted are the decompressed movie
    static const swfgen::Bytes big = swfgen::BenchScene(20000, 1920, 1080);
    std::size_t bytes = 0;
    for (auto _ : state) {
        swf::ParseResult r = swf::Parse(big);
        benchmark::DoNotOptimize(r.movie.get());
        bytes = r.movie ? r.movie->header.fileLength : 0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseCompressed)->Unit(benchmark::kMillisecond);

void BM_ParseBig10MB(benchmark::State& state) {
    // shapes with many curved edges, about 10 MB decompressed: the reader's speed per byte
    static const swfgen::Bytes big = swfgen::BigMovie(10u << 20);
    std::size_t bytes = 0;
    for (auto _ : state) {
        swf::ParseResult r = swf::Parse(big);
        benchmark::DoNotOptimize(r.movie.get());
        bytes = r.movie ? r.movie->header.fileLength : 0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseBig10MB)->Unit(benchmark::kMillisecond);

void BM_LoadBig10MB(benchmark::State& state) {
    // reading plus preparing every shape for drawing, as a player load does
    static const swfgen::Bytes big = swfgen::BigMovie(10u << 20);
    for (auto _ : state) {
        player::Player p;
        p.LoadBytes(big);
        benchmark::DoNotOptimize(p.Movie());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t(10) << 20));
}
BENCHMARK(BM_LoadBig10MB)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) ms_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto fill = ms_.find("BM_SolidFill1080p"), scene = ms_.find("BM_Scene200Shapes1080p");
        if (fill != ms_.end() && scene != ms_.end() && fill->second > 0)
            std::printf("scene of 200 shapes at 1920x1080: %.2f ms per frame, %.1f x one solid fill (%.2f ms)\n",
                        scene->second, scene->second / fill->second, fill->second);
    }

private:
    std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
