#include "player/raster/raster.h"

#include <algorithm>

namespace raster {

void Rasterizer::Reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    lines_.clear();
}

void Rasterizer::AddLine(Point a, Point b) {
    if (a.y == b.y) return;  // horizontal lines add no area
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    // far-away geometry: keep it within a range where floats stay exact enough
    const float lim = 1.0e6f;
    a.x = std::clamp(a.x, -lim, lim);
    b.x = std::clamp(b.x, -lim, lim);
    a.y = std::clamp(a.y, -lim, lim);
    b.y = std::clamp(b.y, -lim, lim);
    if (lines_.empty()) {
        minX_ = maxX_ = a.x;
        minY_ = maxY_ = a.y;
    }
    minX_ = std::min({minX_, a.x, b.x});
    maxX_ = std::max({maxX_, a.x, b.x});
    minY_ = std::min({minY_, a.y, b.y});
    maxY_ = std::max({maxY_, a.y, b.y});
    lines_.push_back({a.x, a.y, b.x, b.y});
}

void Rasterizer::AddQuad(Point a, Point c, Point b) {
    float ddx = a.x - 2 * c.x + b.x, ddy = a.y - 2 * c.y + b.y;
    float dd = std::sqrt(ddx * ddx + ddy * ddy);
    int n = static_cast<int>(std::ceil(std::sqrt(dd / (4.0f * 0.2f))));
    n = std::clamp(n, 1, 64);
    Point prev = a;
    for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
        Point p = i == n ? b : Point{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
        AddLine(prev, p);
        prev = p;
    }
}

void Rasterizer::Accumulate(const Line& l) {
    float x0 = l.x0 - static_cast<float>(ox_), y0 = l.y0 - static_cast<float>(oy_);
    float x1 = l.x1 - static_cast<float>(ox_), y1 = l.y1 - static_cast<float>(oy_);
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    const float H = static_cast<float>(h_);
    if (y1 <= 0 || y0 >= H) return;
    const float dxdy = (x1 - x0) / (y1 - y0);
    if (y0 < 0) {
        x0 -= y0 * dxdy;
        y0 = 0;
    }
    if (y1 > H) {
        x1 = x0 + (H - y0) * dxdy;
        y1 = H;
    }
    int r0 = static_cast<int>(y0);
    int r1 = std::min(static_cast<int>(std::ceil(y1)), h_);
    for (int row = r0; row < r1; ++row) {
        float ya = std::max(y0, static_cast<float>(row));
        float yb = std::min(y1, static_cast<float>(row + 1));
        if (yb <= ya) continue;
        float xa = x0 + (ya - y0) * dxdy;
        float xb = x0 + (yb - y0) * dxdy;
        Cell(row, xa, xb, (yb - ya) * dir);
    }
}

void Rasterizer::Cell(int row, float xa, float xb, float d) {
    const float W = static_cast<float>(w_);
    xa = std::clamp(xa, 0.0f, W);
    xb = std::clamp(xb, 0.0f, W);
    if (xa > xb) std::swap(xa, xb);
    float* acc = &acc_[static_cast<std::size_t>(row) * cells_];
    std::uint64_t* bits = &touched_[static_cast<std::size_t>(row) * words_];
    auto mark = [bits](int cell) {
        int blk = cell / kBlock;
        bits[blk >> 6] |= std::uint64_t(1) << (blk & 63);
    };
    int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
    if (ib >= w_) ib = w_;  // x == W lands in the spare cell
    if (ia >= w_) ia = w_;
    if (ia == ib || xb - xa < 1e-6f) {
        float f = (xa + xb) * 0.5f - static_cast<float>(ia);
        acc[ia] += d * (1 - f);
        acc[ia + 1] += d * f;
        mark(ia);
        mark(ia + 1);
        return;
    }
    const float s = d / (xb - xa);
    float x = xa;
    for (int i = ia; i <= ib; ++i) {
        float xe = std::min(xb, static_cast<float>(i + 1));
        float dd = (xe - x) * s;
        float f = (x + xe) * 0.5f - static_cast<float>(i);
        acc[i] += dd * (1 - f);
        acc[i + 1] += dd * f;
        x = xe;
    }
    for (int blk = ia / kBlock; blk <= (ib + 1) / kBlock; ++blk) bits[blk >> 6] |= std::uint64_t(1) << (blk & 63);
}

}  // namespace raster
