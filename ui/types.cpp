/*
 * Turns colour values into COLORREF and system error codes into readable messages.
 */
#include "ui/types.h"

namespace ui {

COLORREF ToColorRef(Color color) noexcept {
    // With the top bit set, the low byte is a system colour index: SysColor(COLOR_BTNFACE) goes to
    // GetSysColor(COLOR_BTNFACE).
    if (color & 0x80000000u) return ::GetSysColor(static_cast<int>(color & 0xFFu));
    return static_cast<COLORREF>(color);
}

std::string SysErrorMessage(DWORD code) {
    char* buffer = nullptr;
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : std::string();
    if (buffer) ::LocalFree(buffer);
    // Trailing whitespace and full stops are trimmed, so "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    // A code with no system text gets eight hex digits: 0x1234 gives "System error 00001234".
    if (text.empty()) {
        char fallback[32];
        wsprintfA(fallback, "System error %08X", static_cast<unsigned>(code));
        text = fallback;
    }
    return text;
}

}  // namespace ui
