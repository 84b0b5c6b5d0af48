// Read-only registry access.
#pragma once

#include "ui/handles.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

struct RegistryData {
    DWORD type = REG_NONE;
    std::string bytes;       // as stored
    bool complete = false;   // the whole value was read
};

class Registry {
public:
    explicit Registry(HKEY root = HKEY_CURRENT_USER) noexcept : root_(root) {}
    // A leading backslash names the path from the root, as it does everywhere here.
    bool OpenKeyReadOnly(const std::string& path);
    void CloseKey() noexcept { key_.Reset(); }
    // The named value, or the default value for an empty name; nothing when missing.
    std::optional<RegistryData> ReadData(const std::string& name) const;

private:
    HKEY root_;
    RegKey key_;
};

}  // namespace ui
