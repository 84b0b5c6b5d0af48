/*
 * Answers version questions about a program file by reading its version block from the file
 * through a small windowed reader over a shared-read handle. GetFileVersion splits the fixed
 * version's high word into major and minor. IsNewEngineScreensaver adds checks on the translation
 * table and on that translation's InternalName text. Each call reads the block afresh.
 */
#include "updater/version_info.h"

#include <cstdint>
#include <cstdio>

#include "updater/files_win.h"
#include "updater/version_block.h"

namespace updater {
namespace {

// The header and the resource directory are many small reads close together: each
// is served from one 4 KB window of the file, read at its offset in one call.
class WindowedSource : public ByteSource {
public:
    // The handle is not owned; the caller's FileHandle must outlive the source.
    explicit WindowedSource(HANDLE file) : file_(file) {}
    std::int64_t Size() override {
        const auto size = SizeOf(file_);
        // -1 when the size cannot be read.
        return size ? *size : -1;
    }
    std::optional<std::string> ReadAt(std::int64_t offset, std::size_t length) override {
        if (offset < 0) return std::nullopt;
        // A miss of up to 4 KB refills the window from offset; a larger read, or one past the end
        // of the file, falls through to seek and read.
        if (!Holds(offset, length) && length <= kWindow) Fill(offset);
        // Example: a window from 0x80 with 4096 bytes answers ReadAt(0x100, 16) with its bytes
        // 0x80 to 0x8F.
        if (Holds(offset, length)) return window_.substr(static_cast<std::size_t>(offset - start_), length);
        std::string bytes;
        if (!SeekTo(file_, offset) || !ReadExact(file_, bytes, length)) return std::nullopt;
        return bytes;
    }

private:
    static constexpr std::size_t kWindow = 4096;
    bool Holds(std::int64_t offset, std::size_t length) const {
        // The offset must lie in the window and the length fit what remains, checked without
        // adding sizes that could overflow.
        return offset >= start_ && offset - start_ <= static_cast<std::int64_t>(window_.size()) &&
               length <= window_.size() - static_cast<std::size_t>(offset - start_);
    }
    void Fill(std::int64_t offset) {
        window_.resize(kWindow);
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        DWORD got = 0;
        // A positioned read; a failure leaves an empty window at offset, so only zero-length reads
        // hit it.
        if (!ReadFile(file_, window_.data(), static_cast<DWORD>(kWindow), &got, &at)) got = 0;
        window_.resize(got);
        start_ = offset;
    }

    HANDLE file_;
    std::string window_;
    std::int64_t start_ = 0;
};

// The version block of the program at path. Read from the file itself: the version
// calls load the whole program for each question, which dominates a scan.
std::optional<std::string> ReadVersionBlock(const std::string& path) {
    try {
        FileHandle file = OpenSharedRead(path);
        if (!file.Valid()) return std::nullopt;
        WindowedSource source(file.Get());
        return ReadVersionResource(source);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<FileVersion> GetFileVersion(const std::string& path) {
    const auto block = ReadVersionBlock(path);
    if (!block) return std::nullopt;
    const auto ms = FixedFileVersionMS(*block);
    if (!ms) return std::nullopt;
    // Major is the high 16 bits, minor the low: 0x00020005 gives 2 and 5.
    return FileVersion{*ms >> 16, *ms & 0xFFFFu};
}

bool IsNewEngineScreensaver(const std::string& path) {
    const auto block = ReadVersionBlock(path);
    if (!block) return false;
    const auto ms = FixedFileVersionMS(*block);
    // Major versions below 2 are refused before any string lookup.
    if (!ms || (*ms >> 16) < 2) return false;
    const auto translations = QueryVersionValue(*block, "\\VarFileInfo\\Translation");
    // Exactly one translation: 4 bytes, a language word and a code page word, each little-endian.
    if (!translations || translations->size() != 4) return false;
    const auto byte = [&translations](int i) { return static_cast<unsigned>(static_cast<unsigned char>((*translations)[i])); };
    char query[64];
    // Each word becomes four hex digits: bytes 09 04 E4 04 give "040904E4".
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%4.4X%4.4X\\InternalName", byte(0) | byte(1) << 8,
                  byte(2) | byte(3) << 8);
    const auto name = QueryVersionValue(*block, query);
    if (!name) return false;
    const std::string wanted = kEngineInternalName;
    // The value is UTF-16, so each name character must match one byte pair with a zero high byte,
    // letter case included.
    if (name->size() != 2 * wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if ((*name)[2 * i] != wanted[i] || (*name)[2 * i + 1] != '\0') return false;
    }
    return true;
}

}  // namespace updater
