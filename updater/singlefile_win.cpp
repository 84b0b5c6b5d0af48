#include <windows.h>

#include "updater/files_win.h"
#include "updater/singlefile.h"

namespace updater {
namespace {

class WinFileSource : public ByteSource {
public:
    explicit WinFileSource(HANDLE file) : file_(file) {}
    std::int64_t Size() override {
        const auto size = SizeOf(file_);
        return size ? *size : -1;
    }
    std::optional<std::string> ReadAt(std::int64_t offset, std::size_t length) override {
        std::string bytes;
        if (!SeekTo(file_, offset) || !ReadExact(file_, bytes, length)) return std::nullopt;
        return bytes;
    }

private:
    HANDLE file_;
};

}  // namespace

std::string ReadEmbeddedFlashRequirement(const std::string& path) {
    try {
        FileHandle file = OpenSharedRead(path);
        if (!file.Valid()) return "7";
        WinFileSource source(file.Get());
        return EmbeddedFlashRequirement(source);
    } catch (...) {
        return "7";
    }
}

}  // namespace updater
