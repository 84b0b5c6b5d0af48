// The simple message box, owned by the program's active window.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// Flags as MessageBoxA takes them; the caption defaults to the application title.
int ShowMessageBox(const std::string& text, UINT flags = MB_OK);
int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);

}  // namespace ui
