/*
 * Turns line and quadratic-curve outlines into per-cell signed area and then into coverage bytes.
 * AddLine and AddQuad store lines clamped to ±1e6 and grow the bounds kept in minX_…maxY_, and
 * Reset empties the list between shapes. During a sweep, which first sets ox_, oy_, w_, h_, cells_
 * and words_, Accumulate clips each line to that band and splits it by rows into Cell. Cell uses
 * AddToRow to spread signed area over a row's cells and flags the touched blocks. Coverage then
 * turns the running sums into bytes and zeroes the cells it read, so acc_ is all zero again for
 * the next use.
 */
#include "player/raster/raster.h"

#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

// Negative sizes become 0. The bounds are left as they are, because the next stored line reseeds
// them while count_ is 0.
void Rasterizer::Reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    count_ = 0;
}

void Rasterizer::AddLine(Point a, Point b) {
    // A NaN y fails this equality test, so such lines are rejected by the finiteness check that
    // follows.
    if (a.y == b.y) return;  // horizontal lines add no area
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    // far-away geometry: keep it within a range where floats stay exact enough
    const float lim = 1.0e6f;
    // Each coordinate is clamped on its own, so a line that reaches past the limit can change its
    // slope.
    a.x = std::clamp(a.x, -lim, lim);
    b.x = std::clamp(b.x, -lim, lim);
    a.y = std::clamp(a.y, -lim, lim);
    b.y = std::clamp(b.y, -lim, lim);
    // The first stored line seeds the bounds, so values left from before a Reset never widen them.
    if (count_ == 0) {
        minX_ = maxX_ = a.x;
        minY_ = maxY_ = a.y;
    }
    minX_ = std::min({minX_, a.x, b.x});
    maxX_ = std::max({maxX_, a.x, b.x});
    minY_ = std::min({minY_, a.y, b.y});
    maxY_ = std::max({maxY_, a.y, b.y});
    *Room(1) = {a.x, a.y, b.x, b.y};
    ++count_;
}

void Rasterizer::AddQuad(Point a, Point c, Point b, int n) {
    // Point i lies at t = i / n, and point n is exactly b, so the next segment starts exactly
    // where this one ends.
    auto at = [&](int i) {
        float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
        return i == n ? b : Point{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
    };
    // the curve stays within the triangle of its points: when they are finite and well within
    // the range AddLine clamps to, its lines need neither check (curves are most lines)
    const float safe = 0.9e6f;
    auto near = [safe](Point q) { return std::fabs(q.x) < safe && std::fabs(q.y) < safe; };
    // If any point is too far out, each of the n lines takes the full checks in AddLine instead.
    if (!(near(a) && near(c) && near(b))) {
        Point prev = a;
        for (int i = 1; i <= n; ++i) {
            const Point p = at(i);
            AddLine(prev, p);
            prev = p;
        }
        return;
    }
    // points 0 ... n, four at a time where SSE2 is (lane by lane the same operations as at())
    float px[64 + 4], py[64 + 4];
    px[0] = a.x;
    py[0] = a.y;
    int i = 1;
#if defined(__SSE2__)
    {
        const __m128 fn = _mm_set1_ps(static_cast<float>(n)), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
        const __m128 ax = _mm_set1_ps(a.x), ay = _mm_set1_ps(a.y), cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y);
        const __m128 bx = _mm_set1_ps(b.x), by = _mm_set1_ps(b.y);
        // Each step writes points i … i + 3 while i < n, so up to three points past n − 1 can be
        // written. px[n] is overwritten with b below, and the four spare entries take the rest.
        for (; i < n; i += 4) {
            const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), fn), u = _mm_sub_ps(one, t);
            const __m128 uu = _mm_mul_ps(u, u), ut = _mm_mul_ps(_mm_mul_ps(two, u), t), tt = _mm_mul_ps(t, t);
            _mm_storeu_ps(px + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(uu, ax), _mm_mul_ps(ut, cx)), _mm_mul_ps(tt, bx)));
            _mm_storeu_ps(py + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(uu, ay), _mm_mul_ps(ut, cy)), _mm_mul_ps(tt, by)));
        }
    }
#endif
    for (; i < n; ++i) {
        const Point p = at(i);
        px[i] = p.x;
        py[i] = p.y;
    }
    px[n] = b.x;
    py[n] = b.y;
    // lines k = 1 ... n from point k - 1 to point k, horizontal ones left out
    Line* const first = Room(static_cast<std::size_t>(n));
    Line* out = first;
    const float inf = std::numeric_limits<float>::infinity();
    float lox = inf, hix = -inf, loy = inf, hiy = -inf;
    int k = 1;
#if defined(__SSE2__)
    if (n >= 4) {
        __m128 lx = _mm_set1_ps(inf), hx = _mm_set1_ps(-inf), ly = lx, hy = hx;
        // four lines from k on into out; false (nothing done) when one of them is horizontal
        auto four = [&](int from, Line* to) {
            __m128 x0 = _mm_loadu_ps(px + from - 1), y0 = _mm_loadu_ps(py + from - 1);
            __m128 x1 = _mm_loadu_ps(px + from), y1 = _mm_loadu_ps(py + from);
            // If any of the four lines is horizontal, nothing is stored or merged into the bounds,
            // and the scalar loop takes over from `from`.
            if (_mm_movemask_ps(_mm_cmpeq_ps(y0, y1))) return false;
            lx = _mm_min_ps(lx, _mm_min_ps(x0, x1));
            hx = _mm_max_ps(hx, _mm_max_ps(x0, x1));
            ly = _mm_min_ps(ly, _mm_min_ps(y0, y1));
            hy = _mm_max_ps(hy, _mm_max_ps(y0, y1));
            // The transpose turns the four lanes of x0, y0, x1 and y1 into four consecutive {x0,
            // y0, x1, y1} records.
            _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
            _mm_storeu_ps(&to[0].x0, x0);
            _mm_storeu_ps(&to[1].x0, y0);
            _mm_storeu_ps(&to[2].x0, x1);
            _mm_storeu_ps(&to[3].x0, y1);
            return true;
        };
        while (k + 3 <= n && four(k, out)) {
            k += 4;
            out += 4;
        }
        // the last one to three along with the lines before them, unless one was horizontal
        if (k <= n && k + 3 > n && four(n - 3, first + (n - 4))) {
            out = first + n;
            k = n + 1;
        }
        // These reduce four lanes to one: first fold the upper pair onto the lower pair, then fold
        // lane 1 onto lane 0.
        auto low = [](__m128 v) {
            v = _mm_min_ps(v, _mm_movehl_ps(v, v));
            return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, 1)));
        };
        auto high = [](__m128 v) {
            v = _mm_max_ps(v, _mm_movehl_ps(v, v));
            return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
        };
        lox = low(lx);
        hix = high(hx);
        loy = low(ly);
        hiy = high(hy);
    }
#endif
    for (; k <= n; ++k) {
        const float x0 = px[k - 1], y0 = py[k - 1], x1 = px[k], y1 = py[k];
        if (y0 == y1) continue;
        lox = std::min(lox, std::min(x0, x1));
        hix = std::max(hix, std::max(x0, x1));
        loy = std::min(loy, std::min(y0, y1));
        hiy = std::max(hiy, std::max(y0, y1));
        *out++ = {x0, y0, x1, y1};
    }
    // If every line was horizontal, nothing is stored and the bounds and count_ stay as they were.
    if (out == first) return;
    if (count_ == 0) {
        minX_ = lox;
        maxX_ = hix;
        minY_ = loy;
        maxY_ = hiy;
    } else {
        minX_ = std::min(minX_, lox);
        maxX_ = std::max(maxX_, hix);
        minY_ = std::min(minY_, loy);
        maxY_ = std::max(maxY_, hiy);
    }
    count_ += static_cast<std::size_t>(out - first);
}

void Rasterizer::Accumulate(const Line& l) {
    // Coordinates are made relative to the band's origin. dir records the original direction, so a
    // line stored upward adds negative area.
    float x0 = l.x0 - static_cast<float>(ox_), y0 = l.y0 - static_cast<float>(oy_);
    float x1 = l.x1 - static_cast<float>(ox_), y1 = l.y1 - static_cast<float>(oy_);
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    const float H = static_cast<float>(h_);
    // A line wholly above or below the band adds nothing.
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
    // For example, y0 = 0.5 and y1 = 2.25 give rows 0–2 with heights 0.5, 1 and 0.25, each
    // multiplied by dir.
    int r0 = static_cast<int>(y0);
    int r1 = std::min(static_cast<int>(std::ceil(y1)), h_);
    for (int row = r0; row < r1; ++row) {
        float ya = std::max(y0, static_cast<float>(row));
        float yb = std::min(y1, static_cast<float>(row + 1));
        // A zero-height slice adds nothing; this happens, for example, when y1 lands exactly on a
        // row boundary.
        if (yb <= ya) continue;
        float xa = x0 + (ya - y0) * dxdy;
        float xb = x0 + (yb - y0) * dxdy;
        Cell(row, xa, xb, (yb - ya) * dir);
    }
}

// Each cell i gets the slice's area times (1 − f), and the next cell gets the rest, where f is the
// x-midpoint's place within cell i. Summing cells left to right then gives coverage. acc needs w +
// 2 cells, because ia + 1 and ib + 1 can reach w + 1.
void Rasterizer::AddToRow(float* acc, int w, float xa, float xb, float d, int& first, int& last) {
    const float W = static_cast<float>(w);
    // also sends NaN to the left end
    xa = xa > 0.0f ? std::min(xa, W) : 0.0f;
    xb = xb > 0.0f ? std::min(xb, W) : 0.0f;
    if (xa > xb) std::swap(xa, xb);
    int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
    if (ib >= w) ib = w;  // x == W lands in the spare cell
    if (ia >= w) ia = w;
    // A vertical or very short slice: for example, x = 1.5 with d = 1 adds 0.5 to cell 1 and 0.5
    // to cell 2.
    if (ia == ib || xb - xa < 1e-6f) {
        float f = (xa + xb) * 0.5f - static_cast<float>(ia);
        acc[ia] += d * (1 - f);
        acc[ia + 1] += d * f;
        first = ia;
        last = ia + 1;
        return;
    }
    const float s = d / (xb - xa);
    float x = xa;
    // cell i as it will be once the part before it added its share, kept in a register:
    // no store and reload from one cell to the next
    float cur = acc[ia];
    // Example: xa = 0.5, xb = 2, d = 1 adds 1/12, 1/4 + 1/3 and 1/3 to cells 0–2. The cells sum to
    // d, so the coverage after the slice is exact.
    for (int i = ia; i <= ib; ++i) {
        float xe = std::min(xb, static_cast<float>(i + 1));
        float dd = (xe - x) * s;
        float f = (x + xe) * 0.5f - static_cast<float>(i);
        acc[i] = cur + dd * (1 - f);
        cur = acc[i + 1] + dd * f;
        x = xe;
    }
    // The last cell's carry is stored here; it is only reached through cur.
    acc[ib + 1] = cur;
    first = ia;
    last = ib + 1;
}


void Rasterizer::Cell(int row, float xa, float xb, float d) {
    float* acc = &acc_[static_cast<std::size_t>(row) * cells_];
    std::uint64_t* bits = &touched_[static_cast<std::size_t>(row) * words_];
    int first = 0, last = 0;
    AddToRow(acc, w_, xa, xb, d, first, last);
    // Bit blk & 63 of word blk >> 6 marks each block of kBlock cells from first to last, so the
    // sweep visits only those blocks.
    for (int blk = first / kBlock; blk <= last / kBlock; ++blk) bits[blk >> 6] |= std::uint64_t(1) << (blk & 63);
}

// This prefix-sums cells [cs, ce) onto sum, zeroes each cell it reads and returns the running sum,
// so the next call can continue from it.
float Rasterizer::Coverage(float* acc, std::uint8_t* cov, int cs, int ce, float sum, bool nonZero) {
    int c = cs;
#if defined(__SSE2__)
    // four cells at a time: running sums within the four, then their coverage
    const __m128 zero = _mm_setzero_ps();
    for (; c + 4 <= ce; c += 4) {
        __m128 v = _mm_loadu_ps(acc + c);
        _mm_storeu_ps(acc + c, zero);
        // The two shifted adds turn lanes [a, b, c, d] into [a, a+b, a+b+c, a+b+c+d].
        v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
        v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
        v = _mm_add_ps(v, _mm_set1_ps(sum));
        // The last lane carries the running sum into the next group of four.
        sum = _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
        const std::uint32_t four = CoverageBytes4(v, nonZero);
        std::memcpy(cov + c, &four, 4);
    }
#endif
    for (; c < ce; ++c) {
        sum += acc[c];
        acc[c] = 0;
        cov[c] = ToCoverage(sum, nonZero);
    }
    return sum;
}

}  // namespace raster
