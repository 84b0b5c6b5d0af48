// Owners of Win32 handles: movable, never copyable, released on every path.
#pragma once

#include <windows.h>

#include <utility>

namespace ui {

// Owns one handle of type T; Traits supplies the empty value and the call that frees it, and each
// assignment or destruction frees the value held before.
template <class T, class Traits>
class Unique {
public:
    Unique() noexcept = default;
    explicit Unique(T value) noexcept : value_(value) {}
    // The source is left holding the empty value, so its destructor frees nothing and the handle
    // is closed only once.
    Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, Traits::Invalid())) {}
    Unique& operator=(Unique&& other) noexcept {
        // Reset closes whatever this object held before taking the moved-in value.
        if (this != &other) Reset(std::exchange(other.value_, Traits::Invalid()));
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { Reset(); }

    T Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::Invalid(); }
    // Gives up ownership without closing; the caller must then free the returned handle.
    T Release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    void Reset(T value = Traits::Invalid()) noexcept {
        // Closing is skipped for the empty value, so a default-constructed or released owner frees
        // nothing.
        if (value_ != Traits::Invalid()) Traits::Close(value_);
        value_ = value;
    }

private:
    T value_ = Traits::Invalid();
};

struct KernelHandleTraits {
    // Empty here is nullptr, not INVALID_HANDLE_VALUE, so a failed CreateFile result must be
    // checked before it is wrapped.
    static HANDLE Invalid() noexcept { return nullptr; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct KeyTraits {
    static HKEY Invalid() noexcept { return nullptr; }
    static void Close(HKEY h) noexcept { ::RegCloseKey(h); }
};
struct GdiTraits {
    static HGDIOBJ Invalid() noexcept { return nullptr; }
    static void Close(HGDIOBJ h) noexcept { ::DeleteObject(h); }
};
struct WindowTraits {
    static HWND Invalid() noexcept { return nullptr; }
    static void Close(HWND h) noexcept { ::DestroyWindow(h); }
};
struct HookTraits {
    static HHOOK Invalid() noexcept { return nullptr; }
    static void Close(HHOOK h) noexcept { ::UnhookWindowsHookEx(h); }
};

using KernelHandle = Unique<HANDLE, KernelHandleTraits>;
using RegKey = Unique<HKEY, KeyTraits>;
using GdiObject = Unique<HGDIOBJ, GdiTraits>;
using WindowHandle = Unique<HWND, WindowTraits>;
using HookHandle = Unique<HHOOK, HookTraits>;

// A window's device context, released with the window it came from.
class WindowDC {
public:
    // GetDC(nullptr) gives the screen's DC; the destructor hands ReleaseDC the same window value.
    explicit WindowDC(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    WindowDC(WindowDC&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    WindowDC& operator=(WindowDC&&) = delete;
    ~WindowDC() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    HDC Get() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Selects a GDI object into a DC and puts the previous one back.
class SelectGuard {
public:
    // previous_ is nullptr when the selection fails, and then the destructor restores nothing.
    SelectGuard(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;
    // Guards in one scope are undone in reverse order, so the object selected first is restored
    // last.
    ~SelectGuard() {
        if (previous_) ::SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace ui
