// Reader of single-file screensavers: the Flash version they need lies in a
// scrambled block named by a scrambled directory appended to the program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/byte_source.h"

namespace updater {

using ScrambleCycle = std::array<std::uint8_t, 9>;

// The per-character offsets the authoring tool scrambles with (a build setting).
extern const ScrambleCycle kScrambleCycle;

// Where the 15-digit directory offset sits in a single-file screensaver.
inline constexpr std::int64_t kDirectoryOffsetPos = 652288;
inline constexpr std::size_t kDirectoryOffsetLen = 15;
// The entry whose block holds the required Flash version.
inline constexpr int kFlashEntry = 19;
// Directory and block lengths past this are refused: no real file comes near it,
// and a broken one must not make us read gigabytes.
inline constexpr std::int64_t kMaxScrambledRead = 16 * 1024 * 1024;

// Groups of three digits, each the character code plus the cycle's offset for its
// position; a trailing one or two characters are ignored. Empty when a group is not
// a whole number.
std::optional<std::string> Descramble(std::string_view text, const ScrambleCycle& cycle = kScrambleCycle);

struct BlockRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

// Walks the descrambled directory ">start;end|..." up to entry `entry` (from 1) and
// returns that entry's range; empty when an entry up to it is not well formed.
std::optional<BlockRange> FindDirectoryEntry(std::string_view directory, int entry = kFlashEntry);

// The required Flash version held by a single-file screensaver; "7" on every failure.
std::string EmbeddedFlashRequirement(ByteSource& file, const ScrambleCycle& cycle = kScrambleCycle);

#ifdef _WIN32
// As above for the file at path, opened for reading while others may read and write.
std::string ReadEmbeddedFlashRequirement(const std::string& path);
#endif

}  // namespace updater
