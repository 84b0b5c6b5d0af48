#include "ui/inifile.h"
#include "ui/types.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

const char kSection[] = "ScreensaverSettings";

struct StringCase {
    std::string stored;
    std::string read;
};

TEST(IniFile, ReadStringTrimsBlanksAndOnePairOfQuotesAndCapsTheLength) {
    TempDir dir;
    const std::string path = dir.File("s.ini");
    const std::string long3000(3000, 'k');
    const StringCase cases[] = {
        {"plain", "plain"},
        {"   spaced\t  ", "spaced"},
        {"\"double quoted\"", "double quoted"},
        {"'single quoted'", "single quoted"},
        {"  \" inner blanks \"  ", " inner blanks "},
        {"\"\"twice\"\"", "\"twice\""},
        {long3000, std::string(2047, 'k')},
    };
    for (const auto& c : cases) {
        WriteFileText(path, std::string("[") + kSection + "]\r\nProtectionString=" + c.stored + "\r\n");
        ui::IniFile ini(path);
        EXPECT_EQ(ini.ReadString(kSection, "ProtectionString", "dflt"), c.read) << c.stored.substr(0, 40);
    }
    ui::IniFile missing(dir.File("none.ini"));
    EXPECT_EQ(missing.ReadString(kSection, "ProtectionString", "dflt"), "dflt");
}

struct BoolCase {
    const char* stored;  // nullptr: no key at all
    bool withFalseDefault;
    bool withTrueDefault;
};

TEST(IniFile, ReadBoolConvertsHexAndStrictIntegersElseGivesTheDefault) {
    TempDir dir;
    const std::string path = dir.File("b.ini");
    const BoolCase cases[] = {
        {"2", true, true},      {"0x1", true, true},  {"0X10", true, true}, {"0x0", false, false},
        {"1", true, true},      {"0", false, false},  {"-1", true, true},   {"$A", true, true},
        {"true", false, true},  {"", false, true},    {"0x", false, true}, {"1 x", false, true},
        {"0xZZ", false, true},  {nullptr, false, true},
    };
    for (const auto& c : cases) {
        std::string body = std::string("[") + kSection + "]\r\n";
        if (c.stored) body += std::string("EnableProtection=") + c.stored + "\r\n";
        WriteFileText(path, body);
        ui::IniFile ini(path);
        const char* name = c.stored ? c.stored : "(missing)";
        EXPECT_EQ(ini.ReadBool(kSection, "EnableProtection", false), c.withFalseDefault) << name;
        EXPECT_EQ(ini.ReadBool(kSection, "EnableProtection", true), c.withTrueDefault) << name;
    }
}

TEST(IniFile, WritesChangeOnlyTheirKeyAndBooleansAreOneOrZero) {
    TempDir dir;
    const std::string path = dir.File("w.ini");
    WriteFileText(path,
                  "[Other]\r\nkeep=me\r\n"
                  "[ScreensaverSettings]\r\nEnableProtection=0\r\nrychlost=5\r\nProtectionString=old\r\n"
                  "[Last]\r\nz=9\r\n");
    ui::IniFile ini(path);
    ini.WriteBool(kSection, "EnableProtection", true);
    ini.WriteString(kSection, "ProtectionString", "new");
    EXPECT_EQ(ini.ReadString(kSection, "EnableProtection", ""), "1");
    EXPECT_EQ(ini.ReadString(kSection, "ProtectionString", ""), "new");
    EXPECT_EQ(ini.ReadString(kSection, "rychlost", ""), "5");
    EXPECT_EQ(ini.ReadString("Other", "keep", ""), "me");
    EXPECT_EQ(ini.ReadString("Last", "z", ""), "9");
    ini.WriteBool(kSection, "EnableProtection", false);
    EXPECT_EQ(ini.ReadString(kSection, "EnableProtection", ""), "0");

    // A new file gets the section made for it.
    ui::IniFile fresh(dir.File("fresh.ini"));
    fresh.WriteBool(kSection, "EnableProtection", true);
    EXPECT_TRUE(fresh.ReadBool(kSection, "EnableProtection", false));
}

TEST(IniFile, AFailedWriteRaisesUnableToWrite) {
    TempDir dir;
    ::CreateDirectoryA(dir.File("taken.ini").c_str(), nullptr);
    const std::string targets[] = {dir.File("no such dir\\s.ini"), dir.File("taken.ini")};
    for (const auto& path : targets) {
        ui::IniFile ini(path);
        try {
            ini.WriteBool(kSection, "EnableProtection", true);
            ADD_FAILURE() << "no error for " << path;
        } catch (const ui::EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
    }
}

}  // namespace
