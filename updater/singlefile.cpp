/*
 * Recovers a single-file screensaver's required Flash version. It reads a 15-digit offset at a
 * fixed position, descrambles the directory running from there to the file's end, finds entry 19's
 * byte range in it and descrambles that block. Each step checks its input and falls back to "7".
 */
#include "updater/singlefile.h"

#include "base/text.h"

namespace updater {

#ifndef GLIMMER_SCRAMBLE_CYCLE
#error "GLIMMER_SCRAMBLE_CYCLE must name the nine scramble offsets"
#endif
const ScrambleCycle kScrambleCycle = {GLIMMER_SCRAMBLE_CYCLE};

std::optional<std::string> Descramble(std::string_view text, const ScrambleCycle& cycle) {
    const std::size_t groups = text.size() / 3;
    std::string plain;
    plain.reserve(groups);
    for (std::size_t k = 0; k < groups; ++k) {
        const auto value = base::TryStrToInt(text.substr(3 * k, 3));
        if (!value) return std::nullopt;
        // Subtracting and masking to 8 bits wraps: group "005" with an offset of 10 gives code
        // 251.
        const auto code = static_cast<std::uint32_t>(*value - cycle[k % cycle.size()]) & 0xFFu;
        plain += static_cast<char>(code);
    }
    return plain;
}

std::optional<BlockRange> FindDirectoryEntry(std::string_view directory, int entry) {
    std::string_view rest = directory;
    BlockRange range;
    // Each pass consumes one entry and keeps its range, so the last walked is returned; entry 0
    // returns {0, 0}.
    for (int i = 1; i <= entry; ++i) {
        const auto gt = rest.find('>');
        const auto semi = rest.find(';');
        if (semi == std::string_view::npos) return std::nullopt;
        std::string_view s;
        if (gt == std::string_view::npos) {
            s = rest.substr(0, semi);
        } else if (gt < semi) {
            s = rest.substr(gt + 1, semi - gt - 1);
        }  // else: ';' before '>' leaves s empty
        rest = rest.substr(semi + 1);
        const auto bar = rest.find('|');
        // Example: "a>12;40|" gives start 12 and end 40; without a '|' the end text is empty.
        const std::string_view e = bar == std::string_view::npos ? std::string_view() : rest.substr(0, bar);
        const auto start = base::TryStrToInt(s);
        const auto end = base::TryStrToInt(e);
        if (!start || !end) return std::nullopt;
        range = {*start, *end};
    }
    return range;
}

std::string EmbeddedFlashRequirement(ByteSource& file, const ScrambleCycle& cycle) {
    const std::string fallback = "7";
    const std::int64_t size = file.Size();
    if (size < 0) return fallback;
    const auto offsetText = file.ReadAt(kDirectoryOffsetPos, kDirectoryOffsetLen);
    if (!offsetText || !base::IsNumeric(*offsetText)) return fallback;
    const auto d = base::TryStrToInt(*offsetText);
    if (!d || *d < 0 || *d >= size) return fallback;
    const std::int64_t dirLength = size - *d;
    // With d = 700000 in a 700300-byte file the directory is 300 characters, 100 once descrambled.
    if (dirLength > kMaxScrambledRead) return fallback;
    const auto scrambledDir = file.ReadAt(*d, static_cast<std::size_t>(dirLength));
    if (!scrambledDir) return fallback;
    const auto dir = Descramble(*scrambledDir, cycle);
    if (!dir) return fallback;
    const auto block = FindDirectoryEntry(*dir);
    if (!block) return fallback;
    // An empty or reversed range answers an empty string, not the fallback.
    if (block->end <= block->start) return std::string();
    if (block->start < 0 || block->end > size) return fallback;
    const std::int64_t length = std::int64_t{block->end} - block->start;
    if (length > kMaxScrambledRead) return fallback;
    const auto scrambled = file.ReadAt(block->start, static_cast<std::size_t>(length));
    if (!scrambled) return fallback;
    const auto plain = Descramble(*scrambled, cycle);
    return plain ? *plain : fallback;
}

}  // namespace updater
