// The saver's decisions on the display mode and on when to end, kept free of the
// window so that they can be checked on their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr unsigned kKeyEscape = 27;
inline constexpr unsigned kKeyAlt = 18;

// Lower the mode for the run when the screen is wider or taller than the target;
// a flag of exactly "0" forbids it.
bool WantsDisplayModeChange(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t targetWidth,
                            std::int32_t targetHeight, std::string_view changeModeFlag) noexcept;

// The keyboard hook's rule for a key going down: Alt always passes, Esc ends, any
// other key ends only when exit on keyboard is exactly "1".
bool HookKeyEnds(unsigned virtualKey, std::string_view exitOnKeyb) noexcept;

// The window's own key handling: Esc, or any key (Alt too) when the switch is "1".
bool WindowKeyEnds(unsigned virtualKey, std::string_view exitOnKeyb) noexcept;

// Exit on mouse movement: the cursor is hidden and parked only for exactly "1";
// the poll and the click rule run for anything but exactly "0".
bool ParksCursor(std::string_view exitOnMouse) noexcept;
bool MouseRulesActive(std::string_view exitOnMouse) noexcept;

// The poll's rule: the cursor has left the reference point.
constexpr bool CursorLeftReference(std::int32_t x, std::int32_t y, std::int32_t refX, std::int32_t refY) noexcept {
    return x != refX || y != refY;
}

// A mouse move over the window's own surface ends the saver when it lies more than
// 3 pixels from the first point in X or in Y.
bool MoveIsFarEnough(std::int32_t x, std::int32_t y, std::int32_t firstX, std::int32_t firstY) noexcept;

// The movie's command ends the saver when it is exactly "quit", unless the switch
// is exactly "0".
bool FsCommandEnds(std::string_view command, std::string_view exitOnFsCommand) noexcept;

}  // namespace engine
