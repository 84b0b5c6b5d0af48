/*
 * Builds drawable shapes from the edge model, where each edge names the fill on either side and
 * the line style that draws it. Fill edges are split per fill and turned so that fill always lies
 * on the same side. Chain then links them end to start into contours. Stroke edges are grouped per
 * line style in input order, starting a new contour wherever an edge does not continue from the
 * last end. The file also holds the matrix inverse and colour-transform arithmetic.
 */
#include "player/raster/raster.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace raster {

// Inverts by the adjugate over the determinant, and the new translation is the inverted linear
// part applied to minus the old one. For example, Translate(3,5) gives tx -3, ty -5. A
// near-singular matrix gives all zeros, which sends every point to the origin.
Matrix Matrix::Inverse() const {
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
    float id = 1.0f / det;
    Matrix m;
    m.a = d * id;
    m.b = -b * id;
    m.c = -c * id;
    m.d = a * id;
    m.tx = -(m.a * tx + m.c * ty);
    m.ty = -(m.b * tx + m.d * ty);
    return m;
}

Color ColorTransform::Apply(Color c) const {
    auto ch = [this](std::uint8_t v, int i) {
        float r = static_cast<float>(v) * mult[i] + add[i];
        // The result is clamped to 0..255 and then truncated by the cast, so 127.9 becomes 127.
        // For example, 200 with mult 1.5 gives 300, which clamps to 255.
        return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f) + 0.0f);
    };
    return {ch(c.r, 0), ch(c.g, 1), ch(c.b, 2), ch(c.a, 3)};
}

bool ColorTransform::IsIdentity() const {
    for (int i = 0; i < 4; ++i)
        if (mult[i] != 1.0f || add[i] != 0.0f) return false;
    return true;
}

ColorTransform ColorTransform::operator*(const ColorTransform& in) const {
    ColorTransform r;
    for (int i = 0; i < 4; ++i) {
        r.mult[i] = mult[i] * in.mult[i];
        // Expands outer(inner(v)) = mo*(mi*v+ai)+ao. No clamp happens between the steps: inner
        // mult 2 then outer mult 0.5 on 200 gives 200 here, but 127 applied one after the other
        // (400 clamps to 255, then 127).
        r.add[i] = add[i] + mult[i] * in.add[i];
    }
    return r;
}

namespace {

struct PointHash {
    std::size_t operator()(const Point& p) const noexcept {
        std::uint32_t x, y;
        // Hashes the exact bit patterns, so edges only meet when their end coordinates are
        // identical, not merely close.
        std::memcpy(&x, &p.x, 4);
        std::memcpy(&y, &p.y, 4);
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(x) << 32) | y);
    }
};

struct Directed {
    Point p0, c, p1;
    bool curve;
};

// Links edges end to start into contours; a contour that cannot be closed is closed
// by the rasterizer with a straight line, so broken files still fill sensibly.
std::vector<Contour> Chain(std::vector<Directed>& es) {
    std::vector<Contour> out;
    // A multimap, because several edges of one fill may start at the same point.
    std::unordered_multimap<Point, std::size_t, PointHash> byStart;
    byStart.reserve(es.size());
    for (std::size_t i = 0; i < es.size(); ++i) byStart.emplace(es[i].p0, i);
    std::vector<bool> used(es.size(), false);
    // Each still unused edge starts a contour, marked closed even if the walk stops short. For
    // example, B→C then A→B gives two one-segment contours, while A→B, B→C, C→A gives one.
    for (std::size_t i = 0; i < es.size(); ++i) {
        if (used[i]) continue;
        Contour c;
        c.start = es[i].p0;
        c.closed = true;
        std::size_t cur = i;
        for (;;) {
            used[cur] = true;
            c.segs.push_back({es[cur].c, es[cur].p1, es[cur].curve});
            if (es[cur].p1 == c.start) break;
            auto range = byStart.equal_range(es[cur].p1);
            std::size_t next = es.size();
            for (auto it = range.first; it != range.second; ++it)
                if (!used[it->second]) {
                    next = it->second;
                    break;
                }
            if (next == es.size()) break;
            cur = next;
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

Shape BuildShape(const std::vector<Edge>& edges, std::vector<Paint> fills, std::vector<Stroke> strokes,
                 const std::vector<int>& fillLayer, const std::vector<int>& strokeLayer, bool nonZero) {
    Shape s;
    s.nonZero = nonZero;
    int layers = 1;
    // The layer count is one past the highest index given, and at least one. For example,
    // fillLayer {0,2} gives three layers.
    for (int l : fillLayer) layers = std::max(layers, l + 1);
    for (int l : strokeLayer) layers = std::max(layers, l + 1);
    s.layers.resize(static_cast<std::size_t>(layers));

    const int nf = static_cast<int>(fills.size());
    std::vector<std::vector<Directed>> perFill(fills.size());
    for (const Edge& e : edges) {
        if (e.fill0 == e.fill1) continue;  // the same fill on both sides adds nothing
        // A fill1 edge keeps its direction and a fill0 edge is reversed. An edge between fills 1
        // and 2 therefore goes to both, once each way. Out-of-range indices are dropped.
        if (e.fill1 >= 0 && e.fill1 < nf) perFill[e.fill1].push_back({e.p0, e.c, e.p1, e.curve});
        if (e.fill0 >= 0 && e.fill0 < nf) perFill[e.fill0].push_back({e.p1, e.c, e.p0, e.curve});
    }
    for (int f = 0; f < nf; ++f) {
        if (perFill[f].empty()) continue;
        Path p;
        p.style = f;
        p.contours = Chain(perFill[f]);
        // Styles past the end of fillLayer go to layer 0.
        int layer = f < static_cast<int>(fillLayer.size()) ? fillLayer[f] : 0;
        s.layers[layer].fills.push_back(std::move(p));
    }

    const int ns = static_cast<int>(strokes.size());
    std::vector<Path> perLine(strokes.size());
    std::vector<Point> lastEnd(strokes.size());
    // Every edge with a valid line counts here, including those the fill pass skipped for having
    // the same fill on both sides.
    for (const Edge& e : edges) {
        if (e.line < 0 || e.line >= ns) continue;
        Path& p = perLine[e.line];
        // For example, (0,0)→(10,0), (10,0)→(10,10), (20,0)→(30,0) on one line give two contours.
        if (p.contours.empty() || !(lastEnd[e.line] == e.p0)) {
            p.contours.emplace_back();
            p.contours.back().start = e.p0;
        }
        p.contours.back().segs.push_back({e.c, e.p1, e.curve});
        lastEnd[e.line] = e.p1;
    }
    for (int l = 0; l < ns; ++l) {
        Path& p = perLine[l];
        if (p.contours.empty()) continue;
        for (Contour& c : p.contours) c.closed = !c.segs.empty() && c.segs.back().p == c.start;
        p.style = l;
        int layer = l < static_cast<int>(strokeLayer.size()) ? strokeLayer[l] : 0;
        s.layers[layer].strokes.push_back(std::move(p));
    }
    // Moved last; the loops above only read the sizes.
    s.fills = std::move(fills);
    s.strokes = std::move(strokes);
    return s;
}

}  // namespace raster
