/*
 * Reads a Flash movie, plain or zlib-compressed, into a Movie that holds a header, a dictionary of
 * characters and a root timeline of frames. ParseFile and Parse feed ParseData. ParseData checks
 * the signature and the declared length, inflates or copies the bytes after the header into a
 * shared store, reads the frame header, then hands the rest to TagParser::readTimeline. The parser
 * sends each tag to a display, action or definition handler. Shapes and display ops are checked
 * once, then kept only as byte ranges in the store; Shape::Records, Shape::Groups, Shape::Unpack
 * and Timeline::Op read those ranges again with the same reading code. Most errors inside one tag
 * become capped warnings and drop only that tag.
 */
#include "player/swf/bits.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace swf {

// Any value outside the listed enumerators falls through to the generic text.
const char* ErrorCodeName(ErrorCode code) noexcept {
    switch (code) {
    case ErrorCode::BadSignature: return "bad signature";
    case ErrorCode::Truncated: return "truncated";
    case ErrorCode::TooLarge: return "too large";
    case ErrorCode::Compression: return "compression";
    case ErrorCode::BadData: return "bad data";
    case ErrorCode::Unsupported: return "unsupported";
    }
    return "error";
}

namespace {

// Starts and ends byte-aligned, so the byte reads that follow begin on a fresh byte. The scale
// pair and the rotate/skew pair are each optional and each has its own 5-bit width; a pair that is
// absent keeps the Matrix defaults. The translate pair is always present.
Matrix ReadMatrix(BitReader& r) {
    r.align();
    Matrix m;
    if (r.ub(1)) {
        unsigned n = r.ub(5);
        m.a = r.fb(n);
        m.d = r.fb(n);
    }
    if (r.ub(1)) {
        unsigned n = r.ub(5);
        m.b = r.fb(n);
        m.c = r.fb(n);
    }
    unsigned n = r.ub(5);
    // The translation is a signed integer in the data and is stored as a float.
    m.tx = static_cast<float>(r.sb(n));
    m.ty = static_cast<float>(r.sb(n));
    r.align();
    return m;
}

// Both flags and the shared 4-bit width come first. The multiply terms are read before the add
// terms, even though the add flag comes first in the bits.
ColorTransform ReadCxform(BitReader& r, bool withAlpha) {
    r.align();
    ColorTransform cx;
    bool hasAdd = r.ub(1) != 0;
    bool hasMult = r.ub(1) != 0;
    unsigned n = r.ub(4);
    // Without alpha, only three channels are read, and the fourth keeps its default in both
    // arrays.
    int channels = withAlpha ? 4 : 3;
    if (hasMult)
        for (int i = 0; i < channels; ++i) cx.mult[i] = static_cast<std::int16_t>(r.sb(n));
    if (hasAdd)
        for (int i = 0; i < channels; ++i) cx.add[i] = static_cast<std::int16_t>(r.sb(n));
    r.align();
    return cx;
}

// Each filter is skipped, not decoded, only to reach the fields that follow it. Most ids have a
// fixed body length; ids 4 and 7 grow with a colour count, and id 5 grows with a matrix size.
void SkipFilters(BitReader& r) {
    unsigned n = r.u8();
    for (unsigned i = 0; i < n; ++i) {
        std::uint8_t id = r.u8();
        switch (id) {
        case 0: r.skip(23); break;
        case 1: r.skip(9); break;
        case 2: r.skip(15); break;
        case 3: r.skip(27); break;
        case 4:
        case 7: {
            unsigned colors = r.u8();
            // For example, colors = 2 skips 2*5+19 = 29 more bytes.
            r.skip(colors * 5u + 19u);
            break;
        }
        case 5: {
            unsigned mx = r.u8(), my = r.u8();
            // For example, mx = my = 3 skips 8+36+5 = 49 more bytes.
            r.skip(8u + 4u * mx * my + 5u);
            break;
        }
        case 6: r.skip(80); break;
        // An unknown id makes the rest of the list unreadable, so the whole read fails.
        default: r.fail(ErrorCode::BadData, "unknown filter");
        }
    }
}

// The fields of a display tag up to its clip actions; true when clip actions follow.
bool ReadDisplayOp(BitReader& r, int code, DisplayOp& op) {
    // Only RemoveObject carries a character id; RemoveObject2 has just the depth.
    if (code == tag::RemoveObject || code == tag::RemoveObject2) {
        op.kind = DisplayOp::Kind::Remove;
        op.version = code == tag::RemoveObject ? 1 : 2;
        if (op.version == 1) op.characterId = r.u16();
        op.depth = r.u16();
        return false;
    }
    // Any code other than PlaceObject and PlaceObject2 is taken as version 3, so callers must pass
    // only display tag codes.
    const int version = code == tag::PlaceObject ? 1 : code == tag::PlaceObject2 ? 2 : 3;
    op.kind = DisplayOp::Kind::Place;
    op.version = version;
    if (version == 1) {
        op.characterId = r.u16();
        op.depth = r.u16();
        op.matrix = ReadMatrix(r);
        // The colour transform of PlaceObject is optional and present only when bytes remain. If
        // it is cut, the throw skips the assignment, so op.cxform keeps its default.
        if (!r.atEnd()) {
            try {
                op.cxform = ReadCxform(r, false);
            } catch (const ParseError&) {
                // a cut colour transform is only dropped
            }
        }
        return false;
    }
    // In the first flags byte: 0x01 means move, 0x02 a character id, 0x04 a matrix, 0x08 a colour
    // transform, 0x10 a ratio, 0x20 a name, 0x40 a clip depth and 0x80 clip actions. The second
    // byte exists only in version 3.
    std::uint8_t flags = r.u8();
    std::uint8_t flags2 = version >= 3 ? r.u8() : 0;
    op.move = (flags & 0x01) != 0;
    op.depth = r.u16();
    // The class name is read past and not kept.
    if (version >= 3 && ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02)))) r.str();  // class name
    if (flags & 0x02) op.characterId = r.u16();
    if (flags & 0x04) op.matrix = ReadMatrix(r);
    if (flags & 0x08) op.cxform = ReadCxform(r, true);
    if (flags & 0x10) op.ratio = r.u16();
    if (flags & 0x20) op.name = r.str();
    if (flags & 0x40) op.clipDepth = r.u16();
    if (version >= 3) {
        // These version 3 fields are read past without being kept, only so that the reader sits at
        // the clip actions when the caller goes on to read them.
        if (flags2 & 0x01) SkipFilters(r);
        if (flags2 & 0x02) r.u8();
        if (flags2 & 0x04) r.u8();
        if (flags2 & 0x20) r.u8();
        if (flags2 & 0x40) r.skip(4);
    }
    // When this is true, the caller reads clip actions from the reader's current position.
    return (flags & 0x80) != 0;
}

// Holds the state of one parse: the movie being filled, the warning list, the limits, the shared
// byte store, and the latest JPEG tables. It also keeps a running total of decoded bitmap memory.
// With a scratch Movie and no store, it is reused only to unpack shapes.
class TagParser {
public:
    // The store may be null. Then nothing is recorded as an offset: shapes keep a null store, and
    // display ops keep an empty byte range.
    TagParser(Movie& movie, std::vector<Diagnostic>& warnings, const Limits& limits,
              std::shared_ptr<const Bytes> store = nullptr)
        : movie_(movie), warnings_(warnings), limits_(limits), store_(std::move(store)) {}

    // Reads tags until End or the end of the data; fills `timeline`. Returns false when
    // the data ended without an End tag.
    void readTimeline(BitReader& r, Timeline& timeline, bool inSprite);
    // the styles and records of a shape read before, unpacked; either may be null
    void unpack(const Shape& shape, std::vector<StyleGroup>* groups, std::vector<ShapeRecord>* records);

private:
    // Runs before any loop sized by n, so a huge count fails at once instead of reading or
    // allocating first. It returns n so the check can wrap a read.
    std::uint32_t count(BitReader& r, std::uint32_t n) const {
        if (n > limits_.maxCount) r.fail(ErrorCode::TooLarge, "count above the cap");
        return n;
    }

    Rect rect(BitReader& r);
    Matrix matrix(BitReader& r);
    ColorTransform cxform(BitReader& r, bool withAlpha);
    Rgba rgb(BitReader& r);
    Rgba rgba(BitReader& r);
    Gradient gradient(BitReader& r, int shapeVersion, bool focal);
    FillStyle fillStyle(BitReader& r, int shapeVersion);
    void styleArrays(BitReader& r, int shapeVersion, StyleGroup& group);
    void shapeRecords(BitReader& r, int shapeVersion, std::vector<StyleGroup>& groups, std::vector<ShapeRecord>* out,
                      unsigned fillBits, unsigned lineBits);
    // reads the records of `shape` and keeps them packed
    void packedRecords(BitReader& r, int shapeVersion, Shape& shape, unsigned fillBits, unsigned lineBits,
                       std::vector<StyleGroup>& groups);
    Shape shapeTag(BitReader& r, int version);
    MorphShape morphTag(BitReader& r, int version);
    FillStyle morphFill(BitReader& r, FillStyle& end);
    Font fontTag(BitReader& r, int version);
    Text textTag(BitReader& r, int version);
    Button buttonTag(BitReader& r, int version);
    void readButtonActions(BitReader& r, Button& b);
    // reads a display tag through and notes where it lies; false when it is dropped
    void displayTag(BitReader& t, int code, Timeline& timeline, Frame& frame);
    void defineTag(BitReader& t, int code);
    void chargeBitmap(BitReader& t, const Bitmap& b);
    void clipActions(BitReader& r, std::vector<ClipAction>& out);

    // The first definition of an id wins. A later one with the same id is warned about and
    // discarded, and definitionOrder gets only the id that was kept.
    void define(std::uint16_t id, Character c) {
        if (movie_.dictionary.count(id)) {
            warn(ErrorCode::BadData, currentTag_, "character id defined twice; first kept");
            return;
        }
        movie_.dictionary.emplace(id, std::make_shared<const Character>(std::move(c)));
        movie_.definitionOrder.push_back(id);
    }
    // At most 200 warnings are kept; later ones are dropped silently.
    void warn(ErrorCode code, int tagCode, std::string msg) {
        if (warnings_.size() < 200) warnings_.push_back({code, tagCode, std::move(msg)});
    }

    Movie& movie_;
    std::vector<Diagnostic>& warnings_;
    const Limits& limits_;
    std::shared_ptr<const Bytes> store_;  // the bytes being read, which shapes point into
    // The body of the latest JPEGTables tag. Each new one replaces it, and only DefineBits uses
    // it.
    Bytes jpegTables_;
    // The sum of pixels.size()*4 over every bitmap decoded so far, checked against
    // maxTotalBitmapBytes.
    std::uint64_t bitmapBytes_ = 0;
    // The code of the tag being handled, used by define() for its warnings.
    int currentTag_ = -1;
};

// A 5-bit width, then four signed fields in the order xmin, xmax, ymin, ymax. For example, n = 15
// takes 5+60 = 65 bits, which is 9 bytes after alignment.
Rect TagParser::rect(BitReader& r) {
    r.align();
    unsigned n = r.ub(5);
    Rect out;
    out.xmin = r.sb(n);
    out.xmax = r.sb(n);
    out.ymin = r.sb(n);
    out.ymax = r.sb(n);
    r.align();
    return out;
}

Matrix TagParser::matrix(BitReader& r) { return ReadMatrix(r); }

ColorTransform TagParser::cxform(BitReader& r, bool withAlpha) { return ReadCxform(r, withAlpha); }

// Alpha is not read, so it keeps the Rgba default.
Rgba TagParser::rgb(BitReader& r) {
    Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

Rgba TagParser::rgba(BitReader& r) {
    Rgba c = rgb(r);
    c.a = r.u8();
    return c;
}

// Spread and interpolation are kept only from shape version 4, and a spread of 3 is folded to 0.
// The 4-bit count allows at most 15 stops.
Gradient TagParser::gradient(BitReader& r, int shapeVersion, bool focal) {
    Gradient g;
    r.align();
    g.spread = static_cast<std::uint8_t>(r.ub(2));
    g.interpolation = static_cast<std::uint8_t>(r.ub(2));
    unsigned n = r.ub(4);
    if (shapeVersion < 4) g.spread = g.interpolation = 0;
    if (g.spread > 2) g.spread = 0;
    for (unsigned i = 0; i < n; ++i) {
        GradientStop s;
        s.ratio = r.u8();
        s.color = shapeVersion >= 3 ? rgba(r) : rgb(r);
        g.stops.push_back(s);
    }
    // A signed 8.8 fixed-point value clamped to [-1, 1]. For example, a raw 384 gives 1.5, which
    // becomes 1.0.
    if (focal) g.focal = std::clamp(static_cast<float>(r.s16()) / 256.0f, -1.0f, 1.0f);
    return g;
}

// The type byte picks the layout, and the FillType value is that byte itself. Gradient types read
// a matrix, then the gradient, and only 0x13 adds a focal point. Bitmap types read a bitmap id,
// then a matrix.
FillStyle TagParser::fillStyle(BitReader& r, int shapeVersion) {
    FillStyle f;
    std::uint8_t type = r.u8();
    switch (type) {
    case 0x00:
        f.type = FillType::Solid;
        f.color = shapeVersion >= 3 ? rgba(r) : rgb(r);
        break;
    case 0x10:
    case 0x12:
    case 0x13:
        f.type = static_cast<FillType>(type);
        f.matrix = matrix(r);
        f.gradient = gradient(r, shapeVersion, type == 0x13);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        f.type = static_cast<FillType>(type);
        f.bitmapId = r.u16();
        f.matrix = matrix(r);
        break;
    default: r.fail(ErrorCode::BadData, "unknown fill style type " + std::to_string(type));
    }
    return f;
}

// Reads the fill array, then the line array, into one group. For fills, the 0xFF escape to a
// 16-bit count applies only from version 2, so in version 1 a byte of 0xFF means 255 fills. For
// lines, the escape always applies. For example, FF 2C 01 gives 300.
void TagParser::styleArrays(BitReader& r, int shapeVersion, StyleGroup& group) {
    std::uint32_t n = r.u8();
    if (n == 0xFF && shapeVersion >= 2) n = r.u16();
    count(r, n);
    for (std::uint32_t i = 0; i < n; ++i) group.fills.push_back(fillStyle(r, shapeVersion));
    n = r.u8();
    if (n == 0xFF) n = r.u16();
    count(r, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        LineStyle l;
        l.width = r.u16();
        // Version 4 line styles pack cap, join and flag bits before an optional miter limit and
        // either a fill or a colour.
        if (shapeVersion >= 4) {
            l.startCap = static_cast<std::uint8_t>(r.ub(2));
            l.join = static_cast<std::uint8_t>(r.ub(2));
            bool hasFill = r.ub(1) != 0;
            r.ub(4);  // no h/v scale, pixel hinting, reserved
            r.ub(5);
            l.noClose = r.ub(1) != 0;
            l.endCap = static_cast<std::uint8_t>(r.ub(2));
            // Present only for join 2; 8.8 fixed point, so a raw 768 gives 3.0.
            if (l.join == 2) l.miterLimit = static_cast<float>(r.u16()) / 256.0f;
            if (hasFill) {
                l.fill = fillStyle(r, shapeVersion);
                // The colour mirrors the fill's colour, which is set only for solid fills and
                // stays at its default for the others.
                l.color = l.fill->color;
            } else {
                l.color = rgba(r);
            }
        } else {
            l.color = shapeVersion >= 3 ? rgba(r) : rgb(r);
        }
        group.lines.push_back(std::move(l));
    }
}

// Walks the records only to check them and to find where they end; nothing is stored. It then
// records the bit widths and the byte range in the shared store, so the records can be read again
// later.
void TagParser::packedRecords(BitReader& r, int shapeVersion, Shape& shape, unsigned fillBits, unsigned lineBits,
                              std::vector<StyleGroup>& groups) {
    r.align();
    const std::size_t from = r.pos();
    shape.fillBits = static_cast<std::uint8_t>(fillBits);
    shape.lineBits = static_cast<std::uint8_t>(lineBits);
    // The offset is taken against store_->data(), which holds only because the reader works over
    // the store's bytes. With no store, or an empty range, shape.store stays null and the shape
    // unpacks to nothing.
    auto keep = [&](std::size_t to) {
        auto got = r.range(from, to);
        if (!store_ || got.empty()) return;
        shape.store = store_;
        shape.packedAt = static_cast<std::uint32_t>(got.data() - store_->data());
        shape.packedSize = static_cast<std::uint32_t>(got.size());
    };
    try {
        shapeRecords(r, shapeVersion, groups, nullptr, fillBits, lineBits);
    } catch (const ParseError&) {
        // what was readable stays: unpacking stops at the same place
        keep(r.size());
        throw;
    }
    keep(r.pos());
}

// Always resets the output to one empty group and clears the records, then fills them again from
// the shape's packed bytes. Parse errors are swallowed, so the output holds whatever was read
// before the failure.
void TagParser::unpack(const Shape& shape, std::vector<StyleGroup>* groups, std::vector<ShapeRecord>* records) {
    std::vector<StyleGroup> scratch;
    std::vector<StyleGroup>& g = groups ? *groups : scratch;
    g.assign(1, StyleGroup{});
    if (records) records->clear();
    if (!shape.store) return;
    const Bytes& bytes = *shape.store;
    const std::size_t end = static_cast<std::size_t>(shape.packedAt) + shape.packedSize;
    // The style arrays are read again only when groups are wanted and stylesAt is a nonzero offset
    // before the records. A stylesAt of 0 is taken as absent, and the records are then read with
    // the stored bit widths.
    const bool styles = groups && shape.stylesAt != 0 && shape.stylesAt < shape.packedAt;
    const std::size_t from = styles ? shape.stylesAt : shape.packedAt;
    // Offsets that would run outside the store produce the reset, empty output.
    if (from > shape.packedAt || end > bytes.size()) return;
    BitReader r(std::span<const std::uint8_t>(bytes).subspan(from, end - from), -1);
    // Version 0 is read as version 1.
    const int version = shape.version >= 1 ? shape.version : 1;
    try {
        unsigned fillBits = shape.fillBits, lineBits = shape.lineBits;
        if (styles) {
            styleArrays(r, version, g[0]);
            r.align();
            fillBits = r.ub(4);
            lineBits = r.ub(4);
        }
        shapeRecords(r, version, g, records, fillBits, lineBits);
    } catch (const ParseError&) {
        // a cut shape unpacks to what it had when read
    }
}

// The first bit 0 starts a style change, and five zero flag bits end the shape. 1 then 1 is a
// straight edge; 1 then 0 is a curve. A new style group is honoured only from version 2, and after
// it the fill and line bit widths change for every later record.
void TagParser::shapeRecords(BitReader& r, int shapeVersion, std::vector<StyleGroup>& groups, std::vector<ShapeRecord>* out,
                             unsigned fillBits, unsigned lineBits) {
    r.align();
    // an edge takes about four bytes; bounded so that a long tag cannot reserve much
    if (out) out->reserve(out->size() + std::min<std::size_t>(r.remaining() / 4 + 1, 4096));
    for (;;) {
        ShapeRecord rec;
        if (r.ub(1) == 0) {
            unsigned flags = r.ub(5);
            if (flags == 0) break;  // end of shape
            rec.kind = ShapeRecord::Kind::StyleChange;
            bool newStyles = (flags & 0x10) != 0;
            rec.hasLine = (flags & 0x08) != 0;
            rec.hasFill1 = (flags & 0x04) != 0;
            rec.hasFill0 = (flags & 0x02) != 0;
            rec.hasMove = (flags & 0x01) != 0;
            if (rec.hasMove) {
                unsigned n = r.ub(5);
                rec.moveX = r.sb(n);
                rec.moveY = r.sb(n);
            }
            if (rec.hasFill0) rec.fill0 = r.ub(fillBits);
            if (rec.hasFill1) rec.fill1 = r.ub(fillBits);
            if (rec.hasLine) rec.line = r.ub(lineBits);
            // In version 1 the new-styles flag is read but has no effect.
            if (newStyles && shapeVersion >= 2) {
                StyleGroup g;
                styleArrays(r, shapeVersion, g);
                // The cap on style groups keeps repeated style changes from growing the vector
                // without bound.
                if (groups.size() >= limits_.maxCount) r.fail(ErrorCode::TooLarge, "too many style groups");
                rec.newGroup = static_cast<std::int32_t>(groups.size());
                groups.push_back(std::move(g));
                r.align();
                fillBits = r.ub(4);
                lineBits = r.ub(4);
            }
        } else if (r.ub(1) == 1) {
            // Edge fields are two bits wider than the 4-bit field says; a field of 5 gives 7-bit
            // deltas.
            unsigned n = r.ub(4) + 2;
            rec.kind = ShapeRecord::Kind::Line;
            // The general-line flag reads both deltas. Otherwise the next bit chooses a vertical
            // line (dy only) or a horizontal line (dx only).
            if (r.ub(1)) {
                rec.dx = r.sb(n);
                rec.dy = r.sb(n);
            } else if (r.ub(1)) {
                rec.dy = r.sb(n);
            } else {
                rec.dx = r.sb(n);
            }
        } else {
            unsigned n = r.ub(4) + 2;
            rec.kind = ShapeRecord::Kind::Curve;
            rec.cdx = r.sb(n);
            rec.cdy = r.sb(n);
            rec.dx = r.sb(n);
            rec.dy = r.sb(n);
        }
        if (out) out->push_back(rec);
    }
    // Ends aligned, so the caller's next byte read starts after the shape's padding.
    r.align();
}

// Version 4 adds edge bounds, which are discarded, and a flags byte whose 0x04 bit sets nonZero.
Shape TagParser::shapeTag(BitReader& r, int version) {
    Shape s;
    s.id = r.u16();
    s.version = version;
    s.bounds = rect(r);
    if (version >= 4) {
        rect(r);  // edge bounds
        std::uint8_t flags = r.u8();
        s.nonZero = (flags & 0x04) != 0;
    }
    // the styles are read through here to check them, and again from the bytes when drawn
    const std::size_t stylesFrom = r.pos();
    // Group 0 holds the initial styles; style changes in the records append more groups.
    std::vector<StyleGroup> groups(1);
    styleArrays(r, version, groups[0]);
    r.align();
    unsigned fillBits = r.ub(4);
    unsigned lineBits = r.ub(4);
    packedRecords(r, version, s, fillBits, lineBits, groups);
    // stylesAt is set only when the records were kept in the store, because the offset is against
    // that store.
    if (s.store) s.stylesAt = static_cast<std::uint32_t>(r.at(stylesFrom) - s.store->data());
    return s;
}

// The start and end values are interleaved in the data. The start fill is returned and the end
// fill is written into `end`; an unknown type fails before either type is set.
FillStyle TagParser::morphFill(BitReader& r, FillStyle& end) {
    FillStyle f;
    std::uint8_t type = r.u8();
    switch (type) {
    case 0x00:
        f.color = rgba(r);
        end.color = rgba(r);
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        f.matrix = matrix(r);
        end.matrix = matrix(r);
        // The low 4 bits give the stop count and the top 2 bits the spread. Interpolation is not
        // read, and the stops are always RGBA.
        std::uint8_t head = r.u8();
        unsigned n = head & 0x0F;
        // For example, head 0xC3 gives spread 3, which is folded to 0, and 3 stops.
        f.gradient.spread = end.gradient.spread = static_cast<std::uint8_t>((head >> 6) & 3) > 2 ? 0 : (head >> 6) & 3;
        for (unsigned i = 0; i < n; ++i) {
            GradientStop a, b;
            a.ratio = r.u8();
            a.color = rgba(r);
            b.ratio = r.u8();
            b.color = rgba(r);
            f.gradient.stops.push_back(a);
            end.gradient.stops.push_back(b);
        }
        if (type == 0x13) {
            f.gradient.focal = std::clamp(static_cast<float>(r.s16()) / 256.0f, -1.0f, 1.0f);
            end.gradient.focal = std::clamp(static_cast<float>(r.s16()) / 256.0f, -1.0f, 1.0f);
        }
        break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        f.bitmapId = end.bitmapId = r.u16();
        f.matrix = matrix(r);
        end.matrix = matrix(r);
        break;
    default: r.fail(ErrorCode::BadData, "unknown morph fill type " + std::to_string(type));
    }
    f.type = end.type = static_cast<FillType>(type);
    return f;
}

// Version 2 adds two more rectangles and a flags byte, which are all discarded. Fills and lines
// are read as start/end pairs into p.start and p.end. The two edge lists follow, and each is kept
// packed.
MorphShape TagParser::morphTag(BitReader& r, int version) {
    MorphShape m;
    MorphShape::Parts& p = *m.parts;
    m.id = r.u16();
    m.startBounds = rect(r);
    m.endBounds = rect(r);
    if (version >= 2) {
        rect(r);
        rect(r);
        r.u8();
    }
    std::uint32_t offset = r.u32();
    // The offset counts from just after its own field. If that field ends at byte 34 and holds
    // 100, the end edges start at byte 134.
    std::size_t endEdgesAt = r.pos() + offset;
    if (offset == 0 || endEdgesAt > r.size()) r.fail(ErrorCode::BadData, "end edges outside the tag");

    // The 0xFF count escape applies here whatever the version.
    std::uint32_t n = r.u8();
    if (n == 0xFF) n = r.u16();
    count(r, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        FillStyle end;
        p.start.fills.push_back(morphFill(r, end));
        p.end.fills.push_back(std::move(end));
    }
    n = r.u8();
    if (n == 0xFF) n = r.u16();
    count(r, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        LineStyle a, b;
        a.width = r.u16();
        b.width = r.u16();
        if (version >= 2) {
            a.startCap = b.startCap = static_cast<std::uint8_t>(r.ub(2));
            a.join = b.join = static_cast<std::uint8_t>(r.ub(2));
            bool hasFill = r.ub(1) != 0;
            r.ub(4);
            r.ub(5);
            a.noClose = b.noClose = r.ub(1) != 0;
            a.endCap = b.endCap = static_cast<std::uint8_t>(r.ub(2));
            if (a.join == 2) a.miterLimit = b.miterLimit = static_cast<float>(r.u16()) / 256.0f;
            if (hasFill) {
                FillStyle endFill;
                FillStyle startFill = morphFill(r, endFill);
                a.color = startFill.color;
                b.color = endFill.color;
                a.fill = std::move(startFill);
                b.fill = std::move(endFill);
            } else {
                a.color = rgba(r);
                b.color = rgba(r);
            }
        } else {
            a.color = rgba(r);
            b.color = rgba(r);
        }
        p.start.lines.push_back(std::move(a));
        p.end.lines.push_back(std::move(b));
    }

    // Both edge lists are plain SHAPEs; style indices refer to the arrays above.
    std::vector<StyleGroup> startGroups(1), endGroups(1);
    // The edges are read as version 1 shapes, so style-change records never add groups. The
    // scratch groups are thrown away.
    r.align();
    unsigned fb = r.ub(4), lb = r.ub(4);
    packedRecords(r, 1, p.startEdges, fb, lb, startGroups);
    // Skips any padding up to the declared start of the end edges. If the start edges ran past it,
    // nothing is skipped and the check below fails.
    r.skip(endEdgesAt > r.pos() ? endEdgesAt - r.pos() : 0);
    if (r.pos() != endEdgesAt) r.fail(ErrorCode::BadData, "start edges run past the end edges");
    fb = r.ub(4);
    lb = r.ub(4);
    packedRecords(r, 1, p.endEdges, fb, lb, endGroups);
    return m;
}

// Only glyph outlines are read. Each glyph's range runs from its offset to the next glyph's
// offset; the last one runs to the end of the tag in version 1, or to the code table offset in
// later versions. Every range is clipped to the tag.
Font TagParser::fontTag(BitReader& r, int version) {
    Font f;
    f.id = r.u16();
    f.version = version;
    std::vector<std::uint32_t> offsets;
    std::size_t tableStart = 0;
    std::uint32_t numGlyphs = 0;
    bool wide = false;
    std::uint32_t codeOffset = 0;
    if (version == 1) {
        tableStart = r.pos();
        // An empty version 1 body gives a font with no glyphs.
        if (r.remaining() == 0) return f;
        std::uint32_t first = r.u16();
        // The first offset is also the size of the offset table, at 2 bytes per entry. For
        // example, a first offset of 8 gives 4 glyphs.
        numGlyphs = count(r, first / 2);
        offsets.push_back(first);
        for (std::uint32_t i = 1; i < numGlyphs; ++i) offsets.push_back(r.u16());
    } else {
        std::uint8_t flags = r.u8();
        // Flag 0x08 selects 32-bit offsets.
        wide = (flags & 0x08) != 0;
        r.u8();  // language
        std::uint8_t nameLen = r.u8();
        r.skip(nameLen);
        numGlyphs = count(r, r.u16());
        tableStart = r.pos();
        for (std::uint32_t i = 0; i < numGlyphs; ++i) offsets.push_back(wide ? r.u32() : r.u16());
        // The code table offset is read when there are glyphs, or when enough bytes remain for it;
        // otherwise it stays 0.
        if (numGlyphs > 0 || r.remaining() >= (wide ? 4u : 2u)) codeOffset = wide ? r.u32() : r.u16();
    }
    std::size_t tagEnd = r.size();
    for (std::uint32_t i = 0; i < numGlyphs; ++i) {
        // Offsets are relative to the start of the offset table.
        std::size_t start = tableStart + offsets[i];
        std::size_t end = i + 1 < numGlyphs ? tableStart + offsets[i + 1]
                                            : (version == 1 ? tagEnd : tableStart + codeOffset);
        if (end > tagEnd) end = tagEnd;
        Shape g;
        // An empty or inverted range still pushes an empty Shape, so glyph indices keep matching
        // offset indices.
        if (start < end) {
            try {
                // The window limits reading to this glyph's bytes, so a glyph that runs long
                // cannot read into the next glyph.
                BitReader gr = r.window(start, end - start);
                unsigned fb = gr.ub(4), lb = gr.ub(4);
                std::vector<StyleGroup> none(1);
                packedRecords(gr, 1, g, fb, lb, none);
            } catch (const ParseError&) {
                // a broken glyph renders as what it has
            }
        }
        f.glyphs.push_back(std::move(g));
    }
    return f;
}

// Reads text records until a zero flags byte or the end of the tag. Each glyph entry uses the bit
// widths given in the two header bytes.
Text TagParser::textTag(BitReader& r, int version) {
    Text t;
    t.id = r.u16();
    t.bounds = rect(r);
    t.matrix = matrix(r);
    unsigned glyphBits = r.u8();
    unsigned advanceBits = r.u8();
    while (!r.atEnd()) {
        std::uint8_t flags = r.u8();
        if (flags == 0) break;
        TextRecord rec;
        // Flag 0x08 brings both a font id and a height; the height is read after the offsets.
        if (flags & 0x08) rec.fontId = r.u16();
        // The colour is RGBA only for DefineText2.
        if (flags & 0x04) rec.color = version >= 2 ? rgba(r) : rgb(r);
        if (flags & 0x01) rec.xOffset = r.s16();
        if (flags & 0x02) rec.yOffset = r.s16();
        if (flags & 0x08) rec.height = r.u16();
        std::uint32_t n = r.u8();
        for (std::uint32_t i = 0; i < n; ++i) {
            GlyphEntry e;
            e.index = r.ub(glyphBits);
            e.advance = r.sb(advanceBits);
            rec.glyphs.push_back(e);
        }
        // Each record ends on a byte boundary.
        r.align();
        if (t.records.size() >= limits_.maxCount) r.fail(ErrorCode::TooLarge, "too many text records");
        t.records.push_back(std::move(rec));
    }
    return t;
}

// DefineButton2 adds a menu flag and a 16-bit offset to its action records. Button records follow
// until a zero flags byte, and the low 4 bits of the flags give the state mask.
Button TagParser::buttonTag(BitReader& r, int version) {
    Button b;
    b.id = r.u16();
    std::size_t actionsAt = 0;
    if (version == 2) {
        b.trackAsMenu = (r.u8() & 0x01) != 0;
        std::uint16_t off = r.u16();
        // The offset counts from the start of its own field, which is two bytes before the current
        // position. For example, a field ending at 5 and holding 20 puts the actions at 23. A
        // value of 0 means there are none.
        actionsAt = off ? r.pos() - 2 + off : 0;
    }
    for (;;) {
        std::uint8_t flags = r.u8();
        if (flags == 0) break;
        ButtonRecord rec;
        rec.states = flags & 0x0F;
        rec.characterId = r.u16();
        rec.depth = r.u16();
        rec.matrix = matrix(r);
        if (version == 2) {
            rec.cxform = cxform(r, true);
            // In version 2, flag 0x10 brings a filter list and 0x20 one more byte, which is read
            // past.
            if (flags & 0x10) SkipFilters(r);
            if (flags & 0x20) r.u8();
        }
        if (b.records.size() >= limits_.maxCount) r.fail(ErrorCode::TooLarge, "too many button records");
        b.records.push_back(rec);
    }
    // In version 1, the whole rest of the tag is one action list.
    if (version == 1) {
        // one action list, run when the button is released over it
        ButtonAction a;
        a.conditions = button::OverDownToOverUp;
        auto rest = r.rest();
        a.actions.assign(rest.begin(), rest.end());
        if (!a.actions.empty()) b.actions.push_back(std::move(a));
    } else if (actionsAt && actionsAt <= r.size() && actionsAt >= r.pos()) {
        r.skip(actionsAt - r.pos());
        // records of conditions and actions, each giving the offset to the next; the
        // last (offset 0) runs to the end of the tag. A broken one ends the list; the
        // button keeps what came before it.
        try {
            readButtonActions(r, b);
        } catch (const ParseError& e) {
            warn(e.code(), r.tag(), std::string("button actions cut short: ") + e.what());
        }
    }
    return b;
}

// Each record has a 16-bit size counted from its own start, then a 16-bit condition word, then the
// action bytes up to the next record. Size 0 marks the last record, which runs to the end of the
// tag. A size below 4 cannot even hold the header.
void TagParser::readButtonActions(BitReader& r, Button& b) {
    while (!r.atEnd()) {
        const std::size_t start = r.pos();
        const std::uint16_t size = r.u16();
        const std::uint16_t cond = r.u16();
        std::size_t stop = r.size();
        if (size) {
            if (size < 4 || start + size > r.size()) r.fail(ErrorCode::BadData, "button action record out of bounds");
            stop = start + size;
        }
        ButtonAction a;
        // The low 9 bits are the condition flags and the top 7 bits the key. For example, 0x0E08
        // gives conditions 0x008 and key 7.
        a.conditions = cond & 0x01FF;
        a.key = static_cast<std::uint8_t>(cond >> 9);
        auto body = r.bytes(stop - r.pos());
        a.actions.assign(body.begin(), body.end());
        if (b.actions.size() >= limits_.maxCount) r.fail(ErrorCode::TooLarge, "too many button actions");
        b.actions.push_back(std::move(a));
        if (!size) break;
    }
}

// A 16-bit field and an all-events field are read past. Then come records, each an event word, a
// 32-bit size and that many action bytes, until an event word of 0. Event words are 32-bit from
// version 6 and 16-bit before it.
void TagParser::clipActions(BitReader& r, std::vector<ClipAction>& out) {
    bool wide = movie_.header.version >= 6;
    r.u16();
    if (wide) r.u32(); else r.u16();
    for (;;) {
        std::uint32_t events = wide ? r.u32() : r.u16();
        if (events == 0) break;
        std::uint32_t size = r.u32();
        auto body = r.bytes(size);
        // At most 256 clip action records are kept per op.
        if (out.size() >= 256) r.fail(ErrorCode::TooLarge, "too many clip actions");
        out.push_back({events, Bytes(body.begin(), body.end())});
    }
}

// Takes the whole tag body before reading, because reading moves the reader. The body is read once
// to check it and to learn whether clip actions follow; after that, only the code and the byte
// range are kept. If ReadDisplayOp throws, the op is not added.
void TagParser::displayTag(BitReader& t, int code, Timeline& timeline, Frame& frame) {
    const std::span<const std::uint8_t> body = t.range(0, t.size());
    DisplayOp op;
    const bool withActions = ReadDisplayOp(t, code, op);
    const auto index = static_cast<std::uint32_t>(timeline.ops.size());
    if (withActions) {
        std::vector<ClipAction> actions;
        try {
            // A broken clip action list only warns; the op itself is kept.
            clipActions(t, actions);
        } catch (const ParseError& e) {
            warn(e.code(), t.tag(), std::string("clip actions dropped: ") + e.what());
        }
        // Entries are added in increasing op index, which keeps the list sorted for the binary
        // search in Timeline::Op.
        if (!actions.empty()) timeline.clipActions.emplace_back(index, std::move(actions));
    }
    OpRef ref;
    ref.code = static_cast<std::uint8_t>(code);
    // Without a store, at and size keep their defaults, and Timeline::Op then returns a default
    // op.
    if (store_ && !body.empty()) {
        ref.at = static_cast<std::uint32_t>(body.data() - store_->data());
        ref.size = static_cast<std::uint32_t>(body.size());
    }
    timeline.ops.push_back(ref);
    ++frame.opCount;
}

// Tags are handed out by code. A frame is a span of ops and its actions, from its firstOp up to
// the next ShowFrame.
void TagParser::readTimeline(BitReader& r, Timeline& timeline, bool inSprite) {
    // Sprite timelines share this same store.
    timeline.store = store_;
    Frame frame;
    bool pending = false;
    // A cap error thrown here is passed on by the catch below, so it ends the whole timeline.
    auto flush = [&] {
        if (timeline.frames.size() >= limits_.maxFrames)
            throw ParseError(ErrorCode::TooLarge, tag::ShowFrame, "too many frames");
        timeline.frames.push_back(std::move(frame));
        frame = Frame();
        frame.firstOp = static_cast<std::uint32_t>(timeline.ops.size());
        pending = false;
    };
    struct Finish {
        std::function<void()> f;
        ~Finish() { f(); }
    };
    // Whatever stops the loop, a frame that has content is kept; the lists are kept for
    // the whole play, so without growth slack.
    Finish keepPartial{[&] {
        // Only display tags and DoAction mark a frame as pending; a label alone does not.
        if (pending && timeline.frames.size() < limits_.maxFrames) timeline.frames.push_back(std::move(frame));
        // ops of a frame that was not kept are not reached
        timeline.ops.shrink_to_fit();
        timeline.frames.shrink_to_fit();
        timeline.clipActions.shrink_to_fit();
    }};
    while (!r.atEnd()) {
        currentTag_ = -1;
        std::uint16_t head = r.u16();
        // The high 10 bits are the code and the low 6 bits the length. For example, 0x0043 gives
        // code 1 and length 3; a length of 0x3F means a 32-bit length follows.
        int code = head >> 6;
        std::uint32_t len = head & 0x3F;
        currentTag_ = code;
        if (len == 0x3F) {
            // This is thrown outside the per-tag try, so it ends the loop.
            if (r.remaining() < 4) throw ParseError(ErrorCode::Truncated, code, "tag length cut off");
            len = r.u32();
        }
        if (len > r.remaining()) {
            // The last tag is cut: read what is there, then stop at the end.
            warn(ErrorCode::Truncated, code, "tag runs past the end of the data");
            len = static_cast<std::uint32_t>(r.remaining());
        }
        // Handlers read only from t, so a tag that fails or reads short cannot move where the next
        // tag header is read from r.
        BitReader t = r.sub(len, code);
        // End returns here, and the pending frame is still kept.
        if (code == tag::End) return;
        try {
            switch (code) {
            case tag::ShowFrame: flush(); break;
            case tag::PlaceObject:
            case tag::PlaceObject2:
            case tag::PlaceObject3:
            case tag::RemoveObject:
            case tag::RemoveObject2:
                displayTag(t, code, timeline, frame);
                pending = true;
                break;
            case tag::DoAction: {
                auto b = t.rest();
                frame.actions.emplace_back(b.begin(), b.end());
                pending = true;
                break;
            }
            case tag::FrameLabel: frame.label = t.str(); break;
            case tag::SetBackgroundColor:
                // The background is taken only from the movie level, not from sprites.
                if (!inSprite) movie_.background = rgb(t);
                break;
            case tag::ExportAssets:
                if (!inSprite) {
                    const unsigned n = t.u16();
                    // Exports stop being added once the map reaches maxCount entries.
                    for (unsigned i = 0; i < n && movie_.exports.size() < limits_.maxCount; ++i) {
                        const std::uint16_t id = t.u16();
                        std::string name = t.str();
                        movie_.exports[std::move(name)] = id;  // a later export of a name wins
                    }
                }
                break;
            case tag::DoInitAction:
                if (!inSprite) {
                    InitAction a;
                    a.spriteId = t.u16();
                    // This is the index of the frame now being built, which equals the number of
                    // frames already completed.
                    a.frame = static_cast<std::uint32_t>(timeline.frames.size());
                    auto b = t.rest();
                    a.actions.assign(b.begin(), b.end());
                    movie_.initActions.push_back(std::move(a));
                }
                break;
            default:
                // Every tag not handled above is warned about inside a sprite, including ones that
                // are later ignored at the movie level.
                if (inSprite) {
                    // Definitions belong to the movie, not inside a sprite.
                    warn(ErrorCode::Unsupported, code, "tag ignored inside a sprite");
                    break;
                }
                defineTag(t, code);
                break;
            }
        } catch (const ParseError& e) {
            // Only the frame-cap error ends the timeline. Any other error drops just this tag.
            if (e.code() == ErrorCode::TooLarge && e.tag() == tag::ShowFrame) throw;
            warn(e.code(), code, std::string("tag dropped: ") + e.what());
        }
    }
    // A sprite's data may end without End; the root timeline may not. Frames read before this
    // throw are kept.
    if (!inSprite) throw ParseError(ErrorCode::Truncated, -1, "movie ends without an End tag");
}

void TagParser::defineTag(BitReader& t, int code) {
    switch (code) {
    case tag::DefineShape:
    case tag::DefineShape2:
    case tag::DefineShape3:
    case tag::DefineShape4: {
        int v = code == tag::DefineShape ? 1 : code == tag::DefineShape2 ? 2 : code == tag::DefineShape3 ? 3 : 4;
        Shape s = shapeTag(t, v);
        std::uint16_t id = s.id;
        define(id, std::move(s));
        break;
    }
    case tag::DefineMorphShape:
    case tag::DefineMorphShape2: {
        MorphShape m = morphTag(t, code == tag::DefineMorphShape ? 1 : 2);
        std::uint16_t id = m.id;
        define(id, std::move(m));
        break;
    }
    case tag::JPEGTables: {
        auto b = t.rest();
        jpegTables_.assign(b.begin(), b.end());
        break;
    }
    case tag::DefineBits:
    case tag::DefineBitsJPEG2:
    case tag::DefineBitsJPEG3: {
        std::uint16_t id = t.u16();
        std::span<const std::uint8_t> image, alpha;
        if (code == tag::DefineBitsJPEG3) {
            std::uint32_t off = t.u32();
            if (off > t.remaining()) t.fail(ErrorCode::BadData, "alpha offset outside the tag");
            image = t.bytes(off);
            alpha = t.rest();
        } else {
            image = t.rest();
        }
        std::span<const std::uint8_t> tables;
        // Only DefineBits uses the shared tables; the other two formats carry their own.
        if (code == tag::DefineBits) tables = jpegTables_;
        Bitmap b = DecodeJpeg(tables, image, alpha, code, limits_);
        // The memory is charged before define. Past the cap the throw means the bitmap is never
        // defined, and a duplicate id is still charged.
        chargeBitmap(t, b);
        b.id = id;
        define(id, std::move(b));
        break;
    }
    case tag::DefineBitsLossless:
    case tag::DefineBitsLossless2: {
        // DecodeLossless reads the id itself, which is why the id is taken from the bitmap.
        Bitmap b = DecodeLossless(t, code == tag::DefineBitsLossless2, limits_);
        chargeBitmap(t, b);
        std::uint16_t id = b.id;
        define(id, std::move(b));
        break;
    }
    case tag::DefineFont:
    case tag::DefineFont2:
    case tag::DefineFont3: {
        Font f = fontTag(t, code == tag::DefineFont ? 1 : code == tag::DefineFont2 ? 2 : 3);
        std::uint16_t id = f.id;
        define(id, std::move(f));
        break;
    }
    case tag::DefineText:
    case tag::DefineText2: {
        Text x = textTag(t, code == tag::DefineText ? 1 : 2);
        std::uint16_t id = x.id;
        define(id, std::move(x));
        break;
    }
    case tag::DefineButton:
    case tag::DefineButton2: {
        Button b = buttonTag(t, code == tag::DefineButton ? 1 : 2);
        std::uint16_t id = b.id;
        define(id, std::move(b));
        break;
    }
    case tag::DefineSprite: {
        Sprite s;
        s.id = t.u16();
        s.declaredFrames = t.u16();
        try {
            // A broken sprite, including one over the frame cap, only warns and keeps the frames
            // read so far.
            readTimeline(t, s.timeline, true);
        } catch (const ParseError& e) {
            warn(e.code(), code, std::string("sprite cut short: ") + e.what());
        }
        // The inner read changed currentTag_ for each nested tag; restoring it makes a
        // duplicate-id warning name this tag.
        currentTag_ = code;
        std::uint16_t id = s.id;
        define(id, std::move(s));
        break;
    }
    default:
        break;  // sound, video, edit text, scripts of later formats, metadata: not ours
    }
}

// Counts pixels.size()*4 for every bitmap. For example, 10000 pixels charge 40000 bytes against
// one total shared by all bitmaps of the movie.
void TagParser::chargeBitmap(BitReader& t, const Bitmap& b) {
    bitmapBytes_ += static_cast<std::uint64_t>(b.pixels.size()) * 4u;
    if (bitmapBytes_ > limits_.maxTotalBitmapBytes) t.fail(ErrorCode::TooLarge, "bitmaps above the memory cap");
}

}  // namespace

// Decodes the op at this index from its stored bytes on every call. An index out of range, or a
// missing range, gives a default op.
DisplayOp Timeline::Op(std::size_t index) const {
    DisplayOp op;
    if (index >= ops.size()) return op;
    const OpRef& ref = ops[index];
    // The bounds test is written as at <= size - ref.size so that at + size cannot overflow.
    if (store && ref.size && ref.size <= store->size() && ref.at <= store->size() - ref.size) {
        BitReader r(std::span<const std::uint8_t>(*store).subspan(ref.at, ref.size), ref.code);
        try {
            ReadDisplayOp(r, ref.code, op);
        } catch (const ParseError&) {
            // read whole once already; the same bytes read the same way
        }
    }
    const auto i = static_cast<std::uint32_t>(index);
    auto it = std::lower_bound(clipActions.begin(), clipActions.end(), i,
                               [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    // The pointer points into clipActions, so it stays valid only while this Timeline and that
    // vector are left unchanged.
    if (it != clipActions.end() && it->first == i) op.clipActions = &it->second;
    return op;
}

// Each dereference decodes the op again; nothing is cached.
DisplayOp OpRange::iterator::operator*() const { return t_->Op(i_); }

// Throws std::out_of_range for any i at or past count_, then defers to operator[].
DisplayOp OpRange::at(std::size_t i) const {
    if (i >= count_) throw std::out_of_range("display op index");
    return (*this)[i];
}

// The scratch parser has default limits and no store; the shape's own store supplies the bytes.
// Warnings are discarded, and every call decodes again.
std::vector<ShapeRecord> Shape::Records() const {
    Movie scratch;
    std::vector<Diagnostic> warnings;
    std::vector<ShapeRecord> records;
    TagParser(scratch, warnings, Limits{}).unpack(*this, nullptr, &records);
    return records;
}

// The records must still be walked, because style changes inside them add groups.
std::vector<StyleGroup> Shape::Groups() const {
    Movie scratch;
    std::vector<Diagnostic> warnings;
    std::vector<StyleGroup> groups;
    TagParser(scratch, warnings, Limits{}).unpack(*this, &groups, nullptr);
    return groups;
}

// Reads the groups and records in one pass, instead of the two that Groups() and Records() would
// take.
void Shape::Unpack(std::vector<StyleGroup>& groups, std::vector<ShapeRecord>& records) const {
    Movie scratch;
    std::vector<Diagnostic> warnings;
    TagParser(scratch, warnings, Limits{}).unpack(*this, &groups, &records);
}

namespace {
// packed: where a compressed movie's bytes after the header come from, when not in data
ParseResult ParseData(std::span<const std::uint8_t> data, Bytes* owned, const Limits& limits,
                      const ChunkSource* packed = nullptr, std::size_t packedSize = 0);
}

// Without ownership, ParseData copies the bytes after the header into a new store.
ParseResult Parse(std::span<const std::uint8_t> data, const Limits& limits) { return ParseData(data, nullptr, limits); }

// Taking ownership lets ParseData move the buffer into the store without a copy, or free it once
// the movie is inflated.
ParseResult Parse(Bytes&& data, const Limits& limits) {
    Bytes own = std::move(data);
    return ParseData(own, &own, limits);
}

// A compressed file is inflated as it is read, in 64 KiB chunks; any other file is read whole and
// passed to Parse. A failed size query only leaves the size hints unset.
ParseResult ParseFile(const std::filesystem::path& path, const Limits& limits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParseResult r;
        r.error = Diagnostic{ErrorCode::Truncated, -1, "file cannot be opened"};
        return r;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // a movie is at most the cap in size however it is packed
    const std::size_t cap = limits.maxFileSize;
    Bytes head(8);
    in.read(reinterpret_cast<char*>(head.data()), 8);
    head.resize(static_cast<std::size_t>(in.gcount()));
    // Only a complete 8-byte header starting with CWS takes the streaming path; all other input,
    // including a short file, is checked in ParseData.
    if (head.size() == 8 && head[0] == 'C' && head[1] == 'W' && head[2] == 'S') {
        // inflated straight from the file: the packed bytes are never all held at once
        Bytes buf(64 * 1024);
        // The same buffer is refilled on each call, so each returned span is valid only until the
        // next call. At the end of the file it is empty.
        const ChunkSource next = [&]() -> std::span<const std::uint8_t> {
            in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
            return std::span<const std::uint8_t>(buf).first(static_cast<std::size_t>(in.gcount()));
        };
        // Stays 0 when the file size is unknown or smaller than the header.
        const std::size_t packedSize = ec || size < 8 ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size - 8, cap));
        return ParseData(head, nullptr, limits, &next, packedSize);
    }
    Bytes data = std::move(head);
    if (!ec) data.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, cap + 1)));
    std::vector<char> buf(64 * 1024);
    // Stops once more than the cap is held. Because whole chunks are appended, up to one chunk
    // beyond the cap may be read, and ParseData then rejects or trims it.
    while (in && data.size() <= cap) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        data.insert(data.end(), buf.data(), buf.data() + in.gcount());
    }
    return Parse(std::move(data), limits);
}

namespace {
// owned: the storage behind data, released once the movie is inflated out of it
ParseResult ParseData(std::span<const std::uint8_t> data, Bytes* owned, const Limits& limits, const ChunkSource* packed,
                      std::size_t packedSize) {
    // Checks the header, builds the store, reads the frame header, then reads the timeline. fatal
    // drops the movie; a timeline error keeps it and only sets result.error.
    ParseResult result;
    auto fatal = [&](ErrorCode code, const std::string& msg) {
        result.movie.reset();
        result.error = Diagnostic{code, -1, msg};
        return result;
    };
    if (data.size() < 8) return fatal(ErrorCode::Truncated, "shorter than a header");
    // Accepts F or C followed by WS; ZWS is named separately as unsupported.
    if (data[1] != 'W' || data[2] != 'S' || (data[0] != 'F' && data[0] != 'C')) {
        if (data[0] == 'Z' && data[1] == 'W' && data[2] == 'S')
            return fatal(ErrorCode::Unsupported, "LZMA-compressed movies are not read");
        return fatal(ErrorCode::BadSignature, "not a Flash movie");
    }
    auto movie = std::make_shared<Movie>();
    Header& h = movie->header;
    h.compressed = data[0] == 'C';
    h.version = data[3];
    // A little-endian length that counts the 8-byte header. For example, the bytes 10 00 01 00
    // give 65552.
    h.fileLength = static_cast<std::uint32_t>(data[4]) | (static_cast<std::uint32_t>(data[5]) << 8) |
                   (static_cast<std::uint32_t>(data[6]) << 16) | (static_cast<std::uint32_t>(data[7]) << 24);
    if (h.version == 0) return fatal(ErrorCode::BadSignature, "format version 0");
    if (h.fileLength < 8) return fatal(ErrorCode::BadData, "file length smaller than the header");
    if (h.fileLength > limits.maxFileSize) return fatal(ErrorCode::TooLarge, "movie larger than the cap");

    // the movie's bytes from the header on, kept: shapes point into them
    std::shared_ptr<Bytes> store;
    std::span<const std::uint8_t> body;
    bool cut = false;
    try {
        if (h.compressed) {
            // Asks Inflate for exactly the body length the header declares.
            store = std::make_shared<Bytes>(packed ? Inflate(*packed, packedSize, h.fileLength - 8, -1, true)
                                                   : Inflate(data.subspan(8), h.fileLength - 8, -1, true));
            if (owned) {
                // the compressed file is not needed any more
                data = {};
                Bytes().swap(*owned);
            }
        } else if (owned) {
            // The header is removed so that offsets into the store count from the first byte after
            // it, as they do on the other paths.
            owned->erase(owned->begin(), owned->begin() + 8);
            store = std::make_shared<Bytes>(std::move(*owned));
        } else {
            store = std::make_shared<Bytes>(data.begin() + 8, data.end());
        }
        body = *store;
    } catch (const ParseError& e) {
        return fatal(e.code(), e.what());
    }
    // A short body still parses, but it marks the result as cut.
    if (body.size() > h.fileLength - 8) body = body.first(h.fileLength - 8);  // trailing bytes are not the movie's
    else if (body.size() < h.fileLength - 8) cut = true;

    result.movie = movie;
    BitReader r(body, -1);
    TagParser parser(*movie, result.warnings, limits, store);
    try {
        // The frame rate is 8.8 fixed point; for example, 0x1800 gives 24.0.
        r.align();
        unsigned n = r.ub(5);
        h.frameSize.xmin = r.sb(n);
        h.frameSize.xmax = r.sb(n);
        h.frameSize.ymin = r.sb(n);
        h.frameSize.ymax = r.sb(n);
        r.align();
        std::uint16_t rate = r.u16();
        h.frameRate = static_cast<float>(rate) / 256.0f;
        h.frameCount = r.u16();
    } catch (const ParseError& e) {
        return fatal(e.code(), std::string("header: ") + e.what());
    }
    try {
        // With a cut body, any error is reported as Truncated, since the shortage is its likely
        // cause. Running out of memory is reported as TooLarge, and in every case the movie read
        // so far is returned.
        parser.readTimeline(r, movie->root, false);
        if (cut) result.error = Diagnostic{ErrorCode::Truncated, -1, "movie shorter than its header says"};
    } catch (const ParseError& e) {
        result.error = Diagnostic{cut ? ErrorCode::Truncated : e.code(), e.tag(), e.what()};
    } catch (const std::bad_alloc&) {
        result.error = Diagnostic{ErrorCode::TooLarge, -1, "out of memory"};
    }
    return result;
}

}  // namespace

}  // namespace swf
