// The updater's pure decisions, free of the platform so they can be tested directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// Argument `index` of a command line as the run time splits it: blanks and control
// characters separate, double quotes group and are dropped. Index 0 is the program.
std::string ParamStr(std::string_view commandLine, int index);

// True when `arg` begins with `prefix` (exact, case-sensitive).
bool BeginsWith(std::string_view arg, std::string_view prefix);

// The class library's default application title: the file name up to its first dot,
// all but its first letter in lower case.
std::string DefaultApplicationTitle(std::string_view programPath);

// The directory of a path, up to and including its last backslash (empty without one).
std::string DirectoryOf(std::string_view path);

// s less its last four characters; empty when s is no longer than that.
std::string StripExtension(std::string_view s);

struct WindowBounds {
    int left, top, width, height;
};

// The wizard window: 479 x 314 pixels outside, centred on the primary screen (the
// division truncates toward zero, so a narrow screen gives a left edge of -39).
WindowBounds WizardWindowBounds(int screenWidth, int screenHeight);

// LanguageIndex for a user default language id: 2 Czech, 3 Dutch, 1 anything else.
int LanguageIndexFor(std::uint16_t langId);

struct FileVersion {
    unsigned major = 0;
    unsigned minor = 0;
};

// What the scan does with a screensaver that has a ".c1" file.
enum class EngineState { UpToDate, Outdated };

// Up to date for major 2 and above (a newer engine is never replaced by ours);
// outdated for majors 0 and 1.
EngineState ClassifyEngine(FileVersion v);

// The engine-generation code of an outdated engine: "1" for 0.x, "2" for 1.0, "3" for
// other 1.x. Only meaningful for an outdated version.
std::string GenerationCode(FileVersion v);

// The engine cell of a patched row: outdatedText + " (" + major + "." + minor + ")".
std::string OutdatedCell(const std::string& outdatedText, FileVersion v);

// The running maximum: required replaces current when both are whole numbers and
// required is greater. A text that is not a whole number takes no part.
std::string RaiseRequired(const std::string& current, const std::string& required);

// ScanStatus after one patch: "succ" unless already "fail"; any failure gives "fail".
std::string NextScanStatus(const std::string& status, bool patchSucceeded);

// The ".c1" rewrite: every line break (CR LF, lone CR, lone LF) becomes CR LF, the
// first line is replaced by `code`, every other line and the presence of a final
// line break stay as they were.
std::string RewriteFirstLine(std::string_view content, std::string_view code);

}  // namespace updater
