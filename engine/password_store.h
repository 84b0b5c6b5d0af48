// The password lock as it is kept in the screensaver's ".ini" file, and the checks
// of the change dialog and the prompt, kept free of the windows.
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline constexpr char kPasswordSection[] = "ScreensaverSettings";
inline constexpr char kEnableProtectionKey[] = "EnableProtection";
inline constexpr char kProtectionStringKey[] = "ProtectionString";

// The stored form of a password and back: byte i (from 1) becomes ~(byte + i).
// The transform is its own inverse; it is the file format, not a protection.
std::string ScramblePassword(std::string_view text);

// Whether a stored form comes back unchanged from one ".ini" value line: the
// profile calls end a line at a line break, cut at a zero byte, trim blanks and
// tabs at both ends, take one pair of enclosing quotes off and read at most 2047
// characters.
bool StoredFormSurvives(std::string_view stored) noexcept;

// The outcome of the change dialog's checks, in the order the dialog makes them.
enum class PasswordChange { Accepted, WrongOldPassword, Mismatch, Unstorable };
PasswordChange CheckPasswordChange(std::string_view storedForm, std::string_view oldPassword,
                                   std::string_view newPassword, std::string_view confirmation);

// The prompt's test: the stored form, unscrambled, is exactly the typed text.
bool PasswordMatches(std::string_view storedForm, std::string_view typed);

// The keys of base + ".ini", read afresh at each call; a missing file or key gives
// the lock off and the empty stored form.
std::string PasswordIniPath();
bool ReadProtectionEnabled(const std::string& iniPath);
std::string ReadProtectionString(const std::string& iniPath);
// Writes "EnableProtection" and then the stored form of password; raises the
// ini-file error at the first key that cannot be written.
void WriteProtection(const std::string& iniPath, bool enabled, std::string_view password);

}  // namespace engine
