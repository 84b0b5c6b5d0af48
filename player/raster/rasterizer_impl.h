// Sweep of the coverage rasterizer; a template so that the span sinks inline.
#pragma once

namespace raster {

template <class Sink>
void Rasterizer::Sweep(bool nonZero, Sink& sink) {
    if (lines_.empty()) return;
    int x0 = static_cast<int>(std::floor(minX_));
    int y0 = static_cast<int>(std::floor(minY_));
    int x1 = static_cast<int>(std::ceil(maxX_)) + 1;
    int y1 = static_cast<int>(std::ceil(maxY_));
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > width_) x1 = width_;
    if (y1 > height_) y1 = height_;
    if (x0 >= x1 || y0 >= y1) {
        lines_.clear();
        return;
    }
    ox_ = x0;
    oy_ = y0;
    w_ = x1 - x0;
    h_ = y1 - y0;
    cells_ = w_ + 2;
    words_ = (cells_ + 16 * 64 - 1) / (16 * 64);
    std::size_t need = static_cast<std::size_t>(cells_) * h_;
    if (acc_.size() < need) acc_.assign(need, 0.0f);  // kept zero between uses
    touched_.assign(static_cast<std::size_t>(words_) * h_, 0);
    if (cov_.size() < static_cast<std::size_t>(cells_)) cov_.resize(cells_);
    for (const Line& l : lines_) Accumulate(l);
    lines_.clear();

    const int blocks = (cells_ + 15) / 16;
    for (int row = 0; row < h_; ++row) {
        float* acc = &acc_[static_cast<std::size_t>(row) * cells_];
        const std::uint64_t* bits = &touched_[static_cast<std::size_t>(row) * words_];
        const int y = row + oy_;
        float s = 0;
        int b = 0;
        while (b < blocks) {
            bool touched = (bits[b >> 6] >> (b & 63)) & 1u;
            int start = b;
            if (touched) {
                while (b < blocks && ((bits[b >> 6] >> (b & 63)) & 1u)) ++b;
                int cs = start * 16, ce = b * 16;
                if (ce > cells_) ce = cells_;
                for (int c = cs; c < ce; ++c) {
                    s += acc[c];
                    acc[c] = 0;
                    cov_[c] = ToCoverage(s, nonZero);
                }
                if (ce > w_) ce = w_;
                // trim zero coverage at both ends of the run
                while (cs < ce && cov_[cs] == 0) ++cs;
                while (ce > cs && cov_[ce - 1] == 0) --ce;
                if (ce > cs) sink.Span(y, cs + ox_, ce - cs, &cov_[cs]);
            } else {
                // no edge crosses these cells: coverage stays what it was
                while (b < blocks && !((bits[b >> 6] >> (b & 63)) & 1u)) ++b;
                int cs = start * 16, ce = b * 16;
                if (ce > w_) ce = w_;
                std::uint8_t c = ToCoverage(s, nonZero);
                if (c && ce > cs) sink.Fill(y, cs + ox_, ce - cs, c);
            }
        }
    }
}

}  // namespace raster
