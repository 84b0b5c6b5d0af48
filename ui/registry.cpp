/*
 * Opens one subkey of the root handle for reading and reads raw values from it. Every open first
 * closes the previous key, so after a failed open key_ is empty and ReadData returns nothing. A
 * value comes back as its stored bytes with its type and a flag that tells whether the whole value
 * arrived.
 */
#include "ui/registry.h"

namespace ui {

bool Registry::OpenKeyReadOnly(const std::string& path) {
    CloseKey();
    std::string relative = path;
    while (!relative.empty() && relative.front() == '\\') relative.erase(0, 1);
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root_, relative.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    key_.Reset(key);
    return true;
}

std::optional<RegistryData> Registry::ReadData(const std::string& name) const {
    if (!key_) return std::nullopt;
    RegistryData data;
    DWORD size = 0;
    // A null buffer makes this first query report only the type and the size the value needs.
    if (::RegQueryValueExA(key_.Get(), name.c_str(), nullptr, &data.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.bytes.resize(size);
    DWORD got = size;
    LONG rc = ::RegQueryValueExA(key_.Get(), name.c_str(), nullptr, &data.type,
                                 reinterpret_cast<BYTE*>(data.bytes.data()), &got);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // The value can shrink between the two queries: if size was 10 and only 6 bytes come back,
    // complete is false and six bytes are kept.
    data.complete = got == size;
    data.bytes.resize(got < size ? got : size);
    return data;
}

}  // namespace ui
