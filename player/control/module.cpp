/*
 * Keeps the state the whole server shares and converts text at the COM boundary. The state is the
 * module handle, stored once at load, and an atomic count of live objects and server locks. ToUtf8
 * and FromMovieText convert between wide strings and narrow movie text, and FromMovieText falls
 * back from strict UTF-8 to the ANSI code page. MoviePath turns a file: URL into a path by
 * stripping the scheme and host, decoding percent escapes, turning slashes into backslashes, and
 * reading byte-only results as UTF-8 when they are valid. It joins relative paths onto a base that
 * it resolves the same way.
 */
#include "player/control/module.h"

#include <cwctype>

namespace glimmer::control {

namespace {
// Null until SetModule is called; Module then falls back to the handle of the process's own
// executable.
HINSTANCE g_module = nullptr;
// Atomic so that increments and decrements from any thread are not lost; DllCanUnloadNow reads it
// through ServerRefs.
std::atomic<long> g_refs{0};

// Compares character by character after towlower; a text shorter than the prefix never matches.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// Returns -1 for anything that is not a hex digit, so the caller can copy a stray '%' unchanged.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// "C:\a" (drive letter) and "\\host\share" are absolute, while "\a" with a single leading slash
// counts as relative and gets the base joined on.
bool IsAbsolute(std::wstring_view p) {
    if (p.size() >= 2 && p[1] == L':') return true;                     // C:...
    return p.size() >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/');  // UNC
}
}  // namespace

HINSTANCE Module() noexcept { return g_module ? g_module : ::GetModuleHandleW(nullptr); }
void SetModule(HINSTANCE module) noexcept { g_module = module; }

void AddServerRef() noexcept { ++g_refs; }
void ReleaseServerRef() noexcept { --g_refs; }
long ServerRefs() noexcept { return g_refs.load(); }

// Measures the UTF-8 byte count first, then fills; a failed measurement (n == 0) yields an empty
// string instead of an error.
std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// MB_ERR_INVALID_CHARS makes the sizing call fail (n == 0) on any invalid UTF-8 sequence, and then
// the whole text is read in the ANSI code page, so a single bad byte switches the entire string.
std::wstring FromMovieText(std::string_view text) {
    if (text.empty()) return {};
    const int len = static_cast<int>(text.size());
    UINT cp = CP_UTF8;
    int n = ::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), len, nullptr, 0);
    if (n <= 0) {
        cp = CP_ACP;
        n = ::MultiByteToWideChar(cp, 0, text.data(), len, nullptr, 0);
    }
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    // The conversion uses the same flags as the successful sizing call, so it fills exactly n
    // characters.
    if (n > 0) ::MultiByteToWideChar(cp, cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), len, out.data(), n);
    return out;
}

std::wstring MoviePath(std::wstring_view url, std::wstring_view base) {
    std::wstring path;
    if (StartsWithNoCase(url, L"file:")) {
        std::wstring_view rest = url.substr(5);
        if (rest.starts_with(L"///")) {
            rest.remove_prefix(3);  // file:///C:/x
        } else if (rest.starts_with(L"//")) {
            rest.remove_prefix(2);  // file://C:/x, or file://host/share/x
            if (!(rest.size() >= 2 && rest[1] == L':') && !StartsWithNoCase(rest, L"localhost/")) path = L"\\\\";
            if (StartsWithNoCase(rest, L"localhost/")) rest.remove_prefix(10);
        }
        for (std::size_t i = 0; i < rest.size(); ++i) {
            wchar_t c = rest[i];
            // A '%' needs two characters after it; at the end of the text, or before non-hex
            // characters, it is copied literally.
            if (c == L'%' && i + 2 < rest.size()) {
                int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
                if (hi >= 0 && lo >= 0) {
                    // Each escape yields one character in the range 0–255, which is reread below
                    // as a byte.
                    path.push_back(static_cast<wchar_t>(hi * 16 + lo));
                    i += 2;
                    continue;
                }
            }
            path.push_back(c == L'/' ? L'\\' : c);
        }
        // a percent-encoded name is bytes of UTF-8: decode them when they form it
        std::string bytes;
        bool narrow = true;
        // The path can be reinterpreted as UTF-8 only if every character fits in a byte, e.g.
        // "%C3%A9" gives bytes 0xC3 0xA9, which decode to é.
        for (wchar_t c : path) {
            if (c > 0xFF) {
                narrow = false;
                break;
            }
            bytes.push_back(static_cast<char>(c));
        }
        if (narrow) {
            int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
            // Invalid UTF-8 makes n zero and keeps the byte-per-character path, so a lone "%E9"
            // stays é read as Latin-1.
            if (n > 0) {
                std::wstring decoded(static_cast<std::size_t>(n), L'\0');
                ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), decoded.data(), n);
                path = std::move(decoded);
            }
        }
        return path;
    }
    // other schemes (http:, ...) are not files
    std::size_t colon = url.find(L':');
    // A colon after index 1 marks a scheme such as "http:", while a colon at index 1 is a drive
    // letter and passes through.
    if (colon != std::wstring_view::npos && colon > 1) return {};
    path.assign(url);
    if (!path.empty() && !IsAbsolute(path) && !base.empty()) {
        // The base is resolved with an empty base of its own, so the recursion stops after one
        // level; a non-file base gives an empty root and leaves the path relative.
        std::wstring root = MoviePath(base, {});
        if (!root.empty()) {
            // A separator is added only when the root lacks one: base "C:\movies" and url "a.swf"
            // give "C:\movies\a.swf".
            if (root.back() != L'\\' && root.back() != L'/') root.push_back(L'\\');
            path = root + path;
        }
    }
    return path;
}

}  // namespace glimmer::control
