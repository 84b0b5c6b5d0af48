// Vector shapes to BGRA pixels: geometry, paints, the coverage rasterizer and the renderer.
// Independent of the file format; player/core converts movie records into these types.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace raster {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // (*this) after inner
    Matrix operator*(const Matrix& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d,
                a * m.tx + c * m.ty + tx, b * m.tx + d * m.ty + ty};
    }
    Matrix Inverse() const;
    float Scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
    static Matrix Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Matrix Scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

// channel' = clamp(channel * mult + add), add in 0..255 units
struct ColorTransform {
    float mult[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};

    Color Apply(Color c) const;
    bool IsIdentity() const;
    // outer applied after inner
    ColorTransform operator*(const ColorTransform& inner) const;
};

// Premultiplied pixels 0xAARRGGBB (bytes B, G, R, A in memory).
// The pixels may live in another object (a decoded movie bitmap) that `keep` holds.
struct Image {
    std::uint32_t width = 0, height = 0;
    const std::uint32_t* pixels = nullptr;
    std::shared_ptr<const void> keep;
    std::vector<std::uint32_t> own;

    static std::shared_ptr<Image> FromPixels(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> px) {
        auto img = std::make_shared<Image>();
        img->width = w;
        img->height = h;
        img->own = std::move(px);
        img->pixels = img->own.data();
        return img;
    }
};

enum class Spread : std::uint8_t { Pad, Reflect, Repeat };

struct GradientStop {
    float ratio = 0;  // 0..255
    Color color;
};

struct Paint {
    enum class Kind : std::uint8_t { Solid, Linear, Radial, Focal, Bitmap };
    Kind kind = Kind::Solid;
    Color color;
    std::vector<GradientStop> stops;
    Spread spread = Spread::Pad;
    float focal = 0;  // -1..1
    // Gradients: maps the gradient square (-16384..16384) to shape space.
    // Bitmaps: maps bitmap pixels to shape space.
    Matrix matrix;
    std::shared_ptr<const Image> image;
    bool repeat = true;
    bool smooth = true;
};

enum class Cap : std::uint8_t { Round, None, Square };
enum class Join : std::uint8_t { Round, Bevel, Miter };

struct Stroke {
    float width = 20;  // shape units (twips); drawn at least one pixel wide
    Paint paint;
    Cap startCap = Cap::Round, endCap = Cap::Round;
    Join join = Join::Round;
    float miterLimit = 3;
};

struct Segment {
    Point c, p;  // control point (curves only) and end point
    bool curve = false;
};

struct Contour {
    Point start;
    std::vector<Segment> segs;
    bool closed = false;  // strokes: ends where it starts
};

struct Path {
    int style = 0;  // index into Shape::fills or Shape::strokes
    std::vector<Contour> contours;
};

// Styles of one layer are drawn fills first, then strokes; later layers on top.
struct Layer {
    std::vector<Path> fills;
    std::vector<Path> strokes;
};

struct Shape {
    std::vector<Paint> fills;
    std::vector<Stroke> strokes;
    std::vector<Layer> layers;
    bool nonZero = false;
};

// One edge of the file's edge model: fill0 lies on one side, fill1 on the other.
struct Edge {
    Point p0, c, p1;
    bool curve = false;
    int fill0 = -1, fill1 = -1, line = -1;  // style indices, -1 none
};

// Chains edges into closed contours per fill style and into polylines per line style.
// fillLayer[i] / strokeLayer[i] give the layer of each style.
Shape BuildShape(const std::vector<Edge>& edges, std::vector<Paint> fills, std::vector<Stroke> strokes,
                 const std::vector<int>& fillLayer, const std::vector<int>& strokeLayer, bool nonZero);

// A caller's BGRA pixels (top-down rows).
struct Surface {
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // bytes per row
    std::uint32_t* Row(int y) const { return reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * stride); }
};

// Owned BGRA frame.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    Surface View() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 4};
    }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A line of a flattened path in pixel space.
struct Line {
    float x0, y0, x1, y1;
};

struct Bounds {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Scanline coverage rasterizer: lines in pixel space, exact-area anti-aliasing.
class Rasterizer {
public:
    void Reset(int width, int height);
    void AddLine(Point a, Point b);
    void AddQuad(Point a, Point c, Point b) { AddQuad(a, c, b, QuadLines(a, c, b)); }  // flattened
    // the same as n lines, n as QuadLines gives
    void AddQuad(Point a, Point c, Point b, int n);
    // how many lines a curve is flattened into
    static int QuadLines(Point a, Point c, Point b) {
        const float ddx = a.x - 2 * c.x + b.x, ddy = a.y - 2 * c.y + b.y;
        const float dd = std::sqrt(ddx * ddx + ddy * ddy);
        const int n = static_cast<int>(std::ceil(std::sqrt(dd / (4.0f * 0.2f))));
        return n < 1 ? 1 : n > 64 ? 64 : n;
    }
    bool Empty() const { return count_ == 0; }
    std::span<const Line> Lines() const { return {lines_.data(), count_}; }
    Bounds LineBounds() const { return {minX_, minY_, maxX_, maxY_}; }

    // Cells [x0, x1) of a row (pixels ox + x0 ...) with coverage c, or with coverage cov[x] when
    // c is kPerPixel.
    struct Piece {
        int x0, x1, c;
    };
    static constexpr int kPerPixel = -1;
    // Rows for which sink.Hidden(y, x0, x1) is true are skipped; [x0, x1) holds all their edges.
    // Calls sink.Row(y, ox, cov, pieces, runs, nRuns) once for every other row with coverage: each run
    // is a range [first, second) of pieces, adjacent and sorted, which together hold all nonzero
    // coverage of the row; runs are sorted and apart. Consumes the lines.
    template <class Sink>
    void Sweep(bool nonZero, Sink& sink) {
        Sweep(lines_.data(), count_, LineBounds(), 0, height_, nonZero, sink);
        count_ = 0;
    }
    // The same for lines kept elsewhere, limited to rows [rowBegin, rowEnd).
    template <class Sink>
    void Sweep(const Line* lines, std::size_t count, const Bounds& b, int rowBegin, int rowEnd, bool nonZero, Sink& sink);

    // Adds a line through one row, from x = xa at its top to xb at its bottom, going down by d
    // (negative: up), to that row's cells acc[0, w + 2); cells [first, last] change.
    static void AddToRow(float* acc, int w, float xa, float xb, float d, int& first, int& last);
    // Coverage of cells [cs, ce) into cov from the running sum, starting at sum; clears those
    // cells of acc and gives the sum after them.
    static float Coverage(float* acc, std::uint8_t* cov, int cs, int ce, float sum, bool nonZero);
    static std::uint8_t ToCoverage(float s, bool nonZero) {
        float v = std::fabs(s);
        if (v > 1.0f) {
            if (nonZero) v = 1.0f;
            else {
                // even-odd: coverage folds back every 2
                if (v >= 2.0f) v = std::fmod(v, 2.0f);
                if (v > 1.0f) v = 2.0f - v;
            }
        }
        return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
    }

private:
    void Accumulate(const Line& l);
    void Cell(int row, float xa, float xb, float d);

    int width_ = 0, height_ = 0;
    // room for the lines; the first count_ are the ones added
    std::vector<Line> lines_;
    std::size_t count_ = 0;
    Line* Room(std::size_t n) {
        if (lines_.size() < count_ + n) lines_.resize(std::max(lines_.size() * 2, count_ + n + 256));
        return lines_.data() + count_;
    }
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    // accumulation window
    int ox_ = 0, oy_ = 0, w_ = 0, h_ = 0, cells_ = 0, words_ = 0;
    std::vector<float> acc_;
    static constexpr int kBlock = 2;      // cells per bit of touched_
    std::vector<std::uint64_t> touched_;  // per row, one bit per block of kBlock cells
    std::vector<std::uint8_t> cov_;
    std::vector<Piece> pieces_;
    std::vector<std::pair<std::size_t, std::size_t>> runs_;
};

enum class ScaleMode : std::uint8_t { ShowAll, NoBorder, ExactFit, NoScale };

// Case-insensitive; an unknown or empty text gives ShowAll.
ScaleMode ParseScaleMode(std::string_view text);
// Maps stage twips to view pixels, the stage centred in the view.
Matrix StageMatrix(ScaleMode mode, float stageX, float stageY, float stageW, float stageH, int viewW, int viewH);

// Draws shapes into a surface; keeps its scratch buffers between frames.
// Drawing is recorded and done at End (or when too many masks are alive): a band of rows at
// a time, topmost shape first, so that pixels hidden under opaque shapes are not painted.
class Renderer {
public:
    void Begin(Surface target);
    // The background, under everything drawn until End; without it the target's pixels are.
    void Clear(Color c);
    void DrawShape(const Shape& shape, const Matrix& toPixels, const ColorTransform& cx);
    void End();

    // Clip masks: shapes drawn between BeginMask and EndMask build a mask (intersected
    // with the active one) that limits everything drawn until PopMask.
    void BeginMask();
    void EndMask();
    void PopMask();
    bool DrawingMask() const { return building_ > 0; }

    // Off: every recorded span is painted even where an opaque one covers it (for tests).
    void SetOcclusion(bool on) { occlusion_ = on; }
    // Off: the pixel loops keep to four-pixel steps where the CPU has wider ones (for tests);
    // widest off: to eight-pixel ones. Gives whether this CPU has the wider loops; affects
    // every renderer of the process.
    static bool SetWideLoops(bool on, bool widest = true);
    // Rows are tracked in blocks of this many pixels: opaque ones are skipped.
    static constexpr int kBlockPx = 16;
    static constexpr int kBandRows = 16;  // rows drawn together, each command through all of them
    static constexpr int kWideCells = 16;  // the most cells a chain's part of a row keeps as sums

    // One fill of recorded lines with its paint, ready to draw.
    struct Command {
        Bounds bounds;
        int block0 = 0, block1 = 0;  // the blocks of kBlockPx pixels its rows can reach
        Paint::Kind kind = Paint::Kind::Solid;
        bool nonZero = false;
        bool opaque = false;  // full coverage hides what is under it
        bool repeat = true, smooth = true, hasCx = false;
        Spread spread = Spread::Pad;
        int group = 0;  // fills of one shape layer share a group (> 0): summed, then drawn
        std::uint32_t color = 0;  // solid, premultiplied
        const std::uint32_t* lut = nullptr;  // gradients: a Ramp's lut, kept until the command is drawn
        float focal = 0;
        Matrix inv;  // pixels to paint space
        const Image* image = nullptr;
        ColorTransform cx;
        const std::uint8_t* mask = nullptr;  // per target pixel, or null
    };
    // A line of a command with its top end first, for the row sweep.
    struct ScanEdge {
        float x0, y0, x1, y1;  // y0 < y1
        float dxdy, dir;       // dir: +1 drawn downwards, -1 upwards
    };
    // An edge's part of one row: from x = xa at its top to xb at its bottom, d as in AddToRow.
    struct RowSeg {
        float xa, xb, d;
    };
    // Pixels [x0, x1) of a row at coverage c, or at cov_[x] when c is Rasterizer::kPerPixel.
    struct Span {
        int x0, x1, c;
    };
    // One row of the picture being drawn topmost first: per block of kBlockPx pixels, whether
    // it holds picture yet (else its pixels are stale) and whether it is opaque (final).
    struct RowState {
        std::uint32_t* d;
        int width;
        std::uint64_t* touched;
        std::uint64_t* opaque;
        std::uint32_t* buf;  // scratch, a row long
    };

private:
    struct MaskBuf {
        std::vector<std::uint8_t> a;
    };
    void AddPath(const Path& path, const Matrix& m);
    void AddStroke(const Path& path, const Matrix& m, float halfWidth, const Stroke& s);
    // turns the rasterizer's lines into a command (or into the mask being built)
    void Record(const Paint& paint, const Matrix& toPixels, const ColorTransform& cx, bool nonZero, int group);
    // the rasterizer's lines as command i's edges and chains
    void AddEdges(std::size_t i);
    void Flush();
    void DrawRows();
    // The spans of command i on row y into spans_; false when it has none that can show.
    bool ScanRow(std::size_t i, int y);
    // the chain rows of command i for the band of rows [y0, y1), before its ScanRow calls
    void ScanBand(std::size_t i, int y0, int y1);
    // true, and command i's sweep moved past the band [y0, y1) as ScanBand would, when every
    // row of it is final wherever the command could draw there
    bool SkipBand(std::size_t i, int y0, int y1);
    bool SkipHidden(std::size_t i, int y0, int y1);  // SkipBand past its first look
    // command i's rows of the band [y0, y1) scanned and painted under rows[0 ..] with src
    template <class Src>
    void PaintBand(const Src& src, std::size_t i, int y0, int y1, const RowState* rows);
    void FinishRow(int y, const RowState& rs);

    Surface target_;
    Rasterizer ras_;
    std::vector<std::unique_ptr<MaskBuf>> masks_;  // active masks, innermost last
    std::vector<std::unique_ptr<MaskBuf>> pool_;
    std::vector<std::unique_ptr<MaskBuf>> retired_;  // popped, still used by recorded commands
    std::unique_ptr<MaskBuf> building_mask_;
    int building_ = 0;
    bool occlusion_ = true;
    std::vector<Point> poly_;
    std::vector<int> quadLines_;  // per segment of a contour being added
    std::vector<std::uint32_t> span_;
    std::vector<std::uint8_t> covTmp_;
    // gradient colour ramps, kept between frames; an entry is used only while the
    // paint at that address still has the same stops and colour transform
    struct Ramp {
        std::vector<GradientStop> stops;
        ColorTransform cx;
        // the 256 colours, then their bytes as four planes of 256 (blue, green, red, alpha)
        // for the wide lookups
        std::uint32_t lut[512];
        bool opaque;
        std::uint32_t batch = 0;  // the last batch of commands that draws from it
    };
    std::unordered_map<const Paint*, Ramp> ramps_;
    const Ramp& RampFor(const Paint& paint, const ColorTransform& cx);

    // recorded since Begin or the last flush
    std::vector<Command> commands_;
    // ramps the batch's commands need besides those in ramps_ (one paint under two colour
    // transforms, or too many paints); sparesUsed_ of them are in use
    std::vector<std::unique_ptr<Ramp>> spares_;
    std::size_t sparesUsed_ = 0;
    std::uint32_t batch_ = 1;  // the commands recorded since the last flush
    void NextBatch();
    int groups_ = 0;
    bool background_ = false, paintedOnce_ = false;
    std::uint32_t backgroundColor_ = 0;
    // Edges edges_[edge, end) that follow one another down one side of an outline: on most
    // rows such a chain lands within a few cells, whichever of its edges it passes through.
    struct ScanChain {
        std::uint32_t edge, end;  // edge: the first one not above the row yet
        float y0, y1;
        // its rows [first, second) of the band [by0, by1): floor and ceil by conversion, as no
        // chain ends above 0
        std::pair<int, int> RowsIn(int by0, int by1) const {
            const int below = static_cast<int>(y1);
            return {std::max(by0, y0 > 0.0f ? static_cast<int>(y0) : 0),
                    std::min(by1, below + (static_cast<float>(below) < y1 ? 1 : 0))};
        }
    };
    // A chain's part of one row: c[k] is what it adds to cells first ... first + k together,
    // of which the first `width` can change; width 0 when it spreads wider than kWideCells,
    // and past 4 its sums are in the WideRow beside it. edges_[edge, end): the chain's edges
    // from that row on.
    struct ChainRow {
        float c[4];
        int first, width;  // adjacent: stored together
        std::uint32_t edge, end;
    };
    struct WideRow {
        float s[kWideCells];
    };
    // the sweep: per command its chains (chains_[next, end), sorted by top) and the ones
    // crossing the band, mostly in x order; row r of the band has count[r] chain rows from
    // band_[base + r * slots], wide[r] when one of them spreads wider
    struct ScanState {
        std::uint32_t next = 0, end = 0;
        int row0 = 0, row1 = 0;
        std::vector<ScanChain> active;
        std::uint32_t base = 0, slots = 0;
        int band = 0;
        std::uint32_t count[kBandRows] = {};  // a fill may cross a row many hundred times
        std::uint8_t wide[kBandRows] = {};
    };
    // drops the chains above the band [y0, y1) and takes in those starting in it
    void EnterBand(ScanState& st, int y0, int y1);
    std::vector<ScanEdge> edges_;
    std::vector<ScanChain> chains_;
    std::vector<ChainRow> band_;
    std::vector<WideRow> bandWide_;  // beside band_, read only for its rows wider than four
    std::size_t bandUsed_ = 0;
    std::vector<ScanState> scan_;
    std::vector<std::uint32_t> starts_, live_;  // commands by first band; those on the band, topmost first
    std::vector<std::uint32_t> bandStarts_;
    std::vector<RowSeg> segs_;
    std::vector<std::pair<int, int>> cellRuns_;
    std::vector<Span> spans_;
    std::vector<float> acc_;  // one row of cells, kept zero
    std::vector<std::uint8_t> cov_;
    // per block of each row of the band: holding picture (else stale), and opaque there (final)
    std::vector<std::uint64_t> touched_, opaque_;
    int words_ = 0;
    // the row when it is not drawn in place, and a shape layer's summed fills (kept zero)
    std::vector<std::uint32_t> row_, layer_;
};

}  // namespace raster

#include "player/raster/rasterizer_impl.h"
