// The start-up's state and its small routines, apart from the window code.
#include "engine/registry_value.h"
#include "engine/startup.h"

#include <windows.h>

namespace engine {

std::string CommandLineArg;
std::string PreviewHandleArg;
std::uint32_t OsMajorVersion = 0;
bool FlashRegistered = false;

void DetectWindowsVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;
    ::GetVersionExA(&info);
    OsMajorVersion = info.dwMajorVersion;
}

void IsFlashControlRegistered() { FlashRegistered = FlashControlFileRegistered(HKEY_CLASSES_ROOT); }

}  // namespace engine
