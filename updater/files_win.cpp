/*
 * Wraps Win32 file calls for the updater: opening files, exact chunked reads and writes, a
 * ByteSource over an open handle, and ReplaceFileSafely. ReadExact and WriteAll loop because one
 * ReadFile or WriteFile may move fewer bytes than asked. CopyBytes works from the handles' current
 * positions, while FileByteSource seeks before every read. ReplaceFileSafely lets a caller's
 * callback fill a sibling temporary file, flushes it, and renames it onto the target through the
 * same handle.
 */
#include "updater/files_win.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "updater/logic.h"

namespace updater {

FileHandle OpenSharedRead(const std::string& path) {
    return FileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle CreateExclusive(const std::string& path) {
    return FileHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<std::int64_t> SizeOf(HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return std::nullopt;
    return size.QuadPart;
}

bool SeekTo(HANDLE file, std::int64_t offset) {
    if (offset < 0) return false;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

bool ReadExact(HANDLE file, std::string& out, std::size_t length) {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        // Each call is capped at 1 MiB so the count fits a DWORD; 3 MiB takes three calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 20));
        DWORD got = 0;
        // A zero count means end of file before length bytes arrived. The result is then false,
        // and out keeps its full length with unread bytes left as they were.
        if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        // A zero count is treated as failure so the loop cannot spin forever.
        if (!WriteFile(file, bytes.data() + done, want, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

bool CopyBytes(HANDLE from, HANDLE to, std::int64_t length) {
    std::string chunk;
    while (length > 0) {
        // The copy goes in 64 KiB chunks: 100000 bytes move as 65536 and then 34464.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 16));
        if (!ReadExact(from, chunk, n) || !WriteAll(to, chunk)) return false;
        length -= static_cast<std::int64_t>(n);
    }
    return true;
}

std::int64_t FileByteSource::Size() {
    const auto size = SizeOf(file_);
    // Returns -1 on failure, as the ByteSource contract asks.
    return size ? *size : -1;
}

std::optional<std::string> FileByteSource::ReadAt(std::int64_t offset, std::size_t length) {
    std::string bytes;
    // Seeking on every call makes each read independent of where the handle's position was left.
    if (!SeekTo(file_, offset) || !ReadExact(file_, bytes, length)) return std::nullopt;
    return bytes;
}

bool FileExists(const std::string& path) {
    const DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string OwnProgramPath() {
    // The buffer starts at MAX_PATH. A truncated result returns n equal to the buffer size, so the
    // buffer doubles (260, 520, ...) until n is smaller.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

namespace {

// Moves the open file onto path, replacing the file there: the move MoveFileExA makes,
// without opening the file by name once more.
bool RenameOnto(HANDLE file, const std::string& path) {
    // The name is converted with the code page the ANSI file calls use, so it names the same file
    // CreateFileA would.
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int length = static_cast<int>(path.size());
    const int wide = MultiByteToWideChar(codePage, 0, path.data(), length, nullptr, 0);
    if (wide <= 0) return false;
    const std::size_t nameBytes = sizeof(WCHAR) * static_cast<std::size_t>(wide);
    // The buffer holds the structure up to FileName, the wide name, and one terminator.
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    // The length is given in bytes and excludes the terminator.
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    if (MultiByteToWideChar(codePage, 0, path.data(), length, info->FileName, wide) != wide) return false;
    info->FileName[wide] = L'\0';
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

bool ReplaceFileSafely(const std::string& path, const std::function<bool(HANDLE)>& write) {
    // A read-only file is not ours to replace (a move would, under some systems).
    const DWORD old = GetFileAttributesA(path.c_str());
    // Directories are refused as well as read-only files.
    if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return false;
    }
    // The new content goes beside the old file, under a name of its own; the same
    // handle moves it into place once all of it is on the disk.
    constexpr DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
    std::string temp = path + ".gfnew";
    // CREATE_NEW fails if the name already exists, so no existing file is overwritten. DELETE
    // access is what lets the handle rename the file later.
    FileHandle out(CreateFileA(temp.c_str(), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.Valid()) {
        // Taken (left by an earlier run, or another program's): a unique name instead.
        std::string dir = DirectoryOf(path);
        // GetTempFileNameA needs a directory, so a bare file name uses the current one.
        if (dir.empty()) dir = ".\\";
        char unique[MAX_PATH + 1] = {};
        // With uUnique 0, GetTempFileNameA itself creates the empty file, which is why it is then
        // opened with TRUNCATE_EXISTING.
        if (!GetTempFileNameA(dir.c_str(), "gf", 0, unique)) return false;
        temp = unique;
        out = FileHandle(CreateFileA(temp.c_str(), access, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.Valid()) {
            // Deletes the file that GetTempFileNameA created.
            DeleteFileA(temp.c_str());
            return false;
        }
    }
    bool written = false;
    try {
        // An exception from the callback counts as a failed write.
        written = write(out.Get());
    } catch (...) {
        written = false;
    }
    // The flush comes before the rename, so the content is on disk before it takes the old name.
    bool ok = written && FlushFileBuffers(out.Get()) != 0;
    if (ok) {
        // A hidden or system screensaver stays so.
        const DWORD keep = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (old != INVALID_FILE_ATTRIBUTES && (old & keep) != 0) {
            FILE_BASIC_INFO basic = {};  // times of zero stay as they are
            basic.FileAttributes = old & keep;
            // Failing to set these attributes does not stop the replacement.
            SetFileInformationByHandle(out.Get(), FileBasicInfo, &basic, sizeof basic);
        }
        try {
            // Building the rename buffer can throw bad_alloc.
            ok = RenameOnto(out.Get(), path);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // Once moved, the content is in place and flushed: a failing close changes nothing.
    out.Close();
    if (!ok) {
        // The attributes are reset first because the temporary file may carry the hidden or system
        // bits set above.
        SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(temp.c_str());
    }
    return ok;
}

}  // namespace updater
