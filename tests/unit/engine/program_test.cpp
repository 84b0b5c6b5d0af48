// The built engine program: its version block and its invisible cursor.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the SAVERBASE_PATH build setting into a Windows path: an absolute Unix path gets the Z:
// drive prefix and each slash becomes a backslash.
std::string ProgramPath() {
    std::string path = SAVERBASE_PATH;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // the build tree as Wine sees it
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(SaverbaseProgram, CarriesTheEngineVersionBlock) {
    const std::string path = ProgramPath();
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << path;
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 5u);
    EXPECT_EQ(fixed->dwFileVersionLS, (3u << 16) | 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                 &length));
    // Four bytes hold one language and code page pair; the string table key 040904E4 used below is
    // these two words in hex.
    ASSERT_EQ(length, 4u);  // exactly one pair
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);

    struct Text {
        const char* name;
        const char* value;
    };
    for (Text t : {Text{"InternalName", "glimmerframe_screensaver"}, Text{"FileVersion", "1.5.3.0"},
                   Text{"ProductVersion", "1.5.3.0"}}) {
        char* value = nullptr;
        std::string query = std::string("\\StringFileInfo\\040904E4\\") + t.name;
        ASSERT_TRUE(::VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << t.name;
        EXPECT_STREQ(value, t.value);
    }
}

TEST(SaverbaseProgram, ItsCursorIsInvisibleWithTheHotSpotAtTheCorner) {
    // Loading as a data file gives access to the resources without running the program's code.
    HMODULE module = ::LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC group = ::FindResourceA(module, "GLIMMERFRAME", MAKEINTRESOURCEA(12));  // RT_GROUP_CURSOR
    ASSERT_NE(group, nullptr);
    auto* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(module, group)));
    ASSERT_NE(dir, nullptr);
    // Group header (6 bytes), then one 14-byte entry: width, height (doubled), planes, bits, size, id.
    EXPECT_EQ(*reinterpret_cast<const WORD*>(dir + 4), 1);
    WORD id = *reinterpret_cast<const WORD*>(dir + 6 + 12);
    HRSRC image = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(1));  // RT_CURSOR
    ASSERT_NE(image, nullptr);
    auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, image)));
    DWORD size = ::SizeofResource(module, image);
    // Hot spot (4), BITMAPINFOHEADER (40), a two-colour palette (8), then XOR and AND masks of 32
    // rows of 4 bytes each (128 apiece); the height of 64 counts both masks.
    ASSERT_EQ(size, 4u + 40u + 8u + 128u + 128u);
    EXPECT_EQ(*reinterpret_cast<const WORD*>(data), 0);      // hot spot x
    EXPECT_EQ(*reinterpret_cast<const WORD*>(data + 2), 0);  // hot spot y
    auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(data + 4);
    EXPECT_EQ(header->biWidth, 32);
    EXPECT_EQ(header->biHeight, 64);
    EXPECT_EQ(header->biBitCount, 1);
    const BYTE* xorMask = data + 4 + 40 + 8;
    const BYTE* andMask = xorMask + 128;
    // An all-zero XOR mask with an all-one AND mask leaves every screen pixel unchanged, so the
    // cursor draws nothing.
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(xorMask[i], 0x00) << i;
        EXPECT_EQ(andMask[i], 0xFF) << i;
    }
    EXPECT_NE(::FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
    ::FreeLibrary(module);
}

}  // namespace
