// The password lock's stored form, its ".ini" keys and the checks of the change
// dialog and the prompt.
#include "engine/password_store.h"

#include "temp_dir.h"
#include "ui/inifile.h"
#include "ui/types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::PasswordChange;
using engine::ScramblePassword;

// Holds each of the 256 byte values twice, 512 bytes in all, so the scramble is checked past the
// point where its position count wraps.
std::string AllBytesTwice() {
    std::string text;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
    return text;
}

TEST(ScramblePassword, KnownValuesAndItsOwnInverse) {
    EXPECT_EQ(ScramblePassword(""), "");
    EXPECT_EQ(ScramblePassword("abc"), "\x9D\x9B\x99");
    EXPECT_EQ(ScramblePassword("\x9D\x9B\x99"), "abc");
    // The position counts from 1 and wraps at 256: the 256th byte of "\0..." is ~0.
    EXPECT_EQ(ScramblePassword(std::string(1, '\xFE')), std::string(1, '\0'));
    // 257 zero bytes show the whole cycle: position 1 gives 0xFE, position 255 gives 0, position
    // 256 gives 0xFF, and position 257 repeats position 1.
    const std::string zeros(257, '\0');
    const std::string scrambled = ScramblePassword(zeros);
    EXPECT_EQ(scrambled[0], '\xFE');
    EXPECT_EQ(scrambled[254], '\0');
    EXPECT_EQ(scrambled[255], '\xFF');
    EXPECT_EQ(scrambled[256], '\xFE');

    const std::string all = AllBytesTwice();
    EXPECT_EQ(ScramblePassword(all).size(), all.size());
    // Scrambling twice gives back all 512 bytes and the length never changes, so reading a stored
    // form is the same call as writing one.
    EXPECT_EQ(ScramblePassword(ScramblePassword(all)), all);
    EXPECT_NE(ScramblePassword(all), all);
}

// The stored form must come back from one .ini value line as it went in: no NUL, CR or LF, no
// space, tab or vertical tab at either end, no 0x1A at the end, not wrapped in a matching pair of
// quotes, and fewer than 2048 bytes. A 0xA0 byte at the ends and an unmatched quote are allowed.
TEST(StoredFormSurvives, RefusesWhatOneValueLineCannotCarry) {
    struct {
        std::string stored;
        bool survives;
    } const cases[] = {
        {"", true},
        {"\x9D\x9B\x99", true},
        {"a b\tc", true},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\rb", false},
        {" ab", false},
        {"ab ", false},
        {"\tab", false},
        {"ab\t", false},
        {"\v" "ab", false},
        {"ab\x1a", false},
        {"\xA0" "ab\xA0", true},
        {"\"ab\"", false},
        {"'ab'", false},
        {"\"ab'", true},
        {"\"ab", true},
        {"ab\"", true},
        {std::string(2047, 'k'), true},
        {std::string(2048, 'k'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::StoredFormSurvives(c.stored), c.survives) << "'" << c.stored.substr(0, 20) << "'";
}

// No printable password of 1 to 96 characters scrambles into a refused form. A leading 0xFE byte
// does, because it scrambles to a NUL at position 1, as the single-byte case in the test above
// shows.
TEST(StoredFormSurvives, PrintablePasswordsUpToNinetySixCharactersAlwaysFit) {
    // Each printable character at each position, at the start, in the middle and at the end.
    for (char c = ' '; c <= '~'; ++c)
        for (std::size_t length = 1; length <= 96; ++length) {
            std::string password(length, 'm');
            password.front() = c;
            password.back() = c;
            password[length / 2] = c;
            ASSERT_TRUE(engine::StoredFormSurvives(ScramblePassword(password))) << "'" << c << "' x" << length;
        }
    EXPECT_FALSE(engine::StoredFormSurvives(ScramblePassword("\xFE" "abc")));
}

// The checks run in a fixed order: a wrong old password wins over a mismatched confirmation, and a
// mismatch wins over a new password whose stored form would not survive, as the two 0xFE cases
// show. An empty stored form accepts only an empty old password.
TEST(PasswordChange, ChecksOldPasswordThenConfirmationThenStorability) {
    const std::string abc = ScramblePassword("abc");
    struct {
        std::string stored, old, fresh, confirm;
        PasswordChange outcome;
    } const cases[] = {
        {"", "", "new", "new", PasswordChange::Accepted},
        {"", "", "", "", PasswordChange::Accepted},
        {abc, "abc", "", "", PasswordChange::Accepted},
        {abc, "abc", "xyz", "xyz", PasswordChange::Accepted},
        {abc, "ABC", "xyz", "xyz", PasswordChange::WrongOldPassword},
        {abc, "abc ", "xyz", "xyz", PasswordChange::WrongOldPassword},
        {abc, "", "xyz", "xyz", PasswordChange::WrongOldPassword},
        {"", "x", "xyz", "xyz", PasswordChange::WrongOldPassword},
        {abc, "ab", "xyz", "zyx", PasswordChange::WrongOldPassword},  // the old password comes first
        {abc, "abc", "xyz", "zyx", PasswordChange::Mismatch},
        {abc, "abc", "xyz", "xyz ", PasswordChange::Mismatch},
        {abc, "abc", "xyz", "XYZ", PasswordChange::Mismatch},
        {abc, "abc", "\xFE" "x", "\xFE" "y", PasswordChange::Mismatch},
        {abc, "abc", "\xFE" "x", "\xFE" "x", PasswordChange::Unstorable},
        {abc, "abc", std::string(3000, 'k'), std::string(3000, 'k'), PasswordChange::Unstorable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::CheckPasswordChange(c.stored, c.old, c.fresh, c.confirm), c.outcome)
            << "old '" << c.old << "' new '" << c.fresh.substr(0, 10) << "' / '" << c.confirm.substr(0, 10) << "'";
}

// PasswordMatches takes the typed password, not a stored form, so the scrambled text itself does
// not unlock, and the comparison is exact in case and spacing.
TEST(PasswordMatches, OnlyTheExactPasswordOfTheStoredForm) {
    const std::string abc = ScramblePassword("abc");
    EXPECT_TRUE(engine::PasswordMatches(abc, "abc"));
    EXPECT_TRUE(engine::PasswordMatches("", ""));
    for (const char* wrong : {"ABC", "abc ", " abc", "ab", "abcd", ""})
        EXPECT_FALSE(engine::PasswordMatches(abc, wrong)) << "'" << wrong << "'";
    EXPECT_FALSE(engine::PasswordMatches("", "a"));
    // The stored form itself is no password.
    EXPECT_FALSE(engine::PasswordMatches(abc, abc));
}

// Only keys in the password section count: an EnableProtection key under another section is
// ignored. Writing keeps comments, other keys and other sections, and the written lines end in CR
// LF.
TEST(PasswordIni, KeysAreWrittenInTheSectionAndTheRestOfTheFileStays) {
    TempDir dir;
    const std::string path = dir.File("Stars.ini");
    EXPECT_FALSE(engine::ReadProtectionEnabled(path));
    EXPECT_EQ(engine::ReadProtectionString(path), "");

    WriteFileText(path,
                  "; chosen by the user\r\n[ScreensaverSettings]\r\nrychlost=7\r\n[Other]\r\nEnableProtection=1\r\n");
    EXPECT_FALSE(engine::ReadProtectionEnabled(path)) << "a key of another section counts";

    engine::WriteProtection(path, true, "abc");
    EXPECT_TRUE(engine::ReadProtectionEnabled(path));
    EXPECT_EQ(engine::ReadProtectionString(path), "\x9D\x9B\x99");
    std::string text = ReadFileText(path);
    EXPECT_NE(text.find("EnableProtection=1"), std::string::npos) << text;
    EXPECT_NE(text.find("ProtectionString=\x9D\x9B\x99\r\n"), std::string::npos) << text;
    for (const char* kept : {"; chosen by the user", "rychlost=7", "[Other]"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost:\n" << text;
    EXPECT_EQ(ui::IniFile(path).ReadString("Other", "EnableProtection", ""), "1");

    // Turning the lock off still stores the new password's form; the empty one is empty.
    engine::WriteProtection(path, false, "");
    EXPECT_FALSE(engine::ReadProtectionEnabled(path));
    EXPECT_EQ(engine::ReadProtectionString(path), "");
    text = ReadFileText(path);
    EXPECT_NE(text.find("EnableProtection=0"), std::string::npos) << text;
    EXPECT_NE(text.find("ProtectionString=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rychlost=7"), std::string::npos) << text;
}

TEST(PasswordIni, AFileThatCannotBeWrittenRaisesTheIniError) {
    TempDir dir;
    // The folder "missing" is never created, so the write fails and the error message names the
    // full path.
    const std::string path = dir.File("missing\\Stars.ini");
    try {
        engine::WriteProtection(path, true, "abc");
        ADD_FAILURE() << "no error";
    } catch (const ui::EIniFileException& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
}

// What the profile calls really give back agrees with the storability test: no
// form it lets through comes back changed.
TEST(PasswordIni, EveryStoredFormThatPassesReadsBackUnchanged) {
    TempDir dir;
    const std::string path = dir.File("Stars.ini");
    int refused = 0;
    // Every byte from 1 to 255 is tried at the start, middle, end and both ends of a short value,
    // 1020 forms in all. Forms the check refuses are skipped and counted; the rest are written
    // straight through IniFile and must read back byte for byte.
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (const std::string& stored : {std::string(1, c) + "xy", "x" + std::string(1, c) + "y", "xy" + std::string(1, c),
                                          std::string(1, c) + "xy" + std::string(1, c)}) {
            if (!engine::StoredFormSurvives(stored)) {
                ++refused;
                continue;
            }
            ui::IniFile(path).WriteString(engine::kPasswordSection, engine::kProtectionStringKey, stored);
            EXPECT_EQ(engine::ReadProtectionString(path), stored) << "byte " << b;
        }
    }
    // Fewer than 40 refusals keeps the check from rejecting forms the file could still carry.
    EXPECT_LT(refused, 40) << "the test refuses more than the storage needs";
}

}  // namespace
