#include "detect_movie.h"

#include <cstdint>
#include <stdexcept>

namespace detectgen {
namespace {

class Writer {
public:
    void U8(unsigned v) { out_ += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) { U8(v); U8(v >> 8); }
    void U32(std::uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    void Text(const std::string& s) { out_ += s; }
    void CString(const std::string& s) { out_ += s; out_ += '\0'; }

    // Bit fields, most significant bit first, padded to a byte by Flush.
    void Bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bitBuf_ = static_cast<unsigned>((bitBuf_ << 1) | ((value >> i) & 1u));
            if (++bitCount_ == 8) Flush();
        }
    }
    void Flush() {
        if (bitCount_ == 0) return;
        U8(bitBuf_ << (8 - bitCount_));
        bitBuf_ = 0;
        bitCount_ = 0;
    }

    // Short tag header: code in the top ten bits, length below 63 in the low six.
    void ShortTag(unsigned code, unsigned length) { U16((code << 6) | length); }
    void LongTag(unsigned code, std::uint32_t length) { U16((code << 6) | 0x3F); U32(length); }

    std::string& Bytes() { return out_; }

private:
    std::string out_;
    unsigned bitBuf_ = 0;
    int bitCount_ = 0;
};

std::string FrameScript() {
    Writer a;
    // Constant pool: 0 the local's name, 1 the version variable, 2 the command prefix, 3 "".
    const std::string pool[] = {"verzePrehravace", "/:$version", "FSCommand:", ""};
    std::string poolData;
    {
        Writer p;
        p.U16(4);
        for (const auto& s : pool) p.CString(s);
        poolData = p.Bytes();
    }
    a.U8(0x88);
    a.U16(static_cast<unsigned>(poolData.size()));
    a.Text(poolData);
    auto pushConstants = [&a](std::initializer_list<unsigned> indexes) {
        a.U8(0x96);
        a.U16(static_cast<unsigned>(2 * indexes.size()));
        for (unsigned i : indexes) {
            a.U8(8);  // 8-bit constant reference
            a.U8(i);
        }
    };
    pushConstants({0, 1});
    a.U8(0x1C);  // GetVariable
    a.U8(0x3C);  // DefineLocal
    pushConstants({2, 0});
    a.U8(0x1C);  // GetVariable
    a.U8(0x21);  // StringAdd
    pushConstants({3});
    a.U8(0x9A);  // GetURL2: no variables, window target
    a.U16(1);
    a.U8(0);
    a.U8(0x07);  // Stop: report once per load
    a.U8(0x00);
    return a.Bytes();
}

}  // namespace

std::string MakeDetectionMovie() {
    Writer w;
    w.Text("FWS");
    w.U8(5);
    w.U32(static_cast<std::uint32_t>(kMovieSize));
    // Stage 550 x 400 pixels in twips.
    w.Bits(15, 5);
    w.Bits(0, 15);
    w.Bits(11000, 15);
    w.Bits(0, 15);
    w.Bits(8000, 15);
    w.Flush();
    w.U16(0x0C00);  // 12 frames per second
    w.U16(2);
    w.ShortTag(9, 3);  // SetBackgroundColor: white
    w.U8(255);
    w.U8(255);
    w.U8(255);
    // Protect: import protection for authoring tools; our own digest, read by nothing.
    const std::string digest = "$1$gf$ZVjiPQZPJDhRiy/hfMb4m.";
    w.ShortTag(24, static_cast<unsigned>(2 + digest.size() + 1));
    w.U16(0);
    w.CString(digest);
    w.ShortTag(1, 0);  // ShowFrame: frame 1 has no script
    const std::string script = FrameScript();
    w.LongTag(12, static_cast<std::uint32_t>(script.size()));
    w.Text(script);
    w.ShortTag(1, 0);
    w.ShortTag(0, 0);  // End
    if (w.Bytes().size() != kMovieSize) throw std::logic_error("detection movie has the wrong size");
    return w.Bytes();
}

}  // namespace detectgen
