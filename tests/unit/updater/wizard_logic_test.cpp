#include "updater/wizard_logic.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace updater {
namespace {

TEST(VersionFromReport, TakesTheLeadingMajorOrZero) {
    struct Case {
        const char* report;
        const char* expected;
    } cases[] = {
        {"WIN 9,0,124,0", "9"},
        {"WIN 10,0,45,2", "10"},
        {"WIN 9", "9"},
        {"MAC 11,2,202,228", "11"},
        {"WIN ", "0"},         // four characters: nothing left
        {"WIN", "0"},
        {"", "0"},
        {"WIN ,0,1,2", "0"},   // the fifth character is no digit
        {"WIN x9,0", "0"},
        {"WIN 9.5,0", "0"},    // full stops pass the walk but make no whole number
        {"WIN 99999999999,0", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionFromReport(c.report), c.expected) << c.report;
}

std::string Text(int n) { return "<" + std::to_string(n) + ">"; }

TEST(ComposeStatus, EveryWindowComparisonAndScanOutcome) {
    using W = WizardWindow;
    struct Case {
        W window;
        const char* required;
        const char* detected;
        const char* scan;
        const char* expected;
    } cases[] = {
        {W::WithPlayer, "10", "9", "fail", "<18> <21>"},
        {W::WithPlayer, "10", "9", "succ", "<18> <20>"},
        {W::WithPlayer, "10", "9", "no", "<18> "},
        {W::WithPlayer, "9", "9", "fail", "<21>"},
        {W::WithPlayer, "9", "9", "succ", "<20>"},
        {W::WithPlayer, "5", "9", "no", "<17>"},
        {W::WithPlayer, "5", "0", "no", "<18> "},  // Continue before the report arrived
        {W::WithoutPlayer, "5", "0", "fail", "<19> <21>"},
        {W::WithoutPlayer, "5", "0", "succ", "<19> <20>"},
        {W::WithoutPlayer, "5", "0", "no", "<19> "},
        {W::WithoutPlayer, "x", "y", "no", "<19> "},  // this window compares nothing
        {W::WithPlayer, "9", "9", "Succ", "<17>"},   // exact comparison of the outcome
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeStatus(c.window, c.required, c.detected, c.scan, Text), c.expected)
            << c.required << " " << c.detected << " " << c.scan;
}

TEST(ComposeStatus, AVersionThatIsNoWholeNumberRaises) {
    EXPECT_THROW(ComposeStatus(WizardWindow::WithPlayer, "", "9", "succ", Text), base::EConvertError);
    EXPECT_THROW(ComposeStatus(WizardWindow::WithPlayer, "10", "9.0", "succ", Text), base::EConvertError);
}

TEST(ListColours, RowsAndCellsOfUpToDateAndPatchedScreensavers) {
    const std::uint32_t listText = 0x123456, listBack = 0xABCDEF;
    struct Case {
        std::vector<std::string> subItems;
        int column;
        const char* detected;
        CellColors expected;
    } cases[] = {
        // up to date: gray, white behind every cell but the first, column 2 by version
        {{"up to date", "7"}, 0, "9", {kCellGray, listBack}},
        {{"up to date", "7"}, 1, "9", {kCellGray, kCellWhite}},
        {{"up to date", "7"}, 2, "9", {kCellBlack, kCellLime}},
        {{"up to date", "10"}, 2, "9", {kCellBlack, kCellRed}},
        {{"up to date", "9"}, 2, "9", {kCellBlack, kCellLime}},
        // patched: the list's own text colour
        {{"outdated (1.5)", "7", "successful"}, 0, "9", {listText, listBack}},
        {{"outdated (1.5)", "7", "successful"}, 3, "9", {listText, kCellWhite}},
        {{"outdated (1.5)", "7", "successful"}, 2, "0", {kCellBlack, kCellRed}},
        // a text that is no whole number is drawn, never raised
        {{"up to date", ""}, 2, "9", {kCellBlack, kCellRed}},
        {{"up to date", "abc"}, 2, "9", {kCellBlack, kCellRed}},
        {{"up to date", "7"}, 2, "", {kCellBlack, kCellRed}},
        {{"up to date"}, 2, "9", {kCellBlack, kCellRed}},
        // the comparison with the up-to-date text is exact
        {{"Up to date", "7"}, 1, "9", {listText, kCellWhite}},
    };
    for (const auto& c : cases) {
        CellColors colors{listText, listBack};
        RowColors(c.subItems, "up to date", colors);
        CellColorsFor(c.subItems, c.column, "up to date", c.detected, colors);
        EXPECT_EQ(colors.font, c.expected.font) << c.subItems[0] << " column " << c.column;
        EXPECT_EQ(colors.brush, c.expected.brush) << c.subItems[0] << " column " << c.column;
    }
}

}  // namespace
}  // namespace updater
