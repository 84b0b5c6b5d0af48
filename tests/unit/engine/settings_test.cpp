// The settings window's decisions: picture or second movie, the texts its ".c1"
// lines give, and which ".bmp" files it can show.
#include "engine/settings_window.h"
#include "ui/image.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using engine::SettingsContent;
using engine::SettingsTarget;

// A .c2 file takes over from the .bmp whenever it is a file; a folder named .c2 leaves the
// picture. Each case builds its files in a fresh TempDir.
TEST(ChooseSettingsContent, SecondMovieWinsWhenItIsAFile) {
    struct Case {
        bool bmp, c2, c2IsDirectory;
        SettingsContent content;
    };
    const Case cases[] = {
        {true, false, false, SettingsContent::Picture},
        {false, true, false, SettingsContent::SecondMovie},
        {true, true, false, SettingsContent::SecondMovie},
        {true, false, true, SettingsContent::Picture},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string base = dir.File("Stars");
        if (c.bmp) WriteFileText(base + ".bmp", "BM");
        if (c.c2) WriteFileText(base + ".c2", "FWS");
        if (c.c2IsDirectory) ::CreateDirectoryA((base + ".c2").c_str(), nullptr);
        EXPECT_EQ(engine::ChooseSettingsContent(base), c.content)
            << "bmp " << c.bmp << " c2 " << c.c2 << " c2 directory " << c.c2IsDirectory;
    }
}

// The window's texts after reading the first `count` lines of a file, applied one by one.
struct Texts {
    // Defaults the window would show; "(untouched)" marks a title that no line has set.
    std::string caption = "Screensaver", button = "Close", title = "(untouched)", credit = "Created with Glimmerframe";
};
Texts AfterLines(const std::vector<std::string>& lines) {
    Texts t;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line's effect is applied in order, and the current credit is passed in so a later
        // line can extend what an earlier one wrote.
        const auto effect = engine::SettingsLine(static_cast<int>(i), lines[i], t.credit);
        switch (effect.target) {
            case SettingsTarget::Caption: t.caption = effect.text; break;
            case SettingsTarget::ButtonCaption: t.button = effect.text; break;
            case SettingsTarget::ApplicationTitle: t.title = effect.text; break;
            case SettingsTarget::CreditLine: t.credit = effect.text; break;
            case SettingsTarget::None: break;
        }
    }
    return t;
}

std::vector<std::string> NumberedLines(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) lines.push_back("line" + std::to_string(i));
    return lines;
}

TEST(SettingsLine, EachLengthOfFileLeavesTheLayoutTextsItDoesNotReach) {
    struct Case {
        std::size_t count;
        const char *caption, *button, *title, *credit;
    };
    const Case cases[] = {
        {31, "line3", "line4", "line19", "line20 Glimmerframe line21"},
        {22, "line3", "line4", "line19", "line20 Glimmerframe line21"},
        {21, "line3", "line4", "line19", "line20 Glimmerframe "},
        {20, "line3", "line4", "line19", "Created with Glimmerframe"},
        {19, "line3", "line4", "(untouched)", "Created with Glimmerframe"},
        {5, "line3", "line4", "(untouched)", "Created with Glimmerframe"},
        {4, "line3", "Close", "(untouched)", "Created with Glimmerframe"},
        {3, "Screensaver", "Close", "(untouched)", "Created with Glimmerframe"},
        {0, "Screensaver", "Close", "(untouched)", "Created with Glimmerframe"},
    };
    for (const auto& c : cases) {
        const Texts t = AfterLines(NumberedLines(c.count));
        EXPECT_EQ(t.caption, c.caption) << c.count << " lines";
        EXPECT_EQ(t.button, c.button) << c.count << " lines";
        EXPECT_EQ(t.title, c.title) << c.count << " lines";
        EXPECT_EQ(t.credit, c.credit) << c.count << " lines";
    }
}

TEST(SettingsLine, EmptyLinesAreAppliedAsTheyAre) {
    std::vector<std::string> lines(22);
    const Texts t = AfterLines(lines);
    EXPECT_EQ(t.caption, "");
    EXPECT_EQ(t.button, "");
    EXPECT_EQ(t.title, "");
    EXPECT_EQ(t.credit, " Glimmerframe ");
    // Nothing is trimmed and letter case stays.
    lines[3] = "  My Saver ";
    lines[21] = " by ME";
    EXPECT_EQ(AfterLines(lines).caption, "  My Saver ");
    EXPECT_EQ(AfterLines(lines).credit, " Glimmerframe  by ME");
}

// A Windows bitmap file with its header fields open to change.
struct Bmp {
    std::int32_t width = 2, height = 2;
    std::uint16_t planes = 1, bits = 24;
    std::uint32_t compression = 0, headerSize = 40, colorsUsed = 0, offBits = 0;  // 0: right after the palette
    std::size_t paletteEntries = 0;
    std::size_t pixelBytes = 16;  // 2 rows of 8 (6 bytes padded to 8)

    // Writes the 14-byte file header and 40 bytes of header fields, then zero-pads (or, for header
    // sizes under 40, cuts) to headerSize, adds the palette (first entry black, the rest white)
    // and fills the pixels with 0x55. By default the pixels start at 14 + 40 = 54 and the file is
    // 70 bytes long.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> b;
        auto u16 = [&](std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); b.push_back(static_cast<std::uint8_t>(v >> 8)); };
        auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        const std::uint32_t bitsAt = static_cast<std::uint32_t>(14 + headerSize + 4 * paletteEntries);
        b.push_back('B');
        b.push_back('M');
        // The file size counts from the computed pixel start even when offBits points the pixels
        // elsewhere.
        u32(static_cast<std::uint32_t>(bitsAt + pixelBytes));
        u32(0);
        u32(offBits ? offBits : bitsAt);
        u32(headerSize);
        u32(static_cast<std::uint32_t>(width));
        u32(static_cast<std::uint32_t>(height));
        u16(planes);
        u16(bits);
        u32(compression);
        u32(0);
        u32(2835);
        u32(2835);
        u32(colorsUsed);
        u32(0);
        b.resize(14 + headerSize, 0);
        for (std::size_t i = 0; i < paletteEntries; ++i) u32(i ? 0xFFFFFF : 0);
        b.resize(b.size() + pixelBytes, 0x55);
        return b;
    }
};

TEST(CheckBitmapFile, FindsThePartsOfGoodFiles) {
    struct Case {
        const char* what;
        Bmp bmp;
        std::size_t bitsOffset, bitsSize, paletteEntries;
    };
    // The expected offsets follow the Bytes layout: 62 = 54 + two 4-byte palette entries, 138 = 14
    // + the 124-byte V5 header. Sizes are padded rows: width 33 at 1 bit is 5 bytes padded to 8,
    // width 2 at 8 bits is 2 padded to 4, two rows each.
    const Case cases[] = {
        {"24 bits, bottom-up", Bmp{}, 54, 16, 0},
        {"24 bits, top-down", Bmp{.height = -2}, 54, 16, 0},
        {"1 bit, full palette", Bmp{.width = 33, .bits = 1, .paletteEntries = 2, .pixelBytes = 16}, 62, 16, 2},
        {"8 bits, short palette", Bmp{.bits = 8, .colorsUsed = 2, .paletteEntries = 2, .pixelBytes = 8}, 62, 8, 2},
        {"32 bits, masks in a V5 header", Bmp{.bits = 32, .compression = 3, .headerSize = 124, .pixelBytes = 16}, 138, 16, 0},
        {"offset of the pixels left 0", Bmp{.offBits = 0}, 54, 16, 0},
        {"RLE8 takes what the file holds", Bmp{.bits = 8, .compression = 1, .paletteEntries = 256, .pixelBytes = 6},
         14 + 40 + 1024, 6, 256},
    };
    for (const auto& c : cases) {
        const auto bytes = c.bmp.Bytes();
        ui::BitmapFileLayout l;
        // ASSERT stops the test at the first file that throws, since the fields of l would then
        // mean nothing.
        ASSERT_NO_THROW(l = ui::CheckBitmapFile(bytes)) << c.what;
        EXPECT_EQ(l.bitsOffset, c.bitsOffset) << c.what;
        EXPECT_EQ(l.bitsSize, c.bitsSize) << c.what;
        EXPECT_EQ(l.paletteEntries, c.paletteEntries) << c.what;
    }
}

TEST(CheckBitmapFile, RefusesBrokenFilesWithTheGraphicError) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Builds a file and drops its last bytes, so a size or offset field promises more than the
    // file holds.
    auto cut = [](Bmp b, std::size_t drop) {
        auto v = b.Bytes();
        v.resize(v.size() - drop);
        return v;
    };
    auto bytes = [](Bmp b) { return b.Bytes(); };
    std::vector<std::uint8_t> notBm = Bmp{}.Bytes();
    notBm[0] = 'X';
    // Each file breaks one rule: too short or not "BM", a core or unknown header size, sides out
    // of range (16384 x 16384 is too many pixels), bad planes or bit counts, a compression that
    // does not fit the bit count or an RLE image stored top-down, more palette entries than 1 bit
    // allows, or a palette or pixel offset beyond the file or inside the headers.
    const Case cases[] = {
        {"empty file", {}},
        {"not BM", notBm},
        {"text file", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!'}},
        {"header cut short", cut(Bmp{}, 30)},
        {"pixels cut short", cut(Bmp{}, 1)},
        {"core header", bytes(Bmp{.headerSize = 12})},
        {"unknown header size", bytes(Bmp{.headerSize = 44})},
        {"width 0", bytes(Bmp{.width = 0})},
        {"negative width", bytes(Bmp{.width = -2})},
        {"height 0", bytes(Bmp{.height = 0})},
        {"most negative height", bytes(Bmp{.height = INT32_MIN})},
        {"huge sides", bytes(Bmp{.width = 100000, .height = 100000})},
        {"too many pixels", bytes(Bmp{.width = 16384, .height = 16384})},
        {"two planes", bytes(Bmp{.planes = 2})},
        {"3 bits a pixel", bytes(Bmp{.bits = 3})},
        {"embedded JPEG", bytes(Bmp{.compression = 4})},
        {"RLE8 on 24 bits", bytes(Bmp{.compression = 1})},
        {"top-down RLE", bytes(Bmp{.height = -2, .bits = 8, .compression = 1, .paletteEntries = 256, .pixelBytes = 6})},
        {"masks on 24 bits", bytes(Bmp{.compression = 3})},
        {"more colours than bits allow", bytes(Bmp{.bits = 1, .colorsUsed = 3, .paletteEntries = 3, .pixelBytes = 8})},
        {"palette beyond the file", cut(Bmp{.bits = 8, .paletteEntries = 256, .pixelBytes = 0}, 100)},
        {"pixels beyond the file", bytes(Bmp{.offBits = 5000})},
        {"pixels inside the header", bytes(Bmp{.offBits = 20})},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ui::CheckBitmapFile(c.bytes), ui::EInvalidGraphic) << c.what;
}

}  // namespace
