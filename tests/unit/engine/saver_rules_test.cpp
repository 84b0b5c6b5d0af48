/*
 * Table tests for the decision functions that steer a running saver: whether to switch the display
 * mode, which keys, mouse moves and movie commands end the saver, and how the switch texts from
 * the settings are read. Each function takes the switch text as it stands, and the tables fix the
 * rule that only the exact text "1" or "0" has its special meaning; padded, doubled or other text
 * falls to the default.
 */
#include "engine/saver_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ModeCase {
    int targetWidth, targetHeight;
    const char* flag;
    bool change;
};

// A change is wanted when the target is smaller than the screen in width or height, and the flag
// blocks it only when it is exactly "0". So 1280 x 600 changes (600 < 768), while 1024 x 768 and
// 1280 x 1024 do not.
TEST(WantsDisplayModeChange, OneLargerDirectionSufficesAndOnlyExactZeroForbids) {
    // The test screen is 1024 x 768.
    const ModeCase cases[] = {
        {800, 600, "1", true},     {1024, 600, "1", true},    {800, 768, "1", true},
        {1024, 768, "1", false},   {1280, 1024, "1", false},  {1280, 600, "1", true},
        {0, 0, "", true},          // a short file: nothing read, no flag
        {800, 600, "0", false},    {0, 0, "0", false},        {800, 600, " 0", true},
        {800, 600, "00", true},    {800, 600, "0 ", true},    {-5, -5, "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::WantsDisplayModeChange(1024, 768, c.targetWidth, c.targetHeight, c.flag), c.change)
            << c.targetWidth << "x" << c.targetHeight << " flag '" << c.flag << "'";
    EXPECT_FALSE(engine::WantsDisplayModeChange(800, 600, 1024, 768, "1"));
}

struct KeyCase {
    unsigned key;
    const char* exitOnKeyb;
    bool hookEnds;
    bool windowEnds;
};

TEST(KeyRules, EscAlwaysEndsTheSwitchOpensTheRestAndTheHookExemptsAlt) {
    constexpr unsigned kShift = 16, kA = 'A', kSpace = 32, kF1 = 112;
    // Esc (27) ends the saver whatever the switch says. Other keys need the switch to be exactly
    // "1", and key 18 then still ends the window but not the hook.
    const KeyCase cases[] = {
        {27, "1", true, true},      {27, "0", true, true},      {27, "yes", true, true},   {27, "", true, true},
        {kShift, "1", true, true},  {kShift, "0", false, false}, {kShift, " 1", false, false},
        {18, "1", false, true},     {18, "0", false, false},    {18, "txtExitOnKeyb", false, false},
        {kA, "1", true, true},      {kA, "0", false, false},    {kA, "", false, false},
        {kSpace, "1", true, true},  {kF1, "1", true, true},     {kF1, "11", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::HookKeyEnds(c.key, c.exitOnKeyb), c.hookEnds) << c.key << " '" << c.exitOnKeyb << "'";
        EXPECT_EQ(engine::WindowKeyEnds(c.key, c.exitOnKeyb), c.windowEnds) << c.key << " '" << c.exitOnKeyb << "'";
    }
}

TEST(MouseRules, OnlyExactOneParksAndOnlyExactZeroSwitchesThePollOff) {
    struct {
        const char* text;
        bool parks, active;
    } const cases[] = {
        {"1", true, true}, {"0", false, false}, {"", false, true}, {"txtExitOnMouse", false, true},
        {" 1", false, true}, {"0 ", false, true}, {"01", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::ParksCursor(c.text), c.parks) << "'" << c.text << "'";
        EXPECT_EQ(engine::MouseRulesActive(c.text), c.active) << "'" << c.text << "'";
    }
    EXPECT_FALSE(engine::CursorLeftReference(0, 0, 0, 0));
    EXPECT_TRUE(engine::CursorLeftReference(1, 0, 0, 0));
    EXPECT_TRUE(engine::CursorLeftReference(0, 1, 0, 0));
    EXPECT_TRUE(engine::CursorLeftReference(-1, -1, 0, 0));
}

TEST(MouseRules, MovesOfThreePixelsKeepTheSaverFourEndIt) {
    struct {
        int x, y;
        bool ends;
    } const cases[] = {
        {100, 100, false}, {103, 100, false}, {97, 103, false}, {103, 97, false},
        {104, 100, true},  {96, 100, true},   {100, 104, true}, {100, 96, true},
        {INT32_MAX, 100, true}, {INT32_MIN, 100, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::MoveIsFarEnough(c.x, c.y, 100, 100), c.ends) << c.x << "," << c.y;
    EXPECT_TRUE(engine::MoveIsFarEnough(INT32_MIN, 0, INT32_MAX, 0));
}

// The command must be exactly lower-case "quit"; the switch turns it off only when it is exactly
// "0".
TEST(FsCommandEnds, ExactQuitUnlessTheSwitchIsExactlyZero) {
    struct {
        const char* command;
        const char* exitOnFsCommand;
        bool ends;
    } const cases[] = {
        {"quit", "1", true},  {"quit", "0", false}, {"quit", "txtExitOnFScmd", true}, {"quit", "", true},
        {"quit", " 0", true}, {"Quit", "1", false}, {"QUIT", "1", false},             {"quit ", "1", false},
        {"", "1", false},     {"fullscreen", "1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::FsCommandEnds(c.command, c.exitOnFsCommand), c.ends)
            << "'" << c.command << "' with '" << c.exitOnFsCommand << "'";
}

}  // namespace
