/*
 * Tests the language string tables. LoadText(n) returns text n from the set chosen by
 * Module::LanguageIndex, whose stored ids are 1000 times the set plus n, as RawString checks.
 * RawString reads those blocks directly, bypassing LoadText. LanguageIndex is shared static state,
 * so the fixture resets it to 0 after each test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "updater/logic.h"
#include "updater/module.h"

namespace updater {
namespace {

class Texts : public ::testing::Test {
protected:
    void TearDown() override { Module::LanguageIndex = 0; }
};

// A string as stored in the table, read from its block directly.
std::wstring RawString(UINT id, LANGID language) {
    HMODULE module = GetModuleHandleA(nullptr);
    // Type 6 is RT_STRING, and each block holds 16 strings under block id id/16+1; id 2017, for
    // example, is block 127, slot 1.
    HRSRC res = FindResourceExA(module, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(id / 16 + 1), language);
    if (!res) return L"<no block>";
    const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(module, res)));
    // Each entry is a WCHAR count followed by that many characters, so stepping count+1 skips one
    // string.
    for (UINT i = 0; i < id % 16; ++i) p += *p + 1;
    return std::wstring(p + 1, *p);
}

TEST_F(Texts, EverySetHoldsTextsZeroToTwentyOne) {
    // Each set's text 0 is its own language name, written in UTF-8 and widened at comparison.
    const char* names[] = {"English", "\xC4\x8C" "e\xC5\xA1tina", "Nederlands"};
    for (int set = 1; set <= 3; ++set) {
        Module::LanguageIndex = set;
        for (int n = 0; n <= 21; ++n) EXPECT_FALSE(LoadText(n).empty()) << set << "/" << n;
        EXPECT_EQ(LoadText(22), "");
        // Numbers outside 0..21 give an empty text.
        EXPECT_EQ(LoadText(-1), "");
        // The blocks carry the Czech resource language only, whatever the set.
        for (int n = 0; n <= 21; ++n) {
            const UINT id = static_cast<UINT>(1000 * set + n);
            EXPECT_NE(RawString(id, MAKELANGID(LANG_CZECH, SUBLANG_DEFAULT)), L"<no block>") << id;
            EXPECT_EQ(RawString(id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), L"<no block>") << id;
        }
        // 0x0405 is MAKELANGID(LANG_CZECH, SUBLANG_DEFAULT), the only language the blocks are
        // stored under.
        const std::wstring name = RawString(static_cast<UINT>(1000 * set), 0x0405);
        wchar_t expected[32];
        MultiByteToWideChar(CP_UTF8, 0, names[set - 1], -1, expected, 32);
        EXPECT_EQ(name, expected);
    }
}

TEST_F(Texts, EnglishAndDutchByNumber) {
    Module::LanguageIndex = 1;
    EXPECT_EQ(LoadText(1), "Continue");
    EXPECT_EQ(LoadText(4), "Adobe Flash Player ActiveX component version detected: ");
    EXPECT_EQ(LoadText(12), "up to date");
    EXPECT_EQ(LoadText(13), "outdated");
    EXPECT_EQ(LoadText(14), "successful");
    EXPECT_EQ(LoadText(15), "failed: access denied");
    Module::LanguageIndex = 3;
    EXPECT_EQ(LoadText(1), "Volgende");
    EXPECT_EQ(LoadText(12), "Up to date");
    EXPECT_EQ(LoadText(15), "Mislukt: Toegang geweigerd");
}

TEST_F(Texts, ForumAddressFromTheSiteHost) {
    const std::string forum = std::string(SITE_HOST) + "/forum";
    Module::LanguageIndex = 1;
    // 22 is the length of " to resolve the issue.", so the forum address must sit right before it
    // at the end.
    EXPECT_EQ(LoadText(17).substr(LoadText(17).size() - forum.size() - 22), forum + " to resolve the issue.");
    EXPECT_NE(LoadText(21).find("forum at " + forum + " to resolve"), std::string::npos);
    Module::LanguageIndex = 3;
    EXPECT_NE(LoadText(17).find("forum (" + forum + ") om"), std::string::npos);
    EXPECT_NE(LoadText(21).find("forum (" + forum + ") om"), std::string::npos);
    // Czech: the address ends text 17 with a full stop and text 21 inside parentheses.
    const std::wstring wforum(forum.begin(), forum.end());
    const std::wstring cz17 = RawString(2017, 0x0405);
    const std::wstring cz21 = RawString(2021, 0x0405);
    EXPECT_EQ(cz17.substr(cz17.size() - wforum.size() - 1), wforum + L".");
    EXPECT_EQ(cz21.substr(cz21.size() - wforum.size() - 2), L"(" + wforum + L")");
}

TEST_F(Texts, CzechArrivesInTheAnsiCodePage) {
    // The stored text is proper Unicode, so the ANSI call gives cp1250 bytes under a
    // Central European code page.
    EXPECT_EQ(RawString(2001, 0x0405), L"Pokra\u010Dovat");
    // The byte checks below hold only under code page 1250, where č is 0xE8.
    if (GetACP() != 1250) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1250 (run under LANG=cs_CZ.UTF-8)";
    Module::LanguageIndex = 2;
    EXPECT_EQ(LoadText(1), "Pokra\xE8ovat");
    EXPECT_EQ(LoadText(0), "\xC8" "e\x9Atina");
}

TEST_F(Texts, SelectLanguageFollowsTheUserLanguage) {
    SelectLanguage();
    // Only agreement with LanguageIndexFor is checked; any user language must still load a text 0.
    EXPECT_EQ(Module::LanguageIndex, LanguageIndexFor(GetUserDefaultLangID()));
    EXPECT_FALSE(LoadText(0).empty());
}

}  // namespace
}  // namespace updater
