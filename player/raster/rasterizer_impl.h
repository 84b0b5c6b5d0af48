// Sweep of the coverage rasterizer; a template so that the row sinks inline.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

#if defined(__SSE2__)
// The coverage bytes of four running sums, as Rasterizer::ToCoverage, the first lowest.
inline std::uint32_t CoverageBytes4(__m128 sums, bool nonZero) {
    __m128 m = _mm_and_ps(sums, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    if (nonZero) {
        m = _mm_min_ps(m, _mm_set1_ps(1.0f));
    } else {
        // even-odd: coverage folds back every 2
        const __m128 pairs = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(m, _mm_set1_ps(0.5f))));
        m = _mm_sub_ps(m, _mm_add_ps(pairs, pairs));
        m = _mm_min_ps(m, _mm_sub_ps(_mm_set1_ps(2.0f), m));
    }
    __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(m, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    q = _mm_packs_epi32(q, q);
    q = _mm_packus_epi16(q, q);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(q));
}
#endif

template <class Sink>
void Rasterizer::Sweep(const Line* lines, std::size_t count, const Bounds& box, int rowBegin, int rowEnd, bool nonZero,
                       Sink& sink) {
    if (count == 0) return;
    int x0 = static_cast<int>(std::floor(box.minX));
    int y0 = static_cast<int>(std::floor(box.minY));
    int x1 = static_cast<int>(std::ceil(box.maxX)) + 1;
    int y1 = static_cast<int>(std::ceil(box.maxY));
    if (x0 < 0) x0 = 0;
    if (y0 < rowBegin) y0 = rowBegin;
    if (x1 > width_) x1 = width_;
    if (y1 > rowEnd) y1 = rowEnd;
    if (y1 > height_) y1 = height_;
    if (x0 >= x1 || y0 >= y1) return;
    ox_ = x0;
    oy_ = y0;
    w_ = x1 - x0;
    h_ = y1 - y0;
    cells_ = w_ + 2;
    words_ = (cells_ + kBlock * 64 - 1) / (kBlock * 64);
    std::size_t need = static_cast<std::size_t>(cells_) * h_;
    if (acc_.size() < need) acc_.assign(need, 0.0f);  // kept zero between uses
    touched_.assign(static_cast<std::size_t>(words_) * h_, 0);
    if (cov_.size() < static_cast<std::size_t>(cells_) + 4) cov_.resize(static_cast<std::size_t>(cells_) + 4);
    const float top = static_cast<float>(y0), bottom = static_cast<float>(y1);
    for (std::size_t i = 0; i < count; ++i) {
        const Line& l = lines[i];
        if ((l.y0 <= top && l.y1 <= top) || (l.y0 >= bottom && l.y1 >= bottom)) continue;
        Accumulate(l);
    }

    std::uint8_t* cov = cov_.data();
    // zero gaps at least this wide split a row into separate runs
    constexpr int kGap = 16;
    for (int row = 0; row < h_; ++row) {
        float* acc = &acc_[static_cast<std::size_t>(row) * cells_];
        const std::uint64_t* bits = &touched_[static_cast<std::size_t>(row) * words_];
        const int y = row + oy_;
        {
            // rows that the sink says are hidden between their first and last edge are skipped
            int wa = 0, wb = words_ - 1;
            while (wa < words_ && bits[wa] == 0) ++wa;
            if (wa == words_) continue;
            while (bits[wb] == 0) --wb;
            const int ca = (wa * 64 + std::countr_zero(bits[wa])) * kBlock;
            const int cb = (wb * 64 + 64 - std::countl_zero(bits[wb])) * kBlock;
            if (sink.Hidden(y, ox_ + ca, ox_ + std::min(cb, w_))) {
                for (int wi = wa; wi <= wb; ++wi)
                    for (std::uint64_t word = bits[wi]; word; word &= word - 1) {
                        const int c = (wi * 64 + std::countr_zero(word)) * kBlock;
                        std::fill(acc + c, acc + std::min(c + kBlock, cells_), 0.0f);
                    }
                continue;
            }
        }
        runs_.clear();
        pieces_.clear();
        float s = 0;
        int pos = 0;  // cells before pos are done
        std::size_t first = 0;
        bool open = false;
        int segEnd = 0;
        // cells [a, b) hold coverage c (kPerPixel: cov[a..b)): join the current run or start one
        auto add = [&](int a, int b, int c) {
            if (open && a - segEnd >= kGap) {
                runs_.push_back({first, pieces_.size()});
                open = false;
            }
            if (!open) {
                first = pieces_.size();
                open = true;
            } else if (a > segEnd) {
                pieces_.push_back({segEnd, a, 0});
            }
            pieces_.push_back({a, b, c});
            segEnd = b;
        };
        // no edge crosses cells [pos, e): coverage stays what it was
        auto constant = [&](int e) {
            if (e > w_) e = w_;
            if (e <= pos) return;
            const std::uint8_t c = ToCoverage(s, nonZero);
            if (c) add(pos, e, c);
        };
        // cells [cs, ce) have edges in them: coverage cell by cell
        auto touchedRun = [&](int cs, int ce) {
            constant(cs);
            if (ce > cells_) ce = cells_;
            s = Coverage(acc, cov, cs, ce, s, nonZero);
            pos = ce;
            if (ce > w_) ce = w_;
            // the block-aligned ends often have no coverage
            while (cs < ce && cov[cs] == 0) ++cs;
            while (ce > cs && cov[ce - 1] == 0) --ce;
            if (ce > cs) add(cs, ce, kPerPixel);
        };
        int runStart = -1, runEnd = -1;  // blocks
        for (int wi = 0; wi < words_; ++wi) {
            std::uint64_t word = bits[wi];
            while (word) {
                int b = std::countr_zero(word);
                std::uint64_t rest = word >> b;
                int n = rest == ~std::uint64_t(0) ? 64 - b : std::countr_zero(~rest);
                int bs = wi * 64 + b, be = bs + n;
                if (bs == runEnd) {
                    runEnd = be;
                } else {
                    if (runStart >= 0) touchedRun(runStart * kBlock, runEnd * kBlock);
                    runStart = bs;
                    runEnd = be;
                }
                word = b + n >= 64 ? 0 : word & (~std::uint64_t(0) << (b + n));
            }
        }
        if (runStart >= 0) touchedRun(runStart * kBlock, runEnd * kBlock);
        constant(w_);
        if (open) runs_.push_back({first, pieces_.size()});
        if (runs_.empty()) continue;
        sink.Row(y, ox_, cov, pieces_.data(), runs_.data(), runs_.size());
    }
}

}  // namespace raster
