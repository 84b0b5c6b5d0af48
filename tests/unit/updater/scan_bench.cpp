// Scan-and-patch of a Windows directory of 500 screensavers, half of them outdated,
// against copying as many engine-image-sized files with CopyFileA in the same run.
// One untimed round warms the file cache for both; then the two alternate, each round
// on fresh screensavers and fresh copy names, and the medians are compared.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "test_support.h"
#include "updater/files_win.h"
#include "updater/module.h"
#include "updater/payload.h"
#include "updater/scan.h"

using namespace updater;

namespace {

constexpr int kSavers = 500;
constexpr int kRounds = 5;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Inputs {
    std::string carrier, oldProgram, newProgram, side, source;
};

// A fresh Windows directory: odd savers up to date, even ones outdated, each with its ".c1".
std::unique_ptr<test::TempDir> MakeWindowsDir(const Inputs& in) {
    auto win = std::make_unique<test::TempDir>();
    for (int i = 0; i < kSavers; ++i) {
        const std::string name = *win / ("saver" + std::to_string(i));
        test::WriteWhole(name + ".scr", i % 2 ? in.newProgram : in.oldProgram);
        test::WriteWhole(name + ".c1", in.side);
    }
    return win;
}

// One scan; false when it did not list and patch every saver.
bool Scan(const Inputs& in, double& seconds) {
    const auto win = MakeWindowsDir(in);
    Module::RequiredFlashVersion = "5";
    ResultRows items;
    const ImageWriter writer = EngineImageWriterFrom(in.carrier);
    seconds = Seconds([&] { ScanAndPatchIn(win->Path(), items, writer); });
    return items.size() == kSavers && Module::ScanStatus == "succ" && Module::RequiredFlashVersion == "9";
}

double Copy(const Inputs& in, int count) {
    test::TempDir copies;
    return Seconds([&] {
        for (int i = 0; i < count; ++i) {
            CopyFileA(in.source.c_str(), (copies / ("copy" + std::to_string(i))).c_str(), FALSE);
        }
    });
}

// What the patches alone must write: each outdated saver's ".c1" and program replaced
// through a flushed temporary file, on as many threads as the scan uses. The scan
// cannot be faster than this.
double SafeReplaces(const Inputs& in) {
    const auto win = MakeWindowsDir(in);
    const std::string image = test::ReadWhole(in.source);
    constexpr int kThreads = 4;
    return Seconds([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 2 * t; i < kSavers; i += 2 * kThreads) {
                    const std::string name = *win / ("saver" + std::to_string(i));
                    ReplaceFileSafely(name + ".c1", [&in](HANDLE out) { return WriteAll(out, in.side); });
                    ReplaceFileSafely(name + ".scr", [&image](HANDLE out) { return WriteAll(out, image); });
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    });
}

}  // namespace

int main() {
    test::TempDir carrierDir;
    Inputs in;
    const std::string image = test::ReadWhole(test::HostPath(TEST_TEMPLATE));
    in.carrier = carrierDir / "carrier.exe";
    test::WriteWhole(in.carrier, std::string("MZ") + image + std::string(144, 'm'));
    in.source = carrierDir / "source.bin";
    test::WriteWhole(in.source, image);
    in.oldProgram = test::ReadWhole(test::FixtureProgram("v1_5"));
    in.newProgram = test::ReadWhole(test::FixtureProgram("v2_0"));
    for (int i = 0; i < 30; ++i) in.side += (i == 23 ? std::string("9") : "line " + std::to_string(i)) + "\r\n";
    Module::LanguageIndex = 1;

    bool ok = true;
    double warm = 0;
    ok = Scan(in, warm) && ok;
    Copy(in, kSavers);
    std::vector<double> scans, copiesAll, copiesHalf, replaces;
    for (int round = 0; round < kRounds; ++round) {
        double scan = 0;
        // Alternate which comes first, so neither always meets the other's leftovers.
        if (round % 2) copiesAll.push_back(Copy(in, kSavers));
        ok = Scan(in, scan) && ok;
        scans.push_back(scan);
        if (round % 2 == 0) copiesAll.push_back(Copy(in, kSavers));
        copiesHalf.push_back(Copy(in, kSavers / 2));
        replaces.push_back(SafeReplaces(in));
        std::printf("round %d: scan and patch %.3f s, CopyFileA x %d %.3f s (ratio %.2f)\n", round, scan, kSavers,
                    copiesAll.back(), scan / copiesAll.back());
    }
    const double scan = Median(scans), copyAll = Median(copiesAll), copyHalf = Median(copiesHalf);
    const double replace = Median(replaces);
    std::printf("medians of %d rounds:\n", kRounds);
    std::printf("scan and patch: %.3f s%s\n", scan, ok ? "" : " (rows or status wrong)");
    std::printf("CopyFileA x %d: %.3f s (ratio %.2f)\n", kSavers, copyAll, scan / copyAll);
    std::printf("CopyFileA x %d: %.3f s (ratio %.2f)\n", kSavers / 2, copyHalf, scan / copyHalf);
    std::printf("the patches' own replaces (%d files through flushed temporaries): %.3f s, %.2f x CopyFileA x %d\n",
                kSavers, replace, replace / copyAll, kSavers);
    return ok ? 0 : 1;
}
