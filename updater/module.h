// Shared state of the updater process and its language and text routines.
#pragma once

#include <string>

namespace updater {

// The first command-line argument, when there is one.
inline std::string CommandLineArg;

namespace Module {
inline bool FlashControlUsable = false;
inline std::string RequiredFlashVersion;
inline int LanguageIndex = 0;  // 1 English, 2 Czech, 3 Dutch
inline std::string ScanStatus;  // "no", "succ" or "fail" after a scan
inline std::string DetectedFlashVersion;
}  // namespace Module

#ifdef _WIN32
// Sets LanguageIndex from the user's default language; English when that set is missing.
void SelectLanguage();
// Text n of the current set from the string table; empty when there is none.
std::string LoadText(int n);
// The operating system's major version is 6 or more.
bool IsWindows6OrLater();
#endif

}  // namespace updater
