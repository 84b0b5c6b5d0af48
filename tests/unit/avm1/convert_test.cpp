/*
 * Table-driven checks of the script machine's conversion helpers: number to text, text to number
 * by movie version, 32-bit integer wrapping, clamping and radix text, and UTF-8 decoding and
 * encoding. Each table is looped over, and the failing input goes into the failure message so the
 * case can be found. NaN cases go through std::isnan, because NaN never compares equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/avm1/value.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// -0.0 prints as "0". 123456789012345 has 15 digits and stays plain, while 1e15 needs 16 digits
// and switches to exponent form. Below one, 0.0001 stays plain and 1e-5 is the first value written
// with an exponent.
TEST(Avm1Convert, NumberToText) {
    const struct {
        double n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-42, "-42"},
        {0.5, "0.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345, "123456789012345"},
        {1e15, "1e+15"},
        {1234567890123456789.0, "1.23456789012346e+18"},
        {1e21, "1e+21"},
        {0.0001, "0.0001"},
        {0.00001, "1e-5"},
        {1.5e-7, "1.5e-7"},
        {1e-300, "1e-300"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(avm1::NumberToString(c.n), c.text) << c.n;
}

// Version 4 reads text it cannot parse, including "Infinity" and a bare "1e", as 0. Versions 5 and
// 7 read it as NaN. Hex with an optional sign and surrounding spaces parse the same in every
// version.
TEST(Avm1Convert, TextToNumberByVersion) {
    const struct {
        const char* text;
        double v4, v5;  // NaN stands for NaN
    } cases[] = {
        {"12", 12, 12},
        {"  12  ", 12, 12},
        {"-3.5", -3.5, -3.5},
        {"1e3", 1000, 1000},
        {"0x1F", 31, 31},
        {"-0x10", -16, -16},
        {"12abc", 0, kNaN},
        {"abc", 0, kNaN},
        {"", 0, kNaN},
        {".5", 0.5, 0.5},
        {"5.", 5, 5},
        {"1e", 0, kNaN},
        {"Infinity", 0, kNaN},
    };
    for (const auto& c : cases) {
        for (int version : {4, 5, 7}) {
            // Only version 4 has its own column. Versions 5 and 7 both check against v5.
            const double expected = version == 4 ? c.v4 : c.v5;
            const double got = avm1::StringToNumber(c.text, version);
            if (std::isnan(expected)) EXPECT_TRUE(std::isnan(got)) << c.text << " v" << version;
            else EXPECT_EQ(got, expected) << c.text << " v" << version;
        }
    }
}

TEST(Avm1Convert, IntegerConversionsWrapWithoutOverflow) {
    // 2^32 + 5 wraps modulo 2^32 to 5. 2^31 lands on INT32_MIN, and -(2^31) - 1 lands on
    // INT32_MAX. NaN, both infinities and 1e300 all give 0 instead of overflowing. -1.9 truncates
    // toward zero to -1.
    EXPECT_EQ(avm1::ToInt32(4294967296.0 + 5), 5);
    EXPECT_EQ(avm1::ToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(avm1::ToInt32(-2147483649.0), INT32_MAX);
    EXPECT_EQ(avm1::ToInt32(-1.9), -1);
    EXPECT_EQ(avm1::ToInt32(1e300), 0);
    EXPECT_EQ(avm1::ToInt32(kNaN), 0);
    EXPECT_EQ(avm1::ToInt32(-kInf), 0);
    EXPECT_EQ(avm1::ToUint32(-1), 4294967295u);
    EXPECT_EQ(avm1::ClampToInt(1e30, 0, 10), 10);
    EXPECT_EQ(avm1::ClampToInt(kNaN, 1, 10), 1);
    EXPECT_EQ(avm1::NumberToRadix(255, 16), "ff");
    EXPECT_EQ(avm1::NumberToRadix(-5, 2), "-101");
}

TEST(Avm1Convert, Utf8RoundTripKeepsStrayBytes) {
    // The four characters take 1, 2, 3 and 4 bytes, so the 10 bytes decode to exactly 4 code
    // points and encode back unchanged.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u32string u = avm1::DecodeUtf8(text);
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[1], 0xE9u);
    EXPECT_EQ(u[3], 0x1F600u);
    EXPECT_EQ(avm1::EncodeUtf8(u), text);
    // A lone lead byte with nothing after it is kept as one code point of the same value, not
    // dropped.
    const std::u32string broken = avm1::DecodeUtf8("\xC3");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0], 0xC3u);
}

}  // namespace
