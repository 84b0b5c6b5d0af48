/*
 * Tests the text helpers in base/text.h: integer parsing and its throwing form, the decimal-number
 * check, the fixed four-character suffix cut, and line splitting of chunked input. ReadTextLines
 * is then run against real files in a per-test temporary directory. Those tests check line order
 * over a large file, the error for a missing file, and that an exception from the line callback
 * stops the reading and leaves the file closed. Most tests are tables, and SCOPED_TRACE names the
 * input that failed.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// One row of the StrToInt table; an empty optional means the text must be rejected.
struct IntCase {
    const char* text;
    std::optional<std::int32_t> value;
};

TEST(StrToInt, AcceptsEveryFormAndRejectsTheRest) {
    // Only spaces may lead, so a tab is refused. An optional sign may come before the `$`, `x` or
    // `0x` prefix, and values exactly at the int32 bounds are accepted. "-$80000000" reaches
    // INT32_MIN while "$80000000" overflows, so the sign counts in the range check. Trailing or
    // inner spaces, a space after the sign, and a doubled sign or prefix all reject.
    const IntCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"   42", 42},
        {"+7", 7},
        {"-7", -7},
        {"  -0", 0},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x1a", 26},
        {"0X1A", 26},
        {"-$10", -16},
        {"+0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", INT32_MIN},
        {"0000000000000000000042", 42},
        // rejects
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"- 5", std::nullopt},
        {"\t5", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"$G", std::nullopt},
        {"abc", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"--1", std::nullopt},
        {"0x0x1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text: '") + c.text + "'");
        // TryStrToInt reports a refusal as an empty optional, so each rejected row compares
        // nullopt with nullopt.
        EXPECT_EQ(base::TryStrToInt(c.text), c.value);
    }
}

TEST(StrToInt, RaisesTheConversionErrorWithTheText) {
    // StrToInt takes leading spaces just as TryStrToInt does. On a refusal it raises
    // EConvertError, and the message quotes the whole input.
    EXPECT_EQ(base::StrToInt(" 12"), 12);
    try {
        base::StrToInt("12px");
        FAIL() << "no error raised";
    } catch (const base::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12px' is not a valid integer value");
    }
}

TEST(IsNumeric, FollowsTheDecimalNumberGrammar) {
    // Unlike StrToInt, IsNumeric refuses the hex forms but takes a fraction and an exponent. A
    // lone "." passes, while an exponent needs a digit after its optional sign.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},     {"7", true},     {"  7", true},   {"-7", true},    {"+7.5", true},
        {".", true},     {".5", true},    {"5.", true},    {"1e5", true},   {"1E-5", true},
        {"1.5e+10", true}, {"  -.5E3", true},
        {"", false},     {"-", false},    {"+", false},    {"E", false},    {"e5", false},
        {"1e", false},   {"1e+", false},  {"7 ", false},   {"1..2", false}, {"1.2.3", false},
        {"\t7", false},  {"7a", false},   {"0x10", false}, {"$10", false},  {"- 7", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(std::string("text: '") + text + "'");
        EXPECT_EQ(base::IsNumeric(text), expected);
    }
}

TEST(IsNumeric, SingleCharactersPassOnlyForDigitsAndTheFullStop) {
    // Checks every byte value from 1 to 255 as a one-character view: signs, 'e' and space fail
    // alone, and only the ten digits and '.' pass.
    for (int c = 1; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool expected = (ch >= '0' && ch <= '9') || ch == '.';
        EXPECT_EQ(base::IsNumeric(std::string_view(&ch, 1)), expected) << "character " << c;
    }
}

TEST(SideFileBase, CutsFourCharactersWhateverTheyAre) {
    // The last four characters go whatever they are. "Stars.sv" loses "s.sv" and leaves "Star",
    // "abcde" gives "a", and four or fewer characters give "".
    EXPECT_EQ(base::SideFileBase("C:\\Windows\\Stars.scr"), "C:\\Windows\\Stars");
    EXPECT_EQ(base::SideFileBase("C:\\Savers\\Stars.sv"), "C:\\Savers\\Star");
    EXPECT_EQ(base::SideFileBase("a.sc"), "");
    EXPECT_EQ(base::SideFileBase("abcde"), "a");
    EXPECT_EQ(base::SideFileBase(""), "");
}

// Feeds `data` to a LineSplitter in pieces of `chunk` bytes, so a CR LF pair can be split over two
// Feed calls. Finish hands over a last line that has no terminator. The callback also checks that
// indexes run 0, 1, 2 without gaps.
std::vector<std::string> Split(std::string_view data, std::size_t chunk) {
    std::vector<std::string> lines;
    base::LineSplitter splitter([&](int index, const std::string& line) {
        EXPECT_EQ(index, static_cast<int>(lines.size()));
        lines.push_back(line);
    });
    for (std::size_t i = 0; i < data.size(); i += chunk) splitter.Feed(data.substr(i, chunk));
    splitter.Finish();
    return lines;
}

TEST(LineSplitter, LineEndsAsTheSideFileReadersSeeThem) {
    using Lines = std::vector<std::string>;
    // LF and CR LF end a line, while a lone CR is dropped and does not end one: "a\rb\rc" gives
    // "abc" and "1\r\r\n" gives "1". A final terminator adds no empty line, yet "\r" alone still
    // gives one empty line. Every case runs with chunks of 1, 2 and 4096 bytes.
    const std::pair<std::string_view, Lines> cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"1\r\r\n", {"1"}},
        {"a\rb\rc", {"abc"}},
        {"\n\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r", {""}},
        {" 1 \r\n", {" 1 "}},
        {"x\r\n\r\ny", {"x", "", "y"}},
    };
    for (const auto& [data, expected] : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            SCOPED_TRACE(::testing::Message() << "data: '" << std::string(data) << "' chunk " << chunk);
            EXPECT_EQ(Split(data, chunk), expected);
        }
    }
}

class ReadTextLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name joins the run's random seed and the test name, so each test of this fixture
        // gets its own directory; TearDown removes it with all it holds.
        dir_ = std::filesystem::temp_directory_path() /
               ("textlines-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, std::string_view bytes) {
        auto path = (dir_ / name).string();
        // Binary mode writes CR LF bytes unchanged, and the temporary stream is closed at the end
        // of the statement, before the path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(ReadTextLinesTest, ReadsLinesOfALargeFileInOrder) {
    std::string data;
    // Writes 5000 lines, the even ones ending in LF and the odd ones in CR LF, so both line ends
    // mix through one file.
    for (int i = 0; i < 5000; ++i) data += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    std::vector<std::string> lines;
    base::ReadTextLines(Write("big.c1", data), [&](int, const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines[0], "line 0");
    EXPECT_EQ(lines[4999], "line 4999");
}

TEST_F(ReadTextLinesTest, MissingFileRaisesFileNotFound) {
    try {
        base::ReadTextLines((dir_ / "absent.c1").string(), [](int, const std::string&) {});
        FAIL() << "no error raised";
    } catch (const base::EInOutError& e) {
        // A missing file surfaces as EInOutError with code 2 and the text "File not found".
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
}

TEST_F(ReadTextLinesTest, ErrorFromTheSinkStopsTheReadingAndKeepsEarlierLines) {
    std::vector<std::string> lines;
    auto path = Write("s.c1", "a\nb\nc\nd\n");
    EXPECT_THROW(base::ReadTextLines(path,
                                     [&](int index, const std::string& line) {
                                         // "c" is no integer, so the third call throws before its
                                         // push; the exception leaves ReadTextLines unchanged, and
                                         // the remove below only succeeds if the file was closed
                                         // on the way out.
                                         if (index == 2) base::StrToInt(line);
                                         lines.push_back(line);
                                     }),
                 base::EConvertError);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    // The file was closed: it can be removed at once.
    EXPECT_TRUE(std::filesystem::remove(path));
}

}  // namespace
