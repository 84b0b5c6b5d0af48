// Bounded little-endian byte and bit reader; every read past the end raises ParseError.
#pragma once

#include "player/swf/swf.h"

#include <cstring>
#include <functional>
#include <string>

namespace swf {

class BitReader {
public:
    BitReader(std::span<const std::uint8_t> data, int tagCode) : data_(data), tag_(tagCode) {}

    int tag() const { return tag_; }
    std::size_t pos() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    const std::uint8_t* at(std::size_t pos) const { return data_.data() + pos; }
    // bytes already read or ahead, by position within this reader
    std::span<const std::uint8_t> range(std::size_t from, std::size_t to) const {
        to = std::min(to, data_.size());
        return from < to ? data_.subspan(from, to - from) : std::span<const std::uint8_t>{};
    }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }

    [[noreturn]] void fail(ErrorCode code, const std::string& what) const {
        throw ParseError(code, tag_, what);
    }

    void align() { bitCount_ = 0; }

    std::uint8_t u8() {
        align();
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        align();
        need(2);
        std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        align();
        need(4);
        std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                          (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                          (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }

    std::uint32_t ub(unsigned n) {
        if (n > 32) fail(ErrorCode::BadData, "bit field wider than 32 bits");
        // whole runs of the current byte at a time: edge records are most of a movie
        std::uint32_t v = 0;
        while (n > 0) {
            if (bitCount_ == 0) {
                need(1);
                bitBuf_ = data_[pos_++];
                bitCount_ = 8;
            }
            const unsigned take = n < bitCount_ ? n : bitCount_;
            bitCount_ -= take;
            v = (v << take) | ((bitBuf_ >> bitCount_) & ((1u << take) - 1u));
            n -= take;
        }
        return v;
    }
    std::int32_t sb(unsigned n) {
        if (n == 0) return 0;
        std::uint32_t v = ub(n);
        if (n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1u);
        return static_cast<std::int32_t>(v);
    }
    // 16.16 fixed point in n bits
    float fb(unsigned n) { return static_cast<float>(sb(n)) / 65536.0f; }

    std::span<const std::uint8_t> bytes(std::size_t n) {
        align();
        need(n);
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::span<const std::uint8_t> rest() { return bytes(remaining()); }
    void skip(std::size_t n) { bytes(n); }

    // NUL-terminated; a missing terminator takes the rest of the data.
    std::string str() {
        align();
        std::size_t start = pos_;
        while (pos_ < data_.size() && data_[pos_] != 0) ++pos_;
        std::string s(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
        if (pos_ < data_.size()) ++pos_;
        return s;
    }

    // A sub-reader over the next n bytes; this reader moves past them.
    BitReader sub(std::size_t n) { return sub(n, tag_); }
    BitReader sub(std::size_t n, int tagCode) {
        align();
        need(n);
        BitReader r(data_.subspan(pos_, n), tagCode);
        pos_ += n;
        return r;
    }

    // A reader over [offset, offset + n) of this reader's data; does not move.
    BitReader window(std::size_t offset, std::size_t n) const {
        if (offset > data_.size() || n > data_.size() - offset) fail(ErrorCode::BadData, "offset outside the tag");
        return BitReader(data_.subspan(offset, n), tag_);
    }

private:
    void need(std::size_t n) const {
        if (n > data_.size() - pos_) fail(ErrorCode::Truncated, "data ends inside a record");
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::uint32_t bitBuf_ = 0;
    unsigned bitCount_ = 0;
    int tag_;
};

// Decoded pixels of the image tags (image.cpp).
Bitmap DecodeLossless(BitReader& r, bool withAlpha, const Limits& limits);
Bitmap DecodeJpeg(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image,
                  std::span<const std::uint8_t> zlibAlpha, int tagCode, const Limits& limits);
// Inflates at most maxOut bytes; a stream that would give more raises TooLarge.
Bytes Inflate(std::span<const std::uint8_t> in, std::size_t maxOut, int tagCode, bool allowTruncated);
// The same, the packed bytes handed over part by part (an empty part ends them); inSize
// is their whole size as far as known, for the first allocation.
using ChunkSource = std::function<std::span<const std::uint8_t>()>;
Bytes Inflate(const ChunkSource& next, std::size_t inSize, std::size_t maxOut, int tagCode, bool allowTruncated);

}  // namespace swf
