#include "player/raster/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__GNUC__)
#include <immintrin.h>
#endif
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

// a ramp's index at a fixed-point value of 16 fraction bits, clamped to 0..255
inline int FixedIndex(std::uint32_t v) { return std::clamp(static_cast<std::int32_t>(v) >> 16, 0, 255); }

#if defined(__SSE2__)
// four pixels of front + back * (255 - alpha(front)) / 255, back as 16-bit lanes
inline __m128i Over4(__m128i fv, __m128i blo, __m128i bhi) {
    const __m128i k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
    // inverse front alpha in every 16-bit lane of its pixel
    __m128i a = _mm_srli_epi32(fv, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i alo = _mm_sub_epi16(k255, _mm_unpacklo_epi32(a, a));
    const __m128i ahi = _mm_sub_epi16(k255, _mm_unpackhi_epi32(a, a));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(blo, alo), k128);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(bhi, ahi), k128);
    // (v + (v >> 8)) >> 8 as one high multiply: v * 257 >> 16 is the same for v < 65536
    lo = _mm_mulhi_epu16(lo, _mm_set1_epi16(257));
    hi = _mm_mulhi_epu16(hi, _mm_set1_epi16(257));
    return _mm_adds_epu8(fv, _mm_packus_epi16(lo, hi));
}

inline __m128i Load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// Loops of eight pixels a step for CPUs that have them, chosen once at start-up. Each gives
// the same pixels as its four-pixel form: the same arithmetic lane by lane, no fused
// multiply-add. They live in this file only, with the target given per function, so that
// no shared inline code is ever built for the wider set.
#if defined(__SSE2__) && defined(__GNUC__)
#define RASTER_WIDE 1
#define WIDE __attribute__((target("avx2")))

bool CpuHasWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool cpuWide = CpuHasWide();
bool wideLoops = cpuWide;

// Byte shuffles across whole 64-byte registers: a ramp looked up from registers instead
// of gathered from memory.
// The wider set has fused multiply-adds: never contracted, for the same pixels.
#if defined(__clang__)
// contracts only within one expression
#define WIDE512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#else
#define WIDE512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi"), optimize("fp-contract=off")))
#endif
bool CpuHasWide512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}
const bool cpuWide512 = cpuWide && CpuHasWide512();
bool wide512 = cpuWide512;

WIDE inline __m256i Load8(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
WIDE inline void Store8(std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Over4 for eight pixels
WIDE inline __m256i Over8(__m256i fv, __m256i blo, __m256i bhi) {
    // 255 - alpha is the alpha byte of ~front, spread to the 16-bit lanes of its pixel
    const __m256i inv = _mm256_xor_si256(fv, _mm256_set1_epi32(-1));
    const __m256i spreadLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,  //
                                              3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i spreadHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1,  //
                                              11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(blo, _mm256_shuffle_epi8(inv, spreadLo)), k128);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(bhi, _mm256_shuffle_epi8(inv, spreadHi)), k128);
    lo = _mm256_mulhi_epu16(lo, k257);
    hi = _mm256_mulhi_epu16(hi, k257);
    return _mm256_adds_epu8(fv, _mm256_packus_epi16(lo, hi));
}

WIDE inline __m256i OverPixels8(const std::uint32_t* front, const std::uint32_t* back) {
    const __m256i bv = Load8(back), zero = _mm256_setzero_si256();
    return Over8(Load8(front), _mm256_unpacklo_epi8(bv, zero), _mm256_unpackhi_epi8(bv, zero));
}

// OverInto for len >= 8
WIDE void OverInto8(std::uint32_t* out, const std::uint32_t* front, const std::uint32_t* back, int len) {
    const __m256i last = OverPixels8(front + len - 8, back + len - 8);
    for (int i = 0; i + 8 <= len; i += 8) Store8(out + i, OverPixels8(front + i, back + i));
    Store8(out + len - 8, last);
}

// OverColorInto for len >= 8
WIDE void OverColorInto8(std::uint32_t* out, const std::uint32_t* front, std::uint32_t back, int len) {
    const __m256i bv = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(back)), _mm256_setzero_si256());
    const __m256i last = Over8(Load8(front + len - 8), bv, bv);
    for (int i = 0; i + 8 <= len; i += 8) Store8(out + i, Over8(Load8(front + i), bv, bv));
    Store8(out + len - 8, last);
}

// Fill for len >= 8
WIDE void Fill8(std::uint32_t* d, std::uint32_t c, int len) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(c));
    int i = 0;
    for (; i + 16 <= len; i += 16) {
        Store8(d + i, v);
        Store8(d + i + 8, v);
    }
    if (i + 8 <= len) Store8(d + i, v);
    Store8(d + len - 8, v);
}

// eight pixels times their coverage bytes, rounded as Mul
WIDE inline __m256i MulCov8(__m256i pv, const std::uint8_t* cov) {
    std::uint64_t c8;
    std::memcpy(&c8, cov, 8);
    const __m256i c = _mm256_set1_epi64x(static_cast<long long>(c8));
    // each pixel's byte into the four 16-bit lanes of its channels
    const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                              4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i spreadHi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                                              6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pv, zero), _mm256_shuffle_epi8(c, spreadLo)), k128);
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(pv, zero), _mm256_shuffle_epi8(c, spreadHi)), k128);
    lo = _mm256_mulhi_epu16(lo, k257);
    hi = _mm256_mulhi_epu16(hi, k257);
    return _mm256_packus_epi16(lo, hi);
}

// MulCoverage for len >= 8
WIDE void MulCoverage8(std::uint32_t* s, const std::uint32_t* p, const std::uint8_t* cov, int len) {
    const __m256i last = MulCov8(Load8(p + len - 8), cov + len - 8);
    for (int i = 0; i + 8 <= len; i += 8) Store8(s + i, MulCov8(Load8(p + i), cov + i));
    Store8(s + len - 8, last);
}

// out[0..7] = the ramp at eight indices 0..255
WIDE inline void Gather8(const std::uint32_t* lut, __m256i q, std::uint32_t* out) {
    // faster here than eight loads
    Store8(out, _mm256_i32gather_epi32(reinterpret_cast<const int*>(lut), q, 4));
}

// the ramp's entries at eight indices q that lie in [base, base + 8) or, when two, in
// [base, base + 16): loads and shuffles, cheaper than a gather
WIDE inline __m256i Window8(const std::uint32_t* lut, __m256i q, int base) {
    const __m256i p = _mm256_sub_epi32(q, _mm256_set1_epi32(base));
    return _mm256_permutevar8x32_epi32(Load8(lut + base), p);
}
WIDE inline __m256i Window16(const std::uint32_t* lut, __m256i q, int base) {
    const __m256i p = _mm256_sub_epi32(q, _mm256_set1_epi32(base));
    const __m256 a = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(Load8(lut + base), p));
    const __m256 b = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(Load8(lut + base + 8), p));
    return _mm256_castps_si256(_mm256_blendv_ps(a, b, _mm256_castsi256_ps(_mm256_slli_epi32(p, 28))));
}

// a linear ramp in fixed point, 16 fraction bits, clamped: pixel i at f0 + i * df (wrapping)
WIDE inline __m256i FixedIndex8(__m256i v) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(v, 16), _mm256_setzero_si256()), _mm256_set1_epi32(255));
}
WIDE void LinearFixed8(const std::uint32_t* lut, std::uint32_t f0, std::uint32_t df, int len, std::uint32_t* out) {
    const __m256i lanes = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(df)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const auto sd = static_cast<std::int32_t>(df);
    // the groups of eight from i on, the last one overlapping the one before
    const int last = len - 8;
    if (sd <= (1 << 16) && sd >= -(1 << 16)) {
        // at most one entry a pixel: eight pixels lie within eight entries
        for (int i = 0;; i = std::min(i + 8, last)) {
            const std::uint32_t v = f0 + static_cast<std::uint32_t>(i) * df;
            const __m256i q = FixedIndex8(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)), lanes));
            Store8(out + i, Window8(lut, q, std::min(std::min(FixedIndex(v), FixedIndex(v + 7 * df)), 248)));
            if (i == last) return;
        }
    }
    if (sd <= (2 << 16) && sd >= -(2 << 16)) {
        for (int i = 0;; i = std::min(i + 8, last)) {
            const std::uint32_t v = f0 + static_cast<std::uint32_t>(i) * df;
            const __m256i q = FixedIndex8(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)), lanes));
            Store8(out + i, Window16(lut, q, std::min(std::min(FixedIndex(v), FixedIndex(v + 7 * df)), 240)));
            if (i == last) return;
        }
    }
    for (int i = 0;; i = std::min(i + 8, last)) {
        const std::uint32_t v = f0 + static_cast<std::uint32_t>(i) * df;
        Gather8(lut, FixedIndex8(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)), lanes)), out + i);
        if (i == last) return;
    }
}

// the float columns x .. x + 7
WIDE inline __m256 Lanes8(int x) { return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))); }

// a linear ramp's indices at columns x .. x + 7, clamped to 0..255: b + db * x
WIDE inline __m256i LinearAt8(__m256 b, __m256 db, int x) {
    const __m256 v = _mm256_add_ps(b, _mm256_mul_ps(db, Lanes8(x)));
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

WIDE void LinearClamped8(const std::uint32_t* lut, float b, float db, int x, int len, std::uint32_t* out) {
    const __m256 base = _mm256_set1_ps(b), step = _mm256_set1_ps(db);
    int i = 0;
    for (; i + 8 <= len; i += 8) Gather8(lut, LinearAt8(base, step, x + i), out + i);
    if (i < len) Gather8(lut, LinearAt8(base, step, x + len - 8), out + len - 8);
}

// a radial ramp's indices at columns x .. x + 7 from the centre, kept to 255:
// |(u, v) + (ux, vx) * x| * kk + 0.5
struct Radial8 {
    __m256 u, v, ux, vx, kk;
};
WIDE inline __m256i RadialAt8(const Radial8& r, int x) {
    const __m256 fx = Lanes8(x);
    const __m256 px = _mm256_add_ps(r.u, _mm256_mul_ps(r.ux, fx)), py = _mm256_add_ps(r.v, _mm256_mul_ps(r.vx, fx));
    const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(px, px), _mm256_mul_ps(py, py)));
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(_mm256_mul_ps(d, r.kk), _mm256_set1_ps(0.5f)), _mm256_set1_ps(255.0f)));
}

WIDE void RadialPad8(const std::uint32_t* lut, float u, float v, float ux, float vx, float kk, int x, int len, std::uint32_t* out) {
    const Radial8 r{_mm256_set1_ps(u), _mm256_set1_ps(v), _mm256_set1_ps(ux), _mm256_set1_ps(vx), _mm256_set1_ps(kk)};
    int i = 0;
    for (; i + 8 <= len; i += 8) Gather8(lut, RadialAt8(r, x + i), out + i);
    if (i < len) Gather8(lut, RadialAt8(r, x + len - 8), out + len - 8);
}

// the compiler's own wide intrinsics read a deliberately undefined value
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
WIDE512 inline __m512i Load64(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

// one plane of 256 bytes at the byte indices b; upper: the indices from 128 on
WIDE512 inline __m512i Plane(const std::uint8_t* plane, __m512i b, __mmask64 upper) {
    // bit 6 picks a register of a pair, bit 7 the pair
    const __m512i lo = _mm512_permutex2var_epi8(Load64(plane), b, Load64(plane + 64));
    const __m512i hi = _mm512_permutex2var_epi8(Load64(plane + 128), b, Load64(plane + 192));
    return _mm512_mask_blend_epi8(upper, lo, hi);
}

// pixels [0, min(n, 16)) of out
WIDE512 inline void StoreUpTo16(std::uint32_t* out, __m512i v, int n) {
    if (n >= 16) return _mm512_storeu_si512(out, v);
    _mm512_mask_storeu_epi32(out, static_cast<__mmask16>((1u << n) - 1), v);
}

// The pixels [0, min(n, 64)) of out from the ramp's byte planes at the indices in b, pixel
// 16k + 4m + j at byte 16m + 4k + j: the order that unpacking the planes puts back in place.
WIDE512 inline void Planes64(const std::uint8_t* planes, __m512i b, std::uint32_t* out, int n) {
    const __mmask64 upper = _mm512_movepi8_mask(b);
    const __m512i blue = Plane(planes, b, upper), green = Plane(planes + 256, b, upper);
    const __m512i red = Plane(planes + 512, b, upper), alpha = Plane(planes + 768, b, upper);
    const __m512i bgLo = _mm512_unpacklo_epi8(blue, green), bgHi = _mm512_unpackhi_epi8(blue, green);
    const __m512i raLo = _mm512_unpacklo_epi8(red, alpha), raHi = _mm512_unpackhi_epi8(red, alpha);
    StoreUpTo16(out, _mm512_unpacklo_epi16(bgLo, raLo), n);
    if (n > 16) StoreUpTo16(out + 16, _mm512_unpackhi_epi16(bgLo, raLo), n - 16);
    if (n > 32) StoreUpTo16(out + 32, _mm512_unpacklo_epi16(bgHi, raHi), n - 32);
    if (n > 48) StoreUpTo16(out + 48, _mm512_unpackhi_epi16(bgHi, raHi), n - 48);
}

// the float columns x .. x + 15
WIDE512 inline __m512 Lanes16(int x) {
    return _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(x), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
}

// RadialAt8 for columns x .. x + 15, lane by lane the same arithmetic
struct Radial16 {
    __m512 u, v, ux, vx, kk;
};
WIDE512 inline __m512i RadialAt16(const Radial16& r, int x) {
    const __m512 fx = Lanes16(x);
    const __m512 px = _mm512_add_ps(r.u, _mm512_mul_ps(r.ux, fx)), py = _mm512_add_ps(r.v, _mm512_mul_ps(r.vx, fx));
    const __m512 d = _mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(px, px), _mm512_mul_ps(py, py)));
    return _mm512_cvttps_epi32(_mm512_min_ps(_mm512_add_ps(_mm512_mul_ps(d, r.kk), _mm512_set1_ps(0.5f)), _mm512_set1_ps(255.0f)));
}

// RadialPad8 from the ramp's byte planes, 64 pixels a step
WIDE512 void RadialPad64(const std::uint8_t* planes, float u, float v, float ux, float vx, float kk, int x, int len, std::uint32_t* out) {
    const Radial16 r{_mm512_set1_ps(u), _mm512_set1_ps(v), _mm512_set1_ps(ux), _mm512_set1_ps(vx), _mm512_set1_ps(kk)};
    const __m512i zero = _mm512_setzero_si512();
    for (int i = 0; i < len; i += 64) {
        // lanes past the end look up entry 0 and are not stored
        const __m512i q0 = RadialAt16(r, x + i), q1 = i + 16 < len ? RadialAt16(r, x + i + 16) : zero;
        const __m512i q2 = i + 32 < len ? RadialAt16(r, x + i + 32) : zero, q3 = i + 48 < len ? RadialAt16(r, x + i + 48) : zero;
        Planes64(planes, _mm512_packus_epi16(_mm512_packus_epi32(q0, q1), _mm512_packus_epi32(q2, q3)), out + i, len - i);
    }
}

// LinearFixed8 from the ramp's byte planes, 64 pixels a step; the packs clamp to 0..255
WIDE512 void LinearFixed64(const std::uint8_t* planes, std::uint32_t f0, std::uint32_t df, int len, std::uint32_t* out) {
    const __m512i lanes = _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(df)), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i step = _mm512_slli_epi32(_mm512_set1_epi32(static_cast<int>(df)), 4);
    for (int i = 0; i < len; i += 64) {
        const __m512i v0 = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(f0 + static_cast<std::uint32_t>(i) * df)), lanes);
        const __m512i v1 = _mm512_add_epi32(v0, step), v2 = _mm512_add_epi32(v1, step), v3 = _mm512_add_epi32(v2, step);
        const __m512i q01 = _mm512_packs_epi32(_mm512_srai_epi32(v0, 16), _mm512_srai_epi32(v1, 16));
        const __m512i q23 = _mm512_packs_epi32(_mm512_srai_epi32(v2, 16), _mm512_srai_epi32(v3, 16));
        Planes64(planes, _mm512_packus_epi16(q01, q23), out + i, len - i);
    }
}

// LinearClamped8 from the ramp's byte planes, 64 pixels a step: LinearAt8 lane by lane
WIDE512 inline __m512i LinearAt16(__m512 b, __m512 db, int x) {
    const __m512 v = _mm512_add_ps(b, _mm512_mul_ps(db, Lanes16(x)));
    return _mm512_cvttps_epi32(_mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f)));
}
WIDE512 void LinearClamped64(const std::uint8_t* planes, float b, float db, int x, int len, std::uint32_t* out) {
    const __m512 base = _mm512_set1_ps(b), step = _mm512_set1_ps(db);
    for (int i = 0; i < len; i += 64) {
        const __m512i q01 = _mm512_packus_epi32(LinearAt16(base, step, x + i), LinearAt16(base, step, x + i + 16));
        const __m512i q23 = _mm512_packus_epi32(LinearAt16(base, step, x + i + 32), LinearAt16(base, step, x + i + 48));
        Planes64(planes, _mm512_packus_epi16(q01, q23), out + i, len - i);
    }
}

// Over8 for sixteen pixels
WIDE512 inline __m512i Over16(__m512i fv, __m512i blo, __m512i bhi) {
    const __m512i inv = _mm512_xor_si512(fv, _mm512_set1_epi32(-1));
    const __m512i spreadLo = _mm512_broadcast_i32x4(_mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
    const __m512i spreadHi = _mm512_broadcast_i32x4(_mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
    const __m512i k128 = _mm512_set1_epi16(128), k257 = _mm512_set1_epi16(257);
    __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(blo, _mm512_shuffle_epi8(inv, spreadLo)), k128);
    __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(bhi, _mm512_shuffle_epi8(inv, spreadHi)), k128);
    lo = _mm512_mulhi_epu16(lo, k257);
    hi = _mm512_mulhi_epu16(hi, k257);
    return _mm512_adds_epu8(fv, _mm512_packus_epi16(lo, hi));
}

WIDE512 inline __m512i Load16(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
WIDE512 inline void Store16(std::uint32_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

WIDE512 inline __m512i OverPixels16(const std::uint32_t* front, const std::uint32_t* back) {
    const __m512i bv = Load16(back), zero = _mm512_setzero_si512();
    return Over16(Load16(front), _mm512_unpacklo_epi8(bv, zero), _mm512_unpackhi_epi8(bv, zero));
}

// OverInto for len >= 16
WIDE512 void OverInto16(std::uint32_t* out, const std::uint32_t* front, const std::uint32_t* back, int len) {
    const __m512i last = OverPixels16(front + len - 16, back + len - 16);
    for (int i = 0; i + 16 <= len; i += 16) Store16(out + i, OverPixels16(front + i, back + i));
    Store16(out + len - 16, last);
}


#pragma GCC diagnostic pop
#endif

// out[i] = front[i] + back[i] * (255 - alpha(front[i])) / 255, the same rounding as Over;
// out may be front or back.
void OverInto(std::uint32_t* out, const std::uint32_t* front, const std::uint32_t* back, int len) {
#if defined(RASTER_WIDE)
    if (wide512 && len >= 16) return OverInto16(out, front, back, len);
    if (wideLoops && len >= 8) return OverInto8(out, front, back, len);
#endif
#if defined(__SSE2__)
    if (len >= 4) {
        const __m128i zero = _mm_setzero_si128();
        auto four = [&](int i) {
            const __m128i bv = Load4(back + i);
            return Over4(Load4(front + i), _mm_unpacklo_epi8(bv, zero), _mm_unpackhi_epi8(bv, zero));
        };
        // the last four, overlapping the ones before, from the pixels as they were
        const __m128i last = four(len - 4);
        for (int i = 0; i + 4 <= len; i += 4) Store4(out + i, four(i));
        Store4(out + len - 4, last);
        return;
    }
#endif
    for (int i = 0; i < len; ++i) out[i] = AddSat(front[i], Mul(back[i], 255u - (front[i] >> 24)));
}

// out[i] = front[i] + back * (255 - alpha(front[i])) / 255 for one back colour
void OverColorInto(std::uint32_t* out, const std::uint32_t* front, std::uint32_t back, int len) {
#if defined(RASTER_WIDE)
    if (wideLoops && len >= 8) return OverColorInto8(out, front, back, len);
#endif
#if defined(__SSE2__)
    if (len >= 4) {
        const __m128i bv = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(back)), _mm_setzero_si128());
        const __m128i last = Over4(Load4(front + len - 4), bv, bv);
        for (int i = 0; i + 4 <= len; i += 4) Store4(out + i, Over4(Load4(front + i), bv, bv));
        Store4(out + len - 4, last);
        return;
    }
#endif
    for (int i = 0; i < len; ++i) out[i] = AddSat(front[i], Mul(back, 255u - (front[i] >> 24)));
}

// d[0, len) = c, four pixels a store; the last four may overlap the ones before
inline void Fill(std::uint32_t* d, std::uint32_t c, int len) {
#if defined(RASTER_WIDE)
    if (wideLoops && len >= 8) return Fill8(d, c, len);
#endif
#if defined(__SSE2__)
    if (len >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(c));
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), v);
        }
        if (i + 4 <= len) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + len - 4), v);
        return;
    }
#endif
    for (int i = 0; i < len; ++i) d[i] = c;
}

// d[0, n) = 0 for a block of n <= kBlockPx pixels; whole blocks without a loop
inline void ClearBlock(std::uint32_t* d, int n) {
#if defined(__SSE2__)
    static_assert(Renderer::kBlockPx == 16);
    if (n == 16) {
        const __m128i z = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), z);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), z);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) d[i] = 0;
}

#if defined(__SSE2__)
// four pixels times their coverage bytes c4 (first pixel lowest), rounded as Mul
inline __m128i MulCov4(__m128i pv, std::uint32_t c4) {
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
    c = _mm_unpacklo_epi16(c, c);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pv, zero), _mm_unpacklo_epi32(c, c)), k128);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pv, zero), _mm_unpackhi_epi32(c, c)), k128);
    lo = _mm_mulhi_epu16(lo, _mm_set1_epi16(257));
    hi = _mm_mulhi_epu16(hi, _mm_set1_epi16(257));
    return _mm_packus_epi16(lo, hi);
}

// the coverage bytes of four pixels, those from the n-th on replaced by rest's
inline std::uint32_t Cov4(const std::uint8_t* cov, int n, std::uint32_t rest) {
    std::uint32_t c4;
    std::memcpy(&c4, cov, 4);
    const auto keep = static_cast<std::uint32_t>((std::uint64_t(1) << (8 * n)) - 1);
    return (c4 & keep) | (rest & ~keep);
}
#endif

// s[i] = p[i] * cov[i] / 255 per channel, rounded as Mul; p may be s
inline void MulCoverage(std::uint32_t* s, const std::uint32_t* p, const std::uint8_t* cov, int len) {
#if defined(RASTER_WIDE)
    if (wideLoops && len >= 8) return MulCoverage8(s, p, cov, len);
#endif
#if defined(__SSE2__)
    if (len >= 4) {
        auto four = [&](int i) {
            std::uint32_t c4;
            std::memcpy(&c4, cov + i, 4);
            return MulCov4(Load4(p + i), c4);
        };
        const __m128i last = four(len - 4);
        for (int i = 0; i + 4 <= len; i += 4) Store4(s + i, four(i));
        Store4(s + len - 4, last);
        return;
    }
#endif
    for (int i = 0; i < len; ++i) s[i] = Mul(p[i], cov[i]);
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
    const std::uint32_t* lut;  // as Renderer::Ramp's
    Matrix inv;
    Paint::Kind kind;
    Spread spread;
    float focal;
    bool opaque;
    // how its pixels are worked out, chosen once a command: pad ramps in fixed point, in
    // float clamped (steep or far), radial pad ramps, and the rest pixel by pixel
    enum class Way : std::uint8_t { Fixed, Clamped, Radial, Other };
    Way way = Way::Other;
    // Each pixel's colour follows from its column and row alone, whichever run it is
    // looked up in. Linear: the ramp in entries at pixel centres, u0 + ux * x + uy * y.
    // Radial: the point in the paint square at the row's column 0, a pixel on by (ux, vx).
    float u0 = 0, ux = 0, uy = 0, vx = 0;
    int xo = 0;            // fixed: the column u0 is taken at
    std::uint32_t fx = 0;  // fixed: the step a pixel, 16 fraction bits

    explicit GradientSrc(const Renderer::Command& c)
        : lut(c.lut), inv(c.inv), kind(c.kind), spread(c.spread), focal(c.focal), opaque(c.opaque) {
        if (spread != Spread::Pad) return;
        // its pixels lie within its bounds, a few more taken
        const Bounds& b = c.bounds;
        const float xs[2] = {b.minX - 4.0f, b.maxX + 4.0f}, ys[2] = {b.minY - 4.0f, b.maxY + 4.0f};
        auto within = [&](float a0, float ax, float ay, float limit) {
            if (!(std::fabs(ax) < 1.0e4f) || !(std::fabs(ay) < 1.0e4f)) return false;
            for (float x : xs)
                for (float y : ys)
                    if (!(std::fabs(a0 + ax * x + ay * y) < limit)) return false;
            return true;
        };
        if (kind == Paint::Kind::Linear) {
            // 255 * t + 0.5, t = (g.x + 16384) / 32768
            const float k = 255.0f / 32768.0f;
            ux = inv.a * k;
            uy = inv.c * k;
            u0 = (inv.tx + 0.5f * (inv.a + inv.c) + 16384.0f) * k + 0.5f;
            if (within(u0, ux, uy, 16384.0f)) {
                way = Way::Fixed;
                // inside the bounds, or column 0 when they start left of it
                xo = b.minX > 0.0f ? static_cast<int>(b.minX) : 0;
                u0 += ux * static_cast<float>(xo);
                fx = static_cast<std::uint32_t>(static_cast<std::int32_t>(ux * 65536.0f));
            } else if (within(u0, ux, uy, 1.0e7f)) {
                way = Way::Clamped;
            }
            return;
        }
        if (kind == Paint::Kind::Radial || focal == 0.0f) {
            ux = inv.a;
            vx = inv.b;
            if (within(inv.tx, inv.a, inv.c, 1.0e7f) && within(inv.ty, inv.b, inv.d, 1.0e7f)) way = Way::Radial;
        }
    }
    bool Opaque() const { return opaque; }
#if defined(__SSE2__)
    // out[0, n) = the ramp at the first n of four indices 0..255, given as bytes
    void Gather4(std::uint32_t q, std::uint32_t* out, int n) const {
        if (n >= 4) {
            out[0] = lut[q & 255];
            out[1] = lut[(q >> 8) & 255];
            out[2] = lut[(q >> 16) & 255];
            out[3] = lut[q >> 24];
            return;
        }
        for (int i = 0; i < n; ++i) out[i] = lut[(q >> (8 * i)) & 255];
    }
    static std::uint32_t Bytes4(__m128i q) {
        q = _mm_packs_epi32(q, q);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
    }
    static __m128 Lanes4(int x) { return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))); }
#endif
    // fixed: the row's value at column xo, within the bounds' range
    std::uint32_t FixedAt(float fy) const {
        const float u = std::clamp(u0 + uy * fy, -32768.0f, 32767.0f);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(u * 65536.0f));
    }
    // also clamps (pad) and takes NaN from degenerate matrices as 0
    static int Index(float t) {
        if (!(t > 0.0f)) return 0;
        if (t >= 1.0f) return 255;
        return static_cast<int>(t * 255.0f + 0.5f);
    }
    void Fetch(int y, int x, int len, std::uint32_t* out) const {
        const float fy = static_cast<float>(y);
#if defined(__SSE2__)
        // the wide loops and these four-pixel ones give the same pixels
        switch (way) {
        case Way::Fixed: {
            const std::uint32_t f0 = FixedAt(fy) + static_cast<std::uint32_t>(x - xo) * fx;
#if defined(RASTER_WIDE)
            if (wide512 && len >= 8) return LinearFixed64(reinterpret_cast<const std::uint8_t*>(lut + 256), f0, fx, len, out);
            if (wideLoops && len >= 8) return LinearFixed8(lut, f0, fx, len, out);
#endif
            const __m128i lanes = _mm_setr_epi32(0, static_cast<int>(fx), static_cast<int>(2 * fx), static_cast<int>(3 * fx));
            for (int i = 0; i < len; i += 4) {
                const __m128i v = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(f0 + static_cast<std::uint32_t>(i) * fx)), lanes);
                Gather4(Bytes4(_mm_srai_epi32(v, 16)), out + i, len - i);
            }
            return;
        }
        case Way::Clamped: {
            const float b = u0 + uy * fy;
#if defined(RASTER_WIDE)
            if (wide512 && len >= 8) return LinearClamped64(reinterpret_cast<const std::uint8_t*>(lut + 256), b, ux, x, len, out);
            if (wideLoops && len >= 8) return LinearClamped8(lut, b, ux, x, len, out);
#endif
            const __m128 base = _mm_set1_ps(b), step = _mm_set1_ps(ux), hi = _mm_set1_ps(255.0f);
            for (int i = 0; i < len; i += 4) {
                const __m128 v = _mm_add_ps(base, _mm_mul_ps(step, Lanes4(x + i)));
                Gather4(Bytes4(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), hi))), out + i, len - i);
            }
            return;
        }
        case Way::Radial: {
            const Point g = inv.Apply({0.5f, fy + 0.5f});
            constexpr float kk = 255.0f / 16384.0f;
#if defined(RASTER_WIDE)
            if (wide512 && len >= 8) return RadialPad64(reinterpret_cast<const std::uint8_t*>(lut + 256), g.x, g.y, ux, vx, kk, x, len, out);
            if (wideLoops && len >= 8) return RadialPad8(lut, g.x, g.y, ux, vx, kk, x, len, out);
#endif
            const __m128 bu = _mm_set1_ps(g.x), bv = _mm_set1_ps(g.y), su = _mm_set1_ps(ux), sv = _mm_set1_ps(vx);
            for (int i = 0; i < len; i += 4) {
                const __m128 fx4 = Lanes4(x + i);
                const __m128 px = _mm_add_ps(bu, _mm_mul_ps(su, fx4)), py = _mm_add_ps(bv, _mm_mul_ps(sv, fx4));
                const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)));
                const __m128 q = _mm_min_ps(_mm_add_ps(_mm_mul_ps(d, _mm_set1_ps(kk)), _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
                Gather4(Bytes4(_mm_cvttps_epi32(q)), out + i, len - i);
            }
            return;
        }
        case Way::Other: break;
        }
#else
        switch (way) {
        case Way::Fixed: {
            const std::uint32_t f = FixedAt(fy);
            for (int i = 0; i < len; ++i) out[i] = lut[FixedIndex(f + static_cast<std::uint32_t>(x + i - xo) * fx)];
            return;
        }
        case Way::Clamped: {
            const float b = u0 + uy * fy;
            for (int i = 0; i < len; ++i) {
                float v = b + ux * static_cast<float>(x + i);
                v = v > 0.0f ? v : 0.0f;
                v = v < 255.0f ? v : 255.0f;
                out[i] = lut[static_cast<int>(v)];
            }
            return;
        }
        case Way::Radial: {
            const Point g = inv.Apply({0.5f, fy + 0.5f});
            for (int i = 0; i < len; ++i) {
                const float fx1 = static_cast<float>(x + i), px = g.x + ux * fx1, py = g.y + vx * fx1;
                const float v = std::sqrt(px * px + py * py) * (255.0f / 16384.0f) + 0.5f;
                out[i] = lut[static_cast<int>(v < 255.0f ? v : 255.0f)];
            }
            return;
        }
        case Way::Other: break;
        }
#endif
        const float fc = focal * 16384.0f;
        for (int i = 0; i < len; ++i) {
            // each pixel's point in the paint square from its centre
            const Point g = inv.Apply({static_cast<float>(x + i) + 0.5f, fy + 0.5f});
            const float gx = g.x, gy = g.y;
            float t;
            if (kind == Paint::Kind::Linear) {
                t = (gx + 16384.0f) * (1.0f / 32768.0f);
            } else if (kind == Paint::Kind::Radial || fc == 0.0f) {
                t = std::sqrt(gx * gx + gy * gy) * (1.0f / 16384.0f);
            } else {
                // from the focal point, how far along the ray to the circle
                const float dx = gx - fc, dy = gy;
                const float dd = dx * dx + dy * dy;
                if (dd < 1e-6f) {
                    t = 0;
                } else {
                    const float R = 16384.0f;
                    const float fd = fc * dx;
                    const float disc = fd * fd - dd * (fc * fc - R * R);
                    const float s = (-fd + std::sqrt(std::max(disc, 0.0f))) / dd;
                    t = s > 1e-9f ? 1.0f / s : 1.0f;
                }
            }
            out[i] = lut[Index(spread == Spread::Pad ? t : SpreadT(t, spread))];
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

// calls f with command c's paint as a source
template <class F>
void WithSource(const Renderer::Command& c, F&& f) {
    switch (c.kind) {
    case Paint::Kind::Solid: f(SolidSrc{c.color}); break;
    case Paint::Kind::Linear:
    case Paint::Kind::Radial:
    case Paint::Kind::Focal: f(GradientSrc(c)); break;
    case Paint::Kind::Bitmap: f(BitmapSrc{c.image, c.inv, c.repeat, c.smooth, c.hasCx ? &c.cx : nullptr}); break;
    }
}

constexpr int kB = Renderer::kBlockPx;

inline bool Bit(const std::uint64_t* bits, int b) { return (bits[b >> 6] >> (b & 63)) & 1u; }

// bits [b0, b1), b0 < b1, as masks m0 and m1 on words w0 and w1 = w0 or w0 + 1, m1 zero
// when one word holds them
struct WordMasks {
    int w0, w1;
    std::uint64_t m0, m1;
};
inline bool InTwoWords(int b0, int b1) { return ((b1 - 1) >> 6) - (b0 >> 6) <= 1; }
inline WordMasks MasksOf(int b0, int b1) {
    const int w0 = b0 >> 6, w1 = (b1 - 1) >> 6;
    const std::uint64_t lo = ~std::uint64_t(0) << (b0 & 63), hi = ~std::uint64_t(0) >> (63 - ((b1 - 1) & 63));
    // without a branch: whether one word or two is hard to foresee
    const std::uint64_t two = std::uint64_t(0) - static_cast<std::uint64_t>(w0 != w1);
    return {w0, w1, lo & (hi | two), hi & two};
}

[[gnu::noinline]] void SetBitsWide(std::uint64_t* bits, int b0, int b1) {
    while (b0 < b1) {
        const int lo = b0 & 63, n = std::min(64 - lo, b1 - b0);
        bits[b0 >> 6] |= (n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1) << lo;
        b0 += n;
    }
}

[[gnu::always_inline]] inline void SetBits(std::uint64_t* bits, int b0, int b1) {
    if (b0 >= b1) return;
    if (!InTwoWords(b0, b1)) return SetBitsWide(bits, b0, b1);
    // most ranges: no loop
    const WordMasks k = MasksOf(b0, b1);
    bits[k.w0] |= k.m0;
    bits[k.w1] |= k.m1;
}

// calls f(s, e, set) for each maximal run of blocks [s, e) within [b0, b1) whose bits agree
template <class F>
void SplitRuns(const std::uint64_t* bits, int b0, int b1, F&& f) {
    int b = b0;
    while (b < b1) {
        const bool v = Bit(bits, b);
        int w = b >> 6;
        std::uint64_t word = (v ? ~bits[w] : bits[w]) & (~std::uint64_t(0) << (b & 63));
        while (word == 0 && (w + 1) * 64 < b1) {
            ++w;
            word = v ? ~bits[w] : bits[w];
        }
        const int e = word ? std::min(b1, w * 64 + std::countr_zero(word)) : b1;
        f(b, e, v);
        b = e;
    }
}

// whether any and whether all of the bits [b0, b1) are set, b0 < b1
struct Look {
    bool any, all;
};
[[gnu::noinline]] Look BitsWide(const std::uint64_t* bits, int b0, int b1) {
    Look l{false, true};
    const int w0 = b0 >> 6, w1 = (b1 - 1) >> 6;
    for (int w = w0; w <= w1; ++w) {
        std::uint64_t m = ~std::uint64_t(0);
        if (w == w0) m &= ~std::uint64_t(0) << (b0 & 63);
        if (w == w1) m &= ~std::uint64_t(0) >> (63 - ((b1 - 1) & 63));
        const std::uint64_t v = bits[w] & m;
        l.any = l.any || v != 0;
        l.all = l.all && v == m;
    }
    return l;
}

[[gnu::always_inline]] inline Look Bits(const std::uint64_t* bits, int b0, int b1) {
    if (!InTwoWords(b0, b1)) return BitsWide(bits, b0, b1);
    const WordMasks k = MasksOf(b0, b1);
    const std::uint64_t v0 = bits[k.w0] & k.m0, v1 = bits[k.w1] & k.m1;
    return {(v0 | v1) != 0, v0 == k.m0 && v1 == k.m1};
}

bool AllSet(const std::uint64_t* bits, int b0, int b1) { return b0 >= b1 || Bits(bits, b0, b1).all; }

bool AllOpaque(const std::uint32_t* p, int n) {
    std::uint32_t a = ~0u;
    for (int i = 0; i < n; ++i) a &= p[i];
    return (a >> 24) == 255;
}

// The layer's summed fills as a paint.
struct LayerSrc {
    const std::uint32_t* row;
    void Fetch(int, int x, int len, std::uint32_t* out) const { std::memcpy(out, row + x, static_cast<std::size_t>(len) * 4); }
};

using RowState = Renderer::RowState;

template <class Src>
struct RowPainter {
    const Src& src;
    const RowState& r;
    int y;
    const std::uint8_t* cov;  // per-pixel coverage, indexed by x
    static constexpr bool kSolid = std::is_same_v<Src, SolidSrc>;
    using Span = Renderer::Span;

    // edge pixels [a, a + n) done as four at once: the four from a lie in the row
    bool Four(int a, int n) const { return n <= 4 && a + 4 <= r.width; }

    // s[0, b - a) = the paint of pixels [a, b) at a span's coverage; gradients and bitmaps
    // hold their paint in s already
#if defined(__SSE2__)
    // as Piece for edge pixels [a, a + n) where Four holds; the pixels past the edge keep
    // what they hold
    void EdgeInto(int a, int n, std::uint32_t* s) const {
        const __m128i sv = Load4(s);
        if constexpr (kSolid) {
            const __m128i m = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(n));
            const __m128i e = MulCov4(_mm_set1_epi32(static_cast<int>(src.color)), Cov4(cov + a, n, 0));
            Store4(s, _mm_or_si128(_mm_and_si128(m, e), _mm_andnot_si128(m, sv)));
        } else {
            Store4(s, MulCov4(sv, Cov4(cov + a, n, ~0u)));
        }
    }
    // a solid paint's edge pixels [a, a + n) under the row where Four holds; zero coverage
    // past the edge leaves those pixels as they are
    void EdgeUnder(int a, int n) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i f = MulCov4(_mm_set1_epi32(static_cast<int>(src.color)), Cov4(cov + a, n, 0));
        Store4(r.d + a, Over4(Load4(r.d + a), _mm_unpacklo_epi8(f, zero), _mm_unpackhi_epi8(f, zero)));
    }
#endif
    void Piece(int a, int b, int c, std::uint32_t* s) const {
        const int n = b - a;
        if (c == Rasterizer::kPerPixel) {
#if defined(__SSE2__)
            if (Four(a, n)) return EdgeInto(a, n, s);
#endif
            if constexpr (kSolid) Fill(s, src.color, n);
            MulCoverage(s, s, cov + a, n);
        } else if (c == 0) {
            Fill(s, 0u, n);
        } else if constexpr (kSolid) {
            Fill(s, c == 255 ? src.color : Mul(src.color, static_cast<std::uint32_t>(c)), n);
        } else if (c != 255) {
            for (int i = 0; i < n; ++i) s[i] = Mul(s[i], static_cast<std::uint32_t>(c));
        }
    }
    // blocks [s, e) hold nothing yet and the paint covers [p, q) of them: the end blocks
    // are cleared whole before the paint goes in
    void ClearEnds(int p, int q, int s, int e) const {
        const int bs = s * kB, be = std::min(r.width, e * kB);
        if (bs < p) ClearBlock(r.d + bs, std::min(kB, be - bs));
        if (q < be) ClearBlock(r.d + (e - 1) * kB, be - (e - 1) * kB);
    }
    // pixels [p, q) of the spans from cur on, in blocks [s, e) that hold nothing yet: the
    // paint replaces the stale pixels, the rest of those blocks starts clear
    // from >= 0: a gradient's pixels from column `from` on are in r.buf already
    void Replace(const Span* cur, const Span* se, int p, int q, int s, int e, int from = -1) const {
        ClearEnds(p, q, s, e);
        if constexpr (!kSolid) {
            if (from >= 0) std::memcpy(r.d + p, r.buf + (p - from), static_cast<std::size_t>(q - p) * 4);
            else src.Fetch(y, p, q - p, r.d + p);
        }
        for (const Span* sp = cur; sp < se && sp->x0 < q; ++sp) {
            const int lo = std::max(p, sp->x0), hi = std::min(q, sp->x1);
            Piece(lo, hi, sp->c, r.d + lo);
        }
        SetBits(r.touched, s, e);
    }
    // pixels [p, q) of the spans from cur on, under what the row holds
    void Blend(const Span* cur, const Span* se, int p, int q, int from = -1) const {
        if constexpr (kSolid) {
            for (const Span* sp = cur; sp < se && sp->x0 < q; ++sp) {
                const int lo = std::max(p, sp->x0), hi = std::min(q, sp->x1);
                if (sp->c == 0) continue;
                if (sp->c != Rasterizer::kPerPixel) {
                    OverColorInto(r.d + lo, r.d + lo, sp->c == 255 ? src.color : Mul(src.color, static_cast<std::uint32_t>(sp->c)),
                                  hi - lo);
                    continue;
                }
#if defined(__SSE2__)
                if (Four(lo, hi - lo)) {
                    EdgeUnder(lo, hi - lo);
                    continue;
                }
#endif
                Piece(lo, hi, sp->c, r.buf);
                OverInto(r.d + lo, r.d + lo, r.buf, hi - lo);
            }
        } else {
            std::uint32_t* const buf = from >= 0 ? r.buf + (p - from) : r.buf;
            if (from < 0) src.Fetch(y, p, q - p, buf);
            for (const Span* sp = cur; sp < se && sp->x0 < q; ++sp) {
                const int lo = std::max(p, sp->x0), hi = std::min(q, sp->x1);
                Piece(lo, hi, sp->c, buf + (lo - p));
            }
            OverInto(r.d + p, r.d + p, buf, q - p);
        }
    }
    // blocks [s, e) that hold nothing yet cleared and marked as drawn
    void ClearFresh(int s, int e) const {
        for (int w = s >> 6; w <= (e - 1) >> 6; ++w) {
            std::uint64_t m = ~r.touched[w];
            if (w == s >> 6) m &= ~std::uint64_t(0) << (s & 63);
            if (w == (e - 1) >> 6) m &= ~std::uint64_t(0) >> (63 - ((e - 1) & 63));
            for (; m; m &= m - 1) {
                const int p = (w * 64 + std::countr_zero(m)) * kB;
                ClearBlock(r.d + p, std::min(kB, r.width - p));
            }
        }
        SetBits(r.touched, s, e);
    }
    // the spans [sb, se), adjacent, under what the row holds
    void Under(const Span* sb, const Span* se) const {
        const int a = sb->x0, b = (se - 1)->x1;
        const int s = a / kB, e = (b - 1) / kB + 1;
        // most parts lie on blocks alike: none final, and all drawn or none
        const Look hidden = Bits(r.opaque, s, e);
        if (!hidden.any) {
            const Look drawn = Bits(r.touched, s, e);
            if (!drawn.any) return Replace(sb, se, a, b, s, e);
            // partly drawn: the fresh blocks cleared, then all of it as drawn
            if (!drawn.all) ClearFresh(s, e);
            return Blend(sb, se, a, b);
        }
        const Span* cur = sb;
        int from = -1;
        // blocks [s2, e2), none final, all drawn or none
        auto part = [&](int s2, int e2, bool drawn) {
            const int p = std::max(a, s2 * kB), q = std::min(b, e2 * kB);
            while (cur->x1 <= p) ++cur;
            if (drawn) Blend(cur, se, p, q, from);
            else Replace(cur, se, p, q, s2, e2, from);
        };
        if (s >> 6 == (e - 1) >> 6) {
            // within one word: the runs straight from its bits
            const int w = s >> 6;
            const std::uint64_t drawn = r.touched[w];
            std::uint64_t open = ~r.opaque[w] & (~std::uint64_t(0) << (s & 63)) & (~std::uint64_t(0) >> (63 - ((e - 1) & 63)));
            if constexpr (std::is_same_v<Src, GradientSrc>) {
                // all that shows in one lookup, cheaper than one a part: a gradient pixel's
                // colour does not depend on where its lookup starts
                if (open) {
                    from = std::max(a, (w * 64 + std::countr_zero(open)) * kB);
                    src.Fetch(y, from, std::min(b, (w * 64 + 64 - std::countl_zero(open)) * kB) - from, r.buf);
                }
            }
            while (open) {
                const int s1 = std::countr_zero(open);
                const bool d = (drawn >> s1) & 1u;
                const std::uint64_t past = ~(open & (d ? drawn : ~drawn)) & (~std::uint64_t(0) << s1);
                const int e1 = past ? std::countr_zero(past) : 64;
                part(w * 64 + s1, w * 64 + e1, d);
                open &= e1 == 64 ? 0 : ~std::uint64_t(0) << e1;
            }
            return;
        }
        SplitRuns(r.opaque, s, e, [&](int s1, int e1, bool final) {
            if (final) return;
            SplitRuns(r.touched, s1, e1, part);
        });
    }
#if defined(__SSE2__)
    // The common row: edge pixels, full coverage, edge pixels, each edge at most four
    // pixels and the four from the second edge in the row. False for any other row.
    bool EdgeFullEdge(const Span* sp, std::size_t n) const {
        if (n != 3 || sp[0].c != Rasterizer::kPerPixel || sp[1].c != 255 || sp[2].c != Rasterizer::kPerPixel) return false;
        const int a = sp[0].x0, m0 = sp[1].x0, m1 = sp[1].x1, b = sp[2].x1;
        if (m0 - a > 4 || b - m1 > 4 || m1 + 4 > r.width) return false;
        const int s = a / kB, e = (b - 1) / kB + 1;
        if (Bits(r.opaque, s, e).any) return false;
        EdgesAt(a, m0, m1, b);
        return true;
    }
    // that row at a, m0, m1, b where none of its blocks is final
    void EdgesAt(int a, int m0, int m1, int b) const {
        const int s = a / kB, e = (b - 1) / kB + 1;
        const Look drawn = Bits(r.touched, s, e);
        if (!drawn.any) {
            ClearEnds(a, b, s, e);
            if constexpr (kSolid) {
                EdgeInto(a, m0 - a, r.d + a);
                Fill(r.d + m0, src.color, m1 - m0);
            } else {
                src.Fetch(y, a, b - a, r.d + a);
                EdgeInto(a, m0 - a, r.d + a);
            }
            EdgeInto(m1, b - m1, r.d + m1);
            SetBits(r.touched, s, e);
            return;
        }
        if (!drawn.all) ClearFresh(s, e);
        if constexpr (kSolid) {
            EdgeUnder(a, m0 - a);
            OverColorInto(r.d + m0, r.d + m0, src.color, m1 - m0);
            EdgeUnder(m1, b - m1);
        } else {
            src.Fetch(y, a, b - a, r.buf);
            EdgeInto(a, m0 - a, r.buf);
            EdgeInto(m1, b - m1, r.buf + (m1 - a));
            OverInto(r.d + a, r.d + a, r.buf, b - a);
        }
    }
#endif
    // Under for a solid paint's row of edge pixels [a, m0), full coverage, edge pixels
    // [m1, b), each edge at most four pixels and the four from m1 in the row, partly under
    // final blocks: the three parts of each run that shows without a walk over spans
    void UnderThree(int a, int m0, int m1, int b) const {
        const int s = a / kB, e = (b - 1) / kB + 1;
        if (s >> 6 != (e - 1) >> 6) {
            const Span three[3] = {{a, m0, Rasterizer::kPerPixel}, {m0, m1, 255}, {m1, b, Rasterizer::kPerPixel}};
            return Under(three, three + 3);
        }
        const int w = s >> 6;
        const std::uint64_t drawn = r.touched[w];
        std::uint64_t open = ~r.opaque[w] & (~std::uint64_t(0) << (s & 63)) & (~std::uint64_t(0) >> (63 - ((e - 1) & 63)));
        while (open) {
            const int s1 = std::countr_zero(open);
            const bool d = (drawn >> s1) & 1u;
            const std::uint64_t past = ~(open & (d ? drawn : ~drawn)) & (~std::uint64_t(0) << s1);
            const int e1 = past ? std::countr_zero(past) : 64;
            open &= e1 == 64 ? 0 : ~std::uint64_t(0) << e1;
            const int p = std::max(a, (w * 64 + s1) * kB), q = std::min(b, (w * 64 + e1) * kB);
            const int l0 = p, l1 = std::min(q, m0), c0 = std::max(p, m0), c1 = std::min(q, m1), r0 = std::max(p, m1), r1 = q;
            if (!d) {
                ClearEnds(p, q, w * 64 + s1, w * 64 + e1);
                if (l0 < l1) Piece(l0, l1, Rasterizer::kPerPixel, r.d + l0);
                if (c0 < c1) Fill(r.d + c0, src.color, c1 - c0);
                if (r0 < r1) Piece(r0, r1, Rasterizer::kPerPixel, r.d + r0);
                SetBits(r.touched, w * 64 + s1, w * 64 + e1);
                continue;
            }
            // the left edge's four lie in the row as the right edge's do
            if (l0 < l1) EdgeUnder(l0, l1 - l0);
            if (c0 < c1) OverColorInto(r.d + c0, r.d + c0, src.color, c1 - c0);
            if (r0 < r1) {
                if (Four(r0, r1 - r0)) {
                    EdgeUnder(r0, r1 - r0);
                } else {
                    Piece(r0, r1, Rasterizer::kPerPixel, r.buf);
                    OverInto(r.d + r0, r.d + r0, r.buf, r1 - r0);
                }
            }
        }
    }
    // the spans added into a layer's row l, widening [lo, hi) to what changed
    void Add(std::uint32_t* l, const Span* sb, const Span* se, int& lo, int& hi) const {
        const int a = sb->x0, b = (se - 1)->x1;
        const Span* cur = sb;
        SplitRuns(r.opaque, a / kB, (b - 1) / kB + 1, [&](int s, int e, bool hidden) {
            if (hidden) return;
            const int p = std::max(a, s * kB), q = std::min(b, e * kB);
            while (cur->x1 <= p) ++cur;
            if constexpr (!kSolid) src.Fetch(y, p, q - p, r.buf);
            for (const Span* sp = cur; sp < se && sp->x0 < q; ++sp) {
                const int x0 = std::max(p, sp->x0), x1 = std::min(q, sp->x1);
                Piece(x0, x1, sp->c, r.buf + (x0 - p));
            }
            for (int i = p; i < q; ++i) l[i] = AddSat(l[i], r.buf[i - p]);
            lo = std::min(lo, p);
            hi = std::max(hi, q);
        });
    }
};

// Paints a command's spans of row y (sorted and apart, gaps at zero coverage included):
// under the row, or into a layer's row when l is set.
template <class Src>
void PaintSpans(const Src& src, const RowState& r, int y, Renderer::Span* spans, std::size_t n, const std::uint8_t* cov,
                const std::uint8_t* mask, std::uint8_t* tmp, std::uint32_t* l, int& lo, int& hi) {
    if (mask) {
        // masked coverage differs pixel by pixel
        const std::uint8_t* m = mask + static_cast<std::size_t>(y) * r.width;
        for (std::size_t k = 0; k < n; ++k) {
            Renderer::Span& s = spans[k];
            for (int x = s.x0; x < s.x1; ++x)
                tmp[x] = static_cast<std::uint8_t>(((s.c == Rasterizer::kPerPixel ? cov[x] : s.c) * m[x] + 127) / 255);
            s.c = Rasterizer::kPerPixel;
        }
        cov = tmp;
    }
    const RowPainter<Src> p{src, r, y, cov};
#if defined(__SSE2__)
    if (!l && p.EdgeFullEdge(spans, n)) return;
#endif
    // long stretches of nothing split the row into parts drawn apart
    constexpr int kGap = 2 * kB;
    std::size_t k = 0;
    while (k < n) {
        while (k < n && spans[k].c == 0) ++k;
        std::size_t j = k;
        while (j < n && !(spans[j].c == 0 && spans[j].x1 - spans[j].x0 >= kGap)) ++j;
        std::size_t e = j;
        while (e > k && spans[e - 1].c == 0) --e;
        if (e > k) {
            if (l) p.Add(l, spans + k, spans + e, lo, hi);
            else p.Under(spans + k, spans + e);
        }
        k = j;
    }
}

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

// lut: 512 entries, as Renderer::Ramp's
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
    auto* planes = reinterpret_cast<std::uint8_t*>(lut + 256);
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 4; ++b) planes[b * 256 + i] = static_cast<std::uint8_t>(lut[i] >> (8 * b));
}

float Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// The blocks [first, second) of a row W pixels wide that hold pixels lo ... hi: a pixel more
// each side for rounding along an edge, and the cells right of an edge's last one take the
// rest of its area.
std::pair<int, int> BlocksOf(float lo, float hi, int W) {
    const float fw = static_cast<float>(W);
    const int px0 = lo > 1.0f ? static_cast<int>(std::min(lo, fw)) - 1 : 0;
    const int px1 = std::min((hi > 0.0f ? static_cast<int>(std::min(hi, fw)) : 0) + 3, W - 1);
    return {px0 / kB, std::min(px1 / kB + 1, (W + kB - 1) / kB)};
}

}  // namespace

bool Renderer::SetWideLoops(bool on, bool widest) {
#if defined(RASTER_WIDE)
    wideLoops = on && cpuWide;
    wide512 = on && widest && cpuWide512;
    return cpuWide;
#else
    (void)on, (void)widest;
    return false;
#endif
}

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
    if (it != ramps_.end() && same(it->second)) {
        it->second.batch = batch_;
        return it->second;
    }
    Ramp* r = nullptr;
    if (it != ramps_.end()) {
        if (it->second.batch != batch_) r = &it->second;
    } else if (ramps_.size() < 4096) {  // else a movie that makes new paints all the time
        r = &ramps_.emplace(&paint, Ramp{}).first->second;
    }
    if (!r) {
        // commands recorded already draw from the one in ramps_: this one lasts for the batch
        if (sparesUsed_ == spares_.size()) spares_.push_back(std::make_unique<Ramp>());
        r = spares_[sparesUsed_++].get();
    }
    r->stops = paint.stops;
    r->cx = cx;
    r->batch = batch_;
    BuildLut(r->lut, paint.stops, cx, r->opaque);
    return *r;
}

void Renderer::NextBatch() {
    ++batch_;
    sparesUsed_ = 0;
    if (ramps_.size() >= 4096) ramps_.clear();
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
    edges_.clear();
    chains_.clear();
    NextBatch();
    groups_ = 0;
    background_ = paintedOnce_ = false;
    const std::size_t w = static_cast<std::size_t>(std::max(target.width, 0)) + 4;
    if (span_.size() < w) span_.resize(w);
    if (covTmp_.size() < w) covTmp_.resize(w);  // a masked fill's coverage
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
        c.lut = ramp.lut;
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
        return;
    }
    std::tie(c.block0, c.block1) = BlocksOf(b.minX, b.maxX, target_.width);
    if (!masks_.empty()) {
        c.mask = masks_.back()->a.data();
        c.opaque = false;
    }
    // its edges now, while the lines are still in cache
    AddEdges(commands_.size());
    ras_.Reset(target_.width, target_.height);
    commands_.push_back(c);
}

void Renderer::AddEdges(std::size_t i) {
    const float fh = static_cast<float>(target_.height);
    if (scan_.size() <= i) scan_.resize(i + 1);
    ScanState& st = scan_[i];
    st.active.clear();
    st.next = static_cast<std::uint32_t>(chains_.size());
    float bottom = 0;
    std::uint32_t chain = static_cast<std::uint32_t>(edges_.size());
    // the edges since `chain` as one chain, top first
    auto close = [&](float dir) {
        const std::uint32_t end = static_cast<std::uint32_t>(edges_.size());
        if (chain == end) return;
        if (dir < 0) std::reverse(edges_.begin() + chain, edges_.end());
        chains_.push_back({chain, end, edges_[chain].y0, edges_[end - 1].y1});
        chain = end;
    };
    const Line* prev = nullptr;
    float prevDir = 0;
    for (const Line& l : ras_.Lines()) {
        ScanEdge e = l.y0 < l.y1 ? ScanEdge{l.x0, l.y0, l.x1, l.y1, 0, 1} : ScanEdge{l.x1, l.y1, l.x0, l.y0, 0, -1};
        if (!(e.y0 < e.y1) || e.y1 <= 0.0f || e.y0 >= fh) {
            close(prevDir);
            prev = nullptr;
            continue;
        }
        // a chain goes on while the outline does, in the same direction
        if (!prev || e.dir != prevDir || l.x0 != prev->x1 || l.y0 != prev->y1) close(prevDir);
        e.dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
        bottom = std::max(bottom, e.y1);
        edges_.push_back(e);
        prev = &l;
        prevDir = e.dir;
    }
    close(prevDir);
    st.end = static_cast<std::uint32_t>(chains_.size());
    st.row0 = st.row1 = 0;
    if (st.next == st.end) return;
    std::sort(chains_.begin() + st.next, chains_.begin() + st.end, [](const ScanChain& a, const ScanChain& b) { return a.y0 < b.y0; });
    st.row0 = std::max(0, static_cast<int>(std::floor(chains_[st.next].y0)));
    st.row1 = std::min(target_.height, static_cast<int>(std::ceil(bottom)));
}

namespace {

// The cells a line through one row adds to, as Rasterizer::AddToRow, when they are at most
// two (three cells change): c[0..2] for cells first, first + 1, first + 2. False when wider.
inline bool SteepCells(float xa, float xb, float d, int w, float* c, int& first) {
    const float W = static_cast<float>(w);
    // ordered without a branch (edges go either way), then clamped to [0, W], NaN to 0
    const float lo = std::min(xa, xb), hi = std::max(xa, xb);
    xa = lo > 0.0f ? std::min(lo, W) : 0.0f;
    xb = hi > 0.0f ? std::min(hi, W) : 0.0f;
    const int ia = std::min(static_cast<int>(xa), w), ib = std::min(static_cast<int>(xb), w);
    first = ia;
    if (ia == ib || xb - xa < 1e-6f) {
        const float f = (xa + xb) * 0.5f - static_cast<float>(ia);
        c[0] = d * (1 - f);
        c[1] = d * f;
        c[2] = 0;
        return true;
    }
    if (ib != ia + 1) return false;
    const float s = d / (xb - xa), m = static_cast<float>(ib);
    const float d1 = (m - xa) * s, f1 = (xa + m) * 0.5f - static_cast<float>(ia);
    const float d2 = (xb - m) * s, f2 = (m + xb) * 0.5f - m;
    c[0] = d1 * (1 - f1);
    c[1] = d1 * f1 + d2 * (1 - f2);
    c[2] = d2 * f2;
    return true;
}

#if defined(__SSE2__)
// sum plus each of a chain row's sums c[0..3]; sum becomes the last
inline __m128 RunningSums(const float* c, float& sum) {
    const __m128 v = _mm_add_ps(_mm_loadu_ps(c), _mm_set1_ps(sum));
    sum = _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
    return v;
}
#endif

#if defined(__SSE2__)
inline __m128 Pick(__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }

// SteepCells for four lines at once: fits where a line's cells are at most two, there its
// first cell ia and what it adds to ia, ia + 1 and ia + 2, and s1 what it adds to ia and
// ia + 1 together (all of d from ia + 2 on)
struct Steep4 {
    __m128 c0, c1, c2, s1, fits;
    __m128i ia, ib;
    __m128 lo, hi, sc;  // the line's ends ordered and clamped, d / (hi - lo) where not single
};
inline Steep4 SteepCells4(__m128 xa, __m128 xb, __m128 d, __m128 wv) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    __m128 lo = _mm_min_ps(xa, xb), hi = _mm_max_ps(xa, xb);
    lo = _mm_and_ps(_mm_cmpgt_ps(lo, zero), _mm_min_ps(lo, wv));
    hi = _mm_and_ps(_mm_cmpgt_ps(hi, zero), _mm_min_ps(hi, wv));
    const __m128i ia = _mm_cvttps_epi32(lo), ib = _mm_cvttps_epi32(hi);
    const __m128 single = _mm_or_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ia, ib)), _mm_cmplt_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(1e-6f)));
    const __m128 fits = _mm_or_ps(single, _mm_castsi128_ps(_mm_cmpeq_epi32(ib, _mm_add_epi32(ia, _mm_set1_epi32(1)))));
    const __m128 fa = _mm_cvtepi32_ps(ia), fb = _mm_cvtepi32_ps(ib);
    const __m128 m = Pick(single, hi, fb);
    const __m128 sc = _mm_div_ps(d, Pick(single, one, _mm_sub_ps(hi, lo)));
    const __m128 d1 = Pick(single, d, _mm_mul_ps(_mm_sub_ps(m, lo), sc));
    const __m128 d2 = _mm_andnot_ps(single, _mm_mul_ps(_mm_sub_ps(hi, m), sc));
    const __m128 f1 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(lo, m), half), fa);
    const __m128 f2 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(m, hi), half), m);
    const __m128 e2 = _mm_mul_ps(d2, _mm_sub_ps(one, f2));
    return {_mm_mul_ps(d1, _mm_sub_ps(one, f1)), _mm_add_ps(_mm_mul_ps(d1, f1), e2), _mm_mul_ps(d2, f2), _mm_add_ps(d1, e2), fits, ia, ib, lo, hi, sc};
}

// For the lanes of s whose lines cross three cells (four of which change), as
// Rasterizer::AddToRow adds such a line to clear cells: what cells ia ... ia + k add
// together in s0 ... s3
struct Three4 {
    __m128 s0, s1, s2, s3, on;
};
inline Three4 ThreeCells4(const Steep4& s) {
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 on = _mm_castsi128_ps(_mm_cmpeq_epi32(s.ib, _mm_add_epi32(s.ia, _mm_set1_epi32(2))));
    const __m128 fa = _mm_cvtepi32_ps(s.ia), fa1 = _mm_add_ps(fa, one), fa2 = _mm_add_ps(fa1, one);
    const __m128 x1 = _mm_min_ps(fa1, s.hi), x2 = _mm_min_ps(fa2, s.hi), x3 = _mm_min_ps(_mm_add_ps(fa2, one), s.hi);
    const __m128 dd0 = _mm_mul_ps(_mm_sub_ps(x1, s.lo), s.sc), f0 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(s.lo, x1), half), fa);
    const __m128 dd1 = _mm_mul_ps(_mm_sub_ps(x2, x1), s.sc), f1 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(x1, x2), half), fa1);
    const __m128 dd2 = _mm_mul_ps(_mm_sub_ps(x3, x2), s.sc), f2 = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(x2, x3), half), fa2);
    const __m128 a0 = _mm_mul_ps(dd0, _mm_sub_ps(one, f0));
    const __m128 a1 = _mm_add_ps(_mm_mul_ps(dd0, f0), _mm_mul_ps(dd1, _mm_sub_ps(one, f1)));
    const __m128 a2 = _mm_add_ps(_mm_mul_ps(dd1, f1), _mm_mul_ps(dd2, _mm_sub_ps(one, f2)));
    const __m128 a3 = _mm_mul_ps(dd2, f2);
    const __m128 a10 = _mm_add_ps(a1, a0);
    return {a0, a10, _mm_add_ps(_mm_add_ps(a2, a1), a0), _mm_add_ps(_mm_add_ps(a3, a2), a10), _mm_andnot_ps(s.fits, on)};
}

// A chain's part of the row [top, top + 1) through those of its edges e[0, avail) that lie
// in the row, which e[0] does, as SegOf and SteepCells edge by edge and the parts summed in
// that order: c[0..3] for cells first ... first + 3, of which `width` (3 or 4) can change.
// False when they spread wider or are more than four.
inline bool TurnCells(const Renderer::ScanEdge* e, std::uint32_t avail, float top, float fw, float* c, int& first, int& width) {
    const float bottom = top + 1.0f;
    // a chain's edges follow one another down: those in the row come first; the lanes past
    // the chain's end repeat its last edge and, as those below the row, add nothing
    const int last = static_cast<int>(std::min<std::uint32_t>(avail, 4)) - 1;
    const Renderer::ScanEdge& e1 = e[std::min(1, last)];
    const Renderer::ScanEdge& e2 = e[std::min(2, last)];
    const Renderer::ScanEdge& e3 = e[std::min(3, last)];
    __m128 x0 = _mm_loadu_ps(&e[0].x0), y0 = _mm_loadu_ps(&e1.x0), x1 = _mm_loadu_ps(&e2.x0), y1 = _mm_loadu_ps(&e3.x0);
    _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
    auto pair = [](const Renderer::ScanEdge& a, const Renderer::ScanEdge& b) {
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&a.dxdy)), reinterpret_cast<const __m64*>(&b.dxdy));
    };
    const __m128 p01 = pair(e[0], e1), p23 = pair(e2, e3);
    const __m128 dxdy = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)), dir = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 t = _mm_set1_ps(top), b = _mm_set1_ps(bottom);
    const __m128 in = _mm_and_ps(_mm_cmplt_ps(y0, b), _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(last + 1))));
    // as std::max(y0, top) and std::min(y1, bottom)
    const __m128 ya = _mm_max_ps(t, y0), yb = _mm_min_ps(b, y1);
    const __m128 xa = Pick(_mm_cmple_ps(ya, y0), x0, _mm_add_ps(x0, _mm_mul_ps(_mm_sub_ps(ya, y0), dxdy)));
    const __m128 xb = Pick(_mm_cmpge_ps(yb, y1), x1, _mm_add_ps(x0, _mm_mul_ps(_mm_sub_ps(yb, y0), dxdy)));
    const Steep4 s = SteepCells4(xa, xb, _mm_mul_ps(_mm_sub_ps(yb, ya), dir), _mm_set1_ps(fw));
    if ((_mm_movemask_ps(s.fits) | (~_mm_movemask_ps(in) & 15)) != 15) return false;
    // a fifth edge in the row starts where the fourth ends
    if (avail > 4 && _mm_movemask_ps(_mm_cmplt_ps(y1, b)) & 8) return false;
    // the first cells of the parts, those outside the row as the first part's: lowest and highest
    const __m128 fa = Pick(in, _mm_cvtepi32_ps(s.ia), _mm_cvtepi32_ps(_mm_shuffle_epi32(s.ia, 0)));
    __m128 lo = _mm_min_ps(fa, _mm_shuffle_ps(fa, fa, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = _mm_min_ps(lo, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    __m128 hi = _mm_max_ps(fa, _mm_shuffle_ps(fa, fa, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_max_ps(hi, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    const int l = _mm_cvttss_si32(lo), spread = _mm_cvttss_si32(hi) - l;
    if (spread > 1) return false;
    // each part lands on cells lo .. lo + 2 or one further; the parts summed in order
    const __m128 on = _mm_cmpeq_ps(fa, lo);
    __m128 q0 = _mm_and_ps(in, _mm_and_ps(on, s.c0)), q1 = _mm_and_ps(in, Pick(on, s.c1, s.c0));
    __m128 q2 = _mm_and_ps(in, Pick(on, s.c2, s.c1)), q3 = _mm_and_ps(in, _mm_andnot_ps(on, s.c2));
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    // what the cells add, then their sums across the four
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_add_ps(q0, q1), q2), q3);
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
    _mm_storeu_ps(c, _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8))));
    first = l;
    width = 3 + spread;
    return true;
}
#endif

// cov[0..3] from sum plus a chain row's sums c[0..3], as Rasterizer::ToCoverage; gives
// cov[3] and the sum after them
inline int Coverage4(const float* c, float& sum, std::uint8_t* cov, bool nonZero) {
#if defined(__SSE2__)
    const std::uint32_t four = CoverageBytes4(RunningSums(c, sum), nonZero);
    std::memcpy(cov, &four, 4);
    return static_cast<int>(four >> 24);
#else
    for (int k = 0; k < 4; ++k) cov[k] = Rasterizer::ToCoverage(sum + c[k], nonZero);
    sum += c[3];
    return cov[3];
#endif
}

// an edge's part of the row [top, bottom), which it crosses
inline Renderer::RowSeg SegOf(const Renderer::ScanEdge& e, float top, float bottom) {
    const float ya = std::max(e.y0, top), yb = std::min(e.y1, bottom);
    const float xa = ya <= e.y0 ? e.x0 : e.x0 + (ya - e.y0) * e.dxdy;
    const float xb = yb >= e.y1 ? e.x1 : e.x0 + (yb - e.y0) * e.dxdy;
    return {xa, xb, (yb - ya) * e.dir};
}

// Cells [first, last] of acc (a row's cells, kept zero) as a chain row's sums into s, the
// last repeated to a whole four, and cleared; false when they are more than kWideCells.
inline bool SumCells(float* acc, int first, int last, float* s, int& width) {
    float* const a = acc + first;
    const int n = last - first + 1;
    if (n > Renderer::kWideCells) {
        std::fill(a, a + n, 0.0f);
        return false;
    }
    width = n;
    float sum = 0.0f;
    // the zero cells past last (acc holds a few to spare) give the last sum again
    for (int k = 0; k < ((n + 3) & ~3); ++k) {
        sum += a[k];
        a[k] = 0.0f;
        s[k] = sum;
    }
    return true;
}

#if defined(__SSE2__)
// A line's part of one row from x = lo to hi (ordered, clamped to the row, sc = d / (hi - lo)),
// going down by d: what it adds to the cells up to each of k ... k + 3 together, as the cells
// AddToRow gives summed; d itself past the line, so that the coverage after it is exact.
inline __m128 LineSums4(__m128 lo, __m128 hi, __m128 sc, __m128 d, __m128 k) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 xs = _mm_min_ps(_mm_max_ps(k, lo), hi), xe = _mm_min_ps(_mm_max_ps(_mm_add_ps(k, one), lo), hi);
    const __m128 f = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(xs, xe), _mm_set1_ps(0.5f)), k);
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(xs, lo), sc), _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(xe, xs), sc), _mm_sub_ps(one, f)));
    return Pick(_mm_cmpge_ps(k, hi), d, v);
}
// the same for a part within one cell, or one as good as a point, at m = (lo + hi) / 2
inline __m128 PointSums4(__m128 m, __m128 d, __m128 k) {
    const __m128 t = _mm_sub_ps(_mm_add_ps(k, _mm_set1_ps(1.0f)), m);
    return _mm_mul_ps(d, _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
}
// cells k ... k + 3 from 0, 1, 2, 3 on
inline __m128 Cells4(int k) { return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3))); }

// LineSums4 for the cells [first, last] of a line, into s; false when they are more than
// kWideCells
inline bool LineSums(float lo, float hi, float sc, float d, int first, int last, float* s, int& width) {
    width = last - first + 1;
    if (width > Renderer::kWideCells) return false;
    const __m128 l = _mm_set1_ps(lo), h = _mm_set1_ps(hi), c = _mm_set1_ps(sc), dv = _mm_set1_ps(d);
    for (int k = 0; k < width; k += 4) _mm_storeu_ps(s + k, LineSums4(l, h, c, dv, Cells4(first + k)));
    return true;
}
#endif

// A chain's part of the row [top, top + 1) through its edges e[0, avail) that lie in the
// row, which e[0] does, cell by cell: the parts too wide for TurnCells, as SumCells gives.
inline bool WideCells(const Renderer::ScanEdge* e, std::uint32_t avail, float top, int w, float* acc, float* s, int& first,
                      int& width) {
    const float bottom = top + 1.0f;
#if defined(__SSE2__)
    (void)acc;
    // each part ordered and clamped as AddToRow does, and its cells
    constexpr int kParts = 8;
    float lo[kParts], hi[kParts], sc[kParts], d[kParts];
    bool point[kParts];
    const float fw = static_cast<float>(w);
    int n = 0, a = w + 1, b = 0;
    for (std::uint32_t q = 0; q < avail && e[q].y0 < bottom; ++q, ++n) {
        if (n == kParts) return false;
        const Renderer::RowSeg sg = SegOf(e[q], top, bottom);
        const float l = std::min(sg.xa, sg.xb), h = std::max(sg.xa, sg.xb);
        lo[n] = l > 0.0f ? std::min(l, fw) : 0.0f;
        hi[n] = h > 0.0f ? std::min(h, fw) : 0.0f;
        d[n] = sg.d;
        const int ia = std::min(static_cast<int>(lo[n]), w), ib = std::min(static_cast<int>(hi[n]), w);
        point[n] = ia == ib || hi[n] - lo[n] < 1e-6f;
        // a point: its middle in lo
        sc[n] = point[n] ? 0.0f : sg.d / (hi[n] - lo[n]);
        if (point[n]) lo[n] = (lo[n] + hi[n]) * 0.5f;
        a = std::min(a, ia);
        b = std::max(b, point[n] ? ia + 1 : ib + 1);
    }
    first = a;
    width = b - a + 1;
    if (width > Renderer::kWideCells) return false;
    // part by part, each part's values broadcast once
    for (int q = 0; q < n; ++q) {
        const __m128 l = _mm_set1_ps(lo[q]), h = _mm_set1_ps(hi[q]), c = _mm_set1_ps(sc[q]), dq = _mm_set1_ps(d[q]);
        for (int k = 0; k < width; k += 4) {
            const __m128 cells = Cells4(a + k);
            const __m128 v = point[q] ? PointSums4(l, dq, cells) : LineSums4(l, h, c, dq, cells);
            _mm_storeu_ps(s + k, q == 0 ? v : _mm_add_ps(_mm_loadu_ps(s + k), v));
        }
    }
    return true;
#else
    int lo = w + 1, hi = 0;
    for (std::uint32_t q = 0; q < avail && e[q].y0 < bottom; ++q) {
        const Renderer::RowSeg sg = SegOf(e[q], top, bottom);
        int f = 0, l = 0;
        Rasterizer::AddToRow(acc, w, sg.xa, sg.xb, sg.d, f, l);
        lo = std::min(lo, f);
        hi = std::max(hi, l);
    }
    first = lo;
    return SumCells(acc, lo, hi, s, width);
#endif
}

// cov[0 ...] in whole fours from sum plus a chain row's sums s[0, width); gives the
// coverage after the row's part
inline int ChainCoverage(const float* s, int width, float& sum, std::uint8_t* cov, bool nonZero) {
    const float base = sum;
    int after = 0;
    for (int k = 0; k < width; k += 4) {
        sum = base;
        after = Coverage4(s + k, sum, cov + k, nonZero);
    }
    return after;
}

}  // namespace

void Renderer::EnterBand(ScanState& st, int y0, int y1) {
    const float bandTop = static_cast<float>(y0), bandBottom = static_cast<float>(y1);
    std::erase_if(st.active, [&](const ScanChain& c) { return c.y1 <= bandTop; });
    // chains come in by x where they start, so that their cells mostly come sorted
    for (; st.next < st.end && chains_[st.next].y0 < bandBottom; ++st.next) {
        const ScanChain& ch = chains_[st.next];
        const ScanEdge& e = edges_[ch.edge];
        const float ym = std::min(e.y1, e.y0 + 1.0f), xm = e.x0 + (ym - e.y0) * e.dxdy;
        auto at = st.active.begin();
        for (; at != st.active.end(); ++at) {
            const ScanEdge& a = edges_[at->edge];
            if (a.x0 + (std::clamp(ym, a.y0, a.y1) - a.y0) * a.dxdy >= xm) break;
        }
        st.active.insert(at, ch);
    }
}

inline bool Renderer::SkipBand(std::size_t i, int y0, int y1) {
    const Command& c = commands_[i];
    const ScanState& st = scan_[i];
    const int ya = std::max(y0, st.row0), yb = std::min(y1, st.row1);
    if (ya >= yb || !InTwoWords(c.block0, c.block1)) return false;
    // most bands: nothing final under it on its first row
    const WordMasks m = MasksOf(c.block0, c.block1);
    const std::uint64_t* first = opaque_.data() + static_cast<std::size_t>(ya - y0) * static_cast<std::size_t>(words_);
    return ((first[m.w0] & m.m0) | (first[m.w1] & m.m1)) && SkipHidden(i, y0, y1);
}

bool Renderer::SkipHidden(std::size_t i, int y0, int y1) {
    const Command& c = commands_[i];
    ScanState& st = scan_[i];
    const int ya = std::max(y0, st.row0), yb = std::min(y1, st.row1);
    auto row = [&](int y) { return opaque_.data() + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(words_); };
    const WordMasks m = MasksOf(c.block0, c.block1);
    const std::uint64_t* first = row(ya);
    const int W = target_.width;
    const float fw = static_cast<float>(W), top = static_cast<float>(y0), bottom = static_cast<float>(y1);
    auto blockAt = [&](float x) { return (x > 0.0f ? static_cast<int>(std::min(x, fw - 1.0f)) : 0) / kBlockPx; };
    // most of the rest: a chain from above meets the band on a block not final
    for (const ScanChain& ch : st.active) {
        if (ch.y1 <= top) continue;
        std::uint32_t j = ch.edge;
        while (edges_[j].y1 <= top) ++j;
        const ScanEdge& e = edges_[j];
        if (!Bit(first, blockAt(e.y0 < top ? e.x0 + (top - e.y0) * e.dxdy : e.x0))) return false;
    }
    // the blocks final on all its rows here
    std::uint64_t f[2] = {m.m0, m.m1};
    for (int y = ya; y < yb; ++y) {
        f[0] &= row(y)[m.w0];
        f[1] &= row(y)[m.w1];
    }
    EnterBand(st, y0, y1);
    if (f[0] != m.m0 || f[1] != m.m1) {
        // where its edges cross the band: every row's coverage lies within
        float lo = 3.0e38f, hi = -3.0e38f;
        for (const ScanChain& ch : st.active)
            for (std::uint32_t j = ch.edge; j < ch.end && edges_[j].y0 < bottom; ++j) {
                if (edges_[j].y1 <= top) continue;
                const RowSeg s = SegOf(edges_[j], top, bottom);
                lo = std::min(lo, std::min(s.xa, s.xb));
                hi = std::max(hi, std::max(s.xa, s.xb));
            }
        if (lo <= hi) {
            const auto [b0, b1] = BlocksOf(lo, hi, W);
            for (int blk = b0; blk < b1; ++blk)
                if (blk < c.block0 || blk >= c.block1 || !((f[blk >> 6 == m.w0 ? 0 : 1] >> (blk & 63)) & 1u)) return false;
        }
    }
    // as ScanBand leaves them: each chain at the first edge below its last row's top here
    for (ScanChain& ch : st.active) {
        const auto [r, rb] = ch.RowsIn(y0, y1);
        if (r >= rb) continue;
        const float last = static_cast<float>(rb - 1);
        while (edges_[ch.edge].y1 <= last) ++ch.edge;
    }
    return true;
}

void Renderer::ScanBand(std::size_t i, int y0, int y1) {
    ScanState& st = scan_[i];
    EnterBand(st, y0, y1);
    const int rows = y1 - y0, W = target_.width;
    const std::size_t slots = st.active.size();
    st.band = y0;
    st.slots = static_cast<std::uint32_t>(slots);
    st.base = static_cast<std::uint32_t>(bandUsed_);
    // three rows to spare: the four-row step writes rows past its last unasked
    bandUsed_ += slots * static_cast<std::size_t>(rows + 3);
    if (band_.size() < bandUsed_) {
        band_.resize(bandUsed_ + bandUsed_ / 2);  // grows, never cleared
        bandWide_.resize(band_.size());
    }
    const float fw = static_cast<float>(W);
    // locals: the stores into the chain rows could otherwise alias them
    ChainRow* const out = band_.data() + st.base;
    WideRow* const outWide = bandWide_.data() + st.base;
    float* const acc = acc_.data();
    const ScanEdge* const edges = edges_.data();
    std::uint32_t count[kBandRows + 3] = {};
    std::uint8_t wide[kBandRows] = {};
    for (ScanChain& ch : st.active) {
        const std::pair<int, int> mine = ch.RowsIn(y0, y1);
        int r = mine.first;
        const int rb = mine.second;
        const std::uint32_t end = ch.end;
        std::uint32_t j = ch.edge;
        while (r < rb) {
            const float top = static_cast<float>(r);
            while (edges[j].y1 <= top) ++j;
            const ScanEdge& e = edges[j];
            // rows that the edge crosses whole, from top to bottom: most rows
            const int re = e.y0 <= top ? std::min(rb, static_cast<int>(e.y1)) : r;
            if (r < re) {
                float xa = top <= e.y0 ? e.x0 : e.x0 + (top - e.y0) * e.dxdy;
#if defined(__SSE2__)
                // four rows at a time, as SteepCells does them one by one: no branch on
                // whether a row crosses one cell or two
                const __m128 wv = _mm_set1_ps(fw), d = _mm_set1_ps(e.dir);
                const __m128 x0 = _mm_set1_ps(e.x0), y0e = _mm_set1_ps(e.y0), dxdy = _mm_set1_ps(e.dxdy);
                const __m128 x1 = _mm_set1_ps(e.x1), y1e = _mm_set1_ps(e.y1);
                // the last one to three rows too, in the first lanes
                for (int cnt = 0; r < re; r += cnt) {
                    cnt = std::min(4, re - r);
                    const int lanes = (1 << cnt) - 1;
                    const __m128 bottom = _mm_add_ps(_mm_set1_ps(static_cast<float>(r)), _mm_setr_ps(1, 2, 3, 4));
                    const __m128 last = _mm_cmpge_ps(bottom, y1e);
                    const __m128 xb = _mm_or_ps(_mm_and_ps(last, x1), _mm_andnot_ps(last, _mm_add_ps(x0, _mm_mul_ps(_mm_sub_ps(bottom, y0e), dxdy))));
                    const __m128 xa4 = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(xb), 4)), _mm_set_ss(xa));
                    const Steep4 st4 = SteepCells4(xa4, xb, d, wv);
                    // the four rows' sums across their cells at once, all of d past the line
                    __m128 c0 = st4.c0, c1 = st4.s1, c2 = d, c3 = d;
                    __m128i width = _mm_set1_epi32(3);
                    int across = 0;  // rows across more cells, done after the four
                    if ((_mm_movemask_ps(st4.fits) & lanes) != lanes) {
                        // rows across three cells as ThreeCells
                        const Three4 t4 = ThreeCells4(st4);
                        c0 = Pick(st4.fits, c0, t4.s0);
                        c1 = Pick(st4.fits, c1, t4.s1);
                        c2 = Pick(st4.fits, c2, t4.s2);
                        c3 = Pick(st4.fits, c3, t4.s3);
                        width = _mm_sub_epi32(width, _mm_castps_si128(t4.on));
                        across = ~_mm_movemask_ps(_mm_or_ps(st4.fits, t4.on)) & lanes;
                    }
                    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
                    const __m128i fw01 = _mm_unpacklo_epi32(st4.ia, width), fw23 = _mm_unpackhi_epi32(st4.ia, width);
                    // all four rows written, those past cnt in slots not counted: no branch on
                    // cnt; one by one in registers, not through arrays on the stack
                    ChainRow* const first = out + static_cast<std::size_t>(r - y0) * slots;
                    auto put = [&](int t, __m128 cv, __m128i pair) {
                        std::uint32_t& n = count[r - y0 + t];
                        ChainRow& w = first[static_cast<std::size_t>(t) * slots + n];
                        _mm_storeu_ps(w.c, cv);
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(&w.first), pair);
                        w.edge = j;
                        w.end = end;
                        n += t < cnt ? 1u : 0u;
                    };
                    put(0, c0, fw01);
                    put(1, c1, _mm_srli_si128(fw01, 8));
                    put(2, c2, fw23);
                    put(3, c3, _mm_srli_si128(fw23, 8));
                    alignas(16) float xs[4];
                    _mm_store_ps(xs, xb);
                    if (across) {
                        alignas(16) float los[4], his[4], scs[4];
                        alignas(16) int ias[4], ibs[4];
                        _mm_store_ps(los, st4.lo);
                        _mm_store_ps(his, st4.hi);
                        _mm_store_ps(scs, st4.sc);
                        _mm_store_si128(reinterpret_cast<__m128i*>(ias), st4.ia);
                        _mm_store_si128(reinterpret_cast<__m128i*>(ibs), st4.ib);
                        for (; across; across &= across - 1) {
                            const int t = std::countr_zero(static_cast<unsigned>(across)), k = r + t - y0;
                            const std::size_t at = static_cast<std::size_t>(k) * slots + count[k] - 1;
                            ChainRow& w = out[at];
                            w.first = ias[t];
                            if (!LineSums(los[t], his[t], scs[t], e.dir, ias[t], ibs[t] + 1, outWide[at].s, w.width)) {
                                w.width = 0;
                                wide[k] = 1;
                            }
                        }
                    }
                    xa = xs[cnt - 1];
                }
#endif
                for (; r < re; ++r) {
                    const float bottom = static_cast<float>(r + 1);
                    const float xb = bottom >= e.y1 ? e.x1 : e.x0 + (bottom - e.y0) * e.dxdy;
                    const int k = r - y0;
                    const std::size_t at = static_cast<std::size_t>(k) * slots + count[k]++;
                    ChainRow& w = out[at];
                    w.edge = j;
                    w.end = end;
                    w.width = 3;
                    if (SteepCells(xa, xb, e.dir, W, w.c, w.first)) {
                        w.c[1] += w.c[0];
                        w.c[2] += w.c[1];
                        w.c[3] = w.c[2];
                    } else {
                        int last = 0;
                        Rasterizer::AddToRow(acc, W, xa, xb, e.dir, w.first, last);
                        if (!SumCells(acc, w.first, last, last - w.first < 4 ? w.c : outWide[at].s, w.width)) {
                            w.width = 0;
                            wide[k] = 1;
                        }
                    }
                    xa = xb;
                }
                continue;
            }
            // the chain starts, ends or turns from one edge to the next in this row
            const float bottom = top + 1.0f;
            const int k = r - y0;
            const std::size_t at = static_cast<std::size_t>(k) * slots + count[k]++;
            ChainRow& w = out[at];
            w.edge = j;
            w.end = end;
            ++r;
            // parts across more cells, added cell by cell
            auto across = [&] {
                if (!WideCells(edges + j, end - j, top, W, acc, outWide[at].s, w.first, w.width)) {
                    w.width = 0;
                    wide[k] = 1;
                } else if (w.width <= 4) {
                    std::copy(outWide[at].s, outWide[at].s + 4, w.c);
                }
            };
#if defined(__SSE2__)
            {
                if (!TurnCells(edges + j, end - j, top, fw, w.c, w.first, w.width)) across();
                continue;
            }
#endif
            constexpr int kMax = 4;
            float pc[kMax][3];
            int pf[kMax] = {}, n = 0;
            bool fits = true;
            for (std::uint32_t q = j; q < end && edges[q].y0 < bottom && fits; ++q) {
                const RowSeg s = SegOf(edges[q], top, bottom);
                fits = n < kMax && SteepCells(s.xa, s.xb, s.d, W, pc[n], pf[n]);
                ++n;
            }
            int lo = 0, hi = 2;
            if (fits) {
                lo = hi = pf[0];
                for (int q = 1; q < n; ++q) {
                    lo = std::min(lo, pf[q]);
                    hi = std::max(hi, pf[q]);
                }
            }
            if (hi - lo > 1) {
                across();
                continue;
            }
            w.first = lo;
            w.width = 3 + hi - lo;
            // in registers: each piece lands on cells lo .. lo + 2 or one further
            float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
            for (int q = 0; q < n; ++q) {
                const bool on = pf[q] == lo;
                c0 += on ? pc[q][0] : 0.0f;
                c1 += on ? pc[q][1] : pc[q][0];
                c2 += on ? pc[q][2] : pc[q][1];
                c3 += on ? 0.0f : pc[q][2];
            }
            w.c[0] = c0;
            w.c[1] = c0 + c1;
            w.c[2] = w.c[1] + c2;
            w.c[3] = w.c[2] + c3;
        }
        ch.edge = j;
    }
    std::copy(count, count + kBandRows, st.count);
    std::copy(wide, wide + kBandRows, st.wide);
}

bool Renderer::ScanRow(std::size_t i, int y) {
    const ScanState& st = scan_[i];
    const Command& cmd = commands_[i];
    const int k = y - st.band, n = st.count[k];
    spans_.clear();
    if (n == 0) return false;
    const std::size_t at = st.base + static_cast<std::size_t>(k) * st.slots;
    const ChainRow* rw = band_.data() + at;
    const WideRow* rwWide = bandWide_.data() + at;
    const int W = target_.width;
    const int blocks = (W + kBlockPx - 1) / kBlockPx;
    const std::uint64_t* hidden = opaque_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(words_);
    constexpr int kMaxChains = 8;
    // a chain's part of the row, or chains' parts joined
    struct Part {
        int first, width;
        const float* s;
    };
    if (!st.wide[k]) {
        // most rows: each chain within a few cells, the chains apart, constant coverage between
        std::uint8_t order[kMaxChains];
        bool sorted = false;
        auto row = [&](int q) -> const ChainRow& { return rw[sorted ? order[q] : q]; };
        auto end = [&](int q) { return row(q).first + row(q).width; };
        bool apart = true;
        for (int q = 1; q < n; ++q) apart = apart && rw[q].first >= end(q - 1);
        if (!apart && n <= kMaxChains) {
            // chains that cross or came in out of order
            for (int q = 0; q < n; ++q) order[q] = static_cast<std::uint8_t>(q);
            for (int q = 1; q < n; ++q)
                for (int p = q; p > 0 && rw[order[p]].first < rw[order[p - 1]].first; --p) std::swap(order[p], order[p - 1]);
            sorted = true;
            apart = true;
            for (int q = 1; q < n; ++q) apart = apart && row(q).first >= end(q - 1);
        }
        // the spans of parts [0, count) apart and in order, get(q) giving part q
        auto emit = [&](int count, auto&& get) {
            // its coverage lies within the pixels of its parts
            const int x0 = get(0).first, x1 = get(count - 1).first + get(count - 1).width;
            if (x0 >= W || AllSet(hidden, x0 / kBlockPx, std::min((x1 - 1) / kBlockPx + 1, blocks))) return false;
            std::uint8_t* cov = cov_.data();
            float sum = 0;
            int after = 0;  // coverage after the part before
            for (int q = 0; q < count; ++q) {
                const Part w = get(q);
                // between parts: the coverage after the one before
                if (q > 0 && spans_.back().x1 < w.first) spans_.push_back({spans_.back().x1, std::min(w.first, W), after});
                if (w.first >= W) break;
                after = ChainCoverage(w.s, w.width, sum, cov + w.first, cmd.nonZero);
                spans_.push_back({w.first, std::min(w.first + w.width, W), Rasterizer::kPerPixel});
            }
            return true;
        };
        if (apart)
            return emit(n, [&](int q) {
                const int x = sorted ? order[q] : q;
                const ChainRow& w = rw[x];
                return Part{w.first, w.width, w.width > 4 ? rwWide[x].s : w.c};
            });
        if (sorted) {
            // chains whose cells overlap (where two meet) as one part: their sums added
            Part parts[kMaxChains];
            float joined[kMaxChains][kWideCells];
            int np = 0;
            bool fits = true;
            for (int q = 0; q < n && fits; ++q) {
                const ChainRow& w = row(q);
                const float* ws = w.width > 4 ? rwWide[order[q]].s : w.c;
                if (np == 0 || w.first >= parts[np - 1].first + parts[np - 1].width) {
                    parts[np++] = {w.first, w.width, ws};
                    continue;
                }
                Part& pt = parts[np - 1];
                const int width = std::max(pt.first + pt.width, w.first + w.width) - pt.first, off = w.first - pt.first;
                fits = width <= kWideCells;
                const float ptTotal = pt.s[pt.width - 1], wTotal = ws[w.width - 1];
                float* const m = joined[np - 1];
                // in whole fours, as ChainCoverage reads them; pt.s may be m
                for (int c = 0; fits && c < ((width + 3) & ~3); ++c) {
                    const int o = c - off;
                    m[c] = (c < pt.width ? pt.s[c] : ptTotal) + (o < 0 ? 0.0f : o < w.width ? ws[o] : wTotal);
                }
                pt = {pt.first, width, m};
            }
            if (fits) return emit(np, [&](int q) { return parts[q]; });
        }
    }
    const float top = static_cast<float>(y), bottom = top + 1.0f;
    segs_.clear();
    float lo = 3.0e38f, hi = -3.0e38f;
    for (int q = 0; q < n; ++q)
        for (std::uint32_t j = rw[q].edge; j < rw[q].end && edges_[j].y0 < bottom; ++j) {
            const RowSeg s = SegOf(edges_[j], top, bottom);
            segs_.push_back(s);
            lo = std::min(lo, std::min(s.xa, s.xb));
            hi = std::max(hi, std::max(s.xa, s.xb));
        }
    const float fw = static_cast<float>(W);
    // its coverage lies within the pixels of its edges
    const int x0 = lo > 0.0f ? static_cast<int>(std::min(lo, fw)) : 0;
    const int x1 = hi > 0.0f ? std::min(static_cast<int>(std::min(hi, fw)) + 1, W) : 1;
    if (x0 >= W || AllSet(hidden, x0 / kBlockPx, std::min(x1 / kBlockPx + 1, blocks))) return false;
    float* acc = acc_.data();
    cellRuns_.clear();
    for (const RowSeg& s : segs_) {
        int first = 0, last = 0;
        Rasterizer::AddToRow(acc, W, s.xa, s.xb, s.d, first, last);
        // kept sorted: the edges of a row mostly come in order already
        std::pair<int, int> run{first, last + 1};
        cellRuns_.push_back(run);
        std::size_t j = cellRuns_.size() - 1;
        for (; j > 0 && cellRuns_[j - 1].first > run.first; --j) cellRuns_[j] = cellRuns_[j - 1];
        cellRuns_[j] = run;
    }
    std::uint8_t* cov = cov_.data();
    float sum = 0;
    int pos = 0;
    for (std::size_t q = 0; q < cellRuns_.size();) {
        const int cs = cellRuns_[q].first;
        // whole fours of cells: those past the edges just take the coverage that stays
        int ce = cs + ((cellRuns_[q].second - cs + 3) & ~3);
        for (++q; q < cellRuns_.size() && cellRuns_[q].first < ce; ++q) ce = std::max(ce, cs + ((cellRuns_[q].second - cs + 3) & ~3));
        // no edge between: the coverage stays
        if (pos < cs && pos < W) {
            const std::uint8_t c = Rasterizer::ToCoverage(sum, cmd.nonZero);
            if (c || !spans_.empty()) spans_.push_back({pos, std::min(cs, W), c});
        }
        sum = Rasterizer::Coverage(acc, cov, cs, ce, sum, cmd.nonZero);
        if (cs < W) spans_.push_back({cs, std::min(ce, W), Rasterizer::kPerPixel});
        pos = ce;
    }
    return !spans_.empty();
}

template <class Src>
void Renderer::PaintBand(const Src& src, std::size_t i, int y0, int y1, const RowState* rows) {
    const ScanState& st = scan_[i];
    const Command& c = commands_[i];
    const int W = target_.width, blocks = (W + kBlockPx - 1) / kBlockPx;
    const bool marks = occlusion_ && c.opaque && !c.mask;
    int lo = 0, hi = 0;
    // the spans of row y in spans_ under the row; blocks inside full coverage become final
    auto paint = [&](const RowState& rs, int y) {
        PaintSpans(src, rs, y, spans_.data(), spans_.size(), cov_.data(), c.mask, covTmp_.data(), nullptr, lo, hi);
        if (!marks) return;
        for (const Span& s : spans_) {
            if (s.c != 255) continue;
            const int first = (s.x0 + kBlockPx - 1) / kBlockPx, last = s.x1 == W ? blocks : s.x1 / kBlockPx;
            if (first < last) SetBits(rs.opaque, first, last);
        }
    };
    for (int y = std::max(y0, st.row0), ye = std::min(y1, st.row1); y < ye; ++y) {
        const int k = y - y0;
        const RowState& rs = rows[k];
#if defined(__SSE2__)
        if (st.count[k] == 2 && !st.wide[k] && !c.mask) {
            // most rows: two chains apart, each within a few cells, full coverage between
            const std::size_t at = st.base + static_cast<std::size_t>(k) * st.slots;
            const ChainRow* rw = band_.data() + at;
            const bool swapped = rw[1].first < rw[0].first;
            const ChainRow& l = rw[swapped ? 1 : 0];
            const ChainRow& r = rw[swapped ? 0 : 1];
            // widths are never 0 here: the row would be wide
            const int a = l.first, m0 = a + l.width, m1 = r.first, b = m1 + r.width;
            if (m1 >= m0 && a >= W) continue;
            if (m1 >= m0 && (m1 + 4 > W || l.width > 4 || r.width > 4)) {
                // parts across more cells, or the right chain at or past the row's end: the
                // spans ScanRow gives, cut at W
                if (AllSet(rs.opaque, a / kBlockPx, std::min((b - 1) / kBlockPx + 1, blocks))) continue;
                float sum = 0;
                std::uint8_t* cov = cov_.data();
                const int after = ChainCoverage(l.width > 4 ? bandWide_[at + (swapped ? 1 : 0)].s : l.c, l.width, sum, cov + a, c.nonZero);
                spans_.clear();
                spans_.push_back({a, std::min(m0, W), Rasterizer::kPerPixel});
                if (spans_.back().x1 < m1) spans_.push_back({spans_.back().x1, std::min(m1, W), after});
                if (m1 < W) {
                    ChainCoverage(r.width > 4 ? bandWide_[at + (swapped ? 0 : 1)].s : r.c, r.width, sum, cov + m1, c.nonZero);
                    spans_.push_back({m1, std::min(b, W), Rasterizer::kPerPixel});
                }
                paint(rs, y);
                continue;
            }
            if (m1 >= m0) {
                const Look hidden = Bits(rs.opaque, a / kBlockPx, (b - 1) / kBlockPx + 1);
                if (hidden.all) continue;
                float sum = 0;
                const __m128 ls = RunningSums(l.c, sum), rs4 = RunningSums(r.c, sum);
                std::uint8_t* cov = cov_.data();
                const std::uint32_t left = CoverageBytes4(ls, c.nonZero);
                const std::uint32_t right = CoverageBytes4(rs4, c.nonZero);
                std::memcpy(cov + a, &left, 4);
                std::memcpy(cov + m1, &right, 4);
                const int after = static_cast<int>(left >> 24);
                if (after == 255 && m0 < m1) {
                    const RowPainter<Src> p{src, rs, y, cov};
                    if (!hidden.any) {
                        p.EdgesAt(a, m0, m1, b);
                    } else {
                        // partly under final blocks: what shows of it, run by run
                        if constexpr (std::is_same_v<Src, SolidSrc>) {
                            p.UnderThree(a, m0, m1, b);
                        } else {
                            const Span three[3] = {{a, m0, Rasterizer::kPerPixel}, {m0, m1, 255}, {m1, b, Rasterizer::kPerPixel}};
                            p.Under(three, three + 3);
                        }
                    }
                    if (marks) {
                        const int first = (m0 + kBlockPx - 1) / kBlockPx, last = m1 / kBlockPx;
                        if (first < last) SetBits(rs.opaque, first, last);
                    }
                    continue;
                }
                spans_.clear();
                spans_.push_back({a, m0, Rasterizer::kPerPixel});
                if (m0 < m1) spans_.push_back({m0, m1, after});
                spans_.push_back({m1, b, Rasterizer::kPerPixel});
                paint(rs, y);
                continue;
            }
        }
#endif
        if (ScanRow(i, y)) paint(rs, y);
    }
}

void Renderer::FinishRow(int y, const RowState& rs) {
    std::uint32_t* d = rs.d;
    const int W = target_.width, blocks = (W + kBlockPx - 1) / kBlockPx;
    const bool fresh = background_ && !paintedOnce_;
    std::uint32_t* t = target_.Row(y);
#if defined(__SSE2__)
    // the next band draws straight into the target: fetch its rows while this one is done
    if (d == t && y + kBandRows < target_.height) {
        const char* next = reinterpret_cast<const char*>(target_.Row(y + kBandRows));
        for (int i = 0; i < W * 4; i += 64) _mm_prefetch(next + i, _MM_HINT_T0);
    }
#endif
    if (d == t) {
        // drawn in place: word by word, the background filled into blocks not drawn and
        // under those not final; what is opaque is final already
        for (int w = 0; w < words_; ++w) {
            const int base = w * 64, n = std::min(64, blocks - base);
            const std::uint64_t in = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
            const std::uint64_t drawn = rs.touched[w] & in;
            auto runs = [&](std::uint64_t m, auto&& f) {
                while (m) {
                    const int s1 = std::countr_zero(m);
                    const std::uint64_t past = ~m & (~std::uint64_t(0) << s1);
                    const int e1 = past ? std::countr_zero(past) : 64;
                    const int p = (base + s1) * kBlockPx, q = std::min(W, (base + e1) * kBlockPx);
                    f(p, q);
                    m &= e1 == 64 ? 0 : ~std::uint64_t(0) << e1;
                }
            };
            if (fresh) runs(~drawn & in, [&](int p, int q) { Fill(t + p, backgroundColor_, q - p); });
            runs(drawn & ~rs.opaque[w], [&](int p, int q) { OverColorInto(t + p, t + p, backgroundColor_, q - p); });
        }
        return;
    }
    SplitRuns(rs.touched, 0, blocks, [&](int s, int e, bool drawn) {
        const int p = s * kBlockPx, q = std::min(W, e * kBlockPx);
        if (!drawn) {
            if (fresh) Fill(t + p, backgroundColor_, q - p);
        } else if (fresh) {
            OverColorInto(t + p, d + p, backgroundColor_, q - p);
        } else {
            OverInto(t + p, d + p, t + p, q - p);
        }
    });
}

void Renderer::DrawRows() {
    const int W = target_.width, H = target_.height;
    const std::size_t n = commands_.size();
    // the commands by the band they start in, counted into place: within a band their order
    // does not matter, they enter live_ by index
    const std::size_t bands = static_cast<std::size_t>((H + kBandRows - 1) / kBandRows);
    bandStarts_.assign(bands + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (scan_[i].row0 < scan_[i].row1) ++bandStarts_[static_cast<std::size_t>(scan_[i].row0 / kBandRows) + 1];
    for (std::size_t b = 1; b <= bands; ++b) bandStarts_[b] += bandStarts_[b - 1];
    starts_.resize(bandStarts_[bands]);
    for (std::size_t i = 0; i < n; ++i)
        if (scan_[i].row0 < scan_[i].row1) starts_[bandStarts_[static_cast<std::size_t>(scan_[i].row0 / kBandRows)]++] = static_cast<std::uint32_t>(i);

    const int blocks = (W + kBlockPx - 1) / kBlockPx;
    words_ = (blocks + 63) / 64;
    const std::size_t bandWords = static_cast<std::size_t>(words_) * kBandRows;
    if (touched_.size() < bandWords) touched_.resize(bandWords);
    if (opaque_.size() < bandWords) opaque_.resize(bandWords);
    const std::size_t cells = static_cast<std::size_t>(W) + 8;
    if (acc_.size() < cells) acc_.assign(cells, 0.0f);  // kept zero between rows
    if (cov_.size() < cells) cov_.resize(cells);
    if (row_.size() < cells * kBandRows) row_.resize(cells * kBandRows);
    if (layer_.size() < cells) layer_.assign(cells, 0u);  // kept zero between layers
    const bool direct = background_ && !paintedOnce_ && target_.stride % 4 == 0;
    RowState rows[kBandRows];
    std::size_t entered = 0;
    live_.clear();
    int lo = W, hi = 0;
    // paints command i's spans of row y under the row or into the layer
    auto paint = [&](std::uint32_t i, const RowState& rs, int y, std::uint32_t* l) {
        const Command& c = commands_[i];
        WithSource(c, [&](const auto& src) {
            PaintSpans(src, rs, y, spans_.data(), spans_.size(), cov_.data(), c.mask, covTmp_.data(), l, lo, hi);
        });
    };
    // blocks of [a, b) of a row that became opaque
    auto settle = [&](const RowState& rs, int a, int b) {
        for (int blk = a / kBlockPx; blk * kBlockPx < b; ++blk) {
            if (Bit(rs.opaque, blk) || !Bit(rs.touched, blk)) continue;
            const int p = blk * kBlockPx, q = std::min(W, p + kBlockPx);
            if (AllOpaque(rs.d + p, q - p)) SetBits(rs.opaque, blk, blk + 1);
        }
    };
    // a few rows at a time, each command through all of them: its state stays in cache
    for (int y0 = 0; y0 < H; y0 += kBandRows) {
        const int y1 = std::min(H, y0 + kBandRows);
        std::erase_if(live_, [&](std::uint32_t i) { return scan_[i].row1 <= y0; });
        for (; entered < starts_.size() && scan_[starts_[entered]].row0 < y1; ++entered) {
            const std::uint32_t i = starts_[entered];
            live_.insert(std::upper_bound(live_.begin(), live_.end(), i, std::greater<>()), i);
        }
        std::fill(touched_.begin(), touched_.begin() + static_cast<std::ptrdiff_t>(bandWords), 0);
        std::fill(opaque_.begin(), opaque_.begin() + static_cast<std::ptrdiff_t>(bandWords), 0);
        for (int y = y0; y < y1; ++y) {
            const std::size_t r = static_cast<std::size_t>(y - y0);
            rows[r] = {direct ? target_.Row(y) : row_.data() + r * cells, W, touched_.data() + r * static_cast<std::size_t>(words_),
                       opaque_.data() + r * static_cast<std::size_t>(words_), span_.data()};
        }
        for (std::size_t k = 0; k < live_.size();) {
            const Command& c = commands_[live_[k]];
            if (c.group == 0) {
                // its chain rows are done with before the next command's: the same few lines stay in cache
                bandUsed_ = 0;
                const std::uint32_t i = live_[k];
                // under final blocks all through the band: nothing of it can show
                if (occlusion_ && !c.mask && SkipBand(i, y0, y1)) {
                    ++k;
                    continue;
                }
                ScanBand(i, y0, y1);
                WithSource(c, [&](const auto& src) { PaintBand(src, i, y0, y1, rows); });
                ++k;
                continue;
            }
            // a shape layer: its fills summed, then under the row
            const int group = c.group;
            std::size_t ke = k;
            while (ke < live_.size() && commands_[live_[ke]].group == group) ++ke;
            bandUsed_ = 0;
            for (std::size_t g = k; g < ke; ++g) ScanBand(live_[g], y0, y1);
            for (int y = y0; y < y1; ++y) {
                lo = W;
                hi = 0;
                const RowState& rs = rows[y - y0];
                for (std::size_t g = k; g < ke; ++g)
                    if (y >= scan_[live_[g]].row0 && y < scan_[live_[g]].row1 && ScanRow(live_[g], y)) paint(live_[g], rs, y, layer_.data());
                if (lo < hi) {
                    const int a = lo, b = hi;
                    Span whole{a, b, 255};
                    PaintSpans(LayerSrc{layer_.data()}, rs, y, &whole, 1, cov_.data(), nullptr, covTmp_.data(), nullptr, lo, hi);
                    Fill(layer_.data() + a, 0u, b - a);
                    if (occlusion_) settle(rs, a, b);
                }
            }
            k = ke;
        }
        for (int y = y0; y < y1; ++y) FinishRow(y, rows[y - y0]);
    }
}

void Renderer::Flush() {
    const int W = target_.width, H = target_.height;
    if (W > 0 && H > 0 && (!commands_.empty() || (background_ && !paintedOnce_))) {
        DrawRows();
        paintedOnce_ = true;
    }
    commands_.clear();
    edges_.clear();
    chains_.clear();
    NextBatch();
    for (auto& m : retired_) pool_.push_back(std::move(m));
    retired_.clear();
}

void Renderer::End() { Flush(); }

void Renderer::AddPath(const Path& path, const Matrix& m) {
    for (const Contour& c : path.contours) {
        // in pixels first, each segment's control and end point, and the curves' line
        // counts: worked out apart from the lines, their square roots overlap
        const std::size_t n = c.segs.size();
        poly_.resize(2 * n + 1);
        if (quadLines_.size() < n) quadLines_.resize(n);
        Point* const pt = poly_.data();
        pt[0] = m.Apply(c.start);
        for (std::size_t k = 0; k < n; ++k) {
            const Segment& s = c.segs[k];
            pt[2 * k + 2] = m.Apply(s.p);
            if (!s.curve) continue;
            pt[2 * k + 1] = m.Apply(s.c);
            quadLines_[k] = Rasterizer::QuadLines(pt[2 * k], pt[2 * k + 1], pt[2 * k + 2]);
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (c.segs[k].curve) ras_.AddQuad(pt[2 * k], pt[2 * k + 1], pt[2 * k + 2], quadLines_[k]);
            else ras_.AddLine(pt[2 * k], pt[2 * k + 2]);
        }
        ras_.AddLine(pt[2 * n], pt[0]);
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
