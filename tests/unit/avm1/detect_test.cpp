// The updater's detection movie: frame 2 reads /:$version and reports it by FSCommand.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "script_fixture.h"

namespace {

using avm1test::Machine;

// Frame 2's DoAction body, byte for byte as the detection movie carries it (73 bytes).
const std::vector<std::uint8_t> kDetectionScript = {
    0x88, 0x29, 0x00, 0x04, 0x00,                                                       // ConstantPool, 4
    'v', 'e', 'r', 'z', 'e', 'P', 'r', 'e', 'h', 'r', 'a', 'v', 'a', 'c', 'e', 0x00,    // 0
    '/', ':', '$', 'v', 'e', 'r', 's', 'i', 'o', 'n', 0x00,                             // 1
    'F', 'S', 'C', 'o', 'm', 'm', 'a', 'n', 'd', ':', 0x00,                             // 2
    0x00,                                                                               // 3 ""
    0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01,                                           // Push c0 c1
    0x1C,                                                                               // GetVariable
    0x3C,                                                                               // DefineLocal
    0x96, 0x04, 0x00, 0x08, 0x02, 0x08, 0x00,                                           // Push c2 c0
    0x1C,                                                                               // GetVariable
    0x21,                                                                               // StringAdd
    0x96, 0x02, 0x00, 0x08, 0x03,                                                       // Push c3
    0x9A, 0x01, 0x00, 0x00,                                                             // GetURL2 flags 0
    0x07,                                                                               // Stop
    0x00,                                                                               // End
};

// What the updater does with the report: drop 4 characters, cut before the first
// character that is not numeric on its own.
std::string UpdaterMajor(std::string s) {
    // Text of 4 characters or fewer becomes empty. For example, "WIN 10,0,45,2" is cut to
    // "10,0,45,2", and the scan then stops at the comma, giving "10".
    s = s.size() > 4 ? s.substr(4) : std::string();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!base::IsNumeric(std::string_view(s).substr(i, 1))) return s.substr(0, i);
    return s;
}

// Any inserted or lost byte in the table changes this count.
TEST(Avm1Detection, ScriptIsTheMovieSize) { EXPECT_EQ(kDetectionScript.size(), 73u); }

TEST(Avm1Detection, ReportsOurVersionOnceAndStops) {
    Machine m(5);
    // Root is put on frame 2 of 2, where the detection script sits.
    m.host.root->total = 2;
    m.host.root->current = 2;
    // The script is run at version 5, the same version the machine was built with.
    EXPECT_EQ(m.vm.RunActions(avm1test::FakeHost::H(m.host.root), kDetectionScript, 5), avm1::RunResult::Ok);
    ASSERT_EQ(m.host.fscommands.size(), 1u);
    // The script joins "FSCommand:" with the version and sends it through GetURL2. The test
    // requires the host to get the bare version as the command and the empty window text as the
    // arguments.
    EXPECT_EQ(m.host.fscommands[0].first, std::string(avm1::kPlayerVersion));
    EXPECT_EQ(m.host.fscommands[0].second, "");
    EXPECT_TRUE(m.host.urls.empty()) << "an FSCommand is never a navigation";
    // The Stop action at the end of the script must clear the root's playing flag.
    EXPECT_FALSE(m.host.root->playing);
    // The script's local went onto the timeline (no function around it).
    EXPECT_EQ(m.vm.ToString(m.vm.GetVariable(avm1test::FakeHost::H(m.host.root), "verzePrehravace")),
              std::string(avm1::kPlayerVersion));
}

TEST(Avm1Detection, VersionStringHasThePlatformForm) {
    const std::string v(avm1::kPlayerVersion);
    // At least "WIN " and one digit.
    ASSERT_GE(v.size(), 5u);
    EXPECT_EQ(v.substr(0, 4), "WIN ");
    int numbers = 0;
    std::size_t start = 4;
    // Splits the text after "WIN " at each comma. Every part must be a non-empty run of digits,
    // and there must be exactly four parts, like "WIN 10,0,45,2".
    while (start <= v.size()) {
        const auto comma = v.find(',', start);
        const std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        EXPECT_FALSE(part.empty());
        for (char c : part) EXPECT_TRUE(c >= '0' && c <= '9') << v;
        ++numbers;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    EXPECT_EQ(numbers, 4);
}

TEST(Avm1Detection, UpdaterRuleGivesAMajorThatOldMoviesAccept) {
    Machine m(5);
    // The root's frame counters are left at their defaults, since the script reads no frame.
    m.vm.RunActions(avm1test::FakeHost::H(m.host.root), kDetectionScript, 5);
    ASSERT_EQ(m.host.fscommands.size(), 1u);
    const std::string major = UpdaterMajor(m.host.fscommands[0].first);
    // Whatever the full version text is, the updater's cut must give exactly "9", and that must
    // fall in 4..10.
    EXPECT_EQ(major, "9");
    const int n = base::StrToInt(major);
    EXPECT_GE(n, 4);
    EXPECT_LE(n, 10);
    // The rule itself on the reports the updater's own edge cases name.
    EXPECT_EQ(UpdaterMajor("WIN 10,0,45,2"), "10");
    // "WIN " alone leaves nothing after the cut. In "WIN x9" the scan stops at index 0, because
    // 'x' is not numeric, so the 9 is never reached.
    EXPECT_EQ(UpdaterMajor("WIN "), "");
    EXPECT_EQ(UpdaterMajor("WIN x9"), "");
}

TEST(Avm1Detection, AssemblerWritesTheSameBytes) {
    // The text form names pool entries as c:N. Matching the hand-written table checks the
    // assembler and the table against each other.
    const auto bytes = avm1asm::Assemble(R"(
        constants "verzePrehravace" "/:$version" "FSCommand:" ""
        push c:0 c:1
        getvariable
        definelocal
        push c:2 c:0
        getvariable
        stringadd
        push c:3
        geturl2
        stop
    )");
    EXPECT_EQ(bytes, kDetectionScript);
}

TEST(Avm1Detection, VersionReadsEveryWay) {
    Machine m(6);
    // A child of root at depth 1, so the slash path can also be read from a timeline other than
    // root.
    m.host.NewClip(m.host.root, "inner", 1);
    // Four routes from root: the slash path, the dot path through _root, the bare name, and
    // getVersion with 0 arguments. Each must trace the same version.
    m.Run(R"(
        push "/:$version"
        getvariable
        trace
        push "_root.$version"
        getvariable
        trace
        push "$version"
        getvariable
        trace
        push 0 "getVersion"
        callfunction
        trace
    )");
    // The same slash path, run with the inner clip as the script's target, must still reach the
    // version.
    m.Run(R"(
        push "/:$version"
        getvariable
        trace
    )", m.host.Find(m.host.root, "inner"));
    const std::string v(avm1::kPlayerVersion);
    // Five lines: four from root and one from the inner clip.
    EXPECT_EQ(m.Traces(), v + "\n" + v + "\n" + v + "\n" + v + "\n" + v);
}

}  // namespace
