// Scan-and-patch of a Windows directory of 500 screensavers, half of them outdated,
// against copying as many engine-image-sized files with CopyFileA in the same run.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "test_support.h"
#include "updater/module.h"
#include "updater/payload.h"
#include "updater/scan.h"

using namespace updater;

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    constexpr int kSavers = 500;
    test::TempDir win, copies, carrierDir;
    const std::string image = test::ReadWhole(test::HostPath(TEST_TEMPLATE));
    const std::string carrier = carrierDir / "carrier.exe";
    test::WriteWhole(carrier, std::string("MZ") + image + std::string(144, 'm'));
    const std::string oldProgram = test::ReadWhole(test::FixtureProgram("v1_5"));
    const std::string newProgram = test::ReadWhole(test::FixtureProgram("v2_0"));
    std::string side;
    for (int i = 0; i < 30; ++i) side += (i == 23 ? std::string("9") : "line " + std::to_string(i)) + "\r\n";
    for (int i = 0; i < kSavers; ++i) {
        const std::string name = win / ("saver" + std::to_string(i));
        test::WriteWhole(name + ".scr", i % 2 ? newProgram : oldProgram);
        test::WriteWhole(name + ".c1", side);
    }
    test::WriteWhole(copies / "source.bin", image);

    Module::LanguageIndex = 1;
    Module::RequiredFlashVersion = "5";
    ResultRows items;
    const double scan = Seconds([&] {
        ScanAndPatchIn(win.Path(), items, EngineImageWriterFrom(carrier));
    });
    auto copyFiles = [&](int count) {
        return Seconds([&] {
            for (int i = 0; i < count; ++i) {
                const std::string to = copies / ("copy" + std::to_string(i) + "_" + std::to_string(count));
                CopyFileA((copies / "source.bin").c_str(), to.c_str(), FALSE);
            }
        });
    };
    const double copyAll = copyFiles(kSavers);
    const double copyHalf = copyFiles(kSavers / 2);
    std::printf("rows %zu, status %s\n", items.size(), Module::ScanStatus.c_str());
    std::printf("scan and patch: %.3f s\n", scan);
    std::printf("CopyFileA x %d: %.3f s (ratio %.2f)\n", kSavers, copyAll, scan / copyAll);
    std::printf("CopyFileA x %d: %.3f s (ratio %.2f)\n", kSavers / 2, copyHalf, scan / copyHalf);
    return items.size() == kSavers && Module::ScanStatus == "succ" ? 0 : 1;
}
