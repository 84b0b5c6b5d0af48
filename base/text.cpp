/*
 * Implements the text helpers: a strict signed 32-bit integer parser with decimal and hexadecimal
 * forms and its throwing wrapper, a decimal floating-point test, the side-file base name, and a
 * line splitter driven by a buffered file reader. ReadTextLines opens the file, pushes each chunk
 * of up to 4096 bytes through a LineSplitter that calls the sink for every finished line, and
 * calls Finish once the file ends. Open and read failures become EInOutError, with a code from
 * CodeFromErrno or 100 and the text from InOutErrorText.
 */
#include "base/text.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace base {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hexadecimal digit, which the parser treats as a rejection.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    // A prefix is looked for only after the sign, so "-$1F" gives -31 while "$-1F" fails at its
    // '-'.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        // "0x" alone moves i to the end, so the empty-digit check below rejects it.
        base = 16;
        i += 2;
    }
    // Rejects an empty text, blanks only, or a sign or prefix with no digits after it.
    if (i == text.size()) return std::nullopt;
    // The magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative ? 0x80000000ULL : 0x7FFFFFFFULL;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = base == 16 ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        // Checked after every digit, value is at most 2^31 before the multiply, so value * 16 + 15
        // cannot overflow 64 bits; "2147483648" fails while "-2147483648" passes.
        if (value > limit) return std::nullopt;
    }
    // Negating in 64 bits keeps -2^31 representable before it is narrowed to 32 bits.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
    if (auto value = TryStrToInt(text)) return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

bool IsNumeric(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    bool mantissa = false;  // a digit or the full stop
    bool point = false;
    for (; i < n; ++i) {
        if (IsDigit(text[i])) {
            mantissa = true;
        } else if (text[i] == '.' && !point) {
            point = true;
            mantissa = true;
        } else {
            // Any other byte ends the mantissa; a second full stop also lands here, so "1.2.3"
            // fails the final length check.
            break;
        }
    }
    // Fails for "", "+" or " " alone; a lone "." passes because the full stop counts as mantissa.
    if (!mantissa) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        bool digits = false;
        while (i < n && IsDigit(text[i])) {
            ++i;
            digits = true;
        }
        // "1e" and "1e+" fail here, while "1.5e-3" passes.
        if (!digits) return false;
    }
    return i == n;
}

std::string SideFileBase(std::string_view programPath) {
    // "a.exe" gives "a"; a path of four characters or fewer gives an empty string.
    if (programPath.size() <= 4) return {};
    return std::string(programPath.substr(0, programPath.size() - 4));
}

void LineSplitter::Feed(std::string_view chunk) {
    for (char c : chunk) {
        // Set for CR bytes too, so "a\n\r" yields "a" and then an empty line at Finish.
        pending_ = true;
        if (c == '\n') {
            sink_(index_++, line_);
            line_.clear();
            pending_ = false;
        } else if (c != '\r') {
            line_.push_back(c);
        }
    }
}

// Hands over an unterminated last line; empty input yields no lines, and "a\n" yields only "a".
void LineSplitter::Finish() {
    if (pending_) {
        sink_(index_++, line_);
        line_.clear();
        pending_ = false;
    }
}

std::string InOutErrorText(int code) {
    switch (code) {
        case 2: return "File not found";
        case 3: return "Path not found";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 100: return "Disk read error";
        case 101: return "Disk write error";
        default: return "I/O error " + std::to_string(code);
    }
}

namespace {

int CodeFromErrno(int err) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR: return 5;
        // Any other errno, including 0, maps to the disk read error.
        default: return 100;
    }
}

[[noreturn]] void RaiseInOut(int code) { throw EInOutError(code, InOutErrorText(code)); }

struct FileCloser {
    // unique_ptr calls this only for a non-null pointer, so fclose never receives null.
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

void ReadTextLines(const std::string& path, const LineSplitter::Sink& sink) {
    // Cleared so that a stale errno from an earlier call is not mapped when fopen fails.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) RaiseInOut(CodeFromErrno(errno));
    LineSplitter splitter(sink);
    char buffer[4096];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        splitter.Feed(std::string_view(buffer, got));
        // A short read means end of file or an error; the chunk is fed first, so its lines reach
        // the sink before the raise, but Finish is skipped on error and an unterminated last line
        // is not handed over.
        if (got < sizeof buffer) {
            if (std::ferror(file.get())) RaiseInOut(100);
            break;
        }
    }
    splitter.Finish();
}

}  // namespace base
