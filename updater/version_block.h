// The version resource of a Windows program, read from the file itself: the PE
// resource tree gives the block, whose nodes are walked as the version calls walk them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/byte_source.h"

namespace updater {

// The raw block of version resource 1 (the first language found), or empty when the
// file is no PE program or has none.
std::optional<std::string> ReadVersionResource(ByteSource& file);

// The value at a query path such as "\\", "\\VarFileInfo\\Translation" or
// "\\StringFileInfo\\040904E4\\InternalName" (keys compared without letter case).
// Binary values come as their bytes, text values as UTF-16 without the ending NUL.
std::optional<std::string> QueryVersionValue(std::string_view block, std::string_view path);

// dwFileVersionMS of the fixed file information, when the block holds it whole.
std::optional<std::uint32_t> FixedFileVersionMS(std::string_view block);

}  // namespace updater
