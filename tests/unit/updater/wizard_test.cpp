// The Flash control test from registry values and control files, the registry reader,
// the download link's guard, and the detection in the window with our player.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "test_support.h"
#include "ui/application.h"
#include "ui/screen.h"
#include "updater/detect.h"
#include "updater/module.h"
#include "updater/wizard.h"

namespace updater {
namespace {

using test::FixtureProgram;
using test::ReadWhole;
using test::TempDir;
using test::WriteWhole;

// Each case gives the two values the stubbed registry reader returns, first for key 1 and then for
// key 2. The files are made in a temporary directory from fixture programs whose version resources
// differ.
TEST(FlashControlTest, ByFileNameAndVersion) {
    TempDir dir;
    WriteWhole(dir / "flash.ocx", "x");
    // The file has the expected name in upper case and a major version of 5.
    WriteWhole(dir / "SWFLASH.OCX", ReadWhole(FixtureProgram("v5_0")));
    CreateDirectoryA((dir / "v4").c_str(), nullptr);
    // This file has the expected name but major 4, so cases using it depend on what key 2 returns.
    WriteWhole(dir / "v4\\swflash.ocx", ReadWhole(FixtureProgram("v4_0")));
    WriteWhole(dir / "oldswflash.ocx", ReadWhole(FixtureProgram("v4_0")));
    WriteWhole(dir / "noversion_swflash.ocx", ReadWhole(FixtureProgram("noversion")));
    // A directory named like a control must not count as a usable file.
    CreateDirectoryA((dir / "folder.ocx").c_str(), nullptr);
    struct Case {
        std::string key1, key2;
        bool usable;
    } cases[] = {
        {"", "", false},
        {dir / "missing.ocx", dir / "missing2.ocx", false},
        {dir / "flash.ocx", "", true},                        // any other name: no version test
        {dir / "SWFLASH.OCX", "", true},                      // major 5, any letter case
        {dir / "v4\\swflash.ocx", "", false},                 // major 4 ...
        {dir / "v4\\swflash.ocx", dir / "v4\\swflash.ocx", false},
        {dir / "v4\\swflash.ocx", dir / "flash.ocx", true},   // ... so key 2 is read
        {dir / "oldswflash.ocx", "", false},                  // the last 11 characters match
        {dir / "noversion_swflash.ocx", "", false},
        {dir / "folder.ocx", dir / "flash.ocx", true},        // a directory is no file
        {dir / "folder.ocx", "", false},
        {"%TEMP%\\flash.ocx", "", false},                     // never expanded
    };
    // The reader lambda records every key it is asked for and answers key1 to the first request
    // and key2 to any later one.
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        const bool usable = FlashControlUsableFrom([&](const char* key) {
            asked.push_back(key);
            return asked.size() == 1 ? c.key1 : c.key2;
        });
        EXPECT_EQ(usable, c.usable) << c.key1 << " | " << c.key2;
        EXPECT_EQ(asked.front(), kFlashServerKey1);
        // Key 2 only while key 1 gave no usable control.
        EXPECT_EQ(asked.size(), c.usable && c.key2.empty() ? 1u : 2u) << c.key1;
    }
}

// Values under the current user's key, where a test may write.
class TestKey {
public:
    // The key name includes the process id so that separate test processes do not share a key;
    // creation errors are not checked.
    TestKey() {
        path_ = "Software\\GlimmerWizardTest" + std::to_string(GetCurrentProcessId());
        RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    // The handle is closed before the key is deleted. RegDeleteKeyA removes only a key without
    // subkeys, which is all this class creates.
    ~TestKey() {
        RegCloseKey(key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    }
    // Writes the bytes raw under the given type, so a test controls terminators and embedded zeros
    // directly.
    void Set(const char* name, DWORD type, const std::string& bytes) {
        RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

TEST(ReadRegistryString, StringsOnlyAsStoredAndEmptyOnEveryFailure) {
    TestKey key;
    // The empty value name sets the key's default value; the 15 bytes include the terminating
    // zero.
    key.Set("", REG_SZ, std::string("C:\\x\\flash.ocx\0", 15));
    key.Set("expand", REG_EXPAND_SZ, std::string("%TEMP%\\a.ocx\0", 13));
    key.Set("number", REG_DWORD, std::string("\x05\0\0\0", 4));
    // The stored data has a zero after "ab", so the reader is expected to stop there.
    key.Set("nul", REG_SZ, std::string("ab\0cd\0", 6));
    const std::string p = key.Path();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, p, ""), "C:\\x\\flash.ocx");
    // A leading backslash on the subkey path must give the same result as the plain path.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "\\" + p, ""), "C:\\x\\flash.ocx");
    // Expandable strings are expected back as stored, with %TEMP% left as it is.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, p, "expand"), "%TEMP%\\a.ocx");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, p, "nul"), "ab");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, p, "number"), "");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, p, "missing"), "");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, p + "\\missing", ""), "");
}

TEST(OpenUrl, OnlyAPlainWebAddressIsHandedToTheShell) {
    EXPECT_TRUE(IsPlainWebAddress(kDownloadAddress));
    // The download address is assembled at compile time from the SITE_HOST macro.
    EXPECT_EQ(std::string(kDownloadAddress), "http://" SITE_HOST "/go/player_2.0");
    // Only a lower-case web scheme with more after it passes. Quotes, spaces, newlines, other
    // schemes, local paths and an upper-case scheme are all refused.
    const std::map<std::string, bool> cases = {
        {"https://example.org/a?b=c", true},
        {"http://", false},
        {"file:///C:/windows/system32/calc.exe", false},
        {"C:\\windows\\notepad.exe", false},
        {"http://example.org/\" & calc", false},
        {"http://example.org/a b", false},
        {"http://example.org/a\nb", false},
        {"HTTP://example.org", false},
        {"", false},
    };
    for (const auto& [address, plain] : cases) EXPECT_EQ(IsPlainWebAddress(address), plain) << address;
}

constexpr char kServerKey[] = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";

// Loads the library at path, calls the named entry point with no arguments if it is exported, and
// unloads the library. Returns false when loading fails, when the entry is missing or when the
// call returns a failure HRESULT.
bool CallServer(const std::string& path, const char* entry) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
    const HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(module);
    return SUCCEEDED(hr);
}

// The window with our player: the detection movie carried by this program reports
// the player's version, whose major lands in DetectedFlashVersion and the label.
TEST(Detection, TheRegisteredPlayerReportsItsMajorVersion) {
    char display[64];
    // The test is skipped when DISPLAY is unset, because it needs windows shown.
    if (GetEnvironmentVariableA("DISPLAY", display, sizeof display) == 0) GTEST_SKIP() << "no display";
    const std::string server = test::HostPath(PLAYER_CONTROL_PATH);
    // The control is registered first so that DetectFlashControl finds it usable.
    ASSERT_TRUE(CallServer(server, "DllRegisterServer"));
    DetectFlashControl();
    EXPECT_TRUE(Module::FlashControlUsable);
    ui::App().Initialize();
    Module::LanguageIndex = 1;
    TfrmMain& w = ui::App().CreateForm<TfrmMain>();
    // The caption label gets its text before Show, so its width is settled when the version label
    // is placed beside it.
    w.lblFlashVerLabel.SetCaption(LoadText(4));
    w.Show();
    // The version arrives only while messages are processed, so messages are pumped for up to five
    // seconds until it appears.
    const DWORD until = GetTickCount() + 5000;
    while (Module::DetectedFlashVersion != "9" && GetTickCount() < until) {
        ui::App().ProcessMessages();
        Sleep(10);
    }
    EXPECT_EQ(Module::DetectedFlashVersion, "9");
    EXPECT_EQ(w.lblFlashVer.Caption(), "9");
    // The version label is expected 4 pixels to the right of the caption label's right edge.
    EXPECT_EQ(w.lblFlashVer.Left(), w.lblFlashVerLabel.Left() + w.lblFlashVerLabel.Width() + 4);
    // A second activation starts the detection afresh.
    ui::App().SetActiveForm(nullptr);
    ui::App().FormActivated(&w);
    EXPECT_EQ(Module::DetectedFlashVersion, "0");
    const DWORD again = GetTickCount() + 5000;
    while (Module::DetectedFlashVersion != "9" && GetTickCount() < again) {
        ui::App().ProcessMessages();
        Sleep(10);
    }
    EXPECT_EQ(Module::DetectedFlashVersion, "9");
    // The activation also gave the link the program's hand cursor, which the label
    // shows when the pointer is over it.
    EXPECT_EQ(w.lblLink.Cursor, 1);
    // Index 1 is the cursor given to the link; its hotspot is then checked.
    HCURSOR hand = ui::Screen::Cursor(1);
    ASSERT_NE(hand, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(hand, &info));
    // GetIconInfo creates mask and colour bitmaps that the caller must delete.
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    EXPECT_EQ(info.xHotspot, 6u);  // the fingertip
    // Clearing the cursor first means the later GetCursor check can only pass if the label's
    // WM_SETCURSOR handling set the hand cursor.
    SetCursor(nullptr);
    SendMessageA(w.lblLink.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(w.lblLink.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), hand);
    w.Hide();
    // Unregistering and detecting again must leave the control unusable. The language index is
    // then restored so that other tests see the default.
    CallServer(server, "DllUnregisterServer");
    DetectFlashControl();
    EXPECT_FALSE(Module::FlashControlUsable);
    Module::LanguageIndex = 0;
}

}  // namespace
}  // namespace updater
