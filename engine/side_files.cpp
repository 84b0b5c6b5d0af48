/*
 * Finds the running program's side files by the base SideFileBase takes from the program path,
 * tells a file from a directory, and reads the ".c1" lines.
 */
#include "engine/side_files.h"

#include "ui/application.h"

#include <windows.h>

namespace engine {

std::string SideFileBase() { return base::SideFileBase(ui::ProgramPath()); }

bool FileExists(const std::string& path) noexcept {
    if (path.empty()) return false;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ReadSaverTextFile(const base::LineSplitter::Sink& sink) { base::ReadTextLines(SideFileBase() + ".c1", sink); }

}  // namespace engine
