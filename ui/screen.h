// The screen object: primary screen size, monitor list, cursor table.
#pragma once

#include <windows.h>

#include <vector>

namespace ui {

struct Monitor {
    int left, top, width, height;
    bool primary;
};

class Screen {
public:
    static int Width() noexcept { return ::GetSystemMetrics(SM_CXSCREEN); }
    static int Height() noexcept { return ::GetSystemMetrics(SM_CYSCREEN); }
    // In the system's enumeration order; index 0 is the first monitor.
    static std::vector<Monitor> Monitors();
    static int MonitorCount() noexcept { return ::GetSystemMetrics(SM_CMONITORS); }

    // Cursor table: slot 0 is the arrow; other slots hold what was put there.
    static HCURSOR Cursor(int index) noexcept;
    static void SetCursor(int index, HCURSOR cursor) noexcept;
};

}  // namespace ui
