// Sweep of the coverage rasterizer; a template so that the row sinks inline.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

namespace raster {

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
        runs_.clear();
        full_.clear();
        float s = 0;
        int pos = 0;               // cells before pos are done
        int segStart = -1, segEnd = 0;
        // cells [a, b) hold coverage: join them to the current run or start a new one
        auto extend = [&](int a, int b) {
            if (segStart < 0) {
                segStart = a;
            } else if (a - segEnd >= kGap) {
                runs_.push_back({segStart, segEnd});
                segStart = a;
            } else if (a > segEnd) {
                std::memset(cov + segEnd, 0, static_cast<std::size_t>(a - segEnd));
            }
            segEnd = b;
        };
        // cells [cs, ce) have edges in them: coverage cell by cell
        auto touchedRun = [&](int cs, int ce) {
            const int e = std::min(cs, w_);
            if (e > pos) {
                // no edge crosses these cells: coverage stays what it was
                const std::uint8_t c = ToCoverage(s, nonZero);
                if (c) {
                    std::memset(cov + pos, c, static_cast<std::size_t>(e - pos));
                    extend(pos, e);
                    if (c == 255 && e - pos >= kFullMin) full_.push_back({pos, e});
                }
            }
            if (ce > cells_) ce = cells_;
            {
                // locals: byte stores through cov may alias anything captured
                float sum = s;
                float* a = acc;
                std::uint8_t* cv = cov;
                for (int c = cs; c < ce; ++c) {
                    sum += a[c];
                    a[c] = 0;
                    cv[c] = ToCoverage(sum, nonZero);
                }
                s = sum;
            }
            pos = ce;
            if (ce > w_) ce = w_;
            if (ce > cs) extend(cs, ce);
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
        if (pos < w_) {
            const std::uint8_t c = ToCoverage(s, nonZero);
            if (c) {
                std::memset(cov + pos, c, static_cast<std::size_t>(w_ - pos));
                extend(pos, w_);
                if (c == 255 && w_ - pos >= kFullMin) full_.push_back({pos, w_});
            }
        }
        if (segStart >= 0) runs_.push_back({segStart, segEnd});
        // trim zero coverage at the ends of each run
        std::size_t k = 0;
        for (auto r : runs_) {
            while (r.first < r.second && cov[r.first] == 0) ++r.first;
            while (r.second > r.first && cov[r.second - 1] == 0) --r.second;
            if (r.first < r.second) runs_[k++] = r;
        }
        if (k == 0) continue;
        runs_.resize(k);
        sink.Row(y, ox_, cov, runs_.data(), runs_.size(), full_.data(), full_.size());
    }
}

}  // namespace raster
