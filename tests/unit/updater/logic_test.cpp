/*
 * Table tests for the pure helpers of updater/logic.h: command-line splitting and switch matching,
 * path pieces, wizard window placement, language choice, engine codes and cells, the
 * required-version maximum, the scan status and the side file's first-line rewrite. None of them
 * touches the disk.
 */
#include "updater/logic.h"

#include <gtest/gtest.h>

#include <vector>

namespace updater {
namespace {

TEST(ParamStr, SplitsLikeTheRunTime) {
    struct Case {
        const char* line;
        int index;
        const char* expected;
    } cases[] = {
        {"saverfix.exe -append", 1, "-append"},
        {"\"C:\\Program Files\\saverfix.exe\" -compile x", 1, "-compile"},
        {"\"C:\\Program Files\\saverfix.exe\" -compile x", 0, "C:\\Program Files\\saverfix.exe"},
        {"saverfix.exe \"-app end\" y", 1, "-app end"},
        {"saverfix.exe a\"b c\"d", 1, "ab cd"},
        {"saverfix.exe\t-x\x01-y", 2, "-y"},
        {"saverfix.exe   ", 1, ""},
        {"saverfix.exe a b", 3, ""},
    };
    // Quoted runs lose their quotes and join their neighbours, so a"b c"d gives ab cd. Tabs and
    // control characters such as \x01 separate parameters like spaces do. Index 0 is the unquoted
    // program path, and an index past the end gives empty text.
    for (const auto& c : cases) EXPECT_EQ(ParamStr(c.line, c.index), c.expected) << c.line;
}

TEST(CommandLine, SwitchesMatchOnlyTheirExactPrefix) {
    EXPECT_TRUE(BeginsWith("-append", "-append"));
    EXPECT_TRUE(BeginsWith("-appendix", "-append"));
    EXPECT_FALSE(BeginsWith("-Append", "-append"));
    EXPECT_FALSE(BeginsWith("/append", "-append"));
    EXPECT_FALSE(BeginsWith("-appen", "-append"));
    EXPECT_TRUE(BeginsWith("-compiled", "-compile"));
    EXPECT_FALSE(BeginsWith("-COMPILE", "-compile"));
}

TEST(Paths, TitleDirectoryAndExtension) {
    // The title is the file name up to its first dot, ignoring dots in the directory. Its first
    // character is kept and the rest lowercased, so SAVERFIX.EXE gives Saverfix.
    EXPECT_EQ(DefaultApplicationTitle("C:\\tools\\saverfix.exe"), "saverfix");
    EXPECT_EQ(DefaultApplicationTitle("C:\\TOOLS\\SAVERFIX.EXE"), "Saverfix");
    EXPECT_EQ(DefaultApplicationTitle("C:\\a.b\\My.Tool.exe"), "My");
    EXPECT_EQ(DirectoryOf("C:\\tools\\saverfix.exe"), "C:\\tools\\");
    EXPECT_EQ(DirectoryOf("saverfix.exe"), "");
    // Four characters are dropped without looking for a dot: abcde gives a, and anything of four
    // characters or fewer gives empty text.
    EXPECT_EQ(StripExtension("C:\\WINDOWS\\a.scr"), "C:\\WINDOWS\\a");
    EXPECT_EQ(StripExtension("abcde"), "a");
    EXPECT_EQ(StripExtension("abcd"), "");
    EXPECT_EQ(StripExtension(""), "");
}

TEST(WizardWindow, CentredOnThePrimaryScreen) {
    struct Case {
        int w, h, left, top;
    } cases[] = {{1024, 768, 272, 227}, {400, 300, -39, -7}, {479, 314, 0, 0}, {1920, 1080, 720, 383}};
    for (const auto& c : cases) {
        const auto b = WizardWindowBounds(c.w, c.h);
        EXPECT_EQ(b.left, c.left) << c.w;
        EXPECT_EQ(b.top, c.top) << c.h;
        EXPECT_EQ(b.width, 479);
        EXPECT_EQ(b.height, 314);
    }
}

TEST(SelectLanguage, WholeLanguageIdChoosesTheSet) {
    // Only the exact ids 0x0405 and 0x0413 pick sets 2 and 3. Another sublanguage (0x0813), a bare
    // primary id (0x0005) and 0 all fall back to set 1.
    const std::pair<std::uint16_t, int> cases[] = {
        {0x0405, 2}, {0x0413, 3}, {0x0409, 1}, {0x0813, 1}, {0x0C09, 1}, {0x0005, 1}, {0x0013, 1}, {0, 1},
    };
    for (const auto& [id, index] : cases) EXPECT_EQ(LanguageIndexFor(id), index) << std::hex << id;
}

TEST(EngineGeneration, CodesAndCellsByFileVersion) {
    struct Case {
        FileVersion v;
        EngineState state;
        const char* code;
        const char* cell;
    } cases[] = {
        {{0, 9}, EngineState::Outdated, "1", "outdated (0.9)"},
        {{0, 0}, EngineState::Outdated, "1", "outdated (0.0)"},
        {{1, 0}, EngineState::Outdated, "2", "outdated (1.0)"},
        {{1, 5}, EngineState::Outdated, "3", "outdated (1.5)"},
        {{1, 12}, EngineState::Outdated, "3", "outdated (1.12)"},
        {{2, 0}, EngineState::UpToDate, nullptr, nullptr},
        {{2, 7}, EngineState::UpToDate, nullptr, nullptr},
        {{3, 0}, EngineState::UpToDate, nullptr, nullptr},
        {{65535, 65535}, EngineState::UpToDate, nullptr, nullptr},
    };
    // Major 0 gives code 1 and 1.0 gives 2, while minors 5 and 12 of major 1 give 3. Majors from 2
    // up are current, and the cell prints the minor as a plain number, as in (1.12).
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyEngine(c.v), c.state) << c.v.major << "." << c.v.minor;
        if (c.code) {
            EXPECT_EQ(GenerationCode(c.v), c.code);
            EXPECT_EQ(OutdatedCell("outdated", c.v), c.cell);
        }
    }
}

TEST(RequiredMaximum, ComparesAsNumbersAndKeepsTheText) {
    struct Case {
        std::vector<std::string> required;
        std::string expected;
    } cases[] = {
        {{"9", "10"}, "10"},
        {{"10", "9"}, "10"},
        {{"3", "4", "1"}, "5"},
        {{"5"}, "5"},
        {{"05"}, "5"},    // equal keeps the old text
        {{"007", "6"}, "007"},
        {{"", "abc", "8", "7.5"}, "8"},  // texts that are no whole number take no part
        {{"12", ""}, "12"},
    };
    // Each run starts from 5 and folds the texts in order, with only whole numbers taking part. A
    // larger value replaces the text while an equal one keeps it, so 05 leaves 5, and 007 then 6
    // leaves 007.
    for (const auto& c : cases) {
        std::string max = "5";
        for (const auto& r : c.required) max = RaiseRequired(max, r);
        EXPECT_EQ(max, c.expected);
    }
}

TEST(ScanStatus, OnlyMovesForward) {
    // The status moves only forward through no, succ and fail: any failure gives fail, a success
    // lifts no to succ, and fail never goes back.
    EXPECT_EQ(NextScanStatus("no", true), "succ");
    EXPECT_EQ(NextScanStatus("succ", true), "succ");
    EXPECT_EQ(NextScanStatus("no", false), "fail");
    EXPECT_EQ(NextScanStatus("succ", false), "fail");
    EXPECT_EQ(NextScanStatus("fail", true), "fail");
}

TEST(RewriteFirstLine, KeepsOtherLinesAndTheFinalBreak) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"old\r\nb\r\nc\r\n", "3\r\nb\r\nc\r\n"},
        {"old\nb\nc", "3\r\nb\r\nc"},
        {"old\nb\nc\n", "3\r\nb\r\nc\r\n"},
        {"", "3"},
        {"\r\n", "3\r\n"},
        {"single", "3"},
        {"\nsecond", "3\r\nsecond"},
        {"a\rb\r\n\r\nd\n\n", "3\r\nb\r\n\r\nd\r\n\r\n"},
        {"line one is long\r\n x \r\n", "3\r\n x \r\n"},
    };
    // Any of \r\n, \n or a lone \r ends the first line. Every break in the output becomes \r\n,
    // and a final break appears only if the input had one.
    for (const auto& c : cases) EXPECT_EQ(RewriteFirstLine(c.in, "3"), c.out) << c.in;
}

}  // namespace
}  // namespace updater
