/*
 * Shows a MessageBoxA owned by the active window; the one-argument form uses the application title
 * as caption.
 */
#include "ui/dialogs.h"

#include "ui/application.h"

namespace ui {

int ShowMessageBox(const std::string& text, UINT flags) { return ShowMessageBox(text, App().Title(), flags); }

int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
    return ::MessageBoxA(::GetActiveWindow(), text.c_str(), caption.c_str(), flags);
}

}  // namespace ui
