/*
 * Turns line-oriented assembly text into a byte sequence of action records. Run splits the source
 * into lines, Tokenize cuts each line into tokens, and Line dispatches on the lower-cased first
 * token to emitters that all append to one output buffer. Records with a payload get a two-byte
 * length that Begin reserves and Finish patches. Function, with and try lines open blocks whose
 * body sizes are patched when a } line closes them. Branches to named labels are queued as fixups
 * and resolved after every line is read, once a zero end byte has been appended unless a line said
 * noend.
 */
#include "assembler.h"

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace avm1asm {

namespace {

// Maps an action name to its one-byte code. These actions take no operands and are written without
// a length field.
struct Simple {
    const char* name;
    std::uint8_t code;
};

// Line scans this table linearly after handling labels and }, so a name listed here is never
// reached by the later branches of Line.
const Simple kSimple[] = {
    {"nextframe", 0x04},     {"prevframe", 0x05},      {"play", 0x06},          {"stop", 0x07},
    {"togglequality", 0x08}, {"stopsounds", 0x09},     {"add", 0x0A},           {"subtract", 0x0B},
    {"multiply", 0x0C},      {"divide", 0x0D},         {"equals", 0x0E},        {"less", 0x0F},
    {"and", 0x10},           {"or", 0x11},             {"not", 0x12},           {"stringequals", 0x13},
    {"stringlength", 0x14},  {"stringextract", 0x15},  {"pop", 0x17},           {"tointeger", 0x18},
    {"getvariable", 0x1C},   {"setvariable", 0x1D},    {"settarget2", 0x20},    {"stringadd", 0x21},
    {"getproperty", 0x22},   {"setproperty", 0x23},    {"clonesprite", 0x24},   {"removesprite", 0x25},
    {"trace", 0x26},         {"startdrag", 0x27},      {"enddrag", 0x28},       {"stringless", 0x29},
    {"throw", 0x2A},         {"castop", 0x2B},         {"implementsop", 0x2C},  {"randomnumber", 0x30},
    {"mbstringlength", 0x31}, {"chartoascii", 0x32},   {"asciitochar", 0x33},   {"gettime", 0x34},
    {"mbstringextract", 0x35}, {"mbchartoascii", 0x36}, {"mbasciitochar", 0x37}, {"delete", 0x3A},
    {"delete2", 0x3B},       {"definelocal", 0x3C},    {"callfunction", 0x3D},  {"return", 0x3E},
    {"modulo", 0x3F},        {"newobject", 0x40},      {"definelocal2", 0x41},  {"initarray", 0x42},
    {"initobject", 0x43},    {"typeof", 0x44},         {"targetpath", 0x45},    {"enumerate", 0x46},
    {"add2", 0x47},          {"less2", 0x48},          {"equals2", 0x49},       {"tonumber", 0x4A},
    {"tostring", 0x4B},      {"pushduplicate", 0x4C},  {"stackswap", 0x4D},     {"getmember", 0x4E},
    {"setmember", 0x4F},     {"increment", 0x50},      {"decrement", 0x51},     {"callmethod", 0x52},
    {"newmethod", 0x53},     {"instanceof", 0x54},     {"enumerate2", 0x55},    {"bitand", 0x60},
    {"bitor", 0x61},         {"bitxor", 0x62},         {"bitlshift", 0x63},     {"bitrshift", 0x64},
    {"biturshift", 0x65},    {"strictequals", 0x66},   {"greater", 0x67},       {"stringgreater", 0x68},
    {"extends", 0x69},
};

// quoted marks a token that came from a string literal, so a quoted null or a quoted word ending
// in ':' is still taken as text.
struct Token {
    std::string text;
    bool quoted = false;
};

// Lower-cases only the ASCII letters A to Z and leaves every other byte as it is.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Spaces, tabs, carriage returns and commas separate tokens, and ';' or '//' at the start of a
// token ends the line. For example, push "a,b", 3 gives the quoted token a,b and the token 3.
std::vector<Token> Tokenize(std::string_view line, int lineNo) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
            ++i;
            continue;
        }
        // '//' is checked only where a token would begin; inside a bare token only ';' stops it,
        // so a//b stays one token.
        if (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) break;
        if (c == '"') {
            Token t;
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash that is the line's last character is appended as it stands, and the
                // string then fails as unterminated.
                if (d == '\\' && i < line.size()) {
                    const char e = line[i++];
                    switch (e) {
                        case 'n': t.text += '\n'; break;
                        case 'r': t.text += '\r'; break;
                        case 't': t.text += '\t'; break;
                        case '0': t.text += '\0'; break;
                        case 'x': {
                            // Exactly two characters after \x are consumed and read as
                            // hexadecimal, so \x0A gives a newline byte.
                            if (i + 2 > line.size()) throw AsmError(lineNo, "bad \\x escape");
                            t.text += static_cast<char>(std::stoi(std::string(line.substr(i, 2)), nullptr, 16));
                            i += 2;
                            break;
                        }
                        default: t.text += e;
                    }
                    continue;
                }
                t.text += d;
            }
            if (!closed) throw AsmError(lineNo, "unterminated string");
            out.push_back(std::move(t));
            continue;
        }
        // A bare token runs to the next separator or ';', so a '"' or '/' inside it is kept.
        Token t;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ',' && line[i] != ';') t.text += line[i++];
        out.push_back(std::move(t));
    }
    return out;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, and the whole string must be used. "0x10"
// gives 16, "010" gives 8, and "10k", overflow or an empty string give nothing.
std::optional<long long> ParseInt(const std::string& s) {
    if (s.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long v = std::stoll(s, &used, 0);
        if (used != s.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// The exact words nan, inf and -inf are checked before strtod parsing. Any trailing characters
// reject the value.
std::optional<double> ParseDouble(const std::string& s) {
    if (s.empty()) return std::nullopt;
    if (s == "nan") return std::nan("");
    if (s == "inf") return HUGE_VAL;
    if (s == "-inf") return -HUGE_VAL;
    try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        if (used != s.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// Holds the output buffer, labels, fixups and open blocks for one Run. Run moves the buffer out,
// so each assembly needs a fresh instance.
class Assembler {
public:
    std::vector<std::uint8_t> Run(std::string_view source) {
        int lineNo = 0;
        std::size_t pos = 0;
        // end stays true unless some line holds only noend, in which case Run appends no final
        // zero byte.
        bool end = true;
        // pos may equal the size, so a source ending in a newline yields one last empty line;
        // lines with no tokens emit nothing.
        while (pos <= source.size()) {
            const auto nl = source.find('\n', pos);
            const std::string_view line = source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            ++lineNo;
            // line_ is the line that Fail reports, and it is copied into blocks and fixups so that
            // later errors point back to the right line.
            line_ = lineNo;
            auto tokens = Tokenize(line, lineNo);
            if (!tokens.empty() && Lower(tokens[0].text) == "noend" && tokens.size() == 1) end = false;
            else if (!tokens.empty()) Line(tokens);
            if (nl == std::string_view::npos) break;
            pos = nl + 1;
        }
        // A block still open at the end, such as a function without its }, is reported at the line
        // that opened the innermost one.
        if (!blocks_.empty()) throw AsmError(blocks_.back().line, "block not closed");
        if (end) out_.push_back(0);
        // Fixups run after every line has been read, so a label defined after its branch still
        // resolves. The offset is relative to the byte just past the branch record.
        for (auto& f : fixups_) {
            auto it = labels_.find(f.label);
            if (it == labels_.end()) throw AsmError(f.line, "unknown label " + f.label);
            // For example, a branch record ending at offset 10 that targets a label at 4 stores
            // -6, written as 0xFFFA.
            const long long off = static_cast<long long>(it->second) - static_cast<long long>(f.base);
            if (off < -32768 || off > 32767) throw AsmError(f.line, "branch too far");
            Patch16(f.at, static_cast<std::uint16_t>(static_cast<std::int16_t>(off)));
        }
        return std::move(out_);
    }

private:
    // One open block. For a try, sizeAt is the first of three two-byte sizes for the try, catch
    // and finally bodies; tryStage says which body is being filled, and start moves to the first
    // byte of each body.
    struct Block {
        enum Kind { Function, With, Try } kind;
        std::size_t sizeAt;  // where the block's size field is
        std::size_t start;   // where its body starts
        int line;
        int tryStage = 0;    // 0 try, 1 catch, 2 finally
        std::size_t trySizes[3] = {0, 0, 0};
        std::uint8_t* flags = nullptr;
        std::size_t flagsAt = 0;
    };
    // A branch whose label is resolved at the end: at is the offset of its two-byte operand, and
    // base is the offset just past its record.
    struct Fixup {
        std::size_t at, base;
        std::string label;
        int line;
    };

    // Every emitter error goes through here and is tagged with the current line.
    [[noreturn]] void Fail(const std::string& m) { throw AsmError(line_, m); }
    // Multi-byte values are written little-endian, so U16(0x1234) appends 0x34 and then 0x12.
    void U8(unsigned v) { out_.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Writes the string's bytes and a terminating zero; zero bytes from \0 escapes are copied as
    // they are.
    void Str(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        U8(0);
    }
    // Overwrites two bytes that were already written, so at + 1 must be inside the buffer.
    void Patch16(std::size_t at, std::uint16_t v) {
        out_[at] = static_cast<std::uint8_t>(v & 0xFF);
        out_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Starts a record with a length; returns where the payload begins.
    std::size_t Begin(std::uint8_t code) {
        // The layout is code, two-byte length, payload. The returned offset is two bytes past the
        // length field, which Finish relies on to find it.
        U8(code);
        U16(0);
        return out_.size();
    }
    // Patches the length with the number of bytes appended since Begin; a payload over 65535 bytes
    // fails instead of wrapping.
    void Finish(std::size_t payload) {
        const std::size_t len = out_.size() - payload;
        if (len > 0xFFFF) Fail("action too long");
        Patch16(payload - 2, static_cast<std::uint16_t>(len));
    }
    // Returns the text of token i, or fails naming what was expected there.
    std::string Need(const std::vector<Token>& t, std::size_t i, const char* what) {
        if (i >= t.size()) Fail(std::string("missing ") + what);
        return t[i].text;
    }
    long long NeedInt(const std::vector<Token>& t, std::size_t i, const char* what) {
        auto v = ParseInt(Need(t, i, what));
        if (!v) Fail(std::string("bad ") + what + ": " + t[i].text);
        return *v;
    }

    // A numeric target is stored directly as a 16-bit offset. Any other target queues a fixup
    // whose base is the record's end, which here is at + 2.
    void Branch(std::uint8_t code, const std::vector<Token>& t) {
        const std::size_t payload = Begin(code);
        const std::string target = Need(t, 1, "label");
        const std::size_t at = out_.size();
        U16(0);
        Finish(payload);
        if (auto n = ParseInt(target)) Patch16(at, static_cast<std::uint16_t>(static_cast<std::int16_t>(*n)));
        else fixups_.push_back({at, out_.size(), target, line_});
    }

    // Each token after push becomes one typed value: a type byte followed by the value's bytes.
    // The checks run in order, so the first matching form wins.
    void Push(const std::vector<Token>& t) {
        const std::size_t payload = Begin(0x96);
        for (std::size_t i = 1; i < t.size(); ++i) {
            const Token& tok = t[i];
            const std::string low = Lower(tok.text);
            // A quoted token is always pushed as a string, so "true" in quotes stays text.
            if (tok.quoted) {
                U8(0);
                Str(tok.text);
            } else if (low == "null") {
                U8(2);
            } else if (low == "undefined") {
                U8(3);
            } else if (low == "true" || low == "false") {
                U8(5);
                U8(low == "true");
            } else if (low.rfind("r:", 0) == 0) {
                auto n = ParseInt(low.substr(2));
                if (!n || *n < 0 || *n > 255) Fail("bad register " + tok.text);
                U8(4);
                U8(static_cast<unsigned>(*n));
            } else if (low.rfind("c:", 0) == 0 || low.rfind("c16:", 0) == 0) {
                const bool wide = low[1] == '1';
                auto n = ParseInt(low.substr(wide ? 4 : 2));
                if (!n || *n < 0 || *n > 65535) Fail("bad constant " + tok.text);
                if (!wide && *n < 256) {
                    U8(8);
                    U8(static_cast<unsigned>(*n));
                } else {
                    U8(9);
                    U16(static_cast<unsigned>(*n));
                }
            } else if (low.rfind("f:", 0) == 0) {
                auto d = ParseDouble(low.substr(2));
                if (!d) Fail("bad float " + tok.text);
                // f: values are narrowed to single precision and written as their 32-bit pattern.
                const float f = static_cast<float>(*d);
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                U8(1);
                U32(bits);
            } else if (auto n = ParseInt(tok.text); n && low.rfind("d:", 0) != 0 && *n >= INT32_MIN && *n <= INT32_MAX) {
                U8(7);
                U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(*n)));
            } else {
                // d: is stripped before parsing, so d:5 pushes 5 as a double; text that is no
                // number fails here.
                auto d = ParseDouble(low.rfind("d:", 0) == 0 ? low.substr(2) : low);
                if (!d) Fail("bad push value " + tok.text);
                std::uint64_t bits;
                std::memcpy(&bits, &*d, sizeof bits);
                U8(6);
                U32(static_cast<std::uint32_t>(bits >> 32));  // high half first
                U32(static_cast<std::uint32_t>(bits));
            }
        }
        Finish(payload);
    }

    // After the optional name come parameters. Only function2 also accepts regs N, flags and
    // r:N=name parameters, and the last token must be {.
    void Function(const std::vector<Token>& t, bool v2) {
        if (t.empty() || t.back().text != "{") Fail("function needs { at the end of the line");
        const std::size_t last = t.size() - 1;
        std::size_t i = 1;
        std::string name;
        // A lone unquoted - makes the function anonymous, while a quoted - is taken as a name.
        if (i < last && !t[i].quoted && t[i].text == "-") ++i;  // anonymous
        else if (i < last) name = t[i++].text;
        unsigned regs = 0, flags = 0;
        std::vector<std::pair<unsigned, std::string>> params;
        while (i < last) {
            const std::string low = Lower(t[i].text);
            // These keywords are tested before the parameter fallback, so in function2 a parameter
            // cannot be named regs or flags, while in function they are ordinary names.
            if (v2 && low == "regs") {
                regs = static_cast<unsigned>(NeedInt(t, i + 1, "register count"));
                i += 2;
            } else if (v2 && low == "flags") {
                // The first flag word may also be a number, through FlagBit, but later words are
                // gathered only while IsFlag accepts them.
                std::string list = Lower(Need(t, i + 1, "flags"));
                i += 2;
                // flags were split on commas by the tokenizer: gather following flag words
                std::vector<std::string> words{list};
                while (i < last && IsFlag(Lower(t[i].text))) words.push_back(Lower(t[i++].text));
                for (auto& w : words) flags |= FlagBit(w);
            } else if (v2 && low.rfind("r:", 0) == 0) {
                const auto eq = low.find('=');
                if (eq == std::string::npos) Fail("parameter r:N=name");
                auto n = ParseInt(low.substr(2, eq - 2));
                if (!n || *n < 0 || *n > 255) Fail("bad register");
                // The parameter name keeps its case, because it is cut from the original token
                // rather than the lower-cased copy.
                params.emplace_back(static_cast<unsigned>(*n), t[i].text.substr(eq + 1));
                ++i;
            } else {
                // Any other token is a parameter with register 0.
                params.emplace_back(0, t[i].text);
                ++i;
            }
        }
        // The record holds the name, the parameter count, then for function2 the register count
        // and flags, then each parameter (preceded by its register in function2), and finally the
        // body size that Close patches.
        const std::size_t payload = Begin(v2 ? 0x8E : 0x9B);
        Str(name);
        U16(static_cast<unsigned>(params.size()));
        if (v2) {
            U8(regs);
            U16(flags);
        }
        for (auto& [reg, pname] : params) {
            if (v2) U8(reg);
            Str(pname);
        }
        // The size field is part of the record's payload, so Finish counts it, and the body starts
        // at the byte after the record.
        const std::size_t sizeAt = out_.size();
        U16(0);
        Finish(payload);
        blocks_.push_back(Block{Block::Function, sizeAt, out_.size(), line_});
    }

    // Tells which words are flag names, which decides where a flags list ends.
    static bool IsFlag(const std::string& w) {
        return w == "preloadthis" || w == "suppressthis" || w == "preloadarguments" || w == "suppressarguments" ||
               w == "preloadsuper" || w == "suppresssuper" || w == "preloadroot" || w == "preloadparent" ||
               w == "preloadglobal";
    }
    // Maps a flag name to its bit and accepts a number as raw bits; anything else fails.
    unsigned FlagBit(const std::string& w) {
        if (w == "preloadthis") return 0x0001;
        if (w == "suppressthis") return 0x0002;
        if (w == "preloadarguments") return 0x0004;
        if (w == "suppressarguments") return 0x0008;
        if (w == "preloadsuper") return 0x0010;
        if (w == "suppresssuper") return 0x0020;
        if (w == "preloadroot") return 0x0040;
        if (w == "preloadparent") return 0x0080;
        if (w == "preloadglobal") return 0x0100;
        if (auto n = ParseInt(w)) return static_cast<unsigned>(*n);
        Fail("unknown flag " + w);
    }

    // For function and with blocks, } patches the size of everything written since the body began.
    // For a try, each } ends the current body: catch { or finally { opens the next one, and a bare
    // } writes all three sizes.
    void Close(const std::vector<Token>& t) {
        if (blocks_.empty()) Fail("} without a block");
        Block& b = blocks_.back();
        // The size counts every byte since the body started, so nested records and inner blocks
        // already closed are included.
        const std::size_t size = out_.size() - b.start;
        if (size > 0xFFFF) Fail("block too long");
        if (b.kind != Block::Try) {
            if (t.size() != 1) Fail("unexpected text after }");
            Patch16(b.sizeAt, static_cast<std::uint16_t>(size));
            blocks_.pop_back();
            return;
        }
        b.trySizes[b.tryStage] = size;
        const std::string next = t.size() > 1 ? Lower(t[1].text) : "";
        if (!next.empty() && (t.size() != 3 || t[2].text != "{")) Fail("expected catch { or finally {");
        // catch is allowed only straight after the try body, and finally after try or catch; bits
        // 1 and 2 of the flags byte mark each part as present. For example, try {, } finally {, }
        // sets only bit 2 and leaves the catch size 0.
        if (next == "catch" && b.tryStage == 0) {
            out_[b.flagsAt] |= 1;
            b.tryStage = 1;
        } else if (next == "finally" && b.tryStage < 2) {
            out_[b.flagsAt] |= 2;
            b.tryStage = 2;
        } else if (!next.empty()) {
            Fail("unexpected " + next);
        } else {
            for (int k = 0; k < 3; ++k) Patch16(b.sizeAt + 2 * static_cast<std::size_t>(k), static_cast<std::uint16_t>(b.trySizes[k]));
            blocks_.pop_back();
            return;
        }
        // The next body starts right after this line, since catch and finally bodies follow with
        // no header of their own.
        b.start = out_.size();
    }

    // Three zero sizes are reserved for try, catch and finally. An optional catch target follows:
    // r:N sets bit 4 and stores the register, and anything else is stored as a name.
    void Try(const std::vector<Token>& t) {
        if (t.back().text != "{") Fail("try needs { at the end of the line");
        const std::size_t payload = Begin(0x8F);
        const std::size_t flagsAt = out_.size();
        U8(0);
        const std::size_t sizeAt = out_.size();
        U16(0);
        U16(0);
        U16(0);
        // Only a three-token line carries a catch target; try { alone writes an empty name.
        if (t.size() == 3 && Lower(t[1].text).rfind("r:", 0) == 0) {
            auto n = ParseInt(t[1].text.substr(2));
            if (!n || *n < 0 || *n > 255) Fail("bad register");
            out_[flagsAt] |= 4;
            U8(static_cast<unsigned>(*n));
        } else {
            Str(t.size() == 3 ? t[1].text : "");
        }
        Finish(payload);
        // The try body starts after the whole record, which includes the three sizes and the catch
        // target.
        Block b{Block::Try, sizeAt, out_.size(), line_};
        b.flagsAt = flagsAt;
        blocks_.push_back(b);
    }

    // A single unquoted token ending in ':' defines a label at the current output offset; every
    // other line is dispatched on its lower-cased first token.
    void Line(const std::vector<Token>& t) {
        const std::string op = Lower(t[0].text);
        if (!t[0].quoted && t.size() == 1 && op.size() > 1 && op.back() == ':') {
            const std::string label = t[0].text.substr(0, t[0].text.size() - 1);
            // Labels are case-sensitive and may be defined only once; fixups look them up by the
            // exact text written in the branch.
            if (labels_.count(label)) Fail("label defined twice: " + label);
            labels_[label] = out_.size();
            return;
        }
        // } is handled before the table and the other actions, so any block can close whatever
        // text follows the brace.
        if (op == "}") return Close(t);
        for (const auto& s : kSimple) {
            if (op == s.name) {
                if (t.size() != 1) Fail(op + " takes no operands");
                U8(s.code);
                return;
            }
        }
        // end writes a zero byte in the middle of the stream, apart from the one Run may append at
        // the end.
        if (op == "end") return U8(0);
        if (op == "push") return Push(t);
        // Writes a count of strings followed by each string, zero-terminated.
        if (op == "constants" || op == "constantpool") {
            const std::size_t payload = Begin(0x88);
            U16(static_cast<unsigned>(t.size() - 1));
            for (std::size_t i = 1; i < t.size(); ++i) Str(t[i].text);
            return Finish(payload);
        }
        if (op == "jump") return Branch(0x99, t);
        if (op == "if") return Branch(0x9D, t);
        if (op == "function") return Function(t, false);
        if (op == "function2") return Function(t, true);
        if (op == "try") return Try(t);
        // with { reserves a body size that the matching } patches, just as for a function.
        if (op == "with") {
            if (t.size() != 2 || t[1].text != "{") Fail("with {");
            const std::size_t payload = Begin(0x94);
            const std::size_t sizeAt = out_.size();
            U16(0);
            Finish(payload);
            blocks_.push_back(Block{Block::With, sizeAt, out_.size(), line_});
            return;
        }
        // call writes a record with an empty payload: its code and a zero length.
        if (op == "call") {
            const std::size_t payload = Begin(0x9E);
            return Finish(payload);
        }
        if (op == "gotoframe") {
            const std::size_t payload = Begin(0x81);
            U16(static_cast<unsigned>(NeedInt(t, 1, "frame")));
            return Finish(payload);
        }
        if (op == "gotolabel" || op == "settarget") {
            const std::size_t payload = Begin(op == "gotolabel" ? 0x8C : 0x8B);
            Str(Need(t, 1, "text"));
            return Finish(payload);
        }
        if (op == "geturl") {
            const std::size_t payload = Begin(0x83);
            Str(Need(t, 1, "url"));
            Str(t.size() > 2 ? t[2].text : "");
            return Finish(payload);
        }
        if (op == "geturl2") {
            // Flag words are OR-ed together and a number adds raw bits, so geturl2 get 0x40 gives
            // the same byte as geturl2 get loadtarget.
            unsigned flags = 0;
            for (std::size_t i = 1; i < t.size(); ++i) {
                const std::string w = Lower(t[i].text);
                if (w == "get") flags |= 1;
                else if (w == "post") flags |= 2;
                else if (w == "loadtarget") flags |= 0x40;
                else if (w == "loadvars") flags |= 0x80;
                else if (auto n = ParseInt(w)) flags |= static_cast<unsigned>(*n);
                else Fail("unknown geturl2 flag " + w);
            }
            const std::size_t payload = Begin(0x9A);
            U8(flags);
            return Finish(payload);
        }
        if (op == "gotoframe2") {
            // play sets bit 1. An optional bias N sets bit 2 and appends N as two bytes.
            const std::string mode = Lower(Need(t, 1, "play or stop"));
            if (mode != "play" && mode != "stop") Fail("gotoframe2 play|stop");
            unsigned flags = mode == "play" ? 1 : 0;
            long long bias = 0;
            if (t.size() > 2) {
                if (Lower(t[2].text) != "bias") Fail("gotoframe2 play|stop [bias N]");
                bias = NeedInt(t, 3, "bias");
                flags |= 2;
            }
            const std::size_t payload = Begin(0x9F);
            U8(flags);
            if (flags & 2) U16(static_cast<unsigned>(bias));
            return Finish(payload);
        }
        if (op == "waitforframe") {
            const std::size_t payload = Begin(0x8A);
            // Values wider than their field keep only their low bits.
            U16(static_cast<unsigned>(NeedInt(t, 1, "frame")));
            U8(static_cast<unsigned>(NeedInt(t, 2, "skip count")));
            return Finish(payload);
        }
        if (op == "waitforframe2" || op == "storeregister") {
            const std::size_t payload = Begin(op == "waitforframe2" ? 0x8D : 0x87);
            U8(static_cast<unsigned>(NeedInt(t, 1, "number")));
            return Finish(payload);
        }
        // Each operand from 0 to 255 is copied as one byte, outside any record and without a
        // length.
        if (op == "raw") {
            for (std::size_t i = 1; i < t.size(); ++i) {
                auto n = ParseInt(t[i].text);
                if (!n || *n < 0 || *n > 255) Fail("bad byte " + t[i].text);
                U8(static_cast<unsigned>(*n));
            }
            return;
        }
        Fail("unknown action " + t[0].text);
    }

    // Labels, fixups and blocks all hold offsets into this buffer, so bytes are only ever appended
    // or patched in place.
    std::vector<std::uint8_t> out_;
    // Maps each label's exact text to the output offset where it was defined.
    std::map<std::string, std::size_t> labels_;
    std::vector<Fixup> fixups_;
    std::vector<Block> blocks_;
    int line_ = 0;
};

}  // namespace

// Each call builds a new Assembler, so labels, fixups and blocks never carry over from one source
// to the next.
std::vector<std::uint8_t> Assemble(std::string_view source) { return Assembler().Run(source); }

}  // namespace avm1asm
