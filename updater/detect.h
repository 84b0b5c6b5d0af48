// The updater's test for a usable Flash control, from the registry and the control's file.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace updater {

inline constexpr const char* kFlashServerKey1 = "\\CLSID\\{1171A62F-05D2-11D1-83FC-00A0C9089C5A}\\InprocServer32";
inline constexpr const char* kFlashServerKey2 = "\\CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";

// A string value (REG_SZ or REG_EXPAND_SZ, not expanded) up to its first NUL; empty on
// any failure. An empty name reads the key's default value.
std::string ReadRegistryString(HKEY root, const std::string& keyPath, const std::string& valueName);

// True when the control file a key names is usable: an existing file (not a
// directory) whose path does not end in swflash.ocx, or one that does and has file
// version major 5. serverOf answers the file a key names.
bool FlashControlUsableFrom(const std::function<std::string(const char* key)>& serverOf);

// Sets Module::FlashControlUsable from the two registrations under HKEY_CLASSES_ROOT.
void DetectFlashControl();

}  // namespace updater
