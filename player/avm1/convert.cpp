/*
 * Converts between the script machine's numbers, text and integers, and between UTF-8 bytes and
 * code points. Numbers become text through the C library's %.15g form with its exponent trimmed.
 * Text becomes a number through an optional sign and either a 0x hex form or a strict decimal,
 * with a failure value that depends on the version. The integer helpers wrap or clamp doubles for
 * the bit and string actions. The UTF-8 pair lets the multibyte string actions count and cut by
 * code point, while stray bytes pass through as single code points.
 */
#include "player/avm1/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace avm1 {

// NaN, both infinities and both zeros get fixed text, so -0 prints "0". Every other value keeps up
// to 15 significant digits, e.g. 0.1 gives "0.1" and 1e21 gives "1e+21".
std::string NumberToString(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0) return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", n);
    // The C library pads the exponent to two digits; the player does not.
    std::string s(buf);
    const auto e = s.find('e');
    if (e != std::string::npos) {
        // The index points at the first exponent digit. Leading zeros there are dropped but the
        // last digit always stays, so "1e-07" becomes "1e-7" and "1e+100" is left alone.
        std::size_t digits = e + 2;  // after the sign
        while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
}

std::string NumberToRadix(double n, int radix) {
    // Any radix outside 2..36, and 10 itself, gives the ordinary decimal text, fraction included.
    if (radix < 2 || radix > 36 || radix == 10) return NumberToString(n);
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    // The fraction is dropped, not rounded: 255.9 in radix 16 gives "ff". -0.5 gives "0", because
    // its truncation is -0, which is not below zero.
    const double whole = std::trunc(n);
    // From 2^53 up a double need not hold an exact integer, so decimal text is used; this also
    // keeps the uint64 cast below in range.
    if (std::fabs(whole) >= 9007199254740992.0) return NumberToString(n);
    bool negative = whole < 0;
    auto v = static_cast<std::uint64_t>(std::fabs(whole));
    std::string out;
    // Digits come out least significant first and are prepended; the do-while makes 0 give "0".
    // Example: -10 in radix 2 yields 0,1,0,1, then "1010", then "-1010".
    do {
        const auto digit = static_cast<int>(v % static_cast<std::uint64_t>(radix));
        out.insert(out.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
        v /= static_cast<std::uint64_t>(radix);
    } while (v != 0);
    if (negative) out.insert(out.begin(), '-');
    return out;
}

namespace {

// These are the six ASCII white-space bytes trimmed around numeric text; bytes above 0x7F never
// count as blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Strict decimal: [sign] digits [. digits] [e [sign] digits]; at least one digit.
bool ParseDecimal(std::string_view s, double& out) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." pass while ".", "-" and
    // "" fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++expDigits;
        // An exponent marker with no digits after it rejects the whole text, e.g. "1e" or "2e+".
        if (expDigits == 0) return false;
        i = j;
    }
    // Any unconsumed byte fails the parse, so "1.5x" and "Infinity" are both rejected.
    if (i != s.size()) return false;
    // strtod needs a terminated string and the view may not end in one, hence the copy.
    const std::string copy(s);
    out = std::strtod(copy.c_str(), nullptr);
    return true;
}

}  // namespace

double StringToNumber(std::string_view s, int version) {
    // Version 4 and below treat unparsable text as 0, later versions as NaN: "abc" gives 0 in
    // version 4 and NaN in version 5.
    const double fail = version <= 4 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    // Empty or all-blank text also yields the failure value.
    if (s.empty()) return fail;
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // Hex needs at least one digit after "0x"; a bare "0x" falls through to the decimal parser and
    // fails. Example: "-0x1F" loses its sign, accumulates 1*16+15 = 31 and returns -31.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        double v = 0;
        for (std::size_t i = 2; i < body.size(); ++i) {
            const char c = body[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return fail;
            // Digits accumulate in a double, so very long hex text grows toward Infinity instead
            // of wrapping.
            v = v * 16 + d;
        }
        return negative ? -v : v;
    }
    double v;
    // The decimal path gets the text with its sign still on, since ParseDecimal reads the sign
    // itself.
    if (ParseDecimal(s, v)) return v;
    return fail;
}

std::uint32_t ToUint32(double n) noexcept {
    // NaN and both infinities wrap to 0.
    if (!std::isfinite(n)) return 0;
    double t = std::trunc(n);
    // fmod keeps the dividend's sign, so negatives are shifted up by 2^32: -1 gives 4294967295,
    // and 4294967297 gives 1.
    t = std::fmod(t, 4294967296.0);
    if (t < 0) t += 4294967296.0;
    return static_cast<std::uint32_t>(t);
}

std::int32_t ToInt32(double n) noexcept {
    const std::uint32_t u = ToUint32(n);
    // The upper half of the unsigned range maps to negatives: 4294967295 gives -1, and 2147483648
    // gives -2147483648.
    return u >= 0x80000000u ? static_cast<std::int32_t>(static_cast<std::int64_t>(u) - 4294967296LL)
                            : static_cast<std::int32_t>(u);
}

double ToInteger(double n) noexcept {
    if (std::isnan(n)) return 0;
    return std::trunc(n);
}

int ClampToInt(double n, int lo, int hi) noexcept {
    // NaN takes the value in range nearest zero: [1,10] gives 1, [-10,-1] gives -1 and [-5,5]
    // gives 0.
    if (std::isnan(n)) return lo > 0 ? lo : (hi < 0 ? hi : 0);
    if (n <= lo) return lo;
    if (n >= hi) return hi;
    // Values strictly inside the range truncate toward zero (3.7 gives 3); infinities hit the
    // bounds above.
    return static_cast<int>(n);
}

void AppendUtf8(std::string& out, char32_t c) {
    // Values past the Unicode range become U+FFFD; the rest are written as 1 to 4 bytes, e.g.
    // U+00E9 gives C3 A9.
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // This counts the continuation bytes a lead byte announces: 0 for ASCII, 1 for 110xxxxx, 2
        // for 1110xxxx and 3 for 11110xxx. Continuation bytes and F8..FF get -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // ASCII always passes this bound; a lead byte whose continuation bytes would run past the
        // end is rejected, e.g. a final lone C3.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            // A stray byte stands for itself, as the player shows text that is not UTF-8.
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        // Example C3 A9: c starts at 0x03 and the loop makes (0x03<<6)|0x29 = 0xE9.
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        // A lead byte followed by a non-continuation byte is kept as one code point, and decoding
        // restarts at the very next byte, so no input byte is lost.
        if (!ok) {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    // The reservation is only a lower bound: one byte per code point.
    out.reserve(s.size());
    for (char32_t c : s) AppendUtf8(out, c);
    return out;
}

}  // namespace avm1
