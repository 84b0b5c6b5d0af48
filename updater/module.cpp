/*
 * Chooses the language set for the user and loads its texts from the program's own string table,
 * and tells whether the system's major version is 6 or more.
 */
#include "updater/module.h"

#include <windows.h>

#include "updater/logic.h"

namespace updater {

void SelectLanguage() {
    Module::LanguageIndex = LanguageIndexFor(GetUserDefaultLangID());
    // A missing text 0 means the chosen set is absent from the table, so English is used instead.
    if (LoadText(0).empty()) Module::LanguageIndex = 1;
}

std::string LoadText(int n) {
    char buffer[1024];
    // Each set occupies ids n + 1000 × LanguageIndex, so text 12 of the Czech set (2) is id 2012.
    const UINT id = static_cast<UINT>(n + 1000 * Module::LanguageIndex);
    const int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool IsWindows6OrLater() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return info.dwMajorVersion >= 6;
}

}  // namespace updater
