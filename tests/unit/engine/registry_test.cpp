/*
 * Tests the registry and file helpers behind the Flash control check. A TestKey gives each test a
 * fresh key tree under HKEY_CURRENT_USER, named by process id, and the helpers are called with
 * that key as their root. ReadRegistryValue turns each value type into a kind and a text,
 * FlashControlFileRegistered needs the default value of one of two keys to name an existing file,
 * and FileExists tells files from folders and missing paths. One test writes to HKEY_CLASSES_ROOT
 * itself and removes its key afterwards.
 */
#include "engine/registry_value.h"
#include "engine/side_files.h"
#include "engine/startup.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Kind = engine::RegistryValue::Kind;

// A private key tree under HKEY_CURRENT_USER, removed at the end.
class TestKey {
public:
    // The process id in the key name keeps test processes running at the same time from sharing
    // one tree.
    TestKey() : path_("Software\\GlimmerframeTest\\" + std::to_string(::GetCurrentProcessId())) {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr);
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;
    // Closes the handle first, then removes the tree and the key itself so no test values stay in
    // the user's registry.
    ~TestKey() {
        ::RegCloseKey(root_);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        ::RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    }
    HKEY Root() const { return root_; }
    // Creates the subkey if needed and sets one value; an empty name writes the key's default
    // value.
    void Set(const std::string& key, const std::string& name, DWORD type, const void* data, DWORD size) {
        HKEY k = nullptr;
        ::RegCreateKeyExA(root_, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        ::RegSetValueExA(k, name.empty() ? nullptr : name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
        ::RegCloseKey(k);
    }
    void SetText(const std::string& key, const std::string& name, const std::string& text, DWORD type = REG_SZ) {
        // The size includes the terminating NUL, as string values are stored with it.
        Set(key, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    void Remove(const std::string& key) { ::RegDeleteTreeA(root_, key.c_str()); }

private:
    std::string path_;
    HKEY root_ = nullptr;
};

TEST(ReadRegistryValue, GivesEachValueTypeAsItsRulesSay) {
    TestKey key;
    // 0xFFFFFFFE is stored as a DWORD so the test can see it read back as the signed number -2.
    const DWORD number = 0xFFFFFFFEu;
    const unsigned long long qword = 5;
    const char bytes[] = {'C', ':', '\\', 'a', 'b'};
    const char multi[] = "one\0two\0";
    key.SetText("k", "", "C:\\default.ocx");
    key.SetText("k", "sz", "C:\\x.ocx");
    key.SetText("k", "expand", "%SystemRoot%\\x.ocx", REG_EXPAND_SZ);
    key.Set("k", "dword", REG_DWORD, &number, sizeof number);
    key.Set("k", "binary", REG_BINARY, bytes, sizeof bytes);
    key.Set("k", "multi", REG_MULTI_SZ, multi, sizeof multi);
    key.Set("k", "qword", REG_QWORD, &qword, sizeof qword);
    key.Set("k", "none", REG_NONE, bytes, sizeof bytes);

    struct Case {
        const char* key;
        const char* name;
        Kind kind;
        std::string text;
    };
    // Plain and expandable strings and binary bytes come back as text, with %SystemRoot% left
    // unexpanded; a DWORD becomes a signed number whose text is its digits; multi-strings, QWORDs,
    // REG_NONE, missing values and missing keys are all Empty.
    const Case cases[] = {
        {"k", "", Kind::Text, "C:\\default.ocx"},
        {"\\k", "", Kind::Text, "C:\\default.ocx"},  // a leading backslash names the same key
        {"k", "sz", Kind::Text, "C:\\x.ocx"},
        {"k", "expand", Kind::Text, "%SystemRoot%\\x.ocx"},
        {"k", "dword", Kind::Number, "-2"},
        {"k", "binary", Kind::Text, "C:\\ab"},
        {"k", "multi", Kind::Empty, ""},
        {"k", "qword", Kind::Empty, ""},
        {"k", "none", Kind::Empty, ""},
        {"k", "missing", Kind::Empty, ""},
        {"nokey", "", Kind::Empty, ""},
    };
    for (const auto& c : cases) {
        auto value = engine::ReadRegistryValue(key.Root(), c.key, c.name);
        EXPECT_EQ(value.kind, c.kind) << c.key << " " << c.name;
        EXPECT_EQ(value.AsText(), c.text) << c.key << " " << c.name;
    }
    EXPECT_EQ(engine::ReadRegistryValue(key.Root(), "k", "dword").number, -2);
}

TEST(FlashControlFileRegistered, NeedsAnExistingFileUnderTheFirstKeyOrElseTheSecond) {
    TempDir dir;
    const std::string control = dir.File("control.ocx");
    WriteFileText(control, "MZ");
    ::CreateDirectoryA(dir.File("folder.ocx").c_str(), nullptr);
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    // The same existing file, named through an environment variable.
    ::SetEnvironmentVariableA("GLIMMER_TEST_DIR", dir.Path().c_str());
    const std::string unexpanded = "%GLIMMER_TEST_DIR%\\control.ocx";
    const std::string key1 = std::string(engine::kFlashKey1).substr(1);
    const std::string key2 = std::string(engine::kFlashKey2).substr(1);

    struct Case {
        const char* what;
        const char* first;   // nullptr: no key
        const char* second;
        DWORD firstType;
        bool registered;
    };
    const std::string missing = dir.File("gone.ocx");
    const std::string folder = dir.File("folder.ocx");
    const Case cases[] = {
        {"no keys", nullptr, nullptr, REG_SZ, false},
        {"first names a missing file", missing.c_str(), nullptr, REG_SZ, false},
        {"first names a directory", folder.c_str(), nullptr, REG_SZ, false},
        {"first is an unexpanded reference", unexpanded.c_str(), nullptr, REG_EXPAND_SZ, false},
        {"first empty, second valid", "", control.c_str(), REG_SZ, true},
        {"first missing file, second valid", missing.c_str(), control.c_str(), REG_SZ, true},
        {"first valid", control.c_str(), nullptr, REG_SZ, true},
        {"first valid, second broken", control.c_str(), missing.c_str(), REG_SZ, true},
        {"second names a directory", nullptr, folder.c_str(), REG_SZ, false},
    };
    // Each case gets its own fresh TestKey, so keys from one case never reach the next. The first
    // key decides when its value names an existing file; otherwise the second is tried, and a
    // folder or a missing file never counts.
    for (const auto& c : cases) {
        TestKey key;
        if (c.first) key.SetText(key1, "", c.first, c.firstType);
        if (c.second) key.SetText(key2, "", c.second);
        EXPECT_EQ(engine::FlashControlFileRegistered(key.Root()), c.registered) << c.what;
    }
    // The expanded form of the same reference is accepted: the test above failed
    // only because nothing expands it.
    char expanded[MAX_PATH];
    ::ExpandEnvironmentStringsA(unexpanded.c_str(), expanded, MAX_PATH);
    EXPECT_TRUE(engine::FileExists(expanded));

    // A number is turned into its digits and names no file.
    TestKey key;
    // A DWORD value reads as the text "7", which names no existing file.
    DWORD n = 7;
    key.Set(key1, "", REG_DWORD, &n, sizeof n);
    EXPECT_FALSE(engine::FlashControlFileRegistered(key.Root()));
}

// The real test reads HKEY_CLASSES_ROOT; the test prefix is private, so a key
// written there for a moment is harmless.
TEST(IsFlashControlRegistered, ReadsTheClassesRoot) {
    TempDir dir;
    const std::string control = dir.File("control.ocx");
    WriteFileText(control, "MZ");
    const std::string key1 = std::string(engine::kFlashKey1).substr(1);
    HKEY existing = nullptr;
    // Skipping when the key already exists keeps the test from overwriting or deleting a real
    // registration.
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key1.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        ::RegCloseKey(existing);
        GTEST_SKIP() << "a control is registered under the first class id in this prefix";
    }
    HKEY k = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, key1.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(control.c_str()),
                     static_cast<DWORD>(control.size() + 1));
    ::RegCloseKey(k);
    engine::IsFlashControlRegistered();
    // The result lands in the FlashRegistered global, so it is read before the key is removed and
    // checked only after the cleanup has run.
    bool withKey = engine::FlashRegistered;
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{1171A62F-05D2-11D1-83FC-00A0C9089C5A}");
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1171A62F-05D2-11D1-83FC-00A0C9089C5A}");
    EXPECT_TRUE(withKey);
}

TEST(FileExists, CountsFilesOnly) {
    TempDir dir;
    WriteFileText(dir.File("a.c1"), "x");
    EXPECT_TRUE(engine::FileExists(dir.File("a.c1")));
    EXPECT_FALSE(engine::FileExists(dir.Path()));
    EXPECT_FALSE(engine::FileExists(dir.File("b.c1")));
    EXPECT_FALSE(engine::FileExists(""));
}

}  // namespace
