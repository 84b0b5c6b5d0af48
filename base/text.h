// Portable helpers shared by both programs: the strict integer conversion, the
// numeric test, the side-file base rule and the reader of one-value-a-line text files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// The class library's conversion error: "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// The class library's input/output error; the message is one of its standard texts.
class EInOutError : public std::runtime_error {
public:
    EInOutError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Optional leading blanks, an optional sign, then decimal digits or a hexadecimal
// number after "$", "x", "X", "0x" or "0X"; nothing may follow; signed 32-bit range.
std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept;

// As TryStrToInt, but a text that does not convert raises EConvertError.
std::int32_t StrToInt(std::string_view text);

// True when the whole text reads as a decimal floating-point number. Never raises.
bool IsNumeric(std::string_view text) noexcept;

// A program path less its last four characters (the extension is not looked at).
std::string SideFileBase(std::string_view programPath);

// Splits bytes into lines as the side-file readers see them: a line ends at LF,
// every CR is dropped (CR LF ends a line, a lone CR belongs to no text), the last
// line needs no end, empty lines count. Feed chunks in order, then Finish.
class LineSplitter {
public:
    using Sink = std::function<void(int index, const std::string& line)>;
    explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}
    void Feed(std::string_view chunk);
    void Finish();

private:
    Sink sink_;
    std::string line_;
    bool pending_ = false;  // bytes seen since the last line end
    int index_ = 0;
};

// Reads the text file at path line by line from index 0, handing each line to sink
// as soon as it is complete. Opening or reading failures raise EInOutError; the file
// is closed on every path, and lines handed over before a failure stay handed over.
void ReadTextLines(const std::string& path, const LineSplitter::Sink& sink);

// The standard text of an input/output error code as the class library words it.
std::string InOutErrorText(int code);

}  // namespace base
