// Plain values shared by the layouts and the controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ui {

// A colour is an RGB value, or a system colour index with the top bit set.
using Color = std::uint32_t;
constexpr Color SysColor(int index) { return 0x80000000u | static_cast<std::uint32_t>(index); }
constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr Color clBlack = Rgb(0, 0, 0);
constexpr Color clWhite = Rgb(255, 255, 255);
constexpr Color clGray = Rgb(128, 128, 128);
constexpr Color clSilver = Rgb(192, 192, 192);
constexpr Color clBtnFace = SysColor(COLOR_BTNFACE);
constexpr Color clWindow = SysColor(COLOR_WINDOW);
constexpr Color clWindowText = SysColor(COLOR_WINDOWTEXT);
COLORREF ToColorRef(Color color) noexcept;

struct Font {
    const char* name = "Tahoma";
    int height = -11;  // negative: character height in pixels
    BYTE charset = DEFAULT_CHARSET;
    Color color = clWindowText;
    bool bold = false;
    bool underline = false;
    bool italic = false;
};

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
};

enum class Alignment { Left, Right, Center };
enum class BorderStyle { None, Single, Sizeable, Dialog };
enum class WindowState { Normal, Minimized, Maximized };
enum class Position { Designed, ScreenCenter };
enum class CloseAction { None, Hide, Free };
enum class MouseButton { Left, Right, Middle };

// Border icons of a form's title bar.
enum BorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// Shift state of a key or mouse event.
enum Shift : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };

// The class library's errors that the programs meet; every one is a runtime_error
// whose what() is the text the error box shows.
class EOleError : public std::runtime_error {
public:
    explicit EOleError(const std::string& message) : std::runtime_error(message) {}
};
class EOleSysError : public EOleError {
public:
    EOleSysError(const std::string& message, HRESULT code) : EOleError(message), code_(code) {}
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const std::string& message) : std::runtime_error(message) {}
};

// The system's wording of an error code, without the trailing line end and full stop.
std::string SysErrorMessage(DWORD code);

}  // namespace ui
