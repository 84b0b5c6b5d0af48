#include "updater/scan.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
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

// Threads at work at a time, the calling one included.
constexpr std::size_t kPatchThreads = 4;

// A ".c1" read by the scan is kept for its patch up to this size; a bigger one is read
// again by the patch, so that the entries read ahead stay small.
constexpr std::size_t kKeptSideFileSize = 64 * 1024;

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

// Line index 23 of a ".c1" file's content, or "7" when it has fewer lines.
std::string RequirementIn(std::string_view content) {
    std::string result = "7";
    base::LineSplitter splitter([&result](int index, const std::string& line) {
        if (index == 23) result = line;
    });
    splitter.Feed(content);
    splitter.Finish();
    return result;
}

std::string RequirementFromSideFile(const std::string& side) {
    std::string result = "7";
    base::ReadTextLines(side, [&result](int index, const std::string& line) {
        if (index == 23) result = line;
    });
    return result;
}

// What the reads of one listed entry found; nothing of it is changed yet.
struct Entry {
    enum class Kind { Unlisted, SideFile, SingleFile };
    Kind kind = Kind::Unlisted;
    std::string full, side;
    FileVersion version;
    std::string required;
    std::optional<std::string> sideContent;  // an outdated one's ".c1", when small
    std::exception_ptr error;                // the scan ends here
};

Entry ReadEntry(const std::string& dir, const std::string& name) {
    Entry e;
    try {
        e.full = JoinPath(dir, name);
        e.side = StripExtension(e.full) + ".c1";
        if (FileExists(e.side)) {
            const auto version = GetFileVersion(e.full);
            // Without a version we cannot tell what the program is: leave it alone, unlisted.
            if (!version) return e;
            e.kind = Entry::Kind::SideFile;
            e.version = *version;
            std::string bytes;
            if (ClassifyEngine(*version) == EngineState::Outdated && ReadSideFile(e.side, bytes)) {
                // Read once for both the required version and the rewrite, with the
                // rewrite's sharing. Else the plain reader decides, as for an up-to-date
                // one, and the patch reads the file itself.
                e.required = RequirementIn(bytes);
                if (bytes.size() <= kKeptSideFileSize) e.sideContent = std::move(bytes);
            } else {
                e.required = RequirementFromSideFile(e.side);
            }
        } else if (IsNewEngineScreensaver(e.full)) {
            e.kind = Entry::Kind::SingleFile;
            e.required = ReadEmbeddedFlashRequirement(e.full);
        }
    } catch (...) {
        e.error = std::current_exception();
    }
    return e;
}

// An outdated screensaver waiting for its patch, and the row that reports it.
struct PatchJob {
    std::size_t row;
    std::string full, side, code;
    std::optional<std::string> sideContent;
    bool ok = false;
};

bool Patch(PatchJob& job, const ImageWriter& writeImage) {
    if (!job.sideContent) {
        std::string content;
        if (!ReadSideFile(job.side, content)) return false;
        job.sideContent = std::move(content);
    }
    const std::string rewritten = RewriteFirstLine(*job.sideContent, job.code);
    if (!ReplaceFileSafely(job.side, [&rewritten](HANDLE out) { return WriteAll(out, rewritten); })) return false;
    return writeImage(job.full);
}

// The reads of the entries and the patches share a few threads: each patch touches
// only its own screensaver's files, and most of the time goes waiting for the system.
// The calling thread takes the entries in listing order (reading one itself when no
// helper has taken it yet), makes the rows and queues the patches; a patch is queued
// only once every entry before it was read without an error, so an error ends the
// scan as it would there. Helpers run queued patches first, else read ahead.
class ScanPipeline {
public:
    ScanPipeline(const std::string& dir, const std::vector<std::string>& names, const ImageWriter& writeImage)
        : dir_(dir), names_(names), writeImage_(writeImage), entries_(names.size()), ready_(names.size(), false) {
        if (names.empty()) return;
        try {
            for (std::size_t i = 0; i + 1 < kPatchThreads; ++i) helpers_.emplace_back([this] { Help(); });
        } catch (...) {
            // No more threads to be had: the ones we have share the work.
        }
    }
    ScanPipeline(const ScanPipeline&) = delete;
    ScanPipeline& operator=(const ScanPipeline&) = delete;
    ~ScanPipeline() { Finish(); }

    // The entry at index i of the listing, once read (by a helper or here).
    Entry Take(std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (nextRead_ == i) {
            ++nextRead_;
            lock.unlock();
            return ReadEntry(dir_, names_[i]);
        }
        done_.wait(lock, [&] { return ready_[i]; });
        return std::move(entries_[i]);
    }

    void Queue(PatchJob job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        work_.notify_one();
    }

    // No more entries are taken: runs the queued patches with the helpers, waits for
    // all of them and answers them in listing order.
    std::deque<PatchJob>& Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        work_.notify_all();
        while (RunPatch()) {
        }
        for (std::thread& helper : helpers_) helper.join();
        helpers_.clear();
        return jobs_;
    }

private:
    // Takes and runs one queued patch; false when none is waiting.
    bool RunPatch() {
        PatchJob* job = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (nextJob_ == jobs_.size()) return false;
            job = &jobs_[nextJob_++];  // a deque keeps its elements in place as it grows
        }
        try {
            job->ok = Patch(*job, writeImage_);
        } catch (...) {
            job->ok = false;
        }
        return true;
    }

    void Help() {
        for (;;) {
            if (RunPatch()) continue;
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return nextJob_ < jobs_.size() || closed_ || nextRead_ < names_.size(); });
            if (nextJob_ < jobs_.size()) continue;
            if (closed_) return;
            const std::size_t i = nextRead_++;
            lock.unlock();
            Entry entry = ReadEntry(dir_, names_[i]);
            lock.lock();
            entries_[i] = std::move(entry);
            ready_[i] = true;
            lock.unlock();
            done_.notify_all();
        }
    }

    const std::string& dir_;
    const std::vector<std::string>& names_;
    const ImageWriter& writeImage_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::vector<Entry> entries_;
    std::vector<bool> ready_;
    std::size_t nextRead_ = 0;
    std::deque<PatchJob> jobs_;
    std::size_t nextJob_ = 0;
    bool closed_ = false;
    std::vector<std::thread> helpers_;
};

void ReportPatches(const std::deque<PatchJob>& jobs, ResultRows& items) {
    for (const PatchJob& job : jobs) {
        items[job.row].subItems.push_back(LoadText(job.ok ? 14 : 15));
        Module::ScanStatus = NextScanStatus(Module::ScanStatus, job.ok);
    }
}

}  // namespace

std::string GetWindowsDir() {
    char buffer[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(buffer, n);
}

std::string ReadFlashRequirementFromC1(const std::string& path) {
    return RequirementFromSideFile(StripExtension(path) + ".c1");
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
    ScanPipeline pipeline(dir, names, writeImage);
    std::exception_ptr failure;
    try {
        for (std::size_t i = 0; i < names.size(); ++i) {
            Entry e = pipeline.Take(i);
            if (e.error) std::rethrow_exception(e.error);
            if (e.kind == Entry::Kind::Unlisted) continue;
            Module::RequiredFlashVersion = RaiseRequired(Module::RequiredFlashVersion, e.required);
            if (e.kind == Entry::Kind::SingleFile || ClassifyEngine(e.version) == EngineState::UpToDate) {
                items.push_back({names[i], {LoadText(12), e.required}});
                continue;
            }
            items.push_back({names[i], {OutdatedCell(LoadText(13), e.version), e.required}});
            pipeline.Queue({items.size() - 1, std::move(e.full), std::move(e.side), GenerationCode(e.version),
                            std::move(e.sideContent)});
        }
    } catch (...) {
        // The screensavers listed before the error are still patched and reported.
        failure = std::current_exception();
    }
    ReportPatches(pipeline.Finish(), items);
    if (failure) std::rethrow_exception(failure);
}

void ScanAndPatch(ResultRows& items) {
    ScanAndPatchIn(GetWindowsDir(), items, EngineImageWriterFrom(OwnProgramPath()));
}

}  // namespace updater
