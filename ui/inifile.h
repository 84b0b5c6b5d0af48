// The ini-file object over the system's private-profile calls.
#pragma once

#include <string>

namespace ui {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const noexcept { return path_; }

    // At most 2047 characters; the system trims blanks and one pair of quotes.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // "0x"/"0X" and more gives a hexadecimal number, else the strict conversion;
    // a text that does not convert, the empty text included, gives the fallback.
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
    // Raise EIniFileException "Unable to write to <path>" when the system refuses.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

private:
    std::string path_;
};

// The Boolean rule on a text already read.
bool IniTextToBool(const std::string& text, bool fallback) noexcept;

}  // namespace ui
