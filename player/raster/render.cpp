#include "player/raster/raster.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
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

// per-channel saturating a + b
inline std::uint32_t AddSat(std::uint32_t a, std::uint32_t b) {
    std::uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    std::uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    rb = (rb | (0x01000100u - ((rb >> 8) & 0x00010001u))) & 0x00FF00FFu;
    ag = (ag | (0x01000100u - ((ag >> 8) & 0x00010001u))) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// out[i] = front[i] + back[i] * (255 - alpha(front[i])) / 255, the same rounding as Over;
// out may be front or back.
void OverInto(std::uint32_t* out, const std::uint32_t* front, const std::uint32_t* back, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
    for (; i + 4 <= len; i += 4) {
        __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(front + i));
        __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
        // inverse front alpha in every 16-bit lane of its pixel
        __m128i a = _mm_srli_epi32(fv, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i alo = _mm_sub_epi16(k255, _mm_unpacklo_epi32(a, a));
        __m128i ahi = _mm_sub_epi16(k255, _mm_unpackhi_epi32(a, a));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(bv, zero), alo), k128);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(bv, zero), ahi), k128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epu8(fv, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < len; ++i) out[i] = AddSat(front[i], Mul(back[i], 255u - (front[i] >> 24)));
}

// out[i] = front[i] + back * (255 - alpha(front[i])) / 255 for one back colour
void OverColorInto(std::uint32_t* out, const std::uint32_t* front, std::uint32_t back, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
    const __m128i bv = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(back)), zero);
    for (; i + 4 <= len; i += 4) {
        __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(front + i));
        __m128i a = _mm_srli_epi32(fv, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i alo = _mm_sub_epi16(k255, _mm_unpacklo_epi32(a, a));
        __m128i ahi = _mm_sub_epi16(k255, _mm_unpackhi_epi32(a, a));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(bv, alo), k128);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(bv, ahi), k128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_adds_epu8(fv, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < len; ++i) out[i] = AddSat(front[i], Mul(back, 255u - (front[i] >> 24)));
}

// d[0, len) = c, four pixels a store
inline void Fill(std::uint32_t* d, std::uint32_t c, int len) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    for (; i + 8 <= len; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), v);
    }
    if (i + 4 <= len) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
        i += 4;
    }
#endif
    for (; i < len; ++i) d[i] = c;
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
    void Fetch(int, int, int len, std::uint32_t* out) const { Fill(out, color, len); }
};

struct GradientSrc {
    const std::uint32_t* lut;  // 256 entries
    Matrix inv;
    Paint::Kind kind;
    Spread spread;
    float focal;
    bool opaque;
    bool Opaque() const { return opaque; }
#if defined(__SSE2__)
    // out[0..3] = the ramp at four indices 0..255
    void Gather4(__m128i q, std::uint32_t* out) const {
        out[0] = lut[_mm_cvtsi128_si32(q)];
        out[1] = lut[_mm_cvtsi128_si32(_mm_srli_si128(q, 4))];
        out[2] = lut[_mm_cvtsi128_si32(_mm_srli_si128(q, 8))];
        out[3] = lut[_mm_cvtsi128_si32(_mm_srli_si128(q, 12))];
    }
#endif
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
                int i = 0;
#if defined(__SSE2__)
                {
                    const __m128 four = _mm_set1_ps(4.0f), lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
                    const __m128 base = _mm_set1_ps(b0), step = _mm_set1_ps(db);
                    __m128 fi = _mm_setr_ps(0, 1, 2, 3);
                    for (; i + 4 <= len; i += 4, fi = _mm_add_ps(fi, four)) {
                        __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(base, _mm_mul_ps(step, fi)), lo), hi);
                        Gather4(_mm_cvttps_epi32(v), out + i);
                    }
                }
#endif
                for (; i < len; ++i) {
                    float v = b0 + db * static_cast<float>(i);
                    v = v < 0.0f ? 0.0f : v;
                    v = v > 255.0f ? 255.0f : v;
                    out[i] = lut[static_cast<int>(v)];
                }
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
                int i = 0;
#if defined(__SSE2__)
                {
                    const __m128 four = _mm_set1_ps(4.0f), hi = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
                    const __m128 vx = _mm_set1_ps(gx), vy = _mm_set1_ps(gy), sx = _mm_set1_ps(ax), sy = _mm_set1_ps(by);
                    const __m128 kk = _mm_set1_ps(k * 255.0f);
                    __m128 fi = _mm_setr_ps(0, 1, 2, 3);
                    for (; i + 4 <= len; i += 4, fi = _mm_add_ps(fi, four)) {
                        __m128 px = _mm_add_ps(vx, _mm_mul_ps(sx, fi)), py = _mm_add_ps(vy, _mm_mul_ps(sy, fi));
                        __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)));
                        __m128 v = _mm_min_ps(_mm_add_ps(_mm_mul_ps(d, kk), half), hi);
                        Gather4(_mm_cvttps_epi32(v), out + i);
                    }
                }
#endif
                for (; i < len; ++i) {
                    float px = gx + ax * static_cast<float>(i), py = gy + by * static_cast<float>(i);
                    float v = std::sqrt(px * px + py * py) * (k * 255.0f) + 0.5f;
                    v = v > 255.0f ? 255.0f : v;
                    out[i] = lut[static_cast<int>(v)];
                }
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

// Paints rows of one command into a band, under what the shapes above it left there
// (the band is drawn topmost first). A layer's fills are summed instead: they never
// overlap, so adding them gives no seams along shared edges.
template <class Src>
struct UnderSink {
    std::uint32_t* out;  // rows of the band, `stride` pixels apart
    int stride;
    int width;
    int y0;                     // the band's first row
    const std::uint8_t* mask;   // per pixel of the target, or null
    const Src& src;
    std::uint32_t* buf;
    std::uint8_t* tmp;
    Renderer::RowRuns* hidden;  // null: nothing is hidden
    Renderer::RowRuns* drawn;   // null: a layer, `out` starts zeroed and fills are summed
    bool occluder;              // its full coverage hides what lies under it
    // layers: full runs to add to hidden once the whole layer is drawn
    std::vector<std::array<int, 3>>* pending;
    int* dirty;  // layers: x0, x1, row0, row1 touched in the band

    enum class Mode { Fresh, Under, Add };
    static constexpr bool kSolid = std::is_same_v<Src, SolidSrc>;  // Fresh: the pixels are stale, nothing is under them yet

    using Piece = Rasterizer::Piece;
    using Run = std::pair<std::size_t, std::size_t>;
    static constexpr int kFullMin = 8;  // shorter full pieces are not worth a hidden run

    bool Hidden(int y, int x0, int x1) const { return hidden && hidden->Covers(y - y0, x0, x1); }

    void Row(int y, int rowX, const std::uint8_t* rowCov, const Piece* pieces, const Run* runs, std::size_t nRuns) {
        const int row = y - y0;
        for (std::size_t k = 0; k < nRuns; ++k) {
            // a masked run replaces these with its own; the next run starts from the row's again
            int ox = rowX;
            const std::uint8_t* cov = rowCov;
            const Piece* pb = pieces + runs[k].first;
            const Piece* pe = pieces + runs[k].second;
            const int x = ox + pb->x0, end = ox + (pe - 1)->x1;
            Piece one;
            if (mask) {
                // masked coverage differs pixel by pixel
                const std::uint8_t* m = mask + static_cast<std::size_t>(y) * width;
                for (const Piece* p = pb; p < pe; ++p)
                    for (int i = p->x0; i < p->x1; ++i) {
                        const int c = p->c == Rasterizer::kPerPixel ? cov[i] : p->c;
                        tmp[i - pb->x0] = static_cast<std::uint8_t>((c * m[ox + i] + 127) / 255);
                    }
                one = {0, end - x, Rasterizer::kPerPixel};
                pb = &one;
                pe = pb + 1;
                ox = x;
                cov = tmp;
            }
            if (!drawn) Touch(row, x, end - x);
            // paints [a, b) of the run, piece by piece; calls come in increasing a
            const Piece* cur = pb;
            auto paint = [&](int a, int b, auto mode) {
                std::uint32_t* d = At(row, a);
                // the paint of the whole range at once; fresh pixels take it in place
                std::uint32_t* s = nullptr;
                if constexpr (!kSolid) {
                    std::uint32_t* f = mode.value == Mode::Fresh ? d : buf;
                    src.Fetch(y, a, b - a, f);
                    s = f;
                }
                while (cur < pe && ox + cur->x1 <= a) ++cur;
                for (const Piece* p = cur; p < pe && ox + p->x0 < b; ++p) {
                    const int lo = std::max(a, ox + p->x0), hi = std::min(b, ox + p->x1);
                    if (lo >= hi) continue;
                    const std::ptrdiff_t at = lo - a;
                    if (p->c == Rasterizer::kPerPixel) Blend<mode.value>(d + at, kSolid ? s : s + at, cov + (lo - ox), hi - lo);
                    else BlendConst<mode.value>(d + at, kSolid ? s : s + at, static_cast<std::uint32_t>(p->c), hi - lo);
                }
            };
            using Fresh = std::integral_constant<Mode, Mode::Fresh>;
            using Under = std::integral_constant<Mode, Mode::Under>;
            using Add = std::integral_constant<Mode, Mode::Add>;
            auto visible = [&](int a, int b) {
                if (!drawn) paint(a, b, Add{});
                else
                    drawn->Split(row, a, b - a, [&](int p, int q, bool fresh) {
                        if (fresh) paint(p, q, Fresh{});
                        else paint(p, q, Under{});
                    });
            };
            if (hidden) hidden->Visible(row, x, end - x, visible);
            else visible(x, end);
            // pixels of the run at zero coverage were written as transparent, so all are drawn now
            if (drawn) drawn->Add(row, x, end);
            if (!hidden || !occluder || mask) continue;
            for (const Piece* p = pb; p < pe; ++p) {
                if (p->c != 255 || p->x1 - p->x0 < kFullMin) continue;
                // with the full pixels of the edges next to it
                int lo = p->x0, hi = p->x1;
                if (p > pb && (p - 1)->c == Rasterizer::kPerPixel)
                    while (lo > (p - 1)->x0 && cov[lo - 1] == 255) --lo;
                if (p + 1 < pe && (p + 1)->c == Rasterizer::kPerPixel)
                    while (hi < (p + 1)->x1 && cov[hi] == 255) ++hi;
                // this command never comes back to this row, so its own pixels need not stay visible
                if (drawn) hidden->Add(row, ox + lo, ox + hi);
                else pending->push_back({row, ox + lo, ox + hi});
            }
        }
    }

    void Touch(int row, int x, int len) {
        dirty[0] = std::min(dirty[0], x);
        dirty[1] = std::max(dirty[1], x + len);
        dirty[2] = std::min(dirty[2], row);
        dirty[3] = std::max(dirty[3], row + 1);
    }
    std::uint32_t* At(int row, int x) const { return out + static_cast<std::size_t>(row) * stride + x; }

    static bool Full8(const std::uint8_t* c) {
        std::uint64_t v;
        std::memcpy(&v, c, 8);
        return v == ~std::uint64_t(0);
    }

    // d = the paint s (solid: unused) at coverage cov[i], combined by mode
    template <Mode mode>
    void Blend(std::uint32_t* d, std::uint32_t* s, const std::uint8_t* cov, int len) {
        int i = 0;
        while (i < len) {
            // long stretches of full coverage in bulk, the rest pixel by pixel without
            // branching on the coverage
            if (len - i >= 16 && Full8(cov + i)) {
                int j = i + 8;
                while (j + 8 <= len && Full8(cov + j)) j += 8;
                while (j < len && cov[j] == 255) ++j;
                BlendConst<mode>(d + i, kSolid ? s : s + i, 255, j - i);
                i = j;
                continue;
            }
            const std::uint32_t c = cov[i];
            std::uint32_t p;
            if constexpr (kSolid) p = Mul(src.color, c);
            else p = Mul(s[i], c);
            if constexpr (mode == Mode::Fresh) d[i] = p;
            else if constexpr (mode == Mode::Add) d[i] = AddSat(d[i], p);
            else d[i] = AddSat(d[i], Mul(p, 255u - (d[i] >> 24)));
            ++i;
        }
    }
    // the same with one coverage c for all of d[0, len); s is scratch (or d) and may be changed
    template <Mode mode>
    void BlendConst(std::uint32_t* d, std::uint32_t* s, std::uint32_t c, int len) {
        if (c == 0) {
            if constexpr (mode == Mode::Fresh) Fill(d, 0u, len);
            return;
        }
        if constexpr (kSolid) {
            const std::uint32_t p = c == 255 ? src.color : Mul(src.color, c);
            if constexpr (mode == Mode::Fresh) Fill(d, p, len);
            else if constexpr (mode == Mode::Add)
                for (int i = 0; i < len; ++i) d[i] = AddSat(d[i], p);
            else OverColorInto(d, d, p, len);
        } else {
            if constexpr (mode == Mode::Fresh) {  // s is d
                if (c != 255)
                    for (int i = 0; i < len; ++i) d[i] = Mul(d[i], c);
            } else if constexpr (mode == Mode::Add) {
                for (int i = 0; i < len; ++i) d[i] = AddSat(d[i], c == 255 ? s[i] : Mul(s[i], c));
            } else {
                if (c != 255)
                    for (int i = 0; i < len; ++i) s[i] = Mul(s[i], c);
                OverInto(d, d, s, len);
            }
        }
    }
};

struct MaskSink {
    std::uint8_t* m;
    int width;
    bool Hidden(int, int, int) const { return false; }
    void Row(int y, int ox, const std::uint8_t* cov, const Rasterizer::Piece* pieces, const std::pair<std::size_t, std::size_t>* runs,
             std::size_t nRuns) {
        std::uint8_t* row = m + static_cast<std::size_t>(y) * width + ox;
        for (std::size_t k = 0; k < nRuns; ++k)
            for (std::size_t j = runs[k].first; j < runs[k].second; ++j) {
                const Rasterizer::Piece& p = pieces[j];
                for (int i = p.x0; i < p.x1; ++i)
                    row[i] = std::max(row[i], p.c == Rasterizer::kPerPixel ? cov[i] : static_cast<std::uint8_t>(p.c));
            }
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

namespace {

// the first run that ends after x; a row holds few runs, and a plain scan mispredicts less
// than a binary search
template <class Runs>
auto FirstEndingAfter(Runs& r, int x) {
    if (r.size() > 8) return std::lower_bound(r.begin(), r.end(), x, [](const std::pair<int, int>& iv, int v) { return iv.second <= v; });
    auto it = r.begin();
    while (it != r.end() && it->second <= x) ++it;
    return it;
}

}  // namespace

template <class F>
void Renderer::RowRuns::Visible(int row, int x, int len, F&& f) const {
    Split(row, x, len, [&](int a, int b, bool outside) {
        if (outside) f(a, b);
    });
}

template <class F>
void Renderer::RowRuns::Split(int row, int x, int len, F&& f) const {
    const auto& r = rows[static_cast<std::size_t>(row)];
    int pos = x;
    const int end = x + len;
    auto it = FirstEndingAfter(r, pos);
    for (; it != r.end() && it->first < end && pos < end; ++it) {
        if (it->first > pos) {
            f(pos, it->first, true);
            pos = it->first;
        }
        const int e = std::min(end, it->second);
        if (e > pos) {
            f(pos, e, false);
            pos = e;
        }
    }
    if (pos < end) f(pos, end, true);
}

bool Renderer::RowRuns::Covers(int row, int x0, int x1) const {
    const auto& r = rows[static_cast<std::size_t>(row)];
    auto it = FirstEndingAfter(r, x0);
    return it != r.end() && it->first <= x0 && it->second >= x1;
}

void Renderer::RowRuns::Add(int row, int x0, int x1) {
    auto& r = rows[static_cast<std::size_t>(row)];
    auto it = FirstEndingAfter(r, x0 - 1);
    auto jt = it;
    while (jt != r.end() && jt->first <= x1) {
        x0 = std::min(x0, jt->first);
        x1 = std::max(x1, jt->second);
        ++jt;
    }
    if (it == jt) {
        r.insert(it, {x0, x1});
    } else {
        *it = {x0, x1};
        r.erase(it + 1, jt);
    }
}

void Renderer::Begin(Surface target) {
    target_ = target;
    for (auto* list : {&masks_, &retired_})
        for (auto& m : *list) pool_.push_back(std::move(m));
    masks_.clear();
    retired_.clear();
    building_mask_.reset();
    building_ = 0;
    commands_.clear();
    lines_.clear();
    luts_.clear();
    groups_ = 0;
    background_ = paintedOnce_ = false;
    const std::size_t w = static_cast<std::size_t>(std::max(target.width, 0)) + 4;
    if (span_.size() < w) span_.resize(w);
    if (covTmp_.size() < 2 * w) covTmp_.resize(2 * w);  // two rows: masked fills use the second
}

void Renderer::Clear(Color c) {
    background_ = true;
    backgroundColor_ = Premul({c.r, c.g, c.b, 255});
}

void Renderer::Record(const Paint& paint, const Matrix& toPixels, const ColorTransform& cx, bool nonZero, int group) {
    if (ras_.Empty()) return;
    Command c;
    c.nonZero = nonZero;
    c.group = group;
    c.kind = paint.kind;
    switch (paint.kind) {
    case Paint::Kind::Solid: {
        Color col = cx.Apply(paint.color);
        if (col.a == 0 && building_ == 0) {
            ras_.Reset(target_.width, target_.height);
            return;
        }
        c.color = Premul(col);
        c.opaque = col.a == 255;
        break;
    }
    case Paint::Kind::Linear:
    case Paint::Kind::Radial:
    case Paint::Kind::Focal: {
        if (paint.stops.empty()) {
            ras_.Reset(target_.width, target_.height);
            return;
        }
        if (building_ > 0) break;
        const Ramp& ramp = RampFor(paint, cx);
        c.lut = static_cast<std::uint32_t>(luts_.size());
        luts_.insert(luts_.end(), ramp.lut, ramp.lut + 256);
        c.opaque = ramp.opaque;
        c.inv = (toPixels * paint.matrix).Inverse();
        c.spread = paint.spread;
        c.focal = paint.kind == Paint::Kind::Focal ? paint.focal : 0.0f;
        break;
    }
    case Paint::Kind::Bitmap:
        if (!paint.image || paint.image->width == 0 || paint.image->height == 0) {
            ras_.Reset(target_.width, target_.height);
            return;
        }
        c.image = paint.image.get();
        c.inv = (toPixels * paint.matrix).Inverse();
        c.repeat = paint.repeat;
        c.smooth = paint.smooth;
        c.hasCx = !cx.IsIdentity();
        c.cx = cx;
        break;
    }
    if (building_ > 0) {
        MaskSink sink{building_mask_->a.data(), target_.width};
        ras_.Sweep(nonZero, sink);
        return;
    }
    c.bounds = ras_.LineBounds();
    const Bounds& b = c.bounds;
    if (!(b.maxX > 0 && b.maxY > 0 && b.minX < static_cast<float>(target_.width) && b.minY < static_cast<float>(target_.height))) {
        ras_.Reset(target_.width, target_.height);
        if (c.kind != Paint::Kind::Solid && c.kind != Paint::Kind::Bitmap) luts_.resize(c.lut);
        return;
    }
    if (!masks_.empty()) {
        c.mask = masks_.back()->a.data();
        c.opaque = false;
    }
    c.lineBegin = static_cast<std::uint32_t>(lines_.size());
    lines_.insert(lines_.end(), ras_.Lines().begin(), ras_.Lines().end());
    c.lineEnd = static_cast<std::uint32_t>(lines_.size());
    ras_.Reset(target_.width, target_.height);
    commands_.push_back(c);
}

template <class Src>
void Renderer::RunCommand(const Command& c, const Src& src, int y0, int y1, std::uint32_t* out, int stride, bool layer) {
    UnderSink<Src> sink{out,    stride, target_.width, y0, c.mask, src, span_.data(), covTmp_.data(), occlusion_ ? &hidden_ : nullptr,
                        layer ? nullptr : &drawn_, c.opaque, &pendingOcc_, layerDirty_};
    ras_.Sweep(lines_.data() + c.lineBegin, c.lineEnd - c.lineBegin, c.bounds, y0, y1, c.nonZero, sink);
}

void Renderer::DrawBand(int y0, int y1) {
    const int W = target_.width, rows = y1 - y0;
    const float top = static_cast<float>(y0), bottom = static_cast<float>(y1);
    // the first paint over a background goes straight into the target; otherwise the
    // band is drawn apart and then over what the target holds
    const bool fresh = background_ && !paintedOnce_;
    const bool direct = fresh && target_.stride % 4 == 0;
    std::uint32_t* out = direct ? target_.Row(y0) : band_.data();
    const int stride = direct ? target_.stride / 4 : W;
    for (int r = 0; r < rows; ++r) {
        hidden_.rows[static_cast<std::size_t>(r)].clear();
        drawn_.rows[static_cast<std::size_t>(r)].clear();
    }
    auto run = [&](const Command& c, std::uint32_t* to, int toStride, bool layer) {
        if (c.bounds.maxY <= top || c.bounds.minY >= bottom) return;
        switch (c.kind) {
        case Paint::Kind::Solid: RunCommand(c, SolidSrc{c.color}, y0, y1, to, toStride, layer); break;
        case Paint::Kind::Linear:
        case Paint::Kind::Radial:
        case Paint::Kind::Focal:
            RunCommand(c, GradientSrc{luts_.data() + c.lut, c.inv, c.kind, c.spread, c.focal, c.opaque}, y0,
                       y1, to, toStride, layer);
            break;
        case Paint::Kind::Bitmap:
            RunCommand(c, BitmapSrc{c.image, c.inv, c.repeat, c.smooth, c.hasCx ? &c.cx : nullptr}, y0, y1, to, toStride,
                       layer);
            break;
        }
    };
    // topmost first: what an opaque shape covers is never painted again
    for (std::size_t i = commands_.size(); i-- > 0;) {
        const Command& c = commands_[i];
        if (c.group == 0) {
            run(c, out, stride, false);
            continue;
        }
        std::size_t first = i;
        while (first > 0 && commands_[first - 1].group == c.group) --first;
        layerDirty_[0] = W;
        layerDirty_[1] = 0;
        layerDirty_[2] = rows;
        layerDirty_[3] = 0;
        pendingOcc_.clear();
        for (std::size_t k = first; k <= i; ++k) run(commands_[k], layer_.data(), W, true);
        if (layerDirty_[0] < layerDirty_[1]) {
            const int x0 = layerDirty_[0], n = layerDirty_[1] - layerDirty_[0];
            for (int r = layerDirty_[2]; r < layerDirty_[3]; ++r) {
                std::uint32_t* b = out + static_cast<std::size_t>(r) * stride;
                std::uint32_t* l = layer_.data() + static_cast<std::size_t>(r) * W;
                drawn_.Split(r, x0, n, [&](int a, int e, bool stale) {
                    if (stale) std::copy(l + a, l + e, b + a);
                    else OverInto(b + a, b + a, l + a, e - a);
                });
                drawn_.Add(r, x0, x0 + n);
                Fill(l + x0, 0u, n);
            }
        }
        for (const auto& p : pendingOcc_) hidden_.Add(p[0], p[1], p[2]);
        i = first;
    }
    for (int r = 0; r < rows; ++r) {
        std::uint32_t* t = target_.Row(y0 + r);
        const std::uint32_t* b = band_.data() + static_cast<std::size_t>(r) * W;
        drawn_.Split(r, 0, W, [&](int a, int e, bool stale) {
            if (stale) {
                if (fresh) Fill(t + a, backgroundColor_, e - a);
            } else if (direct) {
                // what opaque shapes cover is final already
                auto under = [&](int u, int v) { OverColorInto(t + u, t + u, backgroundColor_, v - u); };
                if (occlusion_) hidden_.Visible(r, a, e - a, under);
                else under(a, e);
            } else if (fresh) {
                OverColorInto(t + a, b + a, backgroundColor_, e - a);
            } else {
                OverInto(t + a, b + a, t + a, e - a);
            }
        });
    }
}

void Renderer::Flush() {
    const int W = target_.width, H = target_.height;
    if (W > 0 && H > 0 && (!commands_.empty() || (background_ && !paintedOnce_))) {
        const std::size_t n = static_cast<std::size_t>(kBand) * W;
        if (band_.size() < n) band_.resize(n);
        if (layer_.size() < n) layer_.assign(n, 0u);  // kept zero between layers
        hidden_.rows.resize(kBand);
        drawn_.rows.resize(kBand);
        ras_.Reset(W, H);
        for (int y = 0; y < H; y += kBand) DrawBand(y, std::min(H, y + kBand));
        paintedOnce_ = true;
    }
    commands_.clear();
    lines_.clear();
    luts_.clear();
    for (auto& m : retired_) pool_.push_back(std::move(m));
    retired_.clear();
}

void Renderer::End() { Flush(); }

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
        const int group = layer.fills.size() > 1 && building_ == 0 ? ++groups_ : 0;
        for (const Path& p : layer.fills) {
            if (p.style < 0 || p.style >= static_cast<int>(shape.fills.size())) continue;
            ras_.Reset(target_.width, target_.height);
            AddPath(p, m);
            Record(shape.fills[p.style], m, cx, shape.nonZero, group);
        }
        for (const Path& p : layer.strokes) {
            if (p.style < 0 || p.style >= static_cast<int>(shape.strokes.size())) continue;
            const Stroke& st = shape.strokes[p.style];
            float w = std::max(1.0f, st.width * scale);
            ras_.Reset(target_.width, target_.height);
            AddStroke(p, m, w * 0.5f, st);
            Record(st.paint, m, cx, true, 0);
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
    // recorded commands still read it; past a few such masks, draw them to free the memory
    retired_.push_back(std::move(masks_.back()));
    masks_.pop_back();
    if (retired_.size() > 4) Flush();
}

}  // namespace raster
