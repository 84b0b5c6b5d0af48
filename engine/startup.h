// The program's main block and the routines of its start-up.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

extern std::string CommandLineArg;
extern std::string PreviewHandleArg;
extern std::uint32_t OsMajorVersion;
extern bool FlashRegistered;

void DetectWindowsVersion();
void IsFlashControlRegistered();
void RunWithoutFlash();

// Never returns: every mode ends the process.
[[noreturn]] void EngineMain(int argc, char** argv);

}  // namespace engine
