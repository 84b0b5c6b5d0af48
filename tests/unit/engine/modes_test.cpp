/*
 * Checks two engine helpers against fixed tables: how a command-line argument picks the engine
 * mode (and, for the saver mode, whether a version is read), and how EngineRandom draws values in
 * a signed range. Every mode case goes through ModeFromArgument, and SaverReadsVersion is asked
 * only for cases that land on Saver. The random tests rely on every EngineRandom starting from the
 * same state, so two fresh objects must give identical draws.
 */
#include "engine/modes.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using engine::EngineMode;

struct ModeCase {
    const char* arg;
    EngineMode mode;
    bool readsVersion;
};

TEST(ModeFromArgument, FirstOneOrTwoCharactersDecideInTestOrder) {
    // At most one leading '/' or '-' is skipped, and the next letter, in either case, picks the
    // mode, so "apple" is a password change and "config" opens settings. An empty argument means
    // settings. Anything else, including a leading space, a backslash or a doubled switch
    // character, falls to Saver, and only the 's' letter reads the version.
    const ModeCase cases[] = {
        {"/p", EngineMode::Preview, false},        {"-P", EngineMode::Preview, false},
        {"P", EngineMode::Preview, false},         {"preview", EngineMode::Preview, false},
        {"/p:1234", EngineMode::Preview, false},   {"/a", EngineMode::PasswordChange, false},
        {"-A", EngineMode::PasswordChange, false}, {"apple", EngineMode::PasswordChange, false},
        {"/c", EngineMode::Settings, false},       {"/c:1234", EngineMode::Settings, false},
        {"-C", EngineMode::Settings, false},       {"config", EngineMode::Settings, false},
        {"", EngineMode::Settings, false},         {"/s", EngineMode::Saver, true},
        {"-S", EngineMode::Saver, true},           {"s", EngineMode::Saver, true},
        {"Saver", EngineMode::Saver, true},        {"/S extra", EngineMode::Saver, true},
        {"x", EngineMode::Saver, false},           {"/x", EngineMode::Saver, false},
        {"/", EngineMode::Saver, false},           {"-", EngineMode::Saver, false},
        {" /s", EngineMode::Saver, false},         {"\\s", EngineMode::Saver, false},
        {"//c", EngineMode::Saver, false},         {"-/p", EngineMode::Saver, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::ModeFromArgument(c.arg), c.mode) << '"' << c.arg << '"';
        if (c.mode == EngineMode::Saver) {
            EXPECT_EQ(engine::SaverReadsVersion(c.arg), c.readsVersion) << c.arg;
        }
    }
}

TEST(EngineRandom, DrawsStayInRangeIncludingZeroAndNegativeRanges) {
    engine::EngineRandom random;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(random.Draw(0), 0);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = random.Draw(5);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 5);
        seen.insert(v);
        int n = random.Draw(-5);
        EXPECT_GE(n, -5);
        EXPECT_LT(n, 0);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 10u);  // every value of both ranges turns up
    EXPECT_EQ(random.Draw(1), 0);
    EXPECT_EQ(random.Draw(-1), -1);
}

TEST(EngineRandom, IsNeverSeededSoEveryRunDrawsTheSameSequence) {
    engine::EngineRandom a, b;
    std::vector<int> first, second;
    for (int i = 0; i < 20; ++i) {
        first.push_back(a.Draw(671));
        second.push_back(b.Draw(671));
    }
    EXPECT_EQ(first, second);
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 10u);  // and it does move
}

}  // namespace
