// Our own SWF writer: builds movies from tags and records for tests, fixtures and the
// sample screensaver movie.
#pragma once

#include "player/swf/swf.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace swfgen {

using Bytes = std::vector<std::uint8_t>;
using swf::ColorTransform;
using swf::Matrix;
using swf::Rect;
using swf::Rgba;

class BitWriter {
public:
    void ub(std::uint32_t v, unsigned n);
    void sb(std::int32_t v, unsigned n) { ub(static_cast<std::uint32_t>(v), n); }
    void fb(float v, unsigned n) { sb(static_cast<std::int32_t>(v * 65536.0f), n); }
    void align();
    void u8(std::uint32_t v);
    void u16(std::uint32_t v);
    void u32(std::uint32_t v);
    void s16(std::int32_t v) { u16(static_cast<std::uint32_t>(v) & 0xFFFF); }
    void bytes(const Bytes& b);
    void str(const std::string& s);
    void rgb(Rgba c);
    void rgba(Rgba c);
    void rect(const Rect& r);
    void matrix(const Matrix& m);
    void cxform(const ColorTransform& c, bool withAlpha);
    const Bytes& data() {
        align();
        return out_;
    }
    std::size_t size() const { return out_.size(); }

private:
    Bytes out_;
    std::uint32_t acc_ = 0;
    unsigned n_ = 0;
};

// Bits needed for a signed / unsigned value.
unsigned SBits(std::int32_t v);
unsigned UBits(std::uint32_t v);

Matrix Translate(float x, float y);
Matrix ScaleRotate(float sx, float sy, float radians, float x, float y);

struct Stop {
    std::uint8_t ratio;
    Rgba color;
};

class ShapeBuilder {
public:
    explicit ShapeBuilder(int version = 3) : version_(version) {}
    // 1-based indices, as the records use them
    int SolidFill(Rgba c);
    int GradientFill(swf::FillType type, const Matrix& m, const std::vector<Stop>& stops, int spread = 0, float focal = 0);
    int BitmapFill(std::uint16_t bitmapId, const Matrix& m, swf::FillType type = swf::FillType::ClippedBitmap);
    int LineStyle(std::uint16_t width, Rgba c);
    void NonZero(bool on) { nonZero_ = on; }

    void Styles(int fill0, int fill1, int line);  // -1 leaves one unchanged
    void MoveTo(std::int32_t x, std::int32_t y);
    void LineTo(std::int32_t x, std::int32_t y);
    void CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);
    // closed outlines with the fill on fill1 (clockwise on screen)
    void Rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, int fill, int line = 0);
    void Circle(std::int32_t cx, std::int32_t cy, std::int32_t r, int fill, int line = 0);
    // Starts a new style group (DefineShape2 and later).
    void NewStyles();

    Bytes Body(std::uint16_t id) const;             // DefineShapeN body
    int TagCode() const;
    Rect Bounds() const;
    // Edge records only (SHAPE, as in glyphs and morph shapes)
    Bytes Records(bool withStyles) const;

private:
    struct Rec {
        int kind;  // 0 style, 1 line, 2 curve, 3 new styles
        bool move = false;
        std::int32_t x = 0, y = 0, cx = 0, cy = 0;
        int fill0 = -1, fill1 = -1, line = -1;
        std::size_t group = 0;
    };
    struct Group {
        std::vector<Bytes> fills;
        std::vector<Bytes> lines;
    };
    void WriteStyles(BitWriter& w, const Group& g) const;
    void Grow(std::int32_t x, std::int32_t y, std::int32_t pad = 0);

    int version_;
    bool nonZero_ = false;
    std::vector<Group> groups_{1};
    std::vector<Rec> recs_;
    std::int32_t penX_ = 0, penY_ = 0;
    bool any_ = false;
    Rect bounds_;
    std::uint16_t maxLine_ = 0;
    friend class MorphBuilder;
};

// A morph shape from two builders with the same edges in the same order; the styles
// of `start` are used with the matching colours taken from `end`.
struct MorphFill {
    Rgba start, end;
};
Bytes MorphBody(std::uint16_t id, const std::vector<MorphFill>& fills, const ShapeBuilder& start, const ShapeBuilder& end);

struct Place {
    std::uint16_t depth = 1;
    std::optional<std::uint16_t> character;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> cxform;
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clipDepth;
    bool move = false;
};
Bytes PlaceObject2Body(const Place& p);

// Buttons: the characters of each state and the actions of each change of state.
struct ButtonPart {
    std::uint8_t states = 0x0F;  // 1 up, 2 over, 4 down, 8 hit area
    std::uint16_t character = 0;
    std::uint16_t depth = 1;
    Matrix matrix;
};
struct ButtonCondition {
    std::uint16_t conditions = 0;  // swf::button bits
    std::uint8_t key = 0;          // key press: a character or a player::ButtonKey
    Bytes actions;                 // ends with its End action
};
Bytes DefineButtonBody(std::uint16_t id, const std::vector<ButtonPart>& parts, const Bytes& actions);
Bytes DefineButton2Body(std::uint16_t id, const std::vector<ButtonPart>& parts, const std::vector<ButtonCondition>& actions,
                        bool trackAsMenu = false);
// ExportAssets: linkage names of characters.
Bytes ExportAssetsBody(const std::vector<std::pair<std::uint16_t, std::string>>& names);

// DefineBitsLossless2 body from straight RGBA pixels.
Bytes LosslessBody(std::uint16_t id, std::uint32_t w, std::uint32_t h, const std::vector<Rgba>& pixels, bool withAlpha = true);

Bytes Deflate(const Bytes& in);

class MovieWriter {
public:
    MovieWriter(int version, Rect stage, float fps);
    void Tag(int code, const Bytes& body, bool longForm = false);
    void Background(Rgba c);
    void ShowFrame();
    void Place(const swfgen::Place& p) { Tag(swf::tag::PlaceObject2, PlaceObject2Body(p)); }
    void Remove(std::uint16_t depth);
    void Shape(std::uint16_t id, const ShapeBuilder& s) { Tag(s.TagCode(), s.Body(id)); }
    // Adds End and the header; compressed gives CWS.
    Bytes Finish(bool compressed);
    std::uint16_t Frames() const { return frames_; }

private:
    int version_;
    Rect stage_;
    float fps_;
    std::uint16_t frames_ = 0;
    Bytes tags_;
};

// Frames of a sprite, written as the body of DefineSprite.
class SpriteWriter {
public:
    void Tag(int code, const Bytes& body);
    void Place(const swfgen::Place& p) { Tag(swf::tag::PlaceObject2, PlaceObject2Body(p)); }
    void ShowFrame();
    Bytes Body(std::uint16_t id);

private:
    std::uint16_t frames_ = 0;
    Bytes tags_;
};

// The sample screensaver movie: coloured shapes moving and morphing on a 1024 x 768 stage.
Bytes SampleMovie(bool compressed = true);
// A deterministic busy scene for benchmarks: `shapes` solid and gradient shapes with
// curved edges covering about twice the stage, on a stage of w x h pixels.
Bytes BenchScene(int shapes, int w, int h, std::uint32_t seed = 1);
// A large movie of about `bytes` decompressed: frames of many-edged curved shapes
// (new characters in every frame, the previous frame's removed), 1920 x 1080 stage.
Bytes BigMovie(std::size_t bytes, bool compressed = true);
// Small movies of every kind of record the writer makes (seeds for fuzzing).
std::vector<std::pair<std::string, Bytes>> SeedMovies();

}  // namespace swfgen
