/*
 * Holds the wizard's platform-free decisions: reading the detection movie's report, composing the
 * status from numbered texts, and choosing list cell colours.
 */
#include "updater/wizard_logic.h"

#include "base/text.h"

namespace updater {

std::string VersionFromReport(const std::string& command) {
    // Skips the first four characters and keeps the run that base::IsNumeric accepts; anything
    // TryStrToInt refuses gives "0".
    std::string s = command.size() > 4 ? command.substr(4) : std::string();
    std::size_t end = 0;
    while (end < s.size() && base::IsNumeric(std::string_view(&s[end], 1))) ++end;
    s.resize(end);
    return base::TryStrToInt(s) ? s : "0";
}

std::string ComposeStatus(WizardWindow window, const std::string& required, const std::string& detected,
                          const std::string& scanStatus, const TextSource& text) {
    std::string status;
    // Only the window with the player compares versions: required "5" against detected "4" adds
    // text 18 as a prefix.
    if (window == WizardWindow::WithPlayer) {
        const std::int32_t r = base::StrToInt(required);
        const std::int32_t d = base::StrToInt(detected);
        if (r > d) status = text(18) + " ";
    } else {
        status = text(19) + " ";
    }
    // "fail" and "succ" add texts 21 and 20; any other status gives text 17 only when no prefix
    // was set.
    if (scanStatus == "fail")
        status += text(21);
    else if (scanStatus == "succ")
        status += text(20);
    else if (status.empty())
        status = text(17);
    return status;
}

namespace {

bool UpToDate(const std::vector<std::string>& subItems, const std::string& upToDate) {
    return !subItems.empty() && subItems[0] == upToDate;
}

}  // namespace

void RowColors(const std::vector<std::string>& subItems, const std::string& upToDate, CellColors& c) {
    if (UpToDate(subItems, upToDate)) c.font = kCellGray;
}

void CellColorsFor(const std::vector<std::string>& subItems, int subItem, const std::string& upToDate,
                   const std::string& detected, CellColors& c) {
    // Column 0 keeps the row's colours.
    if (subItem == 0) return;
    if (UpToDate(subItems, upToDate)) c.font = kCellGray;
    c.brush = kCellWhite;
    if (subItem != 2) return;
    const auto need = subItems.size() > 1 ? base::TryStrToInt(subItems[1]) : std::nullopt;
    const auto have = base::TryStrToInt(detected);
    // A need above what is detected, or either value unreadable, gives red: need "6" against
    // detected "5" is red.
    c.brush = need && have && *need <= *have ? kCellLime : kCellRed;
    c.font = kCellBlack;
}

}  // namespace updater
