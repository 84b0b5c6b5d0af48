/*
 * Reads and writes ini-file values through the Win32 private-profile calls on the stored path,
 * with Boolean values written as "1" or "0" and read back through IniTextToBool.
 */
#include "ui/inifile.h"

#include "base/text.h"
#include "ui/types.h"

#include <windows.h>

namespace ui {

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    char buffer[2048];
    DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer,
                                         sizeof buffer, path_.c_str());
    // The returned count excludes the terminator, so a longer value comes back cut to 2047
    // characters.
    return std::string(buffer, n);
}

bool IniTextToBool(const std::string& text, bool fallback) noexcept {
    std::optional<std::int32_t> value;
    // "0x1F" is handed to TryStrToInt as "$1F"; "0x" with nothing after it takes the plain branch.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        value = base::TryStrToInt("$" + text.substr(2));
    else
        value = base::TryStrToInt(text);
    return value ? *value != 0 : fallback;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return IniTextToBool(ReadString(section, key, ""), fallback);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A failed write raises EIniFileException carrying the path.
    if (!::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_.c_str()))
        throw EIniFileException("Unable to write to " + path_);
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace ui
