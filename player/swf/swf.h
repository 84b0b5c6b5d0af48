// SWF file reader: header, dictionary tags and the control tags of each timeline.
// Everything read from a file is bounded by the tag that holds it; counts and sizes
// are capped by Limits so that a hostile file cannot make us allocate without end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace swf {

using Bytes = std::vector<std::uint8_t>;

enum class ErrorCode {
    BadSignature,   // not FWS/CWS, or a format we do not read (LZMA)
    Truncated,      // data ends inside a header, tag or record
    TooLarge,       // a size or count above its cap
    Compression,    // the zlib stream is broken
    BadData,        // a record that makes no sense (bad fill type, bad offsets, ...)
    Unsupported,    // a valid form we do not handle
};

const char* ErrorCodeName(ErrorCode code) noexcept;

// Raised inside the reader; `tag` is the code of the tag being read, or -1 outside tags.
class ParseError : public std::runtime_error {
public:
    ParseError(ErrorCode code, int tag, const std::string& what)
        : std::runtime_error(what), code_(code), tag_(tag) {}
    ErrorCode code() const noexcept { return code_; }
    int tag() const noexcept { return tag_; }

private:
    ErrorCode code_;
    int tag_;
};

struct Diagnostic {
    ErrorCode code;
    int tag;              // tag code, -1 for the header
    std::string message;
};

struct Limits {
    std::uint32_t maxFileSize = 64u << 20;      // decompressed movie size
    std::uint32_t maxCount = 65535;             // any array count read from the file
    std::uint32_t maxBitmapPixels = 16u << 20;  // width * height of one bitmap
    std::uint32_t maxTotalBitmapBytes = 512u << 20;
    std::uint32_t maxFrames = 65535;            // per timeline
};

namespace tag {
enum : int {
    End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5, DefineBits = 6,
    DefineButton = 7, JPEGTables = 8, SetBackgroundColor = 9, DefineFont = 10, DefineText = 11,
    DoAction = 12, DefineBitsLossless = 20, DefineBitsJPEG2 = 21, DefineShape2 = 22,
    PlaceObject2 = 26, RemoveObject2 = 28, DefineShape3 = 32, DefineText2 = 33, DefineButton2 = 34,
    DefineBitsJPEG3 = 35, DefineBitsLossless2 = 36, DefineSprite = 39, FrameLabel = 43,
    DefineMorphShape = 46, DefineFont2 = 48, ExportAssets = 56, DoInitAction = 59, PlaceObject3 = 70,
    DefineFont3 = 75, DefineShape4 = 83, DefineMorphShape2 = 84,
};
}

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct Rect {
    std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // twips
    bool operator==(const Rect&) const = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (tx, ty in twips)
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;
};

// channel' = clamp(channel * mult / 256 + add), order r, g, b, a
struct ColorTransform {
    std::int16_t mult[4] = {256, 256, 256, 256};
    std::int16_t add[4] = {0, 0, 0, 0};
};

enum class FillType : std::uint8_t {
    Solid = 0x00, Linear = 0x10, Radial = 0x12, Focal = 0x13,
    RepeatBitmap = 0x40, ClippedBitmap = 0x41, RepeatBitmapHard = 0x42, ClippedBitmapHard = 0x43,
};

struct GradientStop {
    std::uint8_t ratio = 0;
    Rgba color;
};

struct Gradient {
    std::uint8_t spread = 0;         // 0 pad, 1 reflect, 2 repeat
    std::uint8_t interpolation = 0;  // 0 normal, 1 linear RGB
    float focal = 0;                 // -1..1, focal gradients only
    std::vector<GradientStop> stops;
};

struct FillStyle {
    FillType type = FillType::Solid;
    Rgba color;
    Matrix matrix;
    Gradient gradient;
    std::uint16_t bitmapId = 0;
};

struct LineStyle {
    std::uint16_t width = 0;  // twips
    Rgba color;
    std::uint8_t startCap = 0, endCap = 0;  // 0 round, 1 none, 2 square
    std::uint8_t join = 0;                  // 0 round, 1 bevel, 2 miter
    float miterLimit = 3;
    bool noClose = false;
    std::optional<FillStyle> fill;
};

struct StyleGroup {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

struct ShapeRecord {
    enum class Kind : std::uint8_t { StyleChange, Line, Curve };
    Kind kind = Kind::Line;
    // style change
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false;
    std::int32_t moveX = 0, moveY = 0;
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;  // 1-based within the current group, 0 none
    std::int32_t newGroup = -1;                    // index into Shape::Groups() when styles change
    // edges: control delta (curves) then anchor delta
    std::int32_t cdx = 0, cdy = 0, dx = 0, dy = 0;
};

// A movie holds thousands of these: the small fields are packed together.
struct Shape {
    std::uint16_t id = 0;
    std::uint8_t fillBits = 0, lineBits = 0;  // index widths at the first record
    int version = 1;  // DefineShape1..4, 0 for a glyph
    bool nonZero = false;  // winding rule of DefineShape4
    Rect bounds;
    // The styles and edge records as the file packs them, up to and with the end record:
    // most of a movie is shapes, so they stay in this form, in the movie's own bytes (which
    // every shape keeps alive), until drawn. Records() and Groups() unpack them.
    std::shared_ptr<const Bytes> store;
    std::uint32_t stylesAt = 0;  // the first style arrays; 0 for none (glyphs)
    std::uint32_t packedAt = 0, packedSize = 0;
    std::span<const std::uint8_t> Packed() const {
        return store ? std::span<const std::uint8_t>(*store).subspan(packedAt, packedSize) : std::span<const std::uint8_t>{};
    }
    std::vector<ShapeRecord> Records() const;
    // groups[0] is the first style set, then one for each new set the records bring
    std::vector<StyleGroup> Groups() const;
    // both at once
    void Unpack(std::vector<StyleGroup>& groups, std::vector<ShapeRecord>& records) const;
};

struct MorphShape {
    std::uint16_t id = 0;
    Rect startBounds, endBounds;
    struct Parts {
        StyleGroup start, end;  // same number of styles in both
        Shape startEdges, endEdges;  // their records only, kept packed: Records() unpacks them
    };
    // apart: every dictionary entry is as large as the largest kind, and morphs are rare
    std::unique_ptr<Parts> parts = std::make_unique<Parts>();
};

// Decoded bitmap: premultiplied BGRA pixels, one uint32 each (0xAARRGGBB).
struct Bitmap {
    std::uint16_t id = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

struct Font {
    std::uint16_t id = 0;
    int version = 1;  // DefineFont1..3; em square 1024 units, 20480 for 3
    std::vector<Shape> glyphs;
};

struct GlyphEntry {
    std::uint32_t index = 0;
    std::int32_t advance = 0;
};

struct TextRecord {
    std::optional<std::uint16_t> fontId;
    std::optional<Rgba> color;
    std::optional<std::int16_t> xOffset, yOffset;
    std::uint16_t height = 0;
    std::vector<GlyphEntry> glyphs;
};

struct Text {
    std::uint16_t id = 0;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
};

struct ButtonRecord {
    std::uint8_t states = 0;  // 1 up, 2 over, 4 down, 8 hit test
    std::uint16_t characterId = 0;
    std::uint16_t depth = 0;
    Matrix matrix;
    ColorTransform cxform;
};

// The state changes a button's actions wait for (the condition bits of DefineButton2,
// low bits first as a little-endian number).
namespace button {
enum : std::uint16_t {
    IdleToOverUp = 0x0001,       // roll over
    OverUpToIdle = 0x0002,       // roll out
    OverUpToOverDown = 0x0004,   // press
    OverDownToOverUp = 0x0008,   // release
    OverDownToOutDown = 0x0010,  // drag out
    OutDownToOverDown = 0x0020,  // drag over
    OutDownToIdle = 0x0040,      // release outside
    IdleToOverDown = 0x0080,     // menus: drag over
    OverDownToIdle = 0x0100,     // menus: drag out
};
}

struct ButtonAction {
    std::uint16_t conditions = 0;  // button:: bits
    std::uint8_t key = 0;          // key press condition: 0 none, 1..19 special keys, else the character
    Bytes actions;
};

struct Button {
    std::uint16_t id = 0;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;  // in file order
};

struct ClipAction {
    std::uint32_t events = 0;
    Bytes actions;
};

// One display-list change, as a PlaceObject or RemoveObject tag gives it.
struct DisplayOp {
    enum class Kind : std::uint8_t { Place, Remove };
    Kind kind = Kind::Place;
    int version = 1;  // PlaceObject 1..3 / RemoveObject 1..2
    bool move = false;
    std::uint16_t depth = 0;
    std::optional<std::uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> cxform;
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clipDepth;
    const std::vector<ClipAction>* clipActions = nullptr;  // owned by the timeline; null when none
};

// Where a display tag's body lies in the movie's bytes.
struct OpRef {
    std::uint32_t at = 0, size = 0;
    std::uint8_t code = 0;  // the tag code
};

struct Frame {
    std::uint32_t firstOp = 0, opCount = 0;  // into Timeline::ops
    std::vector<Bytes> actions;  // DoAction bodies in file order
    std::optional<std::string> label;
};

struct Timeline;

// The display changes of one frame, read from their tags as they are visited.
class OpRange {
public:
    class iterator {
    public:
        iterator(const Timeline* t, std::size_t i) : t_(t), i_(i) {}
        DisplayOp operator*() const;
        iterator& operator++() { ++i_; return *this; }
        bool operator==(const iterator&) const = default;

    private:
        const Timeline* t_;
        std::size_t i_;
    };
    OpRange(const Timeline* t, std::size_t first, std::size_t count) : t_(t), first_(first), count_(count) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    DisplayOp operator[](std::size_t i) const { return *iterator(t_, first_ + i); }
    DisplayOp at(std::size_t i) const;
    iterator begin() const { return {t_, first_}; }
    iterator end() const { return {t_, first_ + count_}; }

private:
    const Timeline* t_;
    std::size_t first_, count_;
};

struct Timeline {
    std::vector<Frame> frames;
    // Every frame's display tags in order, kept as places in the movie's bytes and read
    // again when played: parsed, they would take many times the room of the tags.
    std::vector<OpRef> ops;
    std::shared_ptr<const Bytes> store;
    std::vector<std::pair<std::uint32_t, std::vector<ClipAction>>> clipActions;  // by op index, ascending
    // the display changes of frame f; none past the last frame
    OpRange Ops(std::size_t f) const {
        return f < frames.size() ? OpRange(this, frames[f].firstOp, frames[f].opCount) : OpRange(this, 0, 0);
    }
    DisplayOp Op(std::size_t index) const;
};

struct Sprite {
    std::uint16_t id = 0;
    std::uint16_t declaredFrames = 0;
    Timeline timeline;
};

using Character = std::variant<Shape, MorphShape, Bitmap, Font, Text, Button, Sprite>;

struct InitAction {
    std::uint16_t spriteId = 0;
    std::uint32_t frame = 0;  // root frame it belongs to
    Bytes actions;
};

struct Header {
    bool compressed = false;
    int version = 0;
    std::uint32_t fileLength = 0;
    Rect frameSize;
    float frameRate = 12;
    std::uint16_t frameCount = 0;
};

struct Movie {
    Header header;
    std::optional<Rgba> background;
    Timeline root;
    std::map<std::uint16_t, std::shared_ptr<const Character>> dictionary;
    std::vector<std::uint16_t> definitionOrder;  // ids in the order the file defines them
    std::vector<InitAction> initActions;
    std::map<std::string, std::uint16_t> exports;  // ExportAssets: linkage name -> character
};

struct ParseResult {
    std::shared_ptr<Movie> movie;           // null only when the header itself is unusable
    std::optional<Diagnostic> error;        // why reading stopped early (or failed)
    std::vector<Diagnostic> warnings;       // tags skipped or dropped on the way
};

// Never throws: every failure is in the result.
ParseResult Parse(std::span<const std::uint8_t> data, const Limits& limits = {});
// The same, letting go of a compressed file's bytes as soon as they are inflated.
ParseResult Parse(Bytes&& data, const Limits& limits = {});
// A movie file; a compressed one is inflated as it is read, never held packed and
// inflated at once. A file that cannot be opened gives an error and no movie.
ParseResult ParseFile(const std::filesystem::path& path, const Limits& limits = {});

}  // namespace swf
