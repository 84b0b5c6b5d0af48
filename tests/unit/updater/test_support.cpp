/*
 * Helpers for the Windows tests, run under Wine: path conversion, whole-file reads and writes
 * through the updater's handle wrappers, folder listing, and TempDir. TempDir makes a folder named
 * from the process id and a counter, and deletes that folder's whole tree both before creating it
 * and on destruction.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "updater/files_win.h"

namespace updater::test {

std::string HostPath(const std::string& unixPath) {
    std::string p = unixPath;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    // A path that already has a drive letter is kept; any other gets Wine's "Z:" root, e.g.
    // "/tmp/x" becomes "Z:\tmp\x".
    return p.size() > 1 && p[1] == ':' ? p : "Z:" + p;
}

std::string FixtureProgram(const std::string& name) { return HostPath(FIXTURE_DIR) + "\\" + name + ".exe"; }

std::string ReadWhole(const std::string& path) {
    FileHandle in = OpenSharedRead(path);
    if (!in.Valid()) throw std::runtime_error("cannot open " + path);
    const auto size = SizeOf(in.Get());
    std::string bytes;
    // A missing size or a short read throws, so callers never see partial contents.
    if (!size || !ReadExact(in.Get(), bytes, static_cast<std::size_t>(*size))) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    FileHandle out = CreateExclusive(path);
    // The result of Close is checked too, so a failure on closing is reported like any other write
    // failure.
    if (!out.Valid() || !WriteAll(out.Get(), bytes) || !out.Close()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ListNames(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\" + pattern).c_str(), &found);
    // A missing folder or no match gives an empty list.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        // Dropping "." and ".." keeps RemoveTree from recursing into the folder itself or its
        // parent.
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

namespace {

void RemoveTree(const std::string& path) {
    for (const auto& name : ListNames(path)) {
        const std::string child = path + "\\" + name;
        const DWORD attrs = GetFileAttributesA(child.c_str());
        // Attributes are read before the reset so the directory bit is still known; the reset
        // clears read-only so the delete can succeed.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveTree(child);
        } else {
            DeleteFileA(child.c_str());
        }
    }
    // Only succeeds once the folder is empty; failures are ignored, so a missing path is harmless.
    RemoveDirectoryA(path.c_str());
}

}  // namespace

TempDir::TempDir() {
    // Shared by every TempDir in the process, so each gets a distinct name.
    static std::atomic<int> counter{0};
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "updater_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(counter++);
    // Clears anything left under this name so the new folder starts empty.
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

TempDir::~TempDir() { RemoveTree(path_); }

}  // namespace updater::test
