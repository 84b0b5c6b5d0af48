/*
 * Reads a PE program's version resource straight from its bytes and answers path queries on it.
 * ReadVersionResource walks the DOS header, PE header, optional header and section table to find
 * the resource section. It then descends the type, name and language levels to the data entry and
 * reads the raw block. QueryVersionValue parses that block as a tree of length-prefixed nodes,
 * matching path keys without letter case, and FixedFileVersionMS uses it for the root value. All
 * reads go through ByteSource, and bad sizes end in an empty result.
 */
#include "updater/version_block.h"

#include <algorithm>
#include <vector>

namespace updater {
namespace {

// Little-endian 16-bit read; the caller must make sure that at + 1 lies inside b.
std::uint32_t U16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
// Two 16-bit reads make one little-endian 32-bit value, low half first.
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// va is the section's loaded address, span the larger of its virtual and raw sizes, raw its
// position in the file.
struct Section {
    std::uint32_t va, span, raw;
};

// Maps an address of the loaded image to its position in the file.
std::optional<std::int64_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const auto& s : sections) {
        // Once rva >= va holds, the unsigned difference cannot wrap. Example: va 0x1000, span
        // 0x200, raw 0x400 maps rva 0x1010 to file offset 0x410.
        if (rva >= s.va && rva - s.va < s.span) return std::int64_t{s.raw} + (rva - s.va);
    }
    return std::nullopt;
}

// The entry of a resource directory with the given id (or the first one when id is 0 and
// any is taken); answers its offset field.
std::optional<std::uint32_t> FindEntry(ByteSource& file, std::int64_t rsrc, std::uint32_t dir, std::optional<std::uint32_t> id) {
    // dir is relative to the resource section; the 16-byte directory header holds the named and
    // the id entry counts at offsets 12 and 14.
    const auto header = file.ReadAt(rsrc + dir, 16);
    if (!header) return std::nullopt;
    const std::uint32_t named = U16(*header, 12), ids = U16(*header, 14);
    const std::uint32_t count = named + ids;
    if (count == 0) return std::nullopt;
    // The entries follow the header, 8 bytes each: the name or id, then the offset.
    const auto entries = file.ReadAt(rsrc + dir + 16, 8 * std::size_t{count});
    if (!entries) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t name = U32(*entries, 8 * i);
        const std::uint32_t offset = U32(*entries, 8 * i + 4);
        // A set high bit in name marks a string name, so only numeric ids can match; without an id
        // the first entry of either kind is taken.
        if (!id || ((name & 0x80000000u) == 0 && name == *id)) return offset;
    }
    return std::nullopt;
}

// A set high bit marks a subdirectory, whose offset within the resource section is the low 31
// bits; a data entry (bit clear) or a missing entry gives empty.
std::optional<std::uint32_t> SubDirectory(std::optional<std::uint32_t> offset) {
    if (!offset || (*offset & 0x80000000u) == 0) return std::nullopt;
    return *offset & 0x7FFFFFFFu;
}

// key is the node's UTF-16 name; value and children are views into the parsed block, valid only
// while it lives.
struct Node {
    std::u16string key;
    std::string_view value;     // bytes of the value
    std::string_view children;  // the child nodes, back to back
    bool text = false;
};

// Rounds up to a multiple of 4: 13 becomes 16, 16 stays 16.
std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// Parses the node at the start of `area` (which begins on a 4-byte boundary).
std::optional<Node> ParseNode(std::string_view area, std::size_t& length) {
    // Node header: total length, value length and type (1 means text), then a NUL-terminated
    // UTF-16 key. length is the output used by the caller to step to the sibling.
    if (area.size() < 6) return std::nullopt;
    length = U16(area, 0);
    // The node must cover its own header and fit inside area, so later reads stay within it.
    if (length < 6 || length > area.size()) return std::nullopt;
    const std::string_view node = area.substr(0, length);
    Node n;
    const std::uint32_t valueLength = U16(node, 2);
    n.text = U16(node, 4) == 1;
    std::size_t at = 6;
    for (;; at += 2) {
        // A key that runs to the node's end without a NUL makes the node invalid.
        if (at + 2 > node.size()) return std::nullopt;
        const auto c = static_cast<char16_t>(U16(node, at));
        if (c == 0) break;
        n.key += c;
    }
    // Skips the NUL and pads to 4 bytes from the area start. Example: key "Translation" (11
    // characters) ends at 28, plus 2 is 30, aligned 32.
    at = Align4(at + 2);
    // A text value's length counts UTF-16 characters, so it is doubled into bytes.
    const std::size_t valueBytes = n.text ? 2 * std::size_t{valueLength} : valueLength;
    if (at > node.size() || valueBytes > node.size() - at) {
        // A value that overruns its node is cut there, and has no children after it.
        n.value = at <= node.size() ? node.substr(at) : std::string_view();
        return n;
    }
    n.value = node.substr(at, valueBytes);
    at = Align4(at + valueBytes);
    // Children start after the value, padded to 4; none remain when the value fills the node.
    n.children = at < node.size() ? node.substr(at) : std::string_view();
    return n;
}

// Folds only ASCII letters; a key character above 0xFF never equals a byte of wanted.
bool SameKey(const std::u16string& key, std::string_view wanted) {
    if (key.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char16_t a = key[i];
        char b = wanted[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != static_cast<unsigned char>(b)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadVersionResource(ByteSource& file) {
    const auto dos = file.ReadAt(0, 64);
    if (!dos || dos->compare(0, 2, "MZ") != 0) return std::nullopt;
    // Offset 0x3C of the DOS header holds the position of the PE signature.
    const std::int64_t pe = U32(*dos, 0x3C);
    const auto head = file.ReadAt(pe, 24);
    if (!head || head->compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return std::nullopt;
    // After the 4-byte signature the file header gives the section count at 6 and the optional
    // header size at 20.
    const std::uint32_t sectionCount = U16(*head, 6);
    const std::uint32_t optionalSize = U16(*head, 20);
    const auto optional = file.ReadAt(pe + 24, optionalSize);
    if (!optional || optionalSize < 2) return std::nullopt;
    const std::uint32_t magic = U16(*optional, 0);
    // PE32+ (0x20B) has its data directories at 112, PE32 (0x10B) at 96; the directory count is
    // the 4 bytes before them.
    const std::size_t dirs = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (dirs == 0 || optionalSize < dirs) return std::nullopt;
    const std::uint32_t dirCount = U32(*optional, dirs - 4);
    // The resource directory is the third entry (index 2), at dirs + 16, so at least three entries
    // must exist and fit.
    if (dirCount < 3 || optionalSize < dirs + 3 * 8) return std::nullopt;
    const std::uint32_t rsrcRva = U32(*optional, dirs + 16);
    if (rsrcRva == 0) return std::nullopt;

    // The section table follows the optional header, 40 bytes a section: virtual size at 8,
    // address at 12, raw size at 16, file position at 20.
    const auto table = file.ReadAt(pe + 24 + optionalSize, 40 * std::size_t{sectionCount});
    if (!table) return std::nullopt;
    std::vector<Section> sections;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::size_t s = 40 * std::size_t{i};
        const std::uint32_t virtualSize = U32(*table, s + 8), rawSize = U32(*table, s + 16);
        // Taking the larger size lets addresses in either range map.
        sections.push_back({U32(*table, s + 12), std::max(virtualSize, rawSize), U32(*table, s + 20)});
    }
    const auto rsrc = FileOffset(sections, rsrcRva);
    if (!rsrc) return std::nullopt;

    const auto byName = SubDirectory(FindEntry(file, *rsrc, 0, 16u));  // RT_VERSION
    if (!byName) return std::nullopt;
    const auto byLanguage = SubDirectory(FindEntry(file, *rsrc, *byName, 1u));  // VS_VERSION_INFO
    if (!byLanguage) return std::nullopt;
    // Any language: the first entry at the third level.
    const auto dataEntry = FindEntry(file, *rsrc, *byLanguage, std::nullopt);
    // The third level must give a data entry, not another directory.
    if (!dataEntry || (*dataEntry & 0x80000000u) != 0) return std::nullopt;
    const auto data = file.ReadAt(*rsrc + *dataEntry, 16);
    if (!data) return std::nullopt;
    // The data entry holds the block's address at 0 and its size at 4; the address is mapped
    // through the sections like the directory's.
    const auto at = FileOffset(sections, U32(*data, 0));
    const std::uint32_t size = U32(*data, 4);
    // Blocks above 64 KB or of size zero are refused.
    if (!at || size == 0 || size > 0x10000) return std::nullopt;
    return file.ReadAt(*at, size);
}

std::optional<std::string> QueryVersionValue(std::string_view block, std::string_view path) {
    std::size_t length = 0;
    // The root node; each path key then selects one of the current node's children.
    auto node = ParseNode(block, length);
    if (!node) return std::nullopt;
    while (!path.empty()) {
        while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
        if (path.empty()) break;
        const std::string_view key = path.substr(0, path.find('\\'));
        path.remove_prefix(key.size());
        std::string_view children = node->children;
        std::optional<Node> found;
        while (!children.empty()) {
            std::size_t childLength = 0;
            auto child = ParseNode(children, childLength);
            if (!child) break;
            if (SameKey(child->key, key)) {
                found = std::move(child);
                break;
            }
            // The next sibling starts at the aligned end of this one; the search ends when nothing
            // lies past it.
            const std::size_t next = Align4(childLength);
            if (next >= children.size()) break;
            children.remove_prefix(next);
        }
        if (!found) return std::nullopt;
        node = std::move(found);
    }
    std::string_view value = node->value;
    if (node->text) {
        // Up to the first NUL character.
        std::size_t end = 0;
        while (end + 1 < value.size() && U16(value, end) != 0) end += 2;
        value = value.substr(0, end);
    }
    return std::string(value);
}

std::optional<std::uint32_t> FixedFileVersionMS(std::string_view block) {
    const auto fixed = QueryVersionValue(block, "\\");
    // The root value is the 52-byte fixed file information; dwFileVersionMS follows its signature
    // and structure version, at 8.
    if (!fixed || fixed->size() < 52) return std::nullopt;
    return U32(*fixed, 8);
}

}  // namespace updater
