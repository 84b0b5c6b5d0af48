// File helpers of the updater: an owned handle and the all-or-nothing replacement
// of a file's content.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "updater/byte_source.h"

namespace updater {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(FileHandle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            h_ = other.h_;
            other.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const { return h_; }
    // Closes now; false when the close itself failed (a write may not have landed).
    bool Close() {
        if (!Valid()) return true;
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Opened for reading while others may read and write (GENERIC_READ, share read and write).
FileHandle OpenSharedRead(const std::string& path);
// Created anew for reading and writing, no sharing (CREATE_ALWAYS).
FileHandle CreateExclusive(const std::string& path);

std::optional<std::int64_t> SizeOf(HANDLE file);
bool SeekTo(HANDLE file, std::int64_t offset);
bool ReadExact(HANDLE file, std::string& out, std::size_t length);
bool WriteAll(HANDLE file, const std::string& bytes);
// Copies length bytes from the current positions, in chunks.
bool CopyBytes(HANDLE from, HANDLE to, std::int64_t length);

// Random access to an open file.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(HANDLE file) : file_(file) {}
    std::int64_t Size() override;
    std::optional<std::string> ReadAt(std::int64_t offset, std::size_t length) override;

private:
    HANDLE file_;
};

// A file (not a directory) of that name exists.
bool FileExists(const std::string& path);

// The running program's full path.
std::string OwnProgramPath();

// Replaces the content of path with what write puts into a new file: the new content
// goes to a temporary file in the same directory, which then takes the old file's
// place in one move. On any failure the temporary file is removed and path keeps its
// whole old content.
bool ReplaceFileSafely(const std::string& path, const std::function<bool(HANDLE)>& write);

}  // namespace updater
