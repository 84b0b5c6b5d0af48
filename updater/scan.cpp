#include "updater/scan.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "base/text.h"
#include "updater/files_win.h"
#include "updater/logic.h"
#include "updater/module.h"
#include "updater/payload.h"
#include "updater/singlefile.h"
#include "updater/version_info.h"

namespace updater {
namespace {

// A ".c1" file is a few kilobytes; anything past this is not one we rewrite.
constexpr std::int64_t kMaxSideFileSize = 64 * 1024 * 1024;

// Patches in flight at a time.
constexpr std::size_t kPatchThreads = 4;

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (Valid()) FindClose(h_);
    }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

bool EndsWithScr(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == ".scr";
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
    return dir + "\\" + name;
}

// Reads the whole ".c1" file; others may read it meanwhile, but not write it.
bool ReadSideFile(const std::string& path, std::string& content) {
    FileHandle in(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.Valid()) return false;
    const auto size = SizeOf(in.Get());
    if (!size || *size > kMaxSideFileSize) return false;
    return ReadExact(in.Get(), content, static_cast<std::size_t>(*size));
}

bool Patch(const std::string& full, const std::string& side, const std::string& code,
           const ImageWriter& writeImage) {
    std::string content;
    if (!ReadSideFile(side, content)) return false;
    const std::string rewritten = RewriteFirstLine(content, code);
    if (!ReplaceFileSafely(side, [&rewritten](HANDLE out) { return WriteAll(out, rewritten); })) return false;
    return writeImage(full);
}

// An outdated screensaver waiting for its patch, and the row that reports it.
struct PatchJob {
    std::size_t row;
    std::string full, side, code;
    bool ok = false;
};

void SideFileBranch(const std::string& name, const std::string& full, const std::string& side,
                    ResultRows& items, std::vector<PatchJob>& jobs) {
    const auto version = GetFileVersion(full);
    // Without a version we cannot tell what the program is: leave it alone, unlisted.
    if (!version) return;
    const std::string required = ReadFlashRequirementFromC1(full);
    Module::RequiredFlashVersion = RaiseRequired(Module::RequiredFlashVersion, required);
    if (ClassifyEngine(*version) == EngineState::UpToDate) {
        items.push_back({name, {LoadText(12), required}});
        return;
    }
    items.push_back({name, {OutdatedCell(LoadText(13), *version), required}});
    jobs.push_back({items.size() - 1, full, side, GenerationCode(*version)});
}

// The patches touch only their own screensaver's files, so they may overlap: most of
// their time is spent waiting for the disk.
void RunPatches(std::vector<PatchJob>& jobs, const ImageWriter& writeImage) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            PatchJob& job = jobs[i];
            try {
                job.ok = Patch(job.full, job.side, job.code, writeImage);
            } catch (...) {
                job.ok = false;
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(jobs.size(), kPatchThreads) - (jobs.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (...) {
        // No more threads to be had: the ones we have share the work.
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

void ReportPatches(const std::vector<PatchJob>& jobs, ResultRows& items) {
    for (const PatchJob& job : jobs) {
        items[job.row].subItems.push_back(LoadText(job.ok ? 14 : 15));
        Module::ScanStatus = NextScanStatus(Module::ScanStatus, job.ok);
    }
}

void SingleFileBranch(const std::string& name, const std::string& full, ResultRows& items) {
    const std::string required = ReadEmbeddedFlashRequirement(full);
    Module::RequiredFlashVersion = RaiseRequired(Module::RequiredFlashVersion, required);
    items.push_back({name, {LoadText(12), required}});
}

}  // namespace

std::string GetWindowsDir() {
    char buffer[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(buffer, n);
}

std::string ReadFlashRequirementFromC1(const std::string& path) {
    std::string result = "7";
    base::ReadTextLines(StripExtension(path) + ".c1", [&result](int index, const std::string& line) {
        if (index == 23) result = line;
    });
    return result;
}

void ScanAndPatchIn(const std::string& dir, ResultRows& items, const ImageWriter& writeImage) {
    Module::ScanStatus = "no";
    if (dir.empty()) return;  // no Windows directory: never search the current drive's root
    // The listing is taken whole first: the patches add and rename files in the same
    // directory, which a search still running might report again.
    std::vector<std::string> names;
    {
        WIN32_FIND_DATAA found;
        FindHandle search(FindFirstFileA(JoinPath(dir, "*.scr").c_str(), &found));
        if (!search.Valid()) return;
        do {
            const std::string name = found.cFileName;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && EndsWithScr(name)) names.push_back(name);
        } while (FindNextFileA(search.Get(), &found));
    }
    std::vector<PatchJob> jobs;
    std::exception_ptr failure;
    try {
        for (const std::string& name : names) {
            const std::string full = JoinPath(dir, name);
            const std::string side = StripExtension(full) + ".c1";
            if (FileExists(side)) {
                SideFileBranch(name, full, side, items, jobs);
            } else if (IsNewEngineScreensaver(full)) {
                SingleFileBranch(name, full, items);
            }
        }
    } catch (...) {
        // The screensavers listed before the error are still patched and reported.
        failure = std::current_exception();
    }
    RunPatches(jobs, writeImage);
    ReportPatches(jobs, items);
    if (failure) std::rethrow_exception(failure);
}

void ScanAndPatch(ResultRows& items) {
    ScanAndPatchIn(GetWindowsDir(), items, EngineImageWriterFrom(OwnProgramPath()));
}

}  // namespace updater
