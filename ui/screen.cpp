/*
 * Answers Screen's monitor and cursor queries. Monitors passes the address of a local vector as
 * the enumeration's callback data, and the callback appends one entry per monitor. The cursor
 * slots live in one function-local map that Cursor and SetCursor share. Slot 0 falls back to the
 * system arrow until something is stored there.
 */
#include "ui/screen.h"

#include <map>

namespace ui {

namespace {

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A monitor whose information cannot be read is skipped, and enumeration still goes on.
    if (::GetMonitorInfoA(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        // rcMonitor's right and bottom edges are exclusive, so left -1920 and right 0 give a width
        // of 1920.
        reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
            {r.left, r.top, r.right - r.left, r.bottom - r.top, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

std::map<int, HCURSOR>& CursorTable() {
    static std::map<int, HCURSOR> table;
    return table;
}

}  // namespace

std::vector<Monitor> Screen::Monitors() {
    std::vector<Monitor> list;
    ::EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

HCURSOR Screen::Cursor(int index) noexcept {
    auto& table = CursorTable();
    if (auto it = table.find(index); it != table.end()) return it->second;
    // An unset slot other than 0 answers null.
    return index == 0 ? ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)) : nullptr;
}

void Screen::SetCursor(int index, HCURSOR cursor) noexcept {
    // Inserting into the map may throw. The exception is swallowed to keep noexcept, and the slot
    // is left as it was.
    try {
        CursorTable()[index] = cursor;
    } catch (...) {
    }
}

}  // namespace ui
