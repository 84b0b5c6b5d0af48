/*
 * Opens the screensaver for shared reading and reads its embedded requirement; a failed open or
 * any exception gives "7".
 */
#include "updater/files_win.h"
#include "updater/singlefile.h"

namespace updater {

std::string ReadEmbeddedFlashRequirement(const std::string& path) {
    try {
        FileHandle file = OpenSharedRead(path);
        if (!file.Valid()) return "7";
        FileByteSource source(file.Get());
        return EmbeddedFlashRequirement(source);
    } catch (...) {
        return "7";
    }
}

}  // namespace updater
