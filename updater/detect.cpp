/*
 * Decides whether a usable Flash control is registered. Each of two InprocServer32 keys under
 * HKEY_CLASSES_ROOT names a file, and the first usable file sets Module::FlashControlUsable.
 * FlashControlUsableFrom receives the key lookup as a function, so the decision can run against
 * any source of paths.
 */
#include "updater/detect.h"

#include "ui/registry.h"
#include "updater/module.h"
#include "updater/version_info.h"

namespace updater {

std::string ReadRegistryString(HKEY root, const std::string& keyPath, const std::string& valueName) {
    try {
        ui::Registry registry(root);
        if (!registry.OpenKeyReadOnly(keyPath)) return {};
        const auto data = registry.ReadData(valueName);
        // Only a completely read string value counts; a truncated read or any other value type
        // gives an empty result.
        if (!data || !data->complete || (data->type != REG_SZ && data->type != REG_EXPAND_SZ)) return {};
        const std::string& bytes = data->bytes;
        // Cutting at the first NUL drops the stored terminator and anything after it.
        return bytes.substr(0, bytes.find('\0'));
    } catch (...) {
        return {};
    }
}

namespace {

bool IsFile(const std::string& path) {
    const DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool Usable(const std::string& path) {
    if (path.empty() || !IsFile(path)) return false;
    // The last 11 characters are compared in lower case, so "...\\SWFLASH.OCX" matches. A shorter
    // path is compared whole.
    std::string tail = path.size() > 11 ? path.substr(path.size() - 11) : path;
    CharLowerBuffA(tail.data(), static_cast<DWORD>(tail.size()));
    if (tail != "swflash.ocx") return true;
    const auto version = GetFileVersion(path);
    // A file without readable version information is not usable.
    return version && version->major == 5;
}

}  // namespace

bool FlashControlUsableFrom(const std::function<std::string(const char* key)>& serverOf) {
    for (const char* key : {kFlashServerKey1, kFlashServerKey2})
        if (Usable(serverOf(key))) return true;
    return false;
}

void DetectFlashControl() {
    // The flag is cleared first, so if the detection throws it stays false instead of keeping an
    // earlier value.
    Module::FlashControlUsable = false;
    Module::FlashControlUsable =
        FlashControlUsableFrom([](const char* key) { return ReadRegistryString(HKEY_CLASSES_ROOT, key, ""); });
}

}  // namespace updater
