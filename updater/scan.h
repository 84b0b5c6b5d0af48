// The scan of the Windows directory and the patch of outdated screensavers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "updater/payload.h"

namespace updater {

// One row of the result list: the caption is column 0, the sub-items columns 1 to 3.
struct ResultRow {
    std::string caption;
    std::vector<std::string> subItems;
};
using ResultRows = std::vector<ResultRow>;

// The Windows directory without a trailing backslash unless it is a drive's root.
std::string GetWindowsDir();

// Line index 23 of the screensaver's ".c1" file, or "7" when it has fewer lines.
// An error opening or reading the file goes to the caller (base::EInOutError).
std::string ReadFlashRequirementFromC1(const std::string& path);

// Scans dir for "*.scr", appends a row per recognised screensaver, patches outdated
// ones with writeImage and sets Module::ScanStatus and Module::RequiredFlashVersion.
// The patches run on a few threads at a time; writeImage must allow that.
void ScanAndPatchIn(const std::string& dir, ResultRows& items, const ImageWriter& writeImage);

// The scan of the Windows directory with the carried engine image.
void ScanAndPatch(ResultRows& items);

}  // namespace updater
