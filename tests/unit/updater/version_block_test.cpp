/*
 * Tests the version-block parser against blocks built in memory. Node lays out one node with its
 * header, UTF-16 key, value and children, Wide and Fixed make text and fixed-information values,
 * and Block nests them under a root that holds a string table and a translation list. The first
 * test queries values by backslash path and reads the fixed version. The second feeds short fixed
 * data. The third damages blocks and random program images, and passes only if parsing returns
 * without crashing.
 */
#include "updater/version_block.h"

#include <gtest/gtest.h>

#include <random>

namespace updater {
namespace {

// Builds version nodes as resource compilers lay them out: length, value length, type,
// UTF-16 key, padding to four bytes, value, padding, children.
std::string Node(const std::string& key, const std::string& value, bool text, const std::string& children = "") {
    // Appends zero bytes until the size is a multiple of four, because the key, the value and the
    // children each start on such a boundary.
    auto pad = [](std::string& s) {
        while (s.size() % 4) s += '\0';
    };
    // Six header bytes are reserved here and filled once the total length is known: two for the
    // length, two for the value length and two for the type.
    std::string n(6, '\0');
    for (char c : key) {
        n += c;
        n += '\0';
    }
    // Two zero bytes end the UTF-16 key, so a key of n characters takes 6 + 2n + 2 bytes before
    // padding.
    n += std::string(2, '\0');
    pad(n);
    n += value;
    // Padding before the children is added only when there are children, so a leaf's stored length
    // ends right after its value.
    if (!children.empty()) {
        pad(n);
        n += children;
    }
    // The stored length covers the header, key, value and children but not the trailing padding.
    // Both lengths are written little-endian in two bytes.
    const auto length = static_cast<unsigned>(n.size());
    // Text values count UTF-16 units and binary values count bytes. For example, Wide("Us") is 6
    // bytes and gives a value length of 3.
    const auto valueLength = static_cast<unsigned>(text ? value.size() / 2 : value.size());
    n[0] = static_cast<char>(length & 0xFF);
    n[1] = static_cast<char>(length >> 8);
    n[2] = static_cast<char>(valueLength & 0xFF);
    n[3] = static_cast<char>(valueLength >> 8);
    // Only byte 4 carries the text flag; byte 5 stays zero.
    n[4] = text ? 1 : 0;
    // The returned copy is padded so that a sibling appended after it starts aligned, while the
    // length field still holds the unpadded size.
    std::string padded = n;
    pad(padded);
    return padded;
}

// Each character becomes its byte followed by a zero byte, and two zero bytes end the string, so
// "Us" gives 6 bytes.
std::string Wide(const std::string& s) {
    std::string w;
    for (char c : s) {
        w += c;
        w += '\0';
    }
    return w + std::string(2, '\0');
}

// Builds 52 bytes of fixed information: a signature constant in bytes 0 to 3 and major << 16 |
// minor, little-endian, in bytes 8 to 11. Fixed(2, 7) puts 0x00020007 there.
std::string Fixed(unsigned major, unsigned minor) {
    std::string f(52, '\0');
    const std::uint32_t sig = 0xFEEF04BD, ms = major << 16 | minor;
    for (int i = 0; i < 4; ++i) {
        f[i] = static_cast<char>(sig >> (8 * i));
        f[8 + i] = static_cast<char>(ms >> (8 * i));
    }
    return f;
}

// The root carries the fixed data as a binary value, then a string table under one language key
// holding two text entries, then a translation list holding the given bytes.
std::string Block(const std::string& fixed, const std::string& translations) {
    const std::string strings = Node("StringFileInfo", "", true,
                                     Node("040904E4", "", true, Node("CompanyName", Wide("Us"), true) +
                                                                    Node("InternalName", Wide("glimmerframe_screensaver"), true)));
    const std::string vars = Node("VarFileInfo", "", true, Node("Translation", translations, false));
    return Node("VS_VERSION_INFO", fixed, false, strings + vars);
}

TEST(VersionBlock, QueriesLikeTheVersionCalls) {
    // The translation value is 4 raw bytes; the explicit length keeps the embedded zeros.
    const std::string block = Block(Fixed(2, 7), std::string("\x09\x04\xE4\x04", 4));
    EXPECT_EQ(FixedFileVersionMS(block), 0x00020007u);
    EXPECT_EQ(QueryVersionValue(block, "\\VarFileInfo\\Translation"), std::string("\x09\x04\xE4\x04", 4));
    const auto name = QueryVersionValue(block, "\\StringFileInfo\\040904E4\\InternalName");
    ASSERT_TRUE(name);
    // Wide of 24 characters is 50 bytes, and the expected value is its first 48 bytes, so the
    // query is expected to return the characters without the two-byte terminator.
    EXPECT_EQ(*name, Wide("glimmerframe_screensaver").substr(0, 48));
    // Keys match without letter case, as the platform's query does.
    EXPECT_TRUE(QueryVersionValue(block, "\\stringfileinfo\\040904e4\\internalname"));
    EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\040504E2\\InternalName"));
    EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Missing"));
}

TEST(VersionBlock, ShortFixedInformationIsNoVersion) {
    // Only 40 of the 52 fixed bytes are present, so no version may be reported. An empty input and
    // a 2-byte input must give none as well.
    EXPECT_FALSE(FixedFileVersionMS(Block(Fixed(1, 5).substr(0, 40), "")));
    EXPECT_FALSE(FixedFileVersionMS(""));
    EXPECT_FALSE(FixedFileVersionMS(std::string("\x04\x00", 2)));
}

TEST(VersionBlock, DamagedBlocksAndProgramsNeverCrash) {
    const std::string block = Block(Fixed(2, 0), std::string("\x09\x04\xE4\x04", 4));
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        // Each round keeps a random prefix, which may be empty, and overwrites up to four random
        // bytes. The results are ignored, so only a crash fails the test.
        std::string damaged = block.substr(0, random() % (block.size() + 1));
        for (int k = 0; k < 4 && !damaged.empty(); ++k) damaged[random() % damaged.size()] = static_cast<char>(random());
        FixedFileVersionMS(damaged);
        QueryVersionValue(damaged, "\\StringFileInfo\\040904E4\\InternalName");
        QueryVersionValue(damaged, "\\VarFileInfo\\Translation");
    }
    // In-memory byte source. ReadAt refuses a negative offset or a range past the end, and the
    // check subtracts offset from size so that offset plus length never has to be added.
    struct Memory : ByteSource {
        std::string bytes;
        std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }
        std::optional<std::string> ReadAt(std::int64_t offset, std::size_t length) override {
            if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size() || length > bytes.size() - static_cast<std::size_t>(offset)) {
                return std::nullopt;
            }
            return bytes.substr(static_cast<std::size_t>(offset), length);
        }
    } file;
    for (int round = 0; round < 3000; ++round) {
        file.bytes.assign(64 + random() % 2048, '\0');
        // About one byte in four is random; the rest are zero.
        for (char& c : file.bytes) c = static_cast<char>(random() % 4 == 0 ? random() : 0);
        file.bytes[0] = 'M';
        file.bytes[1] = 'Z';
        // The header offset at 0x3C is one random byte, so the marker lands somewhere in the first
        // 256 bytes, or is left out when 4 bytes would not fit there.
        const std::uint32_t pe = random() % 256;
        file.bytes[0x3C] = static_cast<char>(pe);
        if (pe + 4 <= file.bytes.size()) file.bytes.replace(pe, 4, std::string("PE\0\0", 4));
        ReadVersionResource(file);
    }
}

}  // namespace
}  // namespace updater
