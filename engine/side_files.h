// The running screensaver's side files.
#pragma once

#include "base/text.h"

#include <string>

namespace engine {

// The program path less its last four characters.
std::string SideFileBase();

// True only for a file; a directory does not count.
bool FileExists(const std::string& path) noexcept;

// Reads base + ".c1" from its first line; errors raise base::EInOutError.
void ReadSaverTextFile(const base::LineSplitter::Sink& sink);

}  // namespace engine
