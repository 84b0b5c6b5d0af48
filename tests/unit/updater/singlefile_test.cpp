/*
 * Tests reading of the scrambled single-file layout. Descramble turns three-digit groups back into
 * bytes by subtracting offsets from a nine-step cycle, modulo 256. FindDirectoryEntry picks an
 * entry of the form ">start;end|" out of a directory. EmbeddedFlashRequirement applies both to a
 * ByteSource to produce a version text. When the layout cannot be read it falls back to "7", and
 * when entry 19's range is empty or reversed it gives "". singlefile::Build writes fixture files
 * whose options each break one part, and MemorySource serves those bytes from memory.
 */
#include "updater/singlefile.h"

#include <gtest/gtest.h>

#include "singlefile_writer.h"

namespace updater {
namespace {

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::optional<std::string> ReadAt(std::int64_t offset, std::size_t length) override {
        // A read that crosses the end fails rather than being cut short, which is what makes the
        // short-file cases fall back to the default.
        if (offset < 0 || static_cast<std::size_t>(offset) + length > bytes_.size()) return std::nullopt;
        return bytes_.substr(static_cast<std::size_t>(offset), length);
    }

private:
    std::string bytes_;
};

// Hands the reader's own cycle to the writer so that both sides scramble alike.
const singlefile::Cycle& Cycle() { return kScrambleCycle; }

TEST(Descramble, GroupsOfThreeWithTheCycleRestartingAtTheTenth) {
    const std::string plain = "0123456789";  // ten characters: the tenth uses offset 1 again
    const std::string scrambled = singlefile::Scramble(plain, Cycle());
    // Three digits per byte: 10 bytes give 30 characters.
    ASSERT_EQ(scrambled.size(), 30u);
    EXPECT_EQ(Descramble(scrambled), plain);
    // The tenth group decodes with the first offset: shifting it by the ninth breaks it.
    std::string tenth = scrambled.substr(27, 3);
    // Each group holds the byte plus its offset, so subtracting the first offset from group ten
    // gives back '9'.
    EXPECT_EQ(std::stoi(tenth) - kScrambleCycle[0], '9');
}

TEST(Descramble, IgnoresATrailingPartialGroup) {
    // The six digits for "ab" plus a lone "9" make seven characters; the last one is no full
    // group.
    const std::string scrambled = singlefile::Scramble("ab", Cycle()) + "9";
    ASSERT_EQ(scrambled.size(), 7u);
    EXPECT_EQ(Descramble(scrambled), "ab");
    // Five characters hold one whole group and two spare digits, so only "a" comes back; a partial
    // group yields an empty success, not a failure.
    EXPECT_EQ(Descramble(scrambled.substr(0, 5)), "a");
    EXPECT_EQ(Descramble("12"), "");
    EXPECT_EQ(Descramble(""), "");
}

TEST(Descramble, WrapsBelowZeroAndAboveTheByte) {
    // Value 0 less the first offset wraps to the top of the range.
    const auto low = Descramble("000");
    ASSERT_TRUE(low);
    EXPECT_EQ(static_cast<unsigned char>((*low)[0]), static_cast<unsigned char>(256 - kScrambleCycle[0]));
    const auto high = Descramble("999");
    ASSERT_TRUE(high);
    // Values above the byte wrap by masking: 999 less the offset, keeping only the low eight bits.
    EXPECT_EQ(static_cast<unsigned char>((*high)[0]), static_cast<unsigned char>((999 - kScrambleCycle[0]) & 0xFF));
}

TEST(Descramble, FailsOnAGroupThatIsNoNumber) {
    // One bad group fails the whole string, even after a good group "065".
    EXPECT_FALSE(Descramble("0651x2"));
    EXPECT_FALSE(Descramble("abc"));
    EXPECT_FALSE(Descramble(singlefile::Scramble("ok", Cycle()) + "--1"));
}

std::string Directory(int entries, const std::string& between = "") {
    std::string dir;
    // Entry i reads ">100i;100i+5|" with `between` placed before it, so entry 19 is ">1900;1905|".
    for (int i = 1; i <= entries; ++i) dir += between + ">" + std::to_string(100 * i) + ";" + std::to_string(100 * i + 5) + "|";
    return dir;
}

TEST(DirectoryWalk, FindsTheNineteenthEntry) {
    auto entry = FindDirectoryEntry(Directory(19));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->start, 1900);
    EXPECT_EQ(entry->end, 1905);
    // Text before '>' and entries past the nineteenth do not change the result.
    entry = FindDirectoryEntry(Directory(25, "junk"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->start, 1900);
}

TEST(DirectoryWalk, RejectsShortOrBrokenDirectories) {
    EXPECT_FALSE(FindDirectoryEntry(Directory(18)));
    EXPECT_FALSE(FindDirectoryEntry(""));
    std::string broken = Directory(19);
    // Breaking entry 5 fails the walk, so earlier entries are parsed as numbers and not merely
    // skipped.
    broken.replace(broken.find(">500;"), 5, ">5x0;");
    EXPECT_FALSE(FindDirectoryEntry(broken));
    // An entry whose ';' comes before its '>' has no start.
    EXPECT_FALSE(FindDirectoryEntry(";1|" + Directory(19)));
    // Without '>' the start is everything before the ';'.
    std::string plain;
    for (int i = 1; i <= 19; ++i) plain += std::to_string(i) + ";" + std::to_string(i + 1) + "|";
    EXPECT_FALSE(FindDirectoryEntry(plain));  // "2|2" is no number
    // The second argument selects the entry, so a single entry is enough when asking for entry 1.
    EXPECT_TRUE(FindDirectoryEntry("1;2|", 1));
    EXPECT_FALSE(FindDirectoryEntry(">1;2", 1));  // no '|': end is empty
}

// A 1002-byte prefix starting with "MZ", which Build places ahead of the appended data.
std::string Program() { return std::string("MZ") + std::string(1000, 'p'); }

std::string Build(const singlefile::Options& options) {
    return singlefile::Build(Program(), options, Cycle());
}

// Default blocks for the given version make a readable file whose entry 19 carries that text.
singlefile::Options Good(const std::string& version = "10") {
    singlefile::Options o;
    o.blocks = singlefile::DefaultBlocks(version);
    return o;
}

// Each case breaks one option of an otherwise valid file. "7" is the fallback for an unreadable
// layout, and "" results when entry 19 is readable but empty or reversed.
TEST(EmbeddedFlashRequirement, FixturesOfEveryKind) {
    struct Case {
        const char* name;
        singlefile::Options options;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", Good("10"), "10"});
    // The version text is returned as stored, with no trimming or checking.
    cases.push_back({"unchanged text", Good(" 9x"), " 9x"});
    {
        auto o = Good();
        o.separator = "~~";
        cases.push_back({"text between entries", o, "10"});
    }
    {
        auto o = Good();
        o.offsetText = "00000065230abcd";
        cases.push_back({"letters in the offset", o, "7"});
    }
    {
        auto o = Good();
        o.offsetText = "000000652303.50";
        cases.push_back({"offset with a fraction", o, "7"});
    }
    {
        auto o = Good();
        o.offsetText = "999999999999999";
        cases.push_back({"offset beyond the file", o, "7"});
    }
    {
        auto o = Good();
        // Offset 10 points into the program bytes, which do not descramble into entries.
        o.offsetText = "000000000000010";
        cases.push_back({"directory not descrambling to entries", o, "7"});
    }
    {
        auto o = Good();
        o.blocks.pop_back();
        cases.push_back({"eighteen entries", o, "7"});
    }
    {
        auto o = Good();
        o.entry19 = std::make_pair(700000, 700000);
        cases.push_back({"entry 19 empty", o, ""});
    }
    {
        auto o = Good();
        o.entry19 = std::make_pair(700000, 699000);
        cases.push_back({"entry 19 backwards", o, ""});
    }
    {
        auto o = Good();
        o.entry19 = std::make_pair(652400, 99999999);
        cases.push_back({"entry 19 beyond the end", o, "7"});
    }
    {
        auto o = Good();
        o.entry19 = std::make_pair(-3, 3);
        cases.push_back({"entry 19 before the start", o, "7"});
    }
    {
        auto o = Good();
        o.rawEntry19 = "01x012";
        cases.push_back({"entry 19 not a number", o, "7"});
    }
    {
        auto o = Good();
        // Cutting two characters loses the final '|', so entry 19's end is empty, as in the bare
        // ">1;2" case.
        o.truncateBy = 2;
        cases.push_back({"directory cut before its last bar", o, "7"});
    }
    for (auto& c : cases) {
        MemorySource file(Build(c.options));
        EXPECT_EQ(EmbeddedFlashRequirement(file), c.expected) << c.name;
    }
}

TEST(EmbeddedFlashRequirement, ShortFilesGiveTheDefault) {
    std::string whole = Build(Good("10"));
    // Files too short to hold the offset field, including one byte short of it, give the default.
    for (std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{652302}}) {
        MemorySource file(whole.substr(0, size));
        EXPECT_EQ(EmbeddedFlashRequirement(file), "7") << size;
    }
    MemorySource exact(whole.substr(0, 652303));  // offset readable, directory beyond the end
    EXPECT_EQ(EmbeddedFlashRequirement(exact), "7");
}

TEST(EmbeddedFlashRequirement, WrongCycleReadsWrongly) {
    ScrambleCycle other = kScrambleCycle;
    // Shifting one offset corrupts every ninth byte, so the directory or text no longer reads as
    // built.
    other[0] = static_cast<std::uint8_t>(other[0] + 1);
    MemorySource file(Build(Good("10")));
    EXPECT_NE(EmbeddedFlashRequirement(file, other), "10");
}

}  // namespace
}  // namespace updater
