#include "updater/version_info.h"

#include <cstdio>

#include "updater/files_win.h"
#include "updater/version_block.h"

namespace updater {
namespace {

// The version block of the program at path. Read from the file itself: the version
// calls load the whole program for each question, which dominates a scan.
std::optional<std::string> ReadVersionBlock(const std::string& path) {
    try {
        FileHandle file = OpenSharedRead(path);
        if (!file.Valid()) return std::nullopt;
        FileByteSource source(file.Get());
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
    return FileVersion{*ms >> 16, *ms & 0xFFFFu};
}

bool IsNewEngineScreensaver(const std::string& path) {
    const auto block = ReadVersionBlock(path);
    if (!block) return false;
    const auto ms = FixedFileVersionMS(*block);
    if (!ms || (*ms >> 16) < 2) return false;
    const auto translations = QueryVersionValue(*block, "\\VarFileInfo\\Translation");
    if (!translations || translations->size() != 4) return false;
    const auto byte = [&translations](int i) { return static_cast<unsigned>(static_cast<unsigned char>((*translations)[i])); };
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%4.4X%4.4X\\InternalName", byte(0) | byte(1) << 8,
                  byte(2) | byte(3) << 8);
    const auto name = QueryVersionValue(*block, query);
    if (!name) return false;
    const std::string wanted = kEngineInternalName;
    if (name->size() != 2 * wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if ((*name)[2 * i] != wanted[i] || (*name)[2 * i + 1] != '\0') return false;
    }
    return true;
}

}  // namespace updater
