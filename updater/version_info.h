// What the updater reads of a program's version resource.
#pragma once

#include <optional>
#include <string>

#include "updater/logic.h"

namespace updater {

inline constexpr const char* kEngineInternalName = "glimmerframe_screensaver";

// Major and minor of the fixed file version; empty without readable fixed file information.
std::optional<FileVersion> GetFileVersion(const std::string& path);

// A program of the new engine generation: major 2 or more, exactly one translation,
// and that translation's "InternalName" is exactly "glimmerframe_screensaver".
bool IsNewEngineScreensaver(const std::string& path);

}  // namespace updater
