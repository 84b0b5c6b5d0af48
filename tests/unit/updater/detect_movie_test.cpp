/*
 * Checks the movie built by detectgen::MakeDetectionMovie in three ways: that it equals the
 * committed file named by DETECT_FDD, that its header and tag chain have the expected layout, and
 * that its script holds the expected bytes. Every expectation pins an absolute offset read through
 * the little-endian helpers, so any change to the generator moves offsets in all three tests.
 */
#include "detect_movie.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Reads the low byte first. Each byte is cast to unsigned char so bytes above 0x7F do not
// sign-extend; bytes 0x90 0x00 give 144.
unsigned U16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
unsigned U32(const std::string& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

TEST(DetectionMovie, ToolWritesTheCommittedBytes) {
    std::ifstream in(DETECT_FDD, std::ios::binary);
    ASSERT_TRUE(in) << DETECT_FDD;
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(detectgen::MakeDetectionMovie(), committed);
}

TEST(DetectionMovie, HeaderAndTagLayout) {
    const std::string m = detectgen::MakeDetectionMovie();
    ASSERT_EQ(m.size(), 144u);
    EXPECT_EQ(m.substr(0, 3), "FWS");
    EXPECT_EQ(m[3], 5);
    EXPECT_EQ(U32(m, 4), 144u);
    // Stage rectangle: 5-bit width, then four 15-bit fields, most significant bit first.
    auto field = [&m](int from, int count) {
        unsigned value = 0;
        for (int i = from; i < from + count; ++i) {
            // Bit i lives in byte 8 + i/8 at position 7 - i%8, so field(0, 5) is the top five bits
            // of byte 8. The 65 bits span bytes 8 to 16, which is why the next value is read at
            // 17.
            value = value << 1 | ((static_cast<unsigned char>(m[8 + i / 8]) >> (7 - i % 8)) & 1u);
        }
        return value;
    };
    EXPECT_EQ(field(0, 5), 15u);
    EXPECT_EQ(field(5, 15), 0u);
    EXPECT_EQ(field(20, 15), 11000u);
    EXPECT_EQ(field(35, 15), 0u);
    EXPECT_EQ(field(50, 15), 8000u);
    EXPECT_EQ(U16(m, 17), 0x0C00u);
    EXPECT_EQ(U16(m, 19), 2u);

    struct Tag {
        std::size_t offset;
        unsigned code;
        unsigned length;
    } tags[] = {{21, 9, 3}, {26, 24, 31}, {59, 1, 0}, {61, 12, 73}, {140, 1, 0}, {142, 0, 0}};
    // Each header splits as code = header >> 6 and length = low six bits. The walk runs 21+2+3 =
    // 26, 26+2+31 = 59, 59+2 = 61, 61+2+4+73 = 140, then 142 and 144, the file end.
    std::size_t at = 21;
    for (const auto& t : tags) {
        ASSERT_EQ(at, t.offset);
        const unsigned header = U16(m, at);
        EXPECT_EQ(header >> 6, t.code) << at;
        unsigned length = header & 0x3F;
        at += 2;
        // A six-bit length of 0x3F means a four-byte length follows the header, so the script's
        // data starts at 61+2+4 = 67.
        if (t.code == 12) {  // the script has the long header
            EXPECT_EQ(length, 0x3Fu);
            length = U32(m, at);
            at += 4;
        }
        EXPECT_EQ(length, t.length) << at;
        at += length;
    }
    EXPECT_EQ(at, 144u);
    EXPECT_EQ(m.substr(23, 3), std::string("\xFF\xFF\xFF"));
    // Protect: two zero bytes, a 28-character MD5-crypt digest, a NUL.
    EXPECT_EQ(m.substr(28, 2), std::string(2, '\0'));
    // The Protect tag's 31 bytes are 2 zeros, 28 digest characters and one NUL, ending at 26+2+31
    // = 59.
    const std::string digest = m.substr(30, 28);
    EXPECT_EQ(digest.substr(0, 3), "$1$");
    EXPECT_EQ(digest.find('\0'), std::string::npos);
    EXPECT_EQ(m[58], '\0');
}

TEST(DetectionMovie, ScriptSendsTheVersionAsFSCommand) {
    const std::string m = detectgen::MakeDetectionMovie();
    // The script's 73 bytes run from 67 to 140 and split into a 44-byte constant pool and 29 bytes
    // of actions.
    const std::string script = m.substr(67, 73);
    const std::string pool("\x88\x29\x00\x04\x00verzePrehravace\0/:$version\0FSCommand:\0\0", 44);
    EXPECT_EQ(script.substr(0, 44), pool);
    const std::string rest("\x96\x04\x00\x08\x00\x08\x01"  // push constants 0, 1
                           "\x1C\x3C"                       // GetVariable, DefineLocal
                           "\x96\x04\x00\x08\x02\x08\x00"  // push constants 2, 0
                           "\x1C\x21"                       // GetVariable, StringAdd
                           "\x96\x02\x00\x08\x03"           // push constant 3
                           "\x9A\x01\x00\x00"               // GetURL2, flags 0
                           "\x07\x00",                      // Stop, end
                           29);
    EXPECT_EQ(script.substr(44), rest);
}

}  // namespace
