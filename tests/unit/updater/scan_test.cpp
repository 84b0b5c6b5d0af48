/*
 * Tests ScanAndPatchIn and ScanAndPatch over directories of screensavers. For each .scr, the scan
 * reads the file version, and line index 23 of its .c1 side file, or the requirement embedded in a
 * single-file screensaver, gives the shown required version and may raise
 * Module::RequiredFlashVersion. An outdated saver with a side file has its generation code written
 * over that file's first line, and its program is then replaced through the given writer. Rows
 * come back as ResultRows of caption and cells. Module::ScanStatus, Module::RequiredFlashVersion
 * and Module::LanguageIndex are shared statics, so the fixture resets them before each test. The
 * last tests check the version reader against the platform's own version calls and scan the real
 * Windows directory.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "base/text.h"
#include "singlefile_writer.h"
#include "test_support.h"
#include "updater/files_win.h"
#include "updater/logic.h"
#include "updater/module.h"
#include "updater/payload.h"
#include "updater/scan.h"
#include "updater/singlefile.h"
#include "updater/version_info.h"

namespace updater {
namespace {

using test::FixtureProgram;
using test::ReadWhole;
using test::TempDir;
using test::WriteWhole;

// A ".c1" file of `lines` lines, line index 23 holding `required`.
std::string SideFile(int lines, const std::string& required, const std::string& br, bool finalBreak) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += i == 0 ? "Caption" : i == 23 ? required : "line " + std::to_string(i);
        // A break follows every line but the last, and follows the last one too when finalBreak is
        // set.
        if (i + 1 < lines || finalBreak) text += br;
    }
    return text;
}

std::string Crlf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A \r is added only before a \n not already preceded by one, so existing \r\n pairs pass
        // through unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string SingleFile(const std::string& program, const singlefile::Options& options) {
    // Turns a fixture program into a single-file screensaver with the given options, passing
    // kScrambleCycle to singlefile::Build.
    return singlefile::Build(ReadWhole(FixtureProgram(program)), options, kScrambleCycle);
}

singlefile::Options Needs(const std::string& version) {
    singlefile::Options o;
    o.blocks = singlefile::DefaultBlocks(version);
    return o;
}

using Rows = std::map<std::string, std::vector<std::string>>;

class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = ReadWhole(test::HostPath(TEST_TEMPLATE));
        // The carrier's movie part is 144 filler bytes; only the image is ever copied to targets.
        WriteWhole(carrier_ / "carrier.exe", std::string("MZ carrier") + image_ + std::string(144, 'm'));
        // Set 1 gives the English cells most tests compare. TearDown puts the index back to 0 for
        // tests outside this fixture.
        Module::LanguageIndex = 1;
        Module::RequiredFlashVersion = "5";
        // The scan sets the status to no at its own start, as the second run in
        // EveryKindOfScreensaver shows after a succ.
        Module::ScanStatus.clear();
    }
    void TearDown() override { Module::LanguageIndex = 0; }

    void Saver(const std::string& name, const std::string& program, const std::string* side = nullptr) {
        WriteWhole(win_ / (name + ".scr"), ReadWhole(FixtureProgram(program)));
        if (side) WriteWhole(win_ / (name + ".c1"), *side);
    }
    Rows Run() {
        ResultRows items;
        const std::string carrier = carrier_ / "carrier.exe";
        // Each outdated target is overwritten with the image copied out of this fixture's carrier.
        ScanAndPatchIn(win_.Path(), items, [&carrier](const std::string& target) {
            return WriteEngineImageFrom(carrier, target);
        });
        Rows rows;
        for (const auto& row : items) {
            // Rows are keyed by caption, so a duplicate caption would hide a row; this check
            // catches it.
            EXPECT_EQ(rows.count(row.caption), 0u) << row.caption;
            rows[row.caption] = row.subItems;
        }
        return rows;
    }
    std::string Program(const std::string& name) const { return ReadWhole(win_ / (name + ".scr")); }
    std::string Side(const std::string& name) const { return ReadWhole(win_ / (name + ".c1")); }

    TempDir win_, carrier_;
    std::string image_;
};

TEST_F(Scan, EmptyDirectoryGivesNoRows) {
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(Module::ScanStatus, "no");
    EXPECT_EQ(Module::RequiredFlashVersion, "5");
}

TEST_F(Scan, EveryKindOfScreensaver) {
    struct Case {
        std::string name, program;
        std::optional<std::string> side;  // .c1 content
        std::vector<std::string> row;     // empty: no row
        std::optional<std::string> sideAfter;  // expected .c1 after; empty: unchanged
        bool patched;
    };
    const std::string c30 = SideFile(30, "9", "\r\n", true);
    const std::string c24lf = SideFile(24, "10", "\n", false);
    const std::string c23 = SideFile(23, "", "\r\n", true);
    const std::string c25 = SideFile(25, "8", "\r\n", false);
    const std::string c24empty = SideFile(24, "", "\n", true);
    std::vector<Case> cases = {
        {"a15", "v1_5", c30, {"outdated (1.5)", "9", "successful"}, "3" + c30.substr(7), true},
        {"b10", "v1_0", c24lf, {"outdated (1.0)", "10", "successful"}, "2" + Crlf(c24lf.substr(7)), true},
        {"c09", "v0_9", c23, {"outdated (0.9)", "7", "successful"}, "1" + c23.substr(7), true},
        {"d112", "v1_12", std::string(), {"outdated (1.12)", "7", "successful"}, std::string("3"), true},
        {"e20", "v2_0", c25, {"up to date", "8"}, std::nullopt, false},
        {"f27", "v2_7", c24empty, {"up to date", ""}, std::nullopt, false},
        {"g30", "v3_0", c30, {"up to date", "9"}, std::nullopt, false},
        {"h_noversion", "noversion", c30, {}, std::nullopt, false},
        {"k_noversion_alone", "noversion", std::nullopt, {}, std::nullopt, false},
        {"l_other_product", "v2_other_product", std::nullopt, {}, std::nullopt, false},
        {"m_old_alone", "v1_5", std::nullopt, {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        WriteWhole(win_ / (c.name + ".scr"), ReadWhole(FixtureProgram(c.program)));
        if (c.side) WriteWhole(win_ / (c.name + ".c1"), *c.side);
    }
    // Single-file screensavers.
    WriteWhole(win_ / "s_valid.scr", SingleFile("v2_0", Needs("6")));
    // The two-translation and other-case variants get no row, because IsNewEngineScreensaver is
    // false for them.
    WriteWhole(win_ / "s_two_translations.scr", SingleFile("v2_two_translations", Needs("6")));
    WriteWhole(win_ / "s_other_case.scr", SingleFile("v2_other_case", Needs("6")));
    auto outside = Needs("6");
    outside.offsetText = "000000099999999";
    WriteWhole(win_ / "s_outside.scr", SingleFile("v2_7", outside));
    auto empty19 = Needs("6");
    empty19.entry19 = std::make_pair(652400, 652400);
    WriteWhole(win_ / "s_empty19.scr", SingleFile("v2_0", empty19));
    auto beyond = Needs("6");
    beyond.entry19 = std::make_pair(652400, 90000000);
    WriteWhole(win_ / "s_beyond.scr", SingleFile("v2_0", beyond));
    auto shortDir = Needs("6");
    shortDir.blocks.resize(12);
    WriteWhole(win_ / "s_short.scr", SingleFile("v2_0", shortDir));
    // Hidden and system files count like any other; directories and other extensions do not.
    WriteWhole(win_ / "t_hidden.scr", ReadWhole(FixtureProgram("v1_5")));
    WriteWhole(win_ / "t_hidden.c1", c30);
    // Hidden and system attributes do not exclude a saver, and the patch keeps the hidden
    // attribute.
    SetFileAttributesA((win_ / "t_hidden.scr").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // A directory named x.scr and a file ending in .scrbak are not taken as screensavers.
    ASSERT_TRUE(CreateDirectoryA((win_ / "x.scr").c_str(), nullptr));
    WriteWhole(win_ / "x.c1", c30);
    WriteWhole(win_ / "longer.scrbak", ReadWhole(FixtureProgram("v1_5")));
    WriteWhole(win_ / "longer.sc.c1", c30);

    const Rows rows = Run();

    Rows expected;
    for (const auto& c : cases) {
        if (!c.row.empty()) expected[c.name + ".scr"] = c.row;
    }
    expected["s_valid.scr"] = {"up to date", "6"};
    expected["s_outside.scr"] = {"up to date", "7"};
    expected["s_empty19.scr"] = {"up to date", ""};
    expected["s_beyond.scr"] = {"up to date", "7"};
    expected["s_short.scr"] = {"up to date", "7"};
    expected["t_hidden.scr"] = {"outdated (1.5)", "9", "successful"};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(Module::ScanStatus, "succ");
    // 10 is the largest whole number among the requirements. The shown 7s and empty texts do not
    // raise the maximum.
    EXPECT_EQ(Module::RequiredFlashVersion, "10");

    for (const auto& c : cases) {
        const std::string program = Program(c.name);
        if (c.patched) {
            EXPECT_TRUE(program == image_) << c.name;
        } else {
            EXPECT_TRUE(program == ReadWhole(FixtureProgram(c.program))) << c.name;
        }
        if (c.side) {
            EXPECT_EQ(Side(c.name), c.sideAfter.value_or(*c.side)) << c.name;
        }
    }
    EXPECT_TRUE(Program("t_hidden") == image_);
    EXPECT_NE(GetFileAttributesA((win_ / "t_hidden.scr").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Side("t_hidden"), "3" + c30.substr(7));
    EXPECT_TRUE(ReadWhole(win_ / "longer.scrbak") == ReadWhole(FixtureProgram("v1_5")));

    // A second run lists the patched ones as up to date and changes nothing.
    const Rows second = Run();
    // Patched savers now carry the version 2 image and are current. d112's side file is now just
    // 3, so its requirement shows 7, and with nothing patched the status is no.
    EXPECT_EQ(second.at("a15.scr"), (std::vector<std::string>{"up to date", "9"}));
    EXPECT_EQ(second.at("d112.scr"), (std::vector<std::string>{"up to date", "7"}));
    EXPECT_EQ(Module::ScanStatus, "no");
    EXPECT_EQ(Side("a15"), "3" + c30.substr(7));
}

TEST_F(Scan, RowsInTheChosenLanguage) {
    const std::string side = SideFile(30, "9", "\r\n", true);
    Saver("old", "v1_5", &side);
    Saver("new", "v2_0", &side);
    // Set 3 gives its own texts for the outdated and success cells; the up-to-date cell is
    // compared as Up to date.
    Module::LanguageIndex = 3;
    const Rows rows = Run();
    EXPECT_EQ(rows.at("old.scr"), (std::vector<std::string>{"Verouderd (1.5)", "9", "Geslaagd"}));
    EXPECT_EQ(rows.at("new.scr"), (std::vector<std::string>{"Up to date", "9"}));
}

TEST_F(Scan, RowsInCzech) {
    // The expected cells are bytes in code page 1250, so the test runs only when that is the ANSI
    // code page.
    if (GetACP() != 1250) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1250 (run under LANG=cs_CZ.UTF-8)";
    const std::string side = SideFile(24, "9", "\r\n", true);
    Saver("old", "v1_12", &side);
    Saver("new", "v2_0", &side);
    Module::LanguageIndex = 2;
    const Rows rows = Run();
    EXPECT_EQ(rows.at("old.scr"), (std::vector<std::string>{"neaktu\xE1ln\xED (1.12)", "9", "\xFAsp\xEC\x9An\xFD"}));
    EXPECT_EQ(rows.at("new.scr"), (std::vector<std::string>{"aktu\xE1ln\xED", "9"}));
}

TEST_F(Scan, RequiredMaximumInEitherOrder) {
    // Each pair of requirements goes to two current savers. The text x takes no part, and 3 and 4
    // stay below the starting 5.
    for (const auto& [first, second, expected] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"9", "10", "10"},
                                                                         {"10", "9", "10"},
                                                                         {"3", "4", "5"},
                                                                         {"x", "6", "6"}}) {
        TempDir dir;
        const std::string a = SideFile(24, first, "\r\n", true), b = SideFile(24, second, "\r\n", true);
        WriteWhole(dir / "a.scr", ReadWhole(FixtureProgram("v2_0")));
        WriteWhole(dir / "a.c1", a);
        WriteWhole(dir / "b.scr", ReadWhole(FixtureProgram("v2_7")));
        WriteWhole(dir / "b.c1", b);
        Module::RequiredFlashVersion = "5";
        ResultRows items;
        // Both savers are current, so the writer is never called; it returns false to make that
        // visible.
        ScanAndPatchIn(dir.Path(), items, [](const std::string&) { return false; });
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(Module::RequiredFlashVersion, expected) << first << " " << second;
    }
}

TEST_F(Scan, ReadOnlyOrLockedProgramKeepsTheOldFile) {
    const std::string side = SideFile(30, "9", "\r\n", true);
    Saver("ro", "v1_5", &side);
    Saver("locked", "v1_0", &side);
    Saver("fine", "v0_9", &side);
    SetFileAttributesA((win_ / "ro.scr").c_str(), FILE_ATTRIBUTE_READONLY);
    // With only read sharing, the scan can read the program but cannot replace it.
    FileHandle lock(CreateFileA((win_ / "locked.scr").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    const Rows rows = Run();
    lock.Close();
    SetFileAttributesA((win_ / "ro.scr").c_str(), FILE_ATTRIBUTE_NORMAL);
    // The side file is written before the program, so a failed program write leaves the new code
    // in the side file. The row reports failed: access denied, the status becomes fail, and only
    // the six screensaver files remain, with no temporaries.
    EXPECT_EQ(rows.at("ro.scr"), (std::vector<std::string>{"outdated (1.5)", "9", "failed: access denied"}));
    EXPECT_EQ(rows.at("locked.scr"), (std::vector<std::string>{"outdated (1.0)", "9", "failed: access denied"}));
    EXPECT_EQ(rows.at("fine.scr"), (std::vector<std::string>{"outdated (0.9)", "9", "successful"}));
    EXPECT_EQ(Module::ScanStatus, "fail");
    // The ".c1" holds the code; the program is byte for byte the old one.
    EXPECT_EQ(Side("ro"), "3" + side.substr(7));
    EXPECT_EQ(Side("locked"), "2" + side.substr(7));
    EXPECT_TRUE(Program("ro") == ReadWhole(FixtureProgram("v1_5")));
    EXPECT_TRUE(Program("locked") == ReadWhole(FixtureProgram("v1_0")));
    EXPECT_TRUE(Program("fine") == image_);
    // Nothing but the screensavers' own files is left in the folder.
    EXPECT_EQ(test::ListNames(win_.Path()).size(), 6u);
}

TEST_F(Scan, ReadOnlySideFileChangesNeitherFile) {
    const std::string side = SideFile(30, "9", "\n", false);
    Saver("ro", "v1_5", &side);
    // A read-only side file stops the patch before the program is touched, so neither file
    // changes.
    SetFileAttributesA((win_ / "ro.c1").c_str(), FILE_ATTRIBUTE_READONLY);
    const Rows rows = Run();
    SetFileAttributesA((win_ / "ro.c1").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(rows.at("ro.scr"), (std::vector<std::string>{"outdated (1.5)", "9", "failed: access denied"}));
    EXPECT_EQ(Module::ScanStatus, "fail");
    EXPECT_EQ(Side("ro"), side);
    EXPECT_TRUE(Program("ro") == ReadWhole(FixtureProgram("v1_5")));
    EXPECT_EQ(test::ListNames(win_.Path()).size(), 2u);
}

TEST_F(Scan, UnreadableSideFileEndsTheScan) {
    const std::string side = SideFile(30, "9", "\r\n", true);
    Saver("a", "v1_5", &side);
    // Share mode 0 makes the side file unreadable. The scan then throws base::EInOutError rather
    // than reporting a row, and adds no rows at all.
    FileHandle lock(CreateFileA((win_ / "a.c1").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    ResultRows items;
    EXPECT_THROW(ScanAndPatchIn(win_.Path(), items, [](const std::string&) { return true; }), base::EInOutError);
    lock.Close();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(Side("a"), side);
}

// Many screensavers, so that patches overlap with the reading of later ones: the rows
// come in listing order, and an error midway leaves everything after it untouched.
TEST_F(Scan, ManyScreensaversInListingOrderAndAnErrorMidway) {
    const std::string side = SideFile(30, "9", "\r\n", true);
    // The number after s decides the kind: indices not divisible by 3 get the outdated v1_5
    // program.
    auto outdated = [](const std::string& name) { return std::stoi(name.substr(1)) % 3 != 0; };
    for (const bool error : {false, true}) {
        SCOPED_TRACE(error ? "error midway" : "no error");
        TempDir dir;
        for (int i = 0; i < 24; ++i) {
            const std::string name = dir / ("s" + std::to_string(i));
            WriteWhole(name + ".scr", ReadWhole(FixtureProgram(i % 3 ? "v1_5" : "v2_0")));
            WriteWhole(name + ".c1", side);
        }
        // Expectations follow the directory's listing order, which is also the order the rows must
        // arrive in.
        const std::vector<std::string> listed = test::ListNames(dir.Path(), "*.scr");
        ASSERT_EQ(listed.size(), 24u);
        // With an error, the .c1 of listed entry 10 is locked. Rows 0 to 9 come back, and every
        // entry from 10 on must stay unchanged while those before it are fully patched.
        const std::size_t end = error ? 10 : listed.size();  // the first entry not reported
        FileHandle lock;
        if (error) {
            lock = FileHandle(CreateFileA((dir / (StripExtension(listed[end]) + ".c1")).c_str(), GENERIC_READ, 0,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(lock.Valid());
        }
        Module::ScanStatus.clear();
        ResultRows items;
        const std::string carrier = carrier_ / "carrier.exe";
        const auto scan = [&] { ScanAndPatchIn(dir.Path(), items, EngineImageWriterFrom(carrier)); };
        if (error) {
            EXPECT_THROW(scan(), base::EInOutError);
        } else {
            scan();
        }
        lock.Close();
        ASSERT_EQ(items.size(), end);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::string base = StripExtension(listed[i]);
            const bool patched = i < end && outdated(base);
            if (i < end) {
                EXPECT_EQ(items[i].caption, listed[i]);
                const std::vector<std::string> row = outdated(base)
                                                         ? std::vector<std::string>{"outdated (1.5)", "9", "successful"}
                                                         : std::vector<std::string>{"up to date", "9"};
                EXPECT_EQ(items[i].subItems, row);
            }
            EXPECT_EQ(ReadWhole(dir / (base + ".c1")), patched ? "3" + side.substr(7) : side) << base;
            EXPECT_TRUE(ReadWhole(dir / listed[i]) ==
                        (patched ? image_ : ReadWhole(FixtureProgram(outdated(base) ? "v1_5" : "v2_0"))))
                << base;
        }
        // The throw does not change the status that the earlier successful patches set.
        EXPECT_EQ(Module::ScanStatus, "succ");
        // 24 .scr and 24 .c1 files remain, with no temporary files left behind.
        EXPECT_EQ(test::ListNames(dir.Path()).size(), 48u);
    }
}

TEST(VersionInfo, ReadsTheFixtures) {
    struct Case {
        const char* program;
        std::optional<FileVersion> version;
        bool newEngine;
    } cases[] = {
        {"v0_9", FileVersion{0, 9}, false},
        {"v1_12", FileVersion{1, 12}, false},
        {"v2_0", FileVersion{2, 0}, true},
        {"v2_7", FileVersion{2, 7}, true},
        {"v3_0", FileVersion{3, 0}, true},
        {"v2_two_translations", FileVersion{2, 0}, false},
        {"v2_other_case", FileVersion{2, 0}, false},
        {"v2_other_product", FileVersion{2, 0}, false},
        {"noversion", std::nullopt, false},
    };
    // The two-translation, other-case and other-product fixtures are version 2.0 yet not
    // new-engine.
    for (const auto& c : cases) {
        const auto v = GetFileVersion(FixtureProgram(c.program));
        ASSERT_EQ(v.has_value(), c.version.has_value()) << c.program;
        if (v) {
            EXPECT_EQ(v->major, c.version->major) << c.program;
            EXPECT_EQ(v->minor, c.version->minor) << c.program;
        }
        EXPECT_EQ(IsNewEngineScreensaver(FixtureProgram(c.program)), c.newEngine) << c.program;
    }
    const auto image = GetFileVersion(test::HostPath(TEST_TEMPLATE));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->major, 2u);
    EXPECT_TRUE(IsNewEngineScreensaver(test::HostPath(TEST_TEMPLATE)));
    EXPECT_FALSE(GetFileVersion("Z:\\no\\such\\file.scr"));
}

// The platform's version calls, as the oracle for our reader of the file itself.
struct ApiAnswer {
    std::optional<FileVersion> version;
    bool newEngine = false;
};

// Builds the expected answer only from GetFileVersionInfo and VerQueryValue. The version is the
// high and low words of dwFileVersionMS. New engine needs major 2 or more, exactly one translation
// pair (4 bytes), and a fixed InternalName under that pair.
ApiAnswer AskTheApi(const std::string& path) {
    ApiAnswer answer;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return answer;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return answer;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return answer;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    answer.version = FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS)};
    if (answer.version->major < 2) return answer;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || length != 4) return answer;
    const auto* pair = static_cast<const WORD*>(value);
    char query[64];
    // For example, the pair {0x0409, 0x04E4} formats as 040904E4.
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%4.4X%4.4X\\InternalName", pair[0], pair[1]);
    if (!VerQueryValueA(data.data(), query, &value, &length)) return answer;
    answer.newEngine = std::string(static_cast<const char*>(value)) == "glimmerframe_screensaver";
    return answer;
}

void ExpectSameAsTheApi(const std::string& path) {
    const ApiAnswer api = AskTheApi(path);
    const auto ours = GetFileVersion(path);
    ASSERT_EQ(ours.has_value(), api.version.has_value()) << path;
    if (ours) {
        EXPECT_EQ(ours->major, api.version->major) << path;
        EXPECT_EQ(ours->minor, api.version->minor) << path;
    }
    EXPECT_EQ(IsNewEngineScreensaver(path), api.newEngine) << path;
}

TEST(VersionInfo, AgreesWithThePlatformsVersionCalls) {
    // Compared on every fixture, the template image, the updater, and up to 60 system DLLs.
    for (const char* name : {"v0_9", "v1_0", "v1_5", "v1_12", "v2_0", "v2_7", "v3_0", "noversion", "v2_two_translations",
                             "v2_other_case", "v2_other_product"}) {
        ExpectSameAsTheApi(FixtureProgram(name));
    }
    ExpectSameAsTheApi(test::HostPath(TEST_TEMPLATE));
    ExpectSameAsTheApi(test::HostPath(SAVERFIX_EXE));
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    int checked = 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((std::string(system) + "\\*.dll").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // checked is incremented before FindNextFileA is called, so the loop stops after 60 files.
    do {
        ExpectSameAsTheApi(std::string(system) + "\\" + found.cFileName);
    } while (++checked < 60 && FindNextFileA(h, &found));
    FindClose(h);
}

TEST(VersionInfo, CutOrDamagedProgramsNeverCrash) {
    const std::string whole = ReadWhole(FixtureProgram("v2_0"));
    TempDir dir;
    const std::string path = dir / "cut.scr";
    // Cut at every size up to the headers, then in steps through the file.
    for (std::size_t size = 0; size < whole.size(); size += size < 1024 ? 7 : 997) {
        // Sizes run 0, 7, up to 1022, then 1029, and then go up in steps of 997. A cut file may
        // yield no version, but any version it does yield must be the real major 2.
        WriteWhole(path, whole.substr(0, size));
        const auto v = GetFileVersion(path);
        if (v) {
            EXPECT_EQ(v->major, 2u) << size;
        }
    }
    // Flip bytes all over the file.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string damaged = whole;
        for (int k = 0; k < 8; ++k) {
            // Each round sets 8 bytes, with the position taken from seed >> 8 modulo the size and
            // the value from the top byte. Only the absence of a crash is checked.
            seed = seed * 1103515245u + 12345u;
            damaged[(seed >> 8) % damaged.size()] = static_cast<char>(seed >> 24);
        }
        WriteWhole(path, damaged);
        GetFileVersion(path);
        IsNewEngineScreensaver(path);
    }
}

TEST(SingleFileReader, ReadsWhileAnotherProcessWrites) {
    TempDir dir;
    const std::string path = dir / "s.scr";
    WriteWhole(path, SingleFile("v2_0", Needs("11")));
    EXPECT_EQ(ReadEmbeddedFlashRequirement(path), "11");
    // Another handle open for writing, with read and write sharing, does not stop the reader.
    FileHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.Valid());
    EXPECT_EQ(ReadEmbeddedFlashRequirement(path), "11");
    writer.Close();
    FileHandle exclusive(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(exclusive.Valid());
    // A file that cannot be opened for reading, or one that is missing, gives the default 7.
    EXPECT_EQ(ReadEmbeddedFlashRequirement(path), "7");
    EXPECT_EQ(ReadEmbeddedFlashRequirement(dir / "missing.scr"), "7");
}

}  // namespace
}  // namespace updater

namespace updater {
namespace {

// The real scan: the prefix's Windows directory and the image this program carries.
TEST(ScanOfTheWindowsDirectory, PatchesWithTheCarriedImage) {
    const std::string windows = GetWindowsDir();
    ASSERT_FALSE(windows.empty());
    EXPECT_NE(windows.back(), '\\');
    // The process id in the names keeps parallel runs apart in the shared Windows directory.
    const std::string tag = "gftest" + std::to_string(GetCurrentProcessId());
    const std::string old = windows + "\\" + tag + "old.scr", current = windows + "\\" + tag + "new.scr";
    const std::string side = "x\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n12\r\n";
    WriteWhole(old, ReadWhole(FixtureProgram("v1_0")));
    WriteWhole(StripExtension(old) + ".c1", side);
    WriteWhole(current, ReadWhole(FixtureProgram("v2_0")));
    WriteWhole(StripExtension(current) + ".c1", side);
    Module::LanguageIndex = 1;
    Module::RequiredFlashVersion = "5";
    ResultRows items;
    // ScanAndPatch scans the directory from GetWindowsDir and patches with the image this test
    // program carries.
    ScanAndPatch(items);
    Rows rows;
    for (const auto& row : items) rows[row.caption] = row.subItems;
    const std::string patched = ReadWhole(old);
    for (const auto& path : {old, current}) {
        // The files are removed before the expectations, so a failing check leaves nothing behind
        // in the Windows directory.
        DeleteFileA(path.c_str());
        DeleteFileA((StripExtension(path) + ".c1").c_str());
    }
    EXPECT_EQ(rows[tag + "old.scr"], (std::vector<std::string>{"outdated (1.0)", "12", "successful"}));
    EXPECT_EQ(rows[tag + "new.scr"], (std::vector<std::string>{"up to date", "12"}));
    EXPECT_TRUE(patched == ReadWhole(test::HostPath(TEST_TEMPLATE)));
    EXPECT_EQ(Module::RequiredFlashVersion, "12");
    Module::LanguageIndex = 0;
}

}  // namespace
}  // namespace updater
