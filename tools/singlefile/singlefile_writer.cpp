/*
 * Lays out a single-file screensaver fixture: the program padded to 652288 bytes, a 15-digit
 * decimal offset, each block scrambled in turn, then a scrambled directory whose entries give each
 * block's start and end as absolute file positions. Build fills in the offset last, once the
 * directory's position (the file size after the blocks) is known. Options can override entry 19's
 * bytes or range, the offset text or the file's final length.
 */
#include "singlefile_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace singlefile {

std::string Scramble(std::string_view plain, const Cycle& cycle) {
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Each byte plus the cycle entry for its position, repeating every nine bytes, printed
        // with at least three digits; the sum is at most 510, so it is always exactly three, e.g.
        // byte 65 with an offset of 3 gives "068".
        const unsigned value = static_cast<unsigned char>(plain[i]) + cycle[i % cycle.size()];
        char group[8];
        std::snprintf(group, sizeof group, "%03u", value);
        out += group;
    }
    return out;
}

std::vector<std::string> DefaultBlocks(const std::string& version) {
    std::vector<std::string> blocks;
    for (int i = 1; i < 19; ++i) blocks.push_back("item " + std::to_string(i));
    blocks.push_back(version);
    return blocks;
}

std::string Build(std::string program, const Options& options, const Cycle& cycle) {
    if (program.size() > kOffsetPos) throw std::invalid_argument("program longer than the offset position");
    program.resize(kOffsetPos, '\0');
    std::string file = std::move(program);
    file.append(kOffsetLen, '0');
    std::string directory;
    for (std::size_t i = 0; i < options.blocks.size(); ++i) {
        std::string block = Scramble(options.blocks[i], cycle);
        if (i == 18 && options.rawEntry19) block = *options.rawEntry19;
        std::int64_t start = static_cast<std::int64_t>(file.size());
        std::int64_t end = start + static_cast<std::int64_t>(block.size());
        file += block;
        if (i == 18 && options.entry19) {
            start = options.entry19->first;
            end = options.entry19->second;
        }
        // Entries read separator, '>', start, ';', end, '|'; entry19 changes only the range
        // written here, not where that block's bytes went.
        directory += options.separator + ">" + std::to_string(start) + ";" + std::to_string(end) + "|";
    }
    char offset[32];
    std::snprintf(offset, sizeof offset, "%015zu", file.size());
    // Only the first 15 characters are used; the default pads the directory position with zeros,
    // e.g. 652400 becomes "000000000652400".
    const std::string offsetText = options.offsetText.value_or(offset);
    file.replace(kOffsetPos, kOffsetLen, offsetText.substr(0, kOffsetLen));
    file += Scramble(directory, cycle);
    file.resize(file.size() - std::min(options.truncateBy, file.size()));
    return file;
}

}  // namespace singlefile
