// Writes single-file screensaver fixtures: a program, the 15-digit directory offset
// at 652288, the scrambled blocks and the scrambled directory that names them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace singlefile {

using Cycle = std::array<std::uint8_t, 9>;

inline constexpr std::size_t kOffsetPos = 652288;
inline constexpr std::size_t kOffsetLen = 15;

// Each character as three digits: its code plus the cycle's offset for its position.
std::string Scramble(std::string_view plain, const Cycle& cycle);

struct Options {
    // Plain texts of the blocks, entry 1 first; entry 19 holds the Flash version.
    std::vector<std::string> blocks;
    // Text written between entries (must hold no ';').
    std::string separator;
    // Replaces the 15 characters at the offset position when set.
    std::optional<std::string> offsetText;
    // Replaces entry 19's range when set (start, end).
    std::optional<std::pair<std::int64_t, std::int64_t>> entry19;
    // Raw bytes of a block replacing entry 19's scrambled block when set.
    std::optional<std::string> rawEntry19;
    // Drops this many bytes from the end of the finished file.
    std::size_t truncateBy = 0;
};

// The 19 blocks of a plausible screensaver needing Flash `version`.
std::vector<std::string> DefaultBlocks(const std::string& version);

// program (at most 652288 bytes) padded with zeros to the offset position, then the
// offset, the blocks and the directory.
std::string Build(std::string program, const Options& options, const Cycle& cycle);

}  // namespace singlefile
