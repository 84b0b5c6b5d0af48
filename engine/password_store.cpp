/*
 * Keeps the password lock in the ini file as a switch and a scrambled string, and makes the checks
 * that the change dialog and the prompt need. One byte transform serves both ways: writing
 * scrambles the new password, the prompt unscrambles the stored form, and the change check
 * scrambles the old password to compare.
 */
#include "engine/password_store.h"

#include "engine/side_files.h"
#include "ui/inifile.h"

#include <cstddef>

namespace engine {

std::string ScramblePassword(std::string_view text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // ~(b + k) is 255 - b - k modulo 256, so applying it twice gives b back: 'A' (65) at i 0
        // becomes 189, and 189 becomes 65 again.
        out[i] = static_cast<char>(static_cast<unsigned char>(~(byte + i + 1)));
    }
    return out;
}

bool StoredFormSurvives(std::string_view stored) noexcept {
    if (stored.size() > 2047) return false;
    for (char c : stored)
        if (c == '\0' || c == '\n' || c == '\r') return false;
    if (stored.empty()) return true;
    // Besides blank and tab, some readers trim the other control white space and the
    // end-of-file mark too.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; };
    if (blank(stored.front()) || blank(stored.back())) return false;
    const char first = stored.front();
    // A single quote character alone passes, since one character cannot be both enclosing quotes.
    if ((first == '"' || first == '\'') && stored.size() >= 2 && stored.back() == first) return false;
    return true;
}

PasswordChange CheckPasswordChange(std::string_view storedForm, std::string_view oldPassword,
                                   std::string_view newPassword, std::string_view confirmation) {
    // Tested first, so a wrong old password is reported even when the new password and its
    // confirmation differ too.
    if (ScramblePassword(oldPassword) != storedForm) return PasswordChange::WrongOldPassword;
    if (newPassword != confirmation) return PasswordChange::Mismatch;
    // Stored as it comes out, such a password could never be entered again.
    if (!StoredFormSurvives(ScramblePassword(newPassword))) return PasswordChange::Unstorable;
    return PasswordChange::Accepted;
}

bool PasswordMatches(std::string_view storedForm, std::string_view typed) {
    return ScramblePassword(storedForm) == typed;
}

std::string PasswordIniPath() { return SideFileBase() + ".ini"; }

bool ReadProtectionEnabled(const std::string& iniPath) {
    return ui::IniFile(iniPath).ReadBool(kPasswordSection, kEnableProtectionKey, false);
}

std::string ReadProtectionString(const std::string& iniPath) {
    return ui::IniFile(iniPath).ReadString(kPasswordSection, kProtectionStringKey, "");
}

void WriteProtection(const std::string& iniPath, bool enabled, std::string_view password) {
    ui::IniFile ini(iniPath);
    ini.WriteBool(kPasswordSection, kEnableProtectionKey, enabled);
    ini.WriteString(kPasswordSection, kProtectionStringKey, ScramblePassword(password));
}

}  // namespace engine
