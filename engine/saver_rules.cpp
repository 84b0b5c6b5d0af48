/*
 * Holds the saver window's rules as pure tests on numbers and switch texts. Each switch is matched
 * against exactly "0" or "1", so a value such as "2" turns the mouse rules on without parking the
 * cursor.
 */
#include "engine/saver_rules.h"

namespace engine {

bool WantsDisplayModeChange(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t targetWidth,
                            std::int32_t targetHeight, std::string_view changeModeFlag) noexcept {
    if (changeModeFlag == "0") return false;
    // Either dimension is enough: a 1920x1080 screen with a 1024x768 target changes mode, an
    // 800x600 one does not.
    return screenWidth > targetWidth || screenHeight > targetHeight;
}

bool HookKeyEnds(unsigned virtualKey, std::string_view exitOnKeyb) noexcept {
    // Tested before Esc, so Alt passes even when every key ends the saver.
    if (virtualKey == kKeyAlt) return false;
    if (virtualKey == kKeyEscape) return true;
    return exitOnKeyb == "1";
}

bool WindowKeyEnds(unsigned virtualKey, std::string_view exitOnKeyb) noexcept {
    return virtualKey == kKeyEscape || exitOnKeyb == "1";
}

bool ParksCursor(std::string_view exitOnMouse) noexcept { return exitOnMouse == "1"; }

bool MouseRulesActive(std::string_view exitOnMouse) noexcept { return exitOnMouse != "0"; }

bool MoveIsFarEnough(std::int32_t x, std::int32_t y, std::int32_t firstX, std::int32_t firstY) noexcept {
    // In 64 bits: the difference of two extreme coordinates must not wrap.
    auto far = [](std::int64_t a, std::int64_t b) { return a - b > 3 || b - a > 3; };
    // 3 pixels off is still close: 103 against 100 keeps running, 104 ends.
    return far(x, firstX) || far(y, firstY);
}

bool FsCommandEnds(std::string_view command, std::string_view exitOnFsCommand) noexcept {
    return exitOnFsCommand != "0" && command == "quit";
}

}  // namespace engine
