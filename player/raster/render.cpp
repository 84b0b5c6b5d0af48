#include "player/raster/raster.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

namespace {

// p * a / 255 for each channel of a premultiplied pixel, rounded; never exceeds p.
inline std::uint32_t Mul(std::uint32_t p, std::uint32_t a) {
    std::uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

inline std::uint32_t Over(std::uint32_t d, std::uint32_t s) { return s + Mul(d, 255u - (s >> 24)); }

// per-channel saturating a + b
inline std::uint32_t AddSat(std::uint32_t a, std::uint32_t b) {
    std::uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    std::uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    rb = (rb | (0x01000100u - ((rb >> 8) & 0x00010001u))) & 0x00FF00FFu;
    ag = (ag | (0x01000100u - ((ag >> 8) & 0x00010001u))) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// d[i] = s[i] + d[i] * (255 - alpha(s[i])) / 255, the same rounding as Over.
void OverRow(std::uint32_t* d, const std::uint32_t* s, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
    for (; i + 4 <= len; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // inverse source alpha in every 16-bit lane of its pixel
        __m128i a = _mm_srli_epi32(sv, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i alo = _mm_sub_epi16(k255, _mm_unpacklo_epi32(a, a));
        __m128i ahi = _mm_sub_epi16(k255, _mm_unpackhi_epi32(a, a));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), alo), k128);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), ahi), k128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(sv, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < len; ++i) d[i] = Over(d[i], s[i]);
}

// d[i] = s + d[i] * ia / 255 for one source pixel
void OverSolidRow(std::uint32_t* d, std::uint32_t s, int len) {
    const std::uint32_t ia = 255u - (s >> 24);
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
    const __m128i av = _mm_set1_epi16(static_cast<short>(ia));
    const __m128i sv = _mm_set1_epi32(static_cast<int>(s));
    for (; i + 4 <= len; i += 4) {
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), av), k128);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), av), k128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(sv, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < len; ++i) d[i] = s + Mul(d[i], ia);
}

// s[i] * c / 255 for a constant coverage, in place
void ScaleRow(std::uint32_t* s, std::uint32_t c, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
    const __m128i cv = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 4 <= len; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), cv), k128);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), cv), k128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < len; ++i) s[i] = Mul(s[i], c);
}

inline std::uint32_t Premul(Color c) {
    std::uint32_t a = c.a;
    auto m = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (m(c.r) << 16) | (m(c.g) << 8) | m(c.b);
}

inline int SafeFloor(float v) {
    if (!(v > -1.0e9f)) return -1000000000;
    if (!(v < 1.0e9f)) return 1000000000;
    return static_cast<int>(std::floor(v));
}

inline float SpreadT(float t, Spread s) {
    if (!(t == t)) return 0;
    switch (s) {
    case Spread::Pad: return std::clamp(t, 0.0f, 1.0f);
    case Spread::Repeat: t = t - std::floor(t); return t;
    case Spread::Reflect: {
        t = std::fmod(std::fabs(t), 2.0f);
        return t > 1.0f ? 2.0f - t : t;
    }
    }
    return t;
}

struct SolidSrc {
    std::uint32_t color;
    bool Opaque() const { return (color >> 24) == 255; }
    void Fetch(int, int, int len, std::uint32_t* out) const { std::fill(out, out + len, color); }
};

struct GradientSrc {
    const std::uint32_t* lut;  // 256 entries
    Matrix inv;
    Paint::Kind kind;
    Spread spread;
    float focal;
    bool opaque;
    int* idx;  // scratch, one per pixel of a row
    bool Opaque() const { return opaque; }
    // also clamps (pad) and takes NaN from degenerate matrices as 0
    static int Index(float t) {
        if (!(t > 0.0f)) return 0;
        if (t >= 1.0f) return 255;
        return static_cast<int>(t * 255.0f + 0.5f);
    }
    void Fetch(int y, int x, int len, std::uint32_t* out) const {
        Point g = inv.Apply({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
        const float fx = focal * 16384.0f;
        if (kind == Paint::Kind::Linear) {
            // t moves by a constant step along the span
            const float t0 = (g.x + 16384.0f) * (1.0f / 32768.0f), dt = inv.a * (1.0f / 32768.0f);
            if (spread == Spread::Pad) {
                // 255 * t + 0.5 clamped to 0..255; written so that the loop vectorises
                const float b0 = t0 * 255.0f + 0.5f, db = dt * 255.0f;
                if (!(std::fabs(b0) < 1.0e7f) || !(std::fabs(db) < 1.0e4f)) {
                    for (int i = 0; i < len; ++i) out[i] = lut[Index(t0 + dt * static_cast<float>(i))];
                    return;
                }
                for (int i = 0; i < len; ++i) {
                    float v = b0 + db * static_cast<float>(i);
                    v = v < 0.0f ? 0.0f : v;
                    v = v > 255.0f ? 255.0f : v;
                    idx[i] = static_cast<int>(v);
                }
                for (int i = 0; i < len; ++i) out[i] = lut[idx[i]];
            } else {
                float t = t0;
                for (int i = 0; i < len; ++i, t += dt) out[i] = lut[Index(SpreadT(t, spread))];
            }
            return;
        }
        if (kind == Paint::Kind::Radial || fx == 0.0f) {
            const float k = 1.0f / 16384.0f;
            if (spread == Spread::Pad && std::fabs(g.x) < 1.0e7f && std::fabs(g.y) < 1.0e7f && std::fabs(inv.a) < 1.0e4f &&
                std::fabs(inv.b) < 1.0e4f) {
                const float gx = g.x, gy = g.y, ax = inv.a, by = inv.b;
                for (int i = 0; i < len; ++i) {
                    float px = gx + ax * static_cast<float>(i), py = gy + by * static_cast<float>(i);
                    float v = std::sqrt(px * px + py * py) * (k * 255.0f) + 0.5f;
                    v = v > 255.0f ? 255.0f : v;
                    idx[i] = static_cast<int>(v);
                }
                for (int i = 0; i < len; ++i) out[i] = lut[idx[i]];
                return;
            }
            for (int i = 0; i < len; ++i) {
                float t = std::sqrt(g.x * g.x + g.y * g.y) * k;
                out[i] = lut[Index(spread == Spread::Pad ? t : SpreadT(t, spread))];
                g.x += inv.a;
                g.y += inv.b;
            }
            return;
        }
        for (int i = 0; i < len; ++i) {
            float t;
            {
                // from the focal point, how far along the ray to the circle
                float dx = g.x - fx, dy = g.y;
                float dd = dx * dx + dy * dy;
                if (dd < 1e-6f) {
                    t = 0;
                } else {
                    const float R = 16384.0f;
                    float fd = fx * dx;
                    float disc = fd * fd - dd * (fx * fx - R * R);
                    float s = (-fd + std::sqrt(std::max(disc, 0.0f))) / dd;
                    t = s > 1e-9f ? 1.0f / s : 1.0f;
                }
            }
            out[i] = lut[Index(SpreadT(t, spread))];
            g.x += inv.a;
            g.y += inv.b;
        }
    }
};

struct BitmapSrc {
    const Image* img;
    Matrix inv;
    bool repeat, smooth;
    const ColorTransform* cx;  // null when identity
    bool Opaque() const { return false; }

    std::uint32_t At(int x, int y) const {
        const int w = static_cast<int>(img->width), h = static_cast<int>(img->height);
        if (repeat) {
            x %= w;
            if (x < 0) x += w;
            y %= h;
            if (y < 0) y += h;
        } else {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
        }
        return img->pixels[static_cast<std::size_t>(y) * img->width + x];
    }
    void Fetch(int y, int x, int len, std::uint32_t* out) const {
        Point g = inv.Apply({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
        for (int i = 0; i < len; ++i) {
            std::uint32_t p;
            if (!smooth) {
                p = At(SafeFloor(g.x), SafeFloor(g.y));
            } else {
                float u = g.x - 0.5f, v = g.y - 0.5f;
                int x0 = SafeFloor(u), y0 = SafeFloor(v);
                std::uint32_t fu = static_cast<std::uint32_t>(std::clamp((u - static_cast<float>(x0)) * 256.0f, 0.0f, 255.0f));
                std::uint32_t fv = static_cast<std::uint32_t>(std::clamp((v - static_cast<float>(y0)) * 256.0f, 0.0f, 255.0f));
                std::uint32_t p00 = At(x0, y0), p10 = At(x0 + 1, y0), p01 = At(x0, y0 + 1), p11 = At(x0 + 1, y0 + 1);
                std::uint32_t top = Mul(p00, 255 - fu) + Mul(p10, fu);
                std::uint32_t bot = Mul(p01, 255 - fu) + Mul(p11, fu);
                p = Mul(top, 255 - fv) + Mul(bot, fv);
            }
            if (cx) p = TransformPixel(p);
            out[i] = p;
            g.x += inv.a;
            g.y += inv.b;
        }
    }
    std::uint32_t TransformPixel(std::uint32_t p) const {
        std::uint32_t a = p >> 24;
        Color c;
        if (a) {
            c.r = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((p >> 16) & 255) * 255 / a));
            c.g = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((p >> 8) & 255) * 255 / a));
            c.b = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (p & 255) * 255 / a));
        }
        c.a = static_cast<std::uint8_t>(a);
        return Premul(cx->Apply(c));
    }
};

// Additive: the fills of one layer never overlap, so their coverages add up into the
// layer buffer, which then goes over the picture once (no seams along shared edges).
template <class Src, bool Additive = false>
struct ColorSink {
    const Surface& t;
    const std::uint8_t* mask;  // per pixel of the surface, or null
    const Src& src;
    std::uint32_t* buf;
    std::uint8_t* tmp;
    int* dirty = nullptr;  // x0, y0, x1, y1 touched (additive only)

    static std::uint32_t Put(std::uint32_t d, std::uint32_t s) {
        if constexpr (Additive) return AddSat(d, s);
        else return Over(d, s);
    }
    void Touch(int y, int x, int len) {
        if constexpr (Additive) {
            dirty[0] = std::min(dirty[0], x);
            dirty[1] = std::min(dirty[1], y);
            dirty[2] = std::max(dirty[2], x + len);
            dirty[3] = std::max(dirty[3], y + 1);
        }
    }

    void Prefetch(int y, int x, int len) {
        const char* p = reinterpret_cast<const char*>(t.Row(y) + x);
        for (int i = 0; i < len * 4; i += 64) __builtin_prefetch(p + i, 1);
        __builtin_prefetch(p + len * 4 - 1, 1);
    }
    void Span(int y, int x, int len, const std::uint8_t* cov) {
        if (mask) {
            const std::uint8_t* m = mask + static_cast<std::size_t>(y) * t.width + x;
            for (int i = 0; i < len; ++i) tmp[i] = static_cast<std::uint8_t>((cov[i] * m[i] + 127) / 255);
            cov = tmp;
        }
        Touch(y, x, len);
        std::uint32_t* d = t.Row(y) + x;
        if constexpr (std::is_same_v<Src, SolidSrc> && !Additive) {
            const std::uint32_t sc = src.color;
            for (int i = 0; i < len; ++i) {
                std::uint32_t c = cov[i];
                if (c == 0) continue;
                d[i] = Over(d[i], c == 255 ? sc : Mul(sc, c));
            }
            return;
        }
        src.Fetch(y, x, len, buf);
        for (int i = 0; i < len; ++i) {
            std::uint32_t c = cov[i];
            if (c == 0) continue;
            std::uint32_t s = c == 255 ? buf[i] : Mul(buf[i], c);
            d[i] = Put(d[i], s);
        }
    }
    void Fill(int y, int x, int len, std::uint8_t c) {
        if (mask) {
            const std::uint8_t* m = mask + static_cast<std::size_t>(y) * t.width + x;
            for (int i = 0; i < len; ++i) tmp[i] = static_cast<std::uint8_t>((c * m[i] + 127) / 255);
            Span(y, x, len, tmp);
            return;
        }
        Touch(y, x, len);
        std::uint32_t* d = t.Row(y) + x;
        if constexpr (Additive) {
            src.Fetch(y, x, len, buf);
            for (int i = 0; i < len; ++i) d[i] = AddSat(d[i], c == 255 ? buf[i] : Mul(buf[i], c));
        } else if constexpr (std::is_same_v<Src, SolidSrc>) {
            std::uint32_t s = c == 255 ? src.color : Mul(src.color, c);
            if ((s >> 24) == 255) std::fill(d, d + len, s);
            else OverSolidRow(d, s, len);
        } else {
            if (c == 255 && src.Opaque()) {
                src.Fetch(y, x, len, d);  // covers what is under it
                return;
            }
            src.Fetch(y, x, len, buf);
            if (c != 255) ScaleRow(buf, c, len);
            OverRow(d, buf, len);
        }
    }
};

struct MaskSink {
    std::uint8_t* m;
    int width;
    void Prefetch(int, int, int) {}
    void Span(int y, int x, int len, const std::uint8_t* cov) {
        std::uint8_t* p = m + static_cast<std::size_t>(y) * width + x;
        for (int i = 0; i < len; ++i) p[i] = std::max(p[i], cov[i]);
    }
    void Fill(int y, int x, int len, std::uint8_t c) {
        std::uint8_t* p = m + static_cast<std::size_t>(y) * width + x;
        for (int i = 0; i < len; ++i) p[i] = std::max(p[i], c);
    }
};

void BuildLut(std::uint32_t* lut, const std::vector<GradientStop>& stops, const ColorTransform& cx, bool& opaque) {
    opaque = true;
    std::vector<GradientStop> s = stops;
    for (auto& st : s) st.color = cx.Apply(st.color);
    std::size_t k = 0;
    for (int i = 0; i < 256; ++i) {
        float fi = static_cast<float>(i);
        while (k + 1 < s.size() && s[k + 1].ratio < fi) ++k;
        Color c;
        if (fi <= s.front().ratio) c = s.front().color;
        else if (fi >= s.back().ratio || k + 1 >= s.size()) c = s.back().color;
        else {
            const GradientStop& a = s[k];
            const GradientStop& b = s[k + 1];
            float span = b.ratio - a.ratio;
            float t = span > 0 ? (fi - a.ratio) / span : 1.0f;
            auto mix = [t](std::uint8_t x, std::uint8_t y) {
                return static_cast<std::uint8_t>(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t + 0.5f);
            };
            c = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b), mix(a.color.a, b.color.a)};
        }
        if (c.a != 255) opaque = false;
        lut[i] = Premul(c);
    }
}

float Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

}  // namespace

const Renderer::Ramp& Renderer::RampFor(const Paint& paint, const ColorTransform& cx) {
    auto same = [&](const Ramp& r) {
        if (r.stops.size() != paint.stops.size()) return false;
        for (std::size_t i = 0; i < r.stops.size(); ++i)
            if (r.stops[i].ratio != paint.stops[i].ratio || !(r.stops[i].color == paint.stops[i].color)) return false;
        for (int i = 0; i < 4; ++i)
            if (r.cx.mult[i] != cx.mult[i] || r.cx.add[i] != cx.add[i]) return false;
        return true;
    };
    auto it = ramps_.find(&paint);
    if (it != ramps_.end() && same(it->second)) return it->second;
    if (it == ramps_.end()) {
        if (ramps_.size() >= 4096) ramps_.clear();  // movies that make new paints all the time
        it = ramps_.emplace(&paint, Ramp{}).first;
    }
    Ramp& r = it->second;
    r.stops = paint.stops;
    r.cx = cx;
    BuildLut(r.lut, paint.stops, cx, r.opaque);
    return r;
}

void Renderer::Begin(Surface target) {
    target_ = target;
    masks_.clear();
    building_ = 0;
    if (span_.size() < static_cast<std::size_t>(target.width) + 4) span_.resize(static_cast<std::size_t>(target.width) + 4);
    if (covTmp_.size() < static_cast<std::size_t>(target.width) + 4) covTmp_.resize(static_cast<std::size_t>(target.width) + 4);
    if (idxTmp_.size() < static_cast<std::size_t>(target.width) + 4) idxTmp_.resize(static_cast<std::size_t>(target.width) + 4);
}

void Renderer::Clear(Color c) {
    std::uint32_t v = Premul({c.r, c.g, c.b, 255});
    for (int y = 0; y < target_.height; ++y) std::fill(target_.Row(y), target_.Row(y) + target_.width, v);
}

template <class PaintT>
void Renderer::Fill(const PaintT& src) {
    if (building_ > 0) {
        MaskSink sink{building_mask_->a.data(), target_.width};
        ras_.Sweep(current_nonzero_, sink);
        return;
    }
    if (layerMode_) {
        ColorSink<PaintT, true> sink{layerSurface_, nullptr, src, span_.data(), covTmp_.data(), dirty_};
        ras_.Sweep(current_nonzero_, sink);
        return;
    }
    const std::uint8_t* mask = masks_.empty() ? nullptr : masks_.back()->a.data();
    ColorSink<PaintT> sink{target_, mask, src, span_.data(), covTmp_.data()};
    ras_.Sweep(current_nonzero_, sink);
}

void Renderer::FlushLayer() {
    layerMode_ = false;
    if (dirty_[0] >= dirty_[2] || dirty_[1] >= dirty_[3]) return;
    const std::uint8_t* mask = masks_.empty() ? nullptr : masks_.back()->a.data();
    for (int y = dirty_[1]; y < dirty_[3]; ++y) {
        std::uint32_t* src = layerSurface_.Row(y);
        std::uint32_t* d = target_.Row(y);
        const std::uint8_t* m = mask ? mask + static_cast<std::size_t>(y) * target_.width : nullptr;
        for (int x = dirty_[0]; x < dirty_[2]; ++x) {
            std::uint32_t s = src[x];
            if (!s) continue;
            src[x] = 0;
            if (m) s = Mul(s, m[x]);
            d[x] = Over(d[x], s);
        }
    }
}

void Renderer::FillPaint(const Paint& paint, const Matrix& toPixels, const ColorTransform& cx, bool nonZero) {
    current_nonzero_ = nonZero;
    if (ras_.Empty()) return;
    switch (paint.kind) {
    case Paint::Kind::Solid: {
        Color c = cx.Apply(paint.color);
        if (c.a == 0 && building_ == 0) {
            ras_.Reset(0, 0);
            return;
        }
        Fill(SolidSrc{Premul(c)});
        return;
    }
    case Paint::Kind::Linear:
    case Paint::Kind::Radial:
    case Paint::Kind::Focal: {
        if (paint.stops.empty()) {
            ras_.Reset(0, 0);
            return;
        }
        const Ramp& ramp = RampFor(paint, cx);
        GradientSrc g{ramp.lut, (toPixels * paint.matrix).Inverse(), paint.kind, paint.spread,
                      paint.kind == Paint::Kind::Focal ? paint.focal : 0.0f, ramp.opaque, idxTmp_.data()};
        Fill(g);
        return;
    }
    case Paint::Kind::Bitmap: {
        if (!paint.image || paint.image->width == 0 || paint.image->height == 0) {
            ras_.Reset(0, 0);
            return;
        }
        BitmapSrc b{paint.image.get(), (toPixels * paint.matrix).Inverse(), paint.repeat, paint.smooth,
                    cx.IsIdentity() ? nullptr : &cx};
        Fill(b);
        return;
    }
    }
}

void Renderer::AddPath(const Path& path, const Matrix& m) {
    for (const Contour& c : path.contours) {
        Point start = m.Apply(c.start), prev = start;
        for (const Segment& s : c.segs) {
            Point p = m.Apply(s.p);
            if (s.curve) ras_.AddQuad(prev, m.Apply(s.c), p);
            else ras_.AddLine(prev, p);
            prev = p;
        }
        ras_.AddLine(prev, start);
    }
}

namespace {

void AddPolygon(Rasterizer& ras, const Point* pts, int n) {
    float area = 0;
    for (int i = 0; i < n; ++i) area += Cross(pts[i], pts[(i + 1) % n]);
    if (area >= 0)
        for (int i = 0; i < n; ++i) ras.AddLine(pts[i], pts[(i + 1) % n]);
    else
        for (int i = n; i > 0; --i) ras.AddLine(pts[i % n], pts[i - 1]);
}

void AddCircle(Rasterizer& ras, Point c, float r) {
    int n = std::clamp(static_cast<int>(r * 2.0f), 8, 48);
    Point pts[48];
    for (int i = 0; i < n; ++i) {
        float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(n);
        pts[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    AddPolygon(ras, pts, n);
}

void Flatten(std::vector<Point>& out, Point a, Point c, Point b) {
    float ddx = a.x - 2 * c.x + b.x, ddy = a.y - 2 * c.y + b.y;
    float dd = std::sqrt(ddx * ddx + ddy * ddy);
    int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(dd / 0.8f))), 1, 64);
    for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
        out.push_back(i == n ? b : Point{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
}

}  // namespace

void Renderer::AddStroke(const Path& path, const Matrix& m, float hw, const Stroke& st) {
    for (const Contour& c : path.contours) {
        poly_.clear();
        poly_.push_back(m.Apply(c.start));
        for (const Segment& s : c.segs) {
            Point p = m.Apply(s.p);
            if (s.curve) Flatten(poly_, poly_.back(), m.Apply(s.c), p);
            else poly_.push_back(p);
        }
        // drop repeated points
        std::size_t k = 1;
        for (std::size_t i = 1; i < poly_.size(); ++i) {
            float dx = poly_[i].x - poly_[k - 1].x, dy = poly_[i].y - poly_[k - 1].y;
            if (dx * dx + dy * dy > 1e-8f) poly_[k++] = poly_[i];
        }
        poly_.resize(k);
        if (poly_.size() == 1) {
            if (st.startCap == Cap::Round) AddCircle(ras_, poly_[0], hw);
            else {
                Point sq[4] = {{poly_[0].x - hw, poly_[0].y - hw}, {poly_[0].x + hw, poly_[0].y - hw},
                               {poly_[0].x + hw, poly_[0].y + hw}, {poly_[0].x - hw, poly_[0].y + hw}};
                AddPolygon(ras_, sq, 4);
            }
            continue;
        }
        const bool closed = c.closed && poly_.size() > 2;
        const std::size_t n = poly_.size();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            Point p = poly_[i], q = poly_[i + 1];
            float dx = q.x - p.x, dy = q.y - p.y, len = std::sqrt(dx * dx + dy * dy);
            Point u{dx / len, dy / len};
            Point nn{-u.y * hw, u.x * hw};
            if (!closed && i == 0 && st.startCap == Cap::Square) p = {p.x - u.x * hw, p.y - u.y * hw};
            if (!closed && i + 2 == n && st.endCap == Cap::Square) q = {q.x + u.x * hw, q.y + u.y * hw};
            Point quad[4] = {{p.x + nn.x, p.y + nn.y}, {q.x + nn.x, q.y + nn.y}, {q.x - nn.x, q.y - nn.y}, {p.x - nn.x, p.y - nn.y}};
            AddPolygon(ras_, quad, 4);
        }
        // joins
        auto join = [&](Point prev, Point v, Point next) {
            float ax = v.x - prev.x, ay = v.y - prev.y, bx = next.x - v.x, by = next.y - v.y;
            float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
            Point u1{ax / la, ay / la}, u2{bx / lb, by / lb};
            float cr = Cross(u1, u2), dot = u1.x * u2.x + u1.y * u2.y;
            if (std::fabs(cr) < 1e-4f && dot > 0) return;  // straight on
            if (st.join == Join::Round) {
                if (hw > 0.6f) AddCircle(ras_, v, hw);
                return;
            }
            float side = cr > 0 ? -1.0f : 1.0f;
            Point n1{-u1.y * hw * side, u1.x * hw * side}, n2{-u2.y * hw * side, u2.x * hw * side};
            Point a{v.x + n1.x, v.y + n1.y}, b{v.x + n2.x, v.y + n2.y};
            if (st.join == Join::Miter) {
                Point mdir{n1.x + n2.x, n1.y + n2.y};
                float ml = std::sqrt(mdir.x * mdir.x + mdir.y * mdir.y);
                if (ml > 1e-6f) {
                    float cosHalf = (mdir.x * n1.x + mdir.y * n1.y) / (ml * hw);
                    float L = cosHalf > 1e-6f ? hw / cosHalf : 1e9f;
                    if (L <= st.miterLimit * hw) {
                        Point mp{v.x + mdir.x / ml * L, v.y + mdir.y / ml * L};
                        Point q4[4] = {v, a, mp, b};
                        AddPolygon(ras_, q4, 4);
                        return;
                    }
                }
            }
            Point tri[3] = {v, a, b};
            AddPolygon(ras_, tri, 3);
        };
        for (std::size_t i = 1; i + 1 < n; ++i) join(poly_[i - 1], poly_[i], poly_[i + 1]);
        if (closed) {
            join(poly_[n - 2], poly_[n - 1], poly_[1]);
        } else {
            if (st.startCap == Cap::Round) AddCircle(ras_, poly_[0], hw);
            if (st.endCap == Cap::Round) AddCircle(ras_, poly_[n - 1], hw);
        }
    }
}

void Renderer::DrawShape(const Shape& shape, const Matrix& m, const ColorTransform& cx) {
    if (target_.width <= 0 || target_.height <= 0) return;
    const float scale = m.Scale();
    for (const Layer& layer : shape.layers) {
        if (layer.fills.size() > 1 && building_ == 0) {
            std::size_t n = static_cast<std::size_t>(target_.width) * target_.height;
            if (layerBuf_.size() < n) layerBuf_.assign(n, 0);  // kept zero between layers
            layerSurface_ = {reinterpret_cast<std::uint8_t*>(layerBuf_.data()), target_.width, target_.height,
                             target_.width * 4};
            layerMode_ = true;
            dirty_[0] = dirty_[1] = 1 << 30;
            dirty_[2] = dirty_[3] = -1;
        }
        for (const Path& p : layer.fills) {
            if (p.style < 0 || p.style >= static_cast<int>(shape.fills.size())) continue;
            ras_.Reset(target_.width, target_.height);
            AddPath(p, m);
            FillPaint(shape.fills[p.style], m, cx, shape.nonZero);
        }
        if (layerMode_) FlushLayer();
        for (const Path& p : layer.strokes) {
            if (p.style < 0 || p.style >= static_cast<int>(shape.strokes.size())) continue;
            const Stroke& st = shape.strokes[p.style];
            float w = std::max(1.0f, st.width * scale);
            ras_.Reset(target_.width, target_.height);
            AddStroke(p, m, w * 0.5f, st);
            FillPaint(st.paint, m, cx, true);
        }
    }
}

void Renderer::BeginMask() {
    if (building_++ > 0) return;
    if (!pool_.empty()) {
        building_mask_ = std::move(pool_.back());
        pool_.pop_back();
    } else {
        building_mask_ = std::make_unique<MaskBuf>();
    }
    building_mask_->a.assign(static_cast<std::size_t>(target_.width) * std::max(target_.height, 0), 0);
}

void Renderer::EndMask() {
    if (building_ == 0 || --building_ > 0) return;
    if (!masks_.empty()) {
        const auto& outer = masks_.back()->a;
        auto& a = building_mask_->a;
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>((a[i] * outer[i] + 127) / 255);
    }
    masks_.push_back(std::move(building_mask_));
}

void Renderer::PopMask() {
    if (masks_.empty()) return;
    pool_.push_back(std::move(masks_.back()));
    masks_.pop_back();
}

}  // namespace raster
