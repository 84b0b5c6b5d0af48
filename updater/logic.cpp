/*
 * Pure helpers for the updater that make no Windows calls: command-line splitting, path and title
 * text, window placement, language and version classification, and rewriting a file's first line.
 * Each works only on its arguments.
 */
#include "updater/logic.h"

#include "base/text.h"

namespace updater {

// Bytes up to and including the space separate arguments. Quotes toggle that rule and are dropped,
// so index 1 of `a "b c"d` is `b cd`. An index past the end, or a negative one, gives an empty
// string.
std::string ParamStr(std::string_view commandLine, int index) {
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    for (int current = 0;; ++current) {
        while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
        if (i == n) return {};
        std::string arg;
        bool quoted = false;
        for (; i < n; ++i) {
            const char c = commandLine[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
                break;
            } else {
                arg += c;
            }
        }
        if (current == index) return arg;
    }
}

bool BeginsWith(std::string_view arg, std::string_view prefix) {
    return arg.substr(0, prefix.size()) == prefix;
}

std::string DefaultApplicationTitle(std::string_view programPath) {
    const auto slash = programPath.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    // The name is cut at its first dot and everything after the first character is lowercased:
    // "C:\\x\\MyApp.v2.exe" gives "Myapp".
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}

std::string DirectoryOf(std::string_view path) {
    // Only a backslash counts, and it is kept: "C:\\a\\b.scr" gives "C:\\a\\". A name without one
    // gives an empty string.
    const auto slash = path.find_last_of('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string StripExtension(std::string_view s) {
    // Drops the last four characters whatever they are, so "name.scr" gives "name"; four or fewer
    // characters give an empty string.
    return s.size() <= 4 ? std::string() : std::string(s.substr(0, s.size() - 4));
}

WindowBounds WizardWindowBounds(int screenWidth, int screenHeight) {
    constexpr int width = 479, height = 314;
    // Centres a 479 by 314 window: on a 1024 by 768 screen it starts at 272, 227.
    return {(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

// Two language ids get their own index; every other id, 0 included, falls back to 1.
int LanguageIndexFor(std::uint16_t langId) {
    switch (langId) {
        case 0x0405: return 2;
        case 0x0413: return 3;
        default: return 1;
    }
}

EngineState ClassifyEngine(FileVersion v) {
    return v.major >= 2 ? EngineState::UpToDate : EngineState::Outdated;
}

std::string GenerationCode(FileVersion v) {
    if (v.major == 0) return "1";
    return v.minor == 0 ? "2" : "3";
}

std::string OutdatedCell(const std::string& outdatedText, FileVersion v) {
    // "Outdated" with version 1.4 gives "Outdated (1.4)".
    return outdatedText + " (" + std::to_string(v.major) + "." + std::to_string(v.minor) + ")";
}

// The larger number wins: "9" and "10" give "10", as do "10" and "9". A non-numeric required keeps
// current, and a non-numeric current yields to a numeric required.
std::string RaiseRequired(const std::string& current, const std::string& required) {
    const auto have = base::TryStrToInt(current);
    const auto want = base::TryStrToInt(required);
    if (!want) return current;
    if (!have || *want > *have) return required;
    return current;
}

std::string NextScanStatus(const std::string& status, bool patchSucceeded) {
    // Once "fail", the status stays "fail" whatever later patches do.
    if (!patchSucceeded || status == "fail") return "fail";
    return "succ";
}

// Replaces the first line with code and turns every line end into CRLF: "old\nA\rB" with code "X"
// gives "X\r\nA\r\nB". Content without a line end gives only code.
std::string RewriteFirstLine(std::string_view content, std::string_view code) {
    std::string out(code);
    std::size_t i = 0;
    // Skip the old first line.
    while (i < content.size() && content[i] != '\r' && content[i] != '\n') ++i;
    for (; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace updater
