// The wizard's decisions, free of the platform: the version from the detection
// movie's report, the status message after the scan, and the list's colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace updater {

// Text n of the current language set.
using TextSource = std::function<std::string(int n)>;

// The major version in the player's report (three letters, a blank, then the numbers
// separated by commas): the digits and full stops after the first four characters, up
// to the first other character. "0" when that is no whole number, so that later
// comparisons always have a number.
std::string VersionFromReport(const std::string& command);

enum class WizardWindow { WithPlayer, WithoutPlayer };

// The status message after the scan. The window with the player compares the required
// and the detected version as whole numbers and raises EConvertError when either is none.
std::string ComposeStatus(WizardWindow window, const std::string& required, const std::string& detected,
                          const std::string& scanStatus, const TextSource& text);

// Colours as 0x00BBGGRR, the form the platform's colour values take.
inline constexpr std::uint32_t kCellGray = 0x808080;
inline constexpr std::uint32_t kCellWhite = 0xFFFFFF;
inline constexpr std::uint32_t kCellBlack = 0x000000;
inline constexpr std::uint32_t kCellRed = 0x0000FF;
inline constexpr std::uint32_t kCellLime = 0x00FF00;

struct CellColors {
    std::uint32_t font;
    std::uint32_t brush;
};

// A row before its cells: gray text when its engine cell (sub-item 0) is upToDate.
void RowColors(const std::vector<std::string>& subItems, const std::string& upToDate, CellColors& c);

// One cell, starting from the row's colours. Column 0 keeps them; the others get gray
// text on up-to-date rows and a white background; the Flash-required cell (column 2)
// black text on red when its version is above the detected one, else on lime. A cell
// or a detected version that is no whole number gives red: the need cannot be shown met.
void CellColorsFor(const std::vector<std::string>& subItems, int subItem, const std::string& upToDate,
                   const std::string& detected, CellColors& c);

}  // namespace updater
