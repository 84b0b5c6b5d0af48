#include "updater/version_info.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace updater {
namespace {

std::vector<char> ReadVersionInfo(const std::string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
    return data;
}

const VS_FIXEDFILEINFO* FixedInfo(std::vector<char>& data) {
    void* value = nullptr;
    UINT length = 0;
    if (data.empty() || !VerQueryValueA(data.data(), "\\", &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

}  // namespace

std::optional<FileVersion> GetFileVersion(const std::string& path) {
    std::vector<char> data = ReadVersionInfo(path);
    const VS_FIXEDFILEINFO* fixed = FixedInfo(data);
    if (fixed == nullptr) return std::nullopt;
    return FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS)};
}

bool IsNewEngineScreensaver(const std::string& path) {
    std::vector<char> data = ReadVersionInfo(path);
    const VS_FIXEDFILEINFO* fixed = FixedInfo(data);
    if (fixed == nullptr || HIWORD(fixed->dwFileVersionMS) < 2) return false;

    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || value == nullptr ||
        length != 4) {
        return false;
    }
    WORD pair[2];
    std::memcpy(pair, value, sizeof pair);
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%4.4X%4.4X\\InternalName", pair[0], pair[1]);
    value = nullptr;
    length = 0;
    if (!VerQueryValueA(data.data(), query, &value, &length) || value == nullptr) return false;
    const char* text = static_cast<const char*>(value);
    return std::string(text, strnlen(text, length)) == kEngineInternalName;
}

}  // namespace updater
