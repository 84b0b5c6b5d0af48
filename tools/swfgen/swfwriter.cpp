/*
 * Builds SWF movie bytes from shapes, bitmaps, buttons and placements. BitWriter packs bit fields
 * most significant bit first and integers little-endian, aligning to a byte before every
 * whole-byte write; the record encoders (rect, matrix, cxform) and every tag body are built on it.
 * ShapeBuilder gathers style groups and a list of records (kind 0 style change or move, 1 line, 2
 * curve, 3 new styles) in absolute coordinates, tracking pen and bounds, and turns them into a
 * DefineShape body or, for MorphBody, into bare edge records. MovieWriter and SpriteWriter append
 * framed tags and count ShowFrame tags, and MovieWriter::Finish adds the header and optional zlib
 * compression.
 */
#include "tools/swfgen/swfwriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace swfgen {

// Bits gather in acc_ and a byte is pushed as soon as eight are there; leftovers wait for more
// bits or align, e.g. ub(5, 3) then ub(1, 5) gives 0b10100001, one byte 0xA1.
void BitWriter::ub(std::uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
        acc_ = (acc_ << 1) | ((v >> i) & 1u);
        if (++n_ == 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ = 0;
            n_ = 0;
        }
    }
}

// Pads a partial byte with zero bits at its low end and does nothing when already aligned, so
// callers may align freely.
void BitWriter::align() {
    if (n_) {
        out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - n_)));
        acc_ = 0;
        n_ = 0;
    }
}

void BitWriter::u8(std::uint32_t v) {
    align();
    out_.push_back(static_cast<std::uint8_t>(v));
}
void BitWriter::u16(std::uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
}
void BitWriter::u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
}
void BitWriter::bytes(const Bytes& b) {
    align();
    out_.insert(out_.end(), b.begin(), b.end());
}
void BitWriter::str(const std::string& s) {
    align();
    out_.insert(out_.end(), s.begin(), s.end());
    out_.push_back(0);
}
void BitWriter::rgb(Rgba c) {
    u8(c.r);
    u8(c.g);
    u8(c.b);
}
void BitWriter::rgba(Rgba c) {
    rgb(c);
    u8(c.a);
}

// A signed field needs one bit more than its magnitude; negatives are complemented first, so -1
// needs 1 bit, 5 and -5 need 4, and 0 needs 1.
unsigned SBits(std::int32_t v) {
    std::uint32_t u = v < 0 ? ~static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    return UBits(u) + 1;
}
// Significant bits of v, 0 for 0; e.g. 3 fills give 2 bits, enough for indexes 0 to 3.
unsigned UBits(std::uint32_t v) {
    unsigned n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// One 5-bit width serves all four values, chosen for the widest: a 0 to 20480 twip stage needs 16
// bits each, 69 bits in all, 9 bytes once padded; aligning on both sides keeps the record on byte
// boundaries.
void BitWriter::rect(const Rect& r) {
    align();
    unsigned n = std::max({SBits(r.xmin), SBits(r.xmax), SBits(r.ymin), SBits(r.ymax)});
    ub(n, 5);
    sb(r.xmin, n);
    sb(r.xmax, n);
    sb(r.ymin, n);
    sb(r.ymax, n);
    align();
}

namespace {
// 16.16 fixed point, rounded: 1.5 becomes 98304.
std::int32_t Fixed(float v) { return static_cast<std::int32_t>(std::lround(v * 65536.0f)); }
}  // namespace

// The scale and rotate parts are each written only when they differ from identity (a and d 1, b
// and c 0), each with its own width; the translation is always present, rounded to whole twips,
// with a width of 0 when both values are zero.
void BitWriter::matrix(const Matrix& m) {
    align();
    bool scale = m.a != 1.0f || m.d != 1.0f;
    ub(scale, 1);
    if (scale) {
        unsigned n = std::max(SBits(Fixed(m.a)), SBits(Fixed(m.d)));
        ub(n, 5);
        sb(Fixed(m.a), n);
        sb(Fixed(m.d), n);
    }
    bool rot = m.b != 0.0f || m.c != 0.0f;
    ub(rot, 1);
    if (rot) {
        unsigned n = std::max(SBits(Fixed(m.b)), SBits(Fixed(m.c)));
        ub(n, 5);
        sb(Fixed(m.b), n);
        sb(Fixed(m.c), n);
    }
    std::int32_t tx = static_cast<std::int32_t>(std::lround(m.tx)), ty = static_cast<std::int32_t>(std::lround(m.ty));
    unsigned n = (tx || ty) ? std::max(SBits(tx), SBits(ty)) : 0;
    ub(n, 5);
    sb(tx, n);
    sb(ty, n);
    align();
}

// Four channels with alpha, three without. Multipliers are 8.8 with 256 meaning unchanged, so the
// multiply block is written only if some channel differs from 256 and the add block only if some
// add is nonzero; n starts at 1 and takes the widest of all values, skipped blocks included, so a
// default multiplier alone gives n = 10. The 4-bit width limits every value to -16384..16383.
void BitWriter::cxform(const ColorTransform& c, bool withAlpha) {
    align();
    int ch = withAlpha ? 4 : 3;
    bool mult = false, add = false;
    unsigned n = 1;
    for (int i = 0; i < ch; ++i) {
        if (c.mult[i] != 256) mult = true;
        if (c.add[i] != 0) add = true;
        n = std::max({n, SBits(c.mult[i]), SBits(c.add[i])});
    }
    ub(add, 1);
    ub(mult, 1);
    ub(n, 4);
    if (mult)
        for (int i = 0; i < ch; ++i) sb(c.mult[i], n);
    if (add)
        for (int i = 0; i < ch; ++i) sb(c.add[i], n);
    align();
}

// Only tx and ty are set; the other entries keep Matrix's defaults.
Matrix Translate(float x, float y) {
    Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}

// Scale then rotate by r radians; with r = 0 it is a pure scale, e.g. ScaleRotate(2, 2, 0, 100, 0)
// gives a = d = 2 and b = c = 0, so matrix() leaves out the rotate part.
Matrix ScaleRotate(float sx, float sy, float r, float x, float y) {
    Matrix m;
    m.a = sx * std::cos(r);
    m.b = sx * std::sin(r);
    m.c = -sy * std::sin(r);
    m.d = sy * std::cos(r);
    m.tx = x;
    m.ty = y;
    return m;
}

// ---- shapes ----

int ShapeBuilder::SolidFill(Rgba c) {
    // Fill type 0 is solid; shapes of version 3 or later take RGBA, older ones RGB. The returned
    // index is 1-based within the current group, since 0 in a style-change record means no fill.
    BitWriter w;
    w.u8(0);
    if (version_ >= 3) w.rgba(c);
    else w.rgb(c);
    groups_.back().fills.push_back(w.data());
    return static_cast<int>(groups_.back().fills.size());
}

// Type byte, matrix, then one byte of 2-bit spread, 2-bit interpolation (0) and 4-bit stop count,
// so stops past the 15th are dropped; a focal fill adds its point as signed 8.8, e.g. 0.5 becomes
// 128.
int ShapeBuilder::GradientFill(swf::FillType type, const Matrix& m, const std::vector<Stop>& stops, int spread, float focal) {
    BitWriter w;
    w.u8(static_cast<std::uint8_t>(type));
    w.matrix(m);
    w.ub(static_cast<std::uint32_t>(spread), 2);
    w.ub(0, 2);
    w.ub(static_cast<std::uint32_t>(std::min<std::size_t>(stops.size(), 15)), 4);
    for (std::size_t i = 0; i < stops.size() && i < 15; ++i) {
        w.u8(stops[i].ratio);
        if (version_ >= 3) w.rgba(stops[i].color);
        else w.rgb(stops[i].color);
    }
    if (type == swf::FillType::Focal) w.s16(static_cast<std::int32_t>(focal * 256.0f));
    groups_.back().fills.push_back(w.data());
    return static_cast<int>(groups_.back().fills.size());
}

// The id names a bitmap character defined elsewhere in the movie; the matrix maps bitmap pixels to
// twips, so a scale of 20 shows one bitmap pixel per screen pixel.
int ShapeBuilder::BitmapFill(std::uint16_t id, const Matrix& m, swf::FillType type) {
    BitWriter w;
    w.u8(static_cast<std::uint8_t>(type));
    w.u16(id);
    w.matrix(m);
    groups_.back().fills.push_back(w.data());
    return static_cast<int>(groups_.back().fills.size());
}

// Width in twips. Version 4 writes a 16-bit flags word of 0 before RGBA, version 3 plain RGBA and
// older versions RGB; maxLine_ keeps the widest so Bounds can pad by half of it.
int ShapeBuilder::LineStyle(std::uint16_t width, Rgba c) {
    BitWriter w;
    w.u16(width);
    if (version_ >= 4) {
        w.u16(0);  // round caps and joins, colour follows
        w.rgba(c);
    } else if (version_ >= 3) {
        w.rgba(c);
    } else {
        w.rgb(c);
    }
    groups_.back().lines.push_back(w.data());
    maxLine_ = std::max(maxLine_, width);
    return static_cast<int>(groups_.back().lines.size());
}

// Later fills and lines go into the new group, and Records writes a kind-3 record at this point,
// after which style indexes refer to that group and their bit widths follow its sizes.
void ShapeBuilder::NewStyles() {
    groups_.emplace_back();
    Rec r;
    r.kind = 3;
    r.group = groups_.size() - 1;
    recs_.push_back(r);
}

// The first point sets the box from nothing; later points only widen it, by pad on every side.
void ShapeBuilder::Grow(std::int32_t x, std::int32_t y, std::int32_t pad) {
    if (!any_) {
        bounds_ = {x - pad, x + pad, y - pad, y + pad};
        any_ = true;
    }
    bounds_.xmin = std::min(bounds_.xmin, x - pad);
    bounds_.xmax = std::max(bounds_.xmax, x + pad);
    bounds_.ymin = std::min(bounds_.ymin, y - pad);
    bounds_.ymax = std::max(bounds_.ymax, y + pad);
}

// 0 selects no style, a positive value picks that 1-based style of the current group, and a
// negative value leaves the style as it was, because Records then omits its flag.
void ShapeBuilder::Styles(int fill0, int fill1, int line) {
    Rec r;
    r.kind = 0;
    r.fill0 = fill0;
    r.fill1 = fill1;
    r.line = line;
    recs_.push_back(r);
}

// A move right after a Styles record that has no move yet is folded into that record, saving one;
// otherwise a separate move record is added. The pen is kept absolute here and in LineTo and
// CurveTo, and Records turns it into deltas.
void ShapeBuilder::MoveTo(std::int32_t x, std::int32_t y) {
    if (!recs_.empty() && recs_.back().kind == 0 && !recs_.back().move) {
        // one style-change record can carry both the styles and the move
        recs_.back().move = true;
        recs_.back().x = x;
        recs_.back().y = y;
        penX_ = x;
        penY_ = y;
        Grow(x, y);
        return;
    }
    Rec r;
    r.kind = 0;
    r.move = true;
    r.x = x;
    r.y = y;
    recs_.push_back(r);
    penX_ = x;
    penY_ = y;
    Grow(x, y);
}

void ShapeBuilder::LineTo(std::int32_t x, std::int32_t y) {
    Rec r;
    r.kind = 1;
    r.x = x;
    r.y = y;
    recs_.push_back(r);
    penX_ = x;
    penY_ = y;
    Grow(x, y);
}

void ShapeBuilder::CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y) {
    Rec r;
    r.kind = 2;
    r.cx = cx;
    r.cy = cy;
    r.x = x;
    r.y = y;
    recs_.push_back(r);
    penX_ = x;
    penY_ = y;
    // The control point also widens the bounds, so they may be larger than the curve, which stays
    // inside the triangle of its three points.
    Grow(cx, cy);
    Grow(x, y);
}

// Clears fill0, sets fill1 and line, then closes the outline by returning to the starting corner.
void ShapeBuilder::Rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int fill, int line) {
    Styles(0, fill, line);
    MoveTo(x0, y0);
    LineTo(x1, y0);
    LineTo(x1, y1);
    LineTo(x0, y1);
    LineTo(x0, y0);
}

void ShapeBuilder::Circle(std::int32_t cx, std::int32_t cy, std::int32_t r, int fill, int line) {
    Styles(0, fill, line);
    const double k = 1.0 / std::cos(3.14159265358979 / 8);
    auto P = [&](double a, double rr) {
        return std::pair<std::int32_t, std::int32_t>{static_cast<std::int32_t>(std::lround(cx + rr * std::cos(a))),
                                                     static_cast<std::int32_t>(std::lround(cy + rr * std::sin(a)))};
    };
    auto s = P(0, r);
    MoveTo(s.first, s.second);
    for (int i = 0; i < 8; ++i) {
        double a0 = (i + 0.5) * 3.14159265358979 / 4, a1 = (i + 1) * 3.14159265358979 / 4;
        auto c = P(a0, r * k);
        auto e = i == 7 ? s : P(a1, r);
        CurveTo(c.first, c.second, e.first, e.second);
    }
}

// A count byte, replaced by 0xFF and a 16-bit count at 255 or more (for fills only from version 2,
// for lines always), then the prepared style bytes in order.
void ShapeBuilder::WriteStyles(BitWriter& w, const Group& g) const {
    std::size_t nf = g.fills.size();
    if (nf >= 255 && version_ >= 2) {
        w.u8(0xFF);
        w.u16(static_cast<std::uint32_t>(nf));
    } else {
        w.u8(static_cast<std::uint32_t>(nf));
    }
    for (const auto& f : g.fills) w.bytes(f);
    std::size_t nl = g.lines.size();
    if (nl >= 255) {
        w.u8(0xFF);
        w.u16(static_cast<std::uint32_t>(nl));
    } else {
        w.u8(static_cast<std::uint32_t>(nl));
    }
    for (const auto& l : g.lines) w.bytes(l);
}

// The 4-bit index widths come from group 0's sizes, e.g. 3 fills give 2 bits, or are 0 when styles
// are left out, as MorphBody does for the end shape; x and y track the pen so every edge is
// written relative to the point before it.
Bytes ShapeBuilder::Records(bool withStyles) const {
    BitWriter w;
    std::size_t group = 0;
    unsigned fb = UBits(static_cast<std::uint32_t>(groups_[0].fills.size()));
    unsigned lb = UBits(static_cast<std::uint32_t>(groups_[0].lines.size()));
    if (!withStyles) fb = lb = 0;
    w.ub(fb, 4);
    w.ub(lb, 4);
    std::int32_t x = 0, y = 0;
    for (const Rec& r : recs_) {
        // A style-change record with only the new-styles flag, then the arrays from a byte
        // boundary and the new index widths for the records that follow.
        if (r.kind == 3) {
            if (!withStyles) continue;
            group = r.group;
            w.ub(0, 1);
            w.ub(0x10, 5);
            w.align();
            WriteStyles(w, groups_[group]);
            fb = UBits(static_cast<std::uint32_t>(groups_[group].fills.size()));
            lb = UBits(static_cast<std::uint32_t>(groups_[group].lines.size()));
            w.ub(fb, 4);
            w.ub(lb, 4);
            continue;
        }
        // Flag bits are 0x08 line, 0x04 fill1, 0x02 fill0 and 0x01 move; the move's coordinates
        // are absolute, not deltas, and carry their own 5-bit width.
        if (r.kind == 0) {
            bool f0 = withStyles && r.fill0 >= 0, f1 = withStyles && r.fill1 >= 0, ln = withStyles && r.line >= 0;
            unsigned flags = (ln ? 0x08 : 0) | (f1 ? 0x04 : 0) | (f0 ? 0x02 : 0) | (r.move ? 0x01 : 0);
            if (!flags) continue;  // nothing to say (and zero flags would end the shape)
            w.ub(0, 1);
            w.ub(flags, 5);
            if (r.move) {
                unsigned n = std::max(SBits(r.x), SBits(r.y));
                w.ub(n, 5);
                w.sb(r.x, n);
                w.sb(r.y, n);
                x = r.x;
                y = r.y;
            }
            if (f0) w.ub(static_cast<std::uint32_t>(r.fill0), fb);
            if (f1) w.ub(static_cast<std::uint32_t>(r.fill1), fb);
            if (ln) w.ub(static_cast<std::uint32_t>(r.line), lb);
            continue;
        }
        // Straight edge: two 1 bits and n - 2 in four bits, so n lies in 2..17 and deltas in
        // -65536..65535. A diagonal edge carries both deltas; otherwise one bit picks vertical (1)
        // or horizontal (0) and only that delta follows, e.g. dx = 100, dy = 0 is horizontal with
        // n = 8.
        if (r.kind == 1) {
            std::int32_t dx = r.x - x, dy = r.y - y;
            unsigned n = std::max({SBits(dx), SBits(dy), 2u});
            if (n > 17) throw std::runtime_error("edge too long for one record");
            w.ub(1, 1);
            w.ub(1, 1);
            w.ub(n - 2, 4);
            if (dx && dy) {
                w.ub(1, 1);
                w.sb(dx, n);
                w.sb(dy, n);
            } else if (dx == 0) {
                w.ub(0, 1);
                w.ub(1, 1);
                w.sb(dy, n);
            } else {
                w.ub(0, 1);
                w.ub(0, 1);
                w.sb(dx, n);
            }
        } else {
            // Curve edge: the control's delta from the pen, then the anchor's delta from the
            // control, all four sharing one width.
            std::int32_t cdx = r.cx - x, cdy = r.cy - y, adx = r.x - r.cx, ady = r.y - r.cy;
            unsigned n = std::max({SBits(cdx), SBits(cdy), SBits(adx), SBits(ady), 2u});
            if (n > 17) throw std::runtime_error("curve too long for one record");
            w.ub(1, 1);
            w.ub(0, 1);
            w.ub(n - 2, 4);
            w.sb(cdx, n);
            w.sb(cdy, n);
            w.sb(adx, n);
            w.sb(ady, n);
        }
        x = r.x;
        y = r.y;
    }
    // Six zero bits form a non-edge record with no flags, which ends the shape.
    w.ub(0, 6);
    return w.data();
}

// Versions 1 to 3 give DefineShape to DefineShape3; any other value gives DefineShape4.
int ShapeBuilder::TagCode() const {
    switch (version_) {
    case 1: return swf::tag::DefineShape;
    case 2: return swf::tag::DefineShape2;
    case 3: return swf::tag::DefineShape3;
    default: return swf::tag::DefineShape4;
    }
}

// Pads the drawn box by half the widest line, e.g. a 60-twip stroke adds 30 on every side.
Rect ShapeBuilder::Bounds() const {
    Rect b = bounds_;
    std::int32_t pad = maxLine_ / 2;
    return {b.xmin - pad, b.xmax + pad, b.ymin - pad, b.ymax + pad};
}

// Order: id, padded bounds, then for version 4 the unpadded edge bounds and a flags byte with 0x04
// when nonZero_ is set, then group 0's styles and the records; later groups come out through
// kind-3 records.
Bytes ShapeBuilder::Body(std::uint16_t id) const {
    BitWriter w;
    w.u16(id);
    w.rect(Bounds());
    if (version_ >= 4) {
        w.rect(bounds_);
        w.u8(nonZero_ ? 0x04 : 0);
    }
    WriteStyles(w, groups_[0]);
    w.bytes(Records(true));
    return w.data();
}

// After both bounds, a 32-bit offset counts the style bytes plus the start edges, which is where
// the end edges begin. Fill colours come from fills, not from the builders, whose fills only set
// the index width; no line styles are written. Only start's records carry style selections, and
// end supplies geometry, so the two are expected to trace matching records, as the two Blob shapes
// do with eight curves each.
Bytes MorphBody(std::uint16_t id, const std::vector<MorphFill>& fills, const ShapeBuilder& start, const ShapeBuilder& end) {
    BitWriter w;
    w.u16(id);
    w.rect(start.Bounds());
    w.rect(end.Bounds());
    BitWriter styles;
    styles.u8(static_cast<std::uint32_t>(fills.size()));
    for (const auto& f : fills) {
        styles.u8(0);
        styles.rgba(f.start);
        styles.rgba(f.end);
    }
    styles.u8(0);  // no line styles
    Bytes s = styles.data();
    Bytes startEdges = start.Records(true);
    Bytes endEdges = end.Records(false);
    w.u32(static_cast<std::uint32_t>(s.size() + startEdges.size()));
    w.bytes(s);
    w.bytes(startEdges);
    w.bytes(endEdges);
    return w.data();
}

// Each optional field is written only when set, in the order of its flag bits; with move set and
// no character, the tag changes what already sits at depth.
Bytes PlaceObject2Body(const Place& p) {
    BitWriter w;
    std::uint32_t flags = (p.move ? 0x01 : 0) | (p.character ? 0x02 : 0) | (p.matrix ? 0x04 : 0) | (p.cxform ? 0x08 : 0) |
                          (p.ratio ? 0x10 : 0) | (p.name ? 0x20 : 0) | (p.clipDepth ? 0x40 : 0);
    w.u8(flags);
    w.u16(p.depth);
    if (p.character) w.u16(*p.character);
    if (p.matrix) w.matrix(*p.matrix);
    if (p.cxform) w.cxform(*p.cxform, true);
    if (p.ratio) w.u16(*p.ratio);
    if (p.name) w.str(*p.name);
    if (p.clipDepth) w.u16(*p.clipDepth);
    return w.data();
}

namespace {
// Each record holds the state bits (low four), character, depth and matrix; DefineButton2 also
// takes a colour transform per record, written from a default-constructed ColorTransform. A zero
// byte ends the list.
void ButtonParts(BitWriter& w, const std::vector<ButtonPart>& parts, bool withCxform) {
    for (const ButtonPart& part : parts) {
        w.u8(part.states & 0x0F);
        w.u16(part.character);
        w.u16(part.depth);
        w.matrix(part.matrix);
        if (withCxform) w.cxform(ColorTransform{}, true);
    }
    w.u8(0);
}
}  // namespace

// The actions are appended unchanged after the part records.
Bytes DefineButtonBody(std::uint16_t id, const std::vector<ButtonPart>& parts, const Bytes& actions) {
    BitWriter w;
    w.u16(id);
    ButtonParts(w, parts, false);
    w.bytes(actions);
    return w.data();
}

Bytes DefineButton2Body(std::uint16_t id, const std::vector<ButtonPart>& parts, const std::vector<ButtonCondition>& actions,
                        bool trackAsMenu) {
    BitWriter head;
    head.u16(id);
    head.u8(trackAsMenu ? 1 : 0);
    BitWriter recs;
    // The records are built apart first because the offset written ahead of them needs their size,
    // e.g. 40 bytes of records give 42; with no conditions the offset is 0.
    ButtonParts(recs, parts, true);
    const Bytes& partBytes = recs.data();
    // the offset counts from its own field to the first condition record
    head.u16(actions.empty() ? 0 : static_cast<std::uint32_t>(partBytes.size() + 2));
    head.bytes(partBytes);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const ButtonCondition& a = actions[i];
        const bool last = i + 1 == actions.size();
        // A block's size counts its own two bytes, the two condition bytes and its actions, e.g.
        // 10 action bytes give 14; the last block says 0. Conditions keep their low nine bits, the
        // key code takes the seven above.
        head.u16(last ? 0 : static_cast<std::uint32_t>(4 + a.actions.size()));
        head.u16(static_cast<std::uint32_t>(a.conditions & 0x01FF) | (static_cast<std::uint32_t>(a.key & 0x7F) << 9));
        head.bytes(a.actions);
    }
    return head.data();
}

// A count, then each id followed by its name as a zero-ended string.
Bytes ExportAssetsBody(const std::vector<std::pair<std::uint16_t, std::string>>& names) {
    BitWriter w;
    w.u16(static_cast<std::uint32_t>(names.size()));
    for (const auto& [id, name] : names) {
        w.u16(id);
        w.str(name);
    }
    return w.data();
}

// One-shot zlib compression at level 9 into a buffer of compressBound size, shrunk to the real
// length; any other result than Z_OK throws.
Bytes Deflate(const Bytes& in) {
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.resize(n);
    return out;
}

// Format 5 means 32-bit pixels: ARGB for each entry of px in order, deflated. With alpha, colours
// are premultiplied with rounding, e.g. 200 at alpha 100 gives (20000 + 127) / 255 = 78; without
// it the first byte is 0 and colours go in unchanged.
Bytes LosslessBody(std::uint16_t id, std::uint32_t w, std::uint32_t h, const std::vector<Rgba>& px, bool withAlpha) {
    BitWriter b;
    b.u16(id);
    b.u8(5);
    b.u16(w);
    b.u16(h);
    Bytes raw;
    raw.reserve(px.size() * 4);
    for (const Rgba& c : px) {
        std::uint32_t a = withAlpha ? c.a : 255;
        auto m = [a](std::uint8_t v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
        raw.push_back(static_cast<std::uint8_t>(withAlpha ? a : 0));
        raw.push_back(withAlpha ? m(c.r) : c.r);
        raw.push_back(withAlpha ? m(c.g) : c.g);
        raw.push_back(withAlpha ? m(c.b) : c.b);
    }
    b.bytes(Deflate(raw));
    return b.data();
}

// ---- movies ----

MovieWriter::MovieWriter(int version, Rect stage, float fps) : version_(version), stage_(stage), fps_(fps) {}

// Bodies under 63 bytes get the 16-bit header code << 6 | length, e.g. an empty ShowFrame gives
// 0x0040; others, and all with longForm, get 0x3F and a 32-bit length, which lets BigMovie count
// exactly six header bytes per shape.
void MovieWriter::Tag(int code, const Bytes& body, bool longForm) {
    BitWriter w;
    if (body.size() < 0x3F && !longForm) {
        w.u16(static_cast<std::uint32_t>(code << 6) | static_cast<std::uint32_t>(body.size()));
    } else {
        w.u16(static_cast<std::uint32_t>(code << 6) | 0x3F);
        w.u32(static_cast<std::uint32_t>(body.size()));
    }
    w.bytes(body);
    const Bytes& d = w.data();
    tags_.insert(tags_.end(), d.begin(), d.end());
    // frames_ counts ShowFrame tags for the frame count in the header.
    if (code == swf::tag::ShowFrame) ++frames_;
}

void MovieWriter::Background(Rgba c) {
    BitWriter w;
    w.rgb(c);
    Tag(swf::tag::SetBackgroundColor, w.data());
}

void MovieWriter::ShowFrame() { Tag(swf::tag::ShowFrame, {}); }

void MovieWriter::Remove(std::uint16_t depth) {
    BitWriter w;
    w.u16(depth);
    Tag(swf::tag::RemoveObject2, w.data());
}

// Header: 'F' or 'C', then "WS", the version and the 32-bit length of the whole uncompressed file
// (body plus the 8 header bytes), even when the body is compressed; only the part after those 8
// bytes is deflated. Frame rate is 8.8 fixed point: 30 fps gives 7680. Finish leaves tags_ and
// frames_ as they are, so SeedMovies calls it twice to get both forms of one movie.
Bytes MovieWriter::Finish(bool compressed) {
    BitWriter body;
    body.rect(stage_);
    body.u16(static_cast<std::uint32_t>(std::lround(fps_ * 256.0f)));
    body.u16(frames_);
    body.bytes(tags_);
    body.u16(0);  // End
    Bytes b = body.data();
    Bytes out = {static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', static_cast<std::uint8_t>(version_)};
    std::uint32_t len = static_cast<std::uint32_t>(b.size() + 8);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
    if (compressed) b = Deflate(b);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The same framing as MovieWriter::Tag, without a forced long form.
void SpriteWriter::Tag(int code, const Bytes& body) {
    BitWriter w;
    if (body.size() < 0x3F) {
        w.u16(static_cast<std::uint32_t>(code << 6) | static_cast<std::uint32_t>(body.size()));
    } else {
        w.u16(static_cast<std::uint32_t>(code << 6) | 0x3F);
        w.u32(static_cast<std::uint32_t>(body.size()));
    }
    w.bytes(body);
    const Bytes& d = w.data();
    tags_.insert(tags_.end(), d.begin(), d.end());
    if (code == swf::tag::ShowFrame) ++frames_;
}

void SpriteWriter::ShowFrame() { Tag(swf::tag::ShowFrame, {}); }

// Id, frame count, the nested tags, then a zero word as the End tag.
Bytes SpriteWriter::Body(std::uint16_t id) {
    BitWriter w;
    w.u16(id);
    w.u16(frames_);
    w.bytes(tags_);
    w.u16(0);
    return w.data();
}

// ---- the sample and the benchmark scene ----

namespace {

const float kPi = 3.14159265f;

// points * 2 + 1 vertices alternate between r0 (even) and r1 (odd), 180 / points degrees apart,
// starting straight up at -90 degrees in y-down twips and ending a full turn later, back at the
// start; e.g. 5 points give 11 vertices 36 degrees apart. The 60-twip line pads the bounds by 30.
ShapeBuilder Star(int points, std::int32_t r0, std::int32_t r1, Rgba fill, Rgba line) {
    ShapeBuilder s(3);
    int f = s.SolidFill(fill);
    int l = s.LineStyle(60, line);
    s.Styles(0, f, l);
    for (int i = 0; i <= points * 2; ++i) {
        float a = static_cast<float>(i) * kPi / static_cast<float>(points) - kPi / 2;
        std::int32_t r = (i % 2) ? r1 : r0;
        std::int32_t x = static_cast<std::int32_t>(std::lround(static_cast<float>(r) * std::cos(a)));
        std::int32_t y = static_cast<std::int32_t>(std::lround(static_cast<float>(r) * std::sin(a)));
        if (i == 0) s.MoveTo(x, y);
        else s.LineTo(x, y);
    }
    return s;
}

// Eight quadratic edges: a circle, or the square whose sides bulge by `bulge` (0 flat).
ShapeBuilder Blob(std::int32_t r, bool square, int fill) {
    ShapeBuilder s(3);
    // These fills are placeholders: MorphBody ignores their colours, but Records sizes fill
    // indexes from their count, so index fill has room.
    for (int i = 1; i <= fill; ++i) s.SolidFill({0, 0, 0, 255});
    s.Styles(0, fill, -1);
    const double k = 1.0 / std::cos(3.14159265358979 / 8);
    auto pt = [&](int i, bool control) {
        // Anchor i sits at i * 45 degrees, its control point at 22.5 degrees past it.
        double a = (i * 0.5 + (control ? 0.25 : 0)) * 3.14159265358979 / 2;
        if (!square) {
            double rr = control ? r * k : r;
            return std::pair<std::int32_t, std::int32_t>{static_cast<std::int32_t>(std::lround(rr * std::cos(a))),
                                                         static_cast<std::int32_t>(std::lround(rr * std::sin(a)))};
        }
        // points of the square's outline at the same angles: corners at odd anchors
        double cx = std::cos(a), cy = std::sin(a);
        // Dividing by the larger of the absolute cosine and sine pushes the point out onto the
        // square of half-side r: at 45 degrees both are about 0.707, giving the corner (r, r).
        double m = std::max(std::fabs(cx), std::fabs(cy));
        return std::pair<std::int32_t, std::int32_t>{static_cast<std::int32_t>(std::lround(r * cx / m)),
                                                     static_cast<std::int32_t>(std::lround(r * cy / m))};
    };
    auto s0 = pt(0, false);
    s.MoveTo(s0.first, s0.second);
    for (int i = 0; i < 8; ++i) {
        auto c = pt(i, true);
        auto e = i == 7 ? s0 : pt(i + 1, false);
        if (square) {
            // control on the straight side between the anchors keeps the edge straight
            auto a = pt(i, false);
            // With r = 1500, anchors (1500, 0) and (1500, 1500) give the control (1500, 750);
            // integer division truncates toward zero.
            c = {(a.first + e.first) / 2, (a.second + e.second) / 2};
        }
        s.CurveTo(c.first, c.second, e.first, e.second);
    }
    return s;
}

}  // namespace

Bytes SampleMovie(bool compressed) {
    // 1024 by 768 pixels at 20 twips each; version 8 at 30 fps with 150 frames makes a five-second
    // loop.
    const std::int32_t W = 1024 * 20, H = 768 * 20;
    MovieWriter m(8, {0, W, 0, H}, 30);
    m.Background({12, 18, 40, 255});

    // 1: sky gradient over the whole stage, top to bottom
    ShapeBuilder sky(3);
    // Gradients span -16384..16384 along their own x axis. With a and d 0 the axes swap, screen x
    // = c times gradient y and screen y = b times gradient x, so the colour runs down the screen
    // and b = H / 32768 stretches it over exactly the stage height, centred by tx and ty.
    Matrix gm;
    gm.a = 0;
    gm.d = 0;
    gm.b = static_cast<float>(H) / 32768.0f;
    gm.c = static_cast<float>(W) / 32768.0f;
    gm.tx = W / 2.0f;
    gm.ty = H / 2.0f;
    int f = sky.GradientFill(swf::FillType::Linear, gm, {{0, {10, 20, 60, 255}}, {160, {60, 40, 110, 255}}, {255, {230, 120, 90, 255}}});
    sky.Rectangle(0, 0, W, H, f);
    m.Shape(1, sky);

    // 2: a glowing sun, radial gradient fading out
    ShapeBuilder sun(3);
    Matrix rm;
    // The 16384 gradient radius scaled by 2400 / 16384 gives 2400 twips, the circle's radius, so
    // the last stop, alpha 0, lands on its edge.
    rm.a = rm.d = 2400.0f / 16384.0f;
    f = sun.GradientFill(swf::FillType::Radial, rm, {{0, {255, 250, 200, 255}}, {110, {255, 200, 80, 255}}, {255, {255, 120, 40, 0}}});
    sun.Circle(0, 0, 2400, f);
    m.Shape(2, sun);

    // 3, 4: stars
    m.Shape(3, Star(5, 900, 380, {255, 220, 60, 255}, {255, 255, 255, 255}));
    m.Shape(4, Star(7, 700, 330, {90, 220, 255, 200}, {20, 40, 80, 255}));

    // 5: a translucent rounded panel
    ShapeBuilder panel(3);
    f = panel.SolidFill({255, 255, 255, 70});
    int l = panel.LineStyle(40, {255, 255, 255, 160});
    panel.Styles(0, f, l);
    // Half-size 3000 by 1400 twips with 400-twip corners; each corner is one quadratic curve whose
    // control point is the square corner.
    const std::int32_t pw = 3000, ph = 1400, rr = 400;
    panel.MoveTo(-pw + rr, -ph);
    panel.LineTo(pw - rr, -ph);
    panel.CurveTo(pw, -ph, pw, -ph + rr);
    panel.LineTo(pw, ph - rr);
    panel.CurveTo(pw, ph, pw - rr, ph);
    panel.LineTo(-pw + rr, ph);
    panel.CurveTo(-pw, ph, -pw, ph - rr);
    panel.LineTo(-pw, -ph + rr);
    panel.CurveTo(-pw, -ph, -pw + rr, -ph);
    m.Shape(5, panel);

    // 6: morph, an orange square becoming a magenta circle
    ShapeBuilder a = Blob(1500, true, 1), b = Blob(1500, false, 1);
    // One morph fill, orange to a translucent magenta; both blobs start at (1500, 0) with eight
    // curves, so their edges pair up.
    m.Tag(swf::tag::DefineMorphShape, MorphBody(6, {{{255, 140, 30, 255}, {220, 40, 200, 230}}}, a, b));

    const int frames = 150;
    for (int i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(frames);
        float ang = t * 2 * kPi;
        Place p;
        // The first frame places each character at its depth; later frames send moves without a
        // character, which keep it and change its matrix or ratio. The sky at depth 1 is placed
        // once and never moved.
        p.move = i > 0;
        if (i == 0) {
            p.depth = 1;
            p.character = 1;
            p.matrix = Matrix{};
            m.Place(p);
        }
        Place sunP;
        sunP.depth = 2;
        sunP.move = i > 0;
        if (i == 0) sunP.character = 2;
        // Scale swings 8 percent either way three times per loop while the sun bobs 600 twips up
        // and down once.
        float pulse = 1.0f + 0.08f * std::sin(ang * 3);
        sunP.matrix = ScaleRotate(pulse, pulse, 0, static_cast<float>(W) * 0.78f, static_cast<float>(H) * 0.28f + 600 * std::sin(ang));
        m.Place(sunP);

        Place panelP;
        panelP.depth = 3;
        panelP.move = i > 0;
        if (i == 0) panelP.character = 5;
        panelP.matrix = Translate(static_cast<float>(W) * 0.5f + 3000 * std::cos(ang), static_cast<float>(H) * 0.72f);
        m.Place(panelP);

        for (int k = 0; k < 6; ++k) {
            Place s;
            s.depth = static_cast<std::uint16_t>(10 + k);
            s.move = i > 0;
            if (i == 0) s.character = static_cast<std::uint16_t>(k % 2 ? 4 : 3);
            float ph2 = ang + static_cast<float>(k) * kPi / 3;
            float x = W * 0.5f + 7000 * std::cos(ph2) * (0.6f + 0.1f * static_cast<float>(k));
            float y = H * 0.5f + 4000 * std::sin(ph2 * 2) * 0.6f;
            // (k * 37) % 5 gives 0, 2, 4, 1, 3, 0 for k = 0 to 5, so the scales are 0.8, 1.0, 1.2,
            // 0.9, 1.1 and 0.8.
            float sc = 0.8f + 0.4f * static_cast<float>((k * 37) % 5) / 4.0f;
            s.matrix = ScaleRotate(sc, sc, ang * (k % 2 ? -2.0f : 1.5f), x, y);
            if (i == 0) {
                // Set on the first placement only, as a move without a colour transform keeps the
                // earlier one: red multiplier 160 + 20k, blue 256 - 20k, where 256 is unchanged.
                ColorTransform c;
                c.mult[0] = static_cast<std::int16_t>(160 + 20 * k);
                c.mult[2] = static_cast<std::int16_t>(256 - 20 * k);
                s.cxform = c;
            }
            m.Place(s);
        }

        Place mo;
        mo.depth = 20;
        mo.move = i > 0;
        if (i == 0) mo.character = 6;
        // r climbs from 0 to 1 at a quarter of the loop and back to 0 at half, so the morph plays
        // twice per loop across ratios 0 to 65535.
        float r = 0.5f - 0.5f * std::cos(ang * 2);
        mo.ratio = static_cast<std::uint16_t>(std::lround(r * 65535));
        mo.matrix = ScaleRotate(1, 1, ang, W * 0.25f, H * 0.45f);
        m.Place(mo);
        m.ShowFrame();
    }
    return m.Finish(compressed);
}

// One frame, compressed, with shapes circles, each its own character at its own depth from 1 up.
Bytes BenchScene(int shapes, int w, int h, std::uint32_t seed) {
    const std::int32_t W = w * 20, H = h * 20;
    MovieWriter m(8, {0, W, 0, H}, 30);
    m.Background({255, 255, 255, 255});
    // Mixed by multiplication; the + 1 makes seed 0 start from 1, since xorshift never leaves 0.
    // rnd returns the low 24 bits over 2^24, in [0, 1).
    std::uint32_t s = seed * 2654435761u + 1;
    auto rnd = [&s]() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s & 0xFFFFFF) / 16777216.0f;
    };
    // each shape covers about 2 * stage / shapes
    const float area = 2.0f * static_cast<float>(W) * static_cast<float>(H) / static_cast<float>(shapes);
    for (int i = 0; i < shapes; ++i) {
        ShapeBuilder b(3);
        // The radius of a circle of that area, give or take 25 percent: 200 shapes on 1920 by 1080
        // give an area of 8294400 square twips and r of about 1625.
        float r = std::sqrt(area / kPi) * (0.75f + 0.5f * rnd());
        auto ri = static_cast<std::int32_t>(r);
        Rgba c1{static_cast<std::uint8_t>(rnd() * 255), static_cast<std::uint8_t>(rnd() * 255),
                static_cast<std::uint8_t>(rnd() * 255), static_cast<std::uint8_t>(i % 3 ? 255 : 180)};
        Rgba c2{static_cast<std::uint8_t>(rnd() * 255), static_cast<std::uint8_t>(rnd() * 255),
                static_cast<std::uint8_t>(rnd() * 255), 255};
        // Even shapes are solid; odd ones alternate radial (i % 4 == 1) and linear, scaled by r /
        // 16384 so the 32768-wide gradient spans the diameter. Every third shape's first colour
        // has alpha 180.
        int f;
        if (i % 2 == 0) {
            f = b.SolidFill(c1);
        } else {
            Matrix gm;
            gm.a = gm.d = r / 16384.0f;
            f = b.GradientFill(i % 4 == 1 ? swf::FillType::Radial : swf::FillType::Linear, gm, {{0, c1}, {255, c2}});
        }
        b.Circle(0, 0, ri, f);
        auto id = static_cast<std::uint16_t>(i + 1);
        m.Shape(id, b);
        Place p;
        p.depth = id;
        p.character = id;
        // A vertical scale of 0.6 to 1.2 turns circles into ellipses, with random angle and
        // position.
        p.matrix = ScaleRotate(1.0f, 0.6f + 0.6f * rnd(), rnd() * kPi, rnd() * static_cast<float>(W), rnd() * static_cast<float>(H));
        m.Place(p);
    }
    m.ShowFrame();
    return m.Finish(true);
}

// Adds frames of 50 shapes until the counted bytes reach bytes or ids reach 65000; the count is
// checked only between frames, so the result can pass the target by up to one frame.
Bytes BigMovie(std::size_t bytes, bool compressed) {
    const std::int32_t W = 1920 * 20, H = 1080 * 20;
    MovieWriter m(8, {0, W, 0, H}, 30);
    m.Background({20, 20, 30, 255});
    std::uint32_t s = 12345;
    auto rnd = [&s]() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s & 0xFFFFFF) / 16777216.0f;
    };
    // 120 curved edges with jittered control and anchor radii make each shape tag large.
    const int perFrame = 50, edges = 120;
    std::size_t written = 0;
    std::uint16_t id = 0;
    while (written < bytes && id < 65000) {
        for (int k = 0; k < perFrame; ++k) {
            ShapeBuilder b(3);
            Rgba c{static_cast<std::uint8_t>(rnd() * 255), static_cast<std::uint8_t>(rnd() * 255),
                   static_cast<std::uint8_t>(rnd() * 255), 255};
            // Every third shape takes a radial gradient of about 1638 twips radius (0.1 of 16384)
            // fading to black.
            int f = k % 3 ? b.SolidFill(c)
                          : b.GradientFill(swf::FillType::Radial, ScaleRotate(0.1f, 0.1f, 0, 0, 0), {{0, c}, {255, {0, 0, 0, 255}}});
            b.Styles(0, f, -1);
            // a wobbly closed outline of curves around the origin
            const float r0 = 400 + 1600 * rnd();
            auto at = [&](int i, float rr) {
                float a = static_cast<float>(i) * 2 * kPi / static_cast<float>(edges);
                return std::pair<std::int32_t, std::int32_t>{static_cast<std::int32_t>(rr * std::cos(a)),
                                                             static_cast<std::int32_t>(rr * std::sin(a))};
            };
            auto p0 = at(0, r0);
            b.MoveTo(p0.first, p0.second);
            for (int i = 0; i < edges; ++i) {
                auto e = i + 1 == edges ? p0 : at(i + 1, r0 * (0.9f + 0.2f * rnd()));
                float a = (static_cast<float>(i) + 0.5f) * 2 * kPi / static_cast<float>(edges);
                float rc = r0 * (0.8f + 0.4f * rnd());
                b.CurveTo(static_cast<std::int32_t>(rc * std::cos(a)), static_cast<std::int32_t>(rc * std::sin(a)), e.first,
                          e.second);
            }
            ++id;
            Bytes body = b.Body(id);
            // Body plus the 6-byte long header, exact because Tag is called with longForm; Place
            // and Remove tags are left out of the count.
            written += body.size() + 6;
            m.Tag(b.TagCode(), body, true);
            Place p;
            p.depth = static_cast<std::uint16_t>(k + 1);
            p.character = id;
            p.matrix = Translate(rnd() * static_cast<float>(W), rnd() * static_cast<float>(H));
            // Depths 1 to 50 are reused each frame; from the second frame on, the old shape is
            // removed first, so each frame shows only its own 50 shapes.
            if (id > perFrame) m.Remove(p.depth);
            m.Place(p);
        }
        m.ShowFrame();
    }
    return m.Finish(compressed);
}

std::vector<std::pair<std::string, Bytes>> SeedMovies() {
    std::vector<std::pair<std::string, Bytes>> out;
    out.emplace_back("sample.swf", SampleMovie(true));
    out.emplace_back("sample_fws.swf", SampleMovie(false));
    out.emplace_back("scene.swf", BenchScene(12, 160, 120));

    // shapes of every fill and line kind, with a morph, a sprite, a bitmap and a mask
    MovieWriter m(8, {0, 4000, 0, 3000}, 12);
    // 200 by 150 pixels (4000 by 3000 twips), version 8 at 12 fps.
    m.Background({255, 255, 255, 255});
    ShapeBuilder a(3);
    int lin = a.GradientFill(swf::FillType::Linear, ScaleRotate(0.05f, 0.05f, 0.3f, 1000, 1000),
                             {{0, {0, 0, 255, 255}}, {128, {0, 255, 0, 200}}, {255, {255, 0, 0, 255}}}, 1);
    int foc = a.GradientFill(swf::FillType::Focal, ScaleRotate(0.06f, 0.04f, 0, 2500, 1500),
                             {{0, {255, 255, 0, 255}}, {255, {0, 0, 0, 0}}}, 2, 0.5f);
    int line = a.LineStyle(40, {0, 0, 0, 255});
    a.Rectangle(100, 100, 1900, 1900, lin, line);
    a.Circle(2500, 1500, 1000, foc, line);
    a.NewStyles();
    int solid2 = a.SolidFill({20, 120, 220, 255});
    a.Styles(0, solid2, 0);
    a.MoveTo(200, 2800);
    a.CurveTo(1000, 2000, 1800, 2800);
    a.LineTo(200, 2800);
    m.Shape(1, a);

    std::vector<Rgba> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px.push_back({static_cast<std::uint8_t>(x * 32), static_cast<std::uint8_t>(y * 32), 128,
                          static_cast<std::uint8_t>((x + y) % 2 ? 255 : 100)});
    // An 8 by 8 bitmap as character 2, with pixels alternating between alpha 100 and 255.
    m.Tag(swf::tag::DefineBitsLossless2, LosslessBody(2, 8, 8, px));
    ShapeBuilder bm(3);
    // Scale 20 shows each bitmap pixel as one screen pixel, turned 0.2 radians and repeated over
    // the 1200 by 900 rectangle.
    int bf = bm.BitmapFill(2, ScaleRotate(20, 20, 0.2f, 0, 0), swf::FillType::RepeatBitmap);
    bm.Rectangle(0, 0, 1200, 900, bf);
    m.Shape(3, bm);

    ShapeBuilder ms(3), me(3);
    int mf = ms.SolidFill({255, 0, 0, 255});
    me.SolidFill({0, 0, 255, 255});
    ms.Rectangle(0, 0, 600, 600, mf);
    // me's single fill only gives index 1 room; the colours come from the morph fill, red to
    // half-transparent blue.
    me.Rectangle(-200, 100, 900, 500, 1);
    m.Tag(swf::tag::DefineMorphShape, MorphBody(4, {{{255, 0, 0, 255}, {0, 0, 255, 128}}}, ms, me));

    // Sprite 5 shows shape 3 at depth 1 stepping 200 twips right over three frames; after the
    // first, the character is reset so the tag is a move.
    SpriteWriter sp;
    for (int i = 0; i < 3; ++i) {
        Place p;
        p.depth = 1;
        p.character = 3;
        p.move = i > 0;
        if (i > 0) p.character.reset();
        p.matrix = Translate(static_cast<float>(i * 200), 0);
        sp.Place(p);
        sp.ShowFrame();
    }
    m.Tag(swf::tag::DefineSprite, sp.Body(5));

    // The morph at depth 1 with clipDepth 3 acts as a mask over depths 2 and 3, here shape 1 at
    // depth 2, shown at ratio 30000 of 65535.
    Place mask;
    mask.depth = 1;
    mask.character = 4;
    mask.ratio = 30000;
    mask.clipDepth = 3;
    mask.matrix = Translate(1500, 800);
    m.Place(mask);
    Place p1;
    p1.depth = 2;
    p1.character = 1;
    ColorTransform cx;
    cx.mult[0] = 128;
    cx.add[2] = 60;
    p1.cxform = cx;
    m.Place(p1);
    Place p5;
    p5.depth = 4;
    p5.character = 5;
    p5.name = "spr";
    p5.matrix = ScaleRotate(1.5f, 0.8f, 0.4f, 300, 300);
    m.Place(p5);
    m.ShowFrame();
    // In the second frame the mask morphs fully to its end shape and depth 2 is removed.
    Place mv;
    mv.depth = 1;
    mv.move = true;
    mv.ratio = 65535;
    m.Place(mv);
    m.Remove(2);
    m.ShowFrame();
    // Both files come from the same writer, uncompressed and compressed.
    out.emplace_back("kinds.swf", m.Finish(false));
    out.emplace_back("kinds_cws.swf", m.Finish(true));
    return out;
}

}  // namespace swfgen
