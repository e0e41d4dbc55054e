// The vector kernels, written once with the compiler's vector types and
// compiled per processor level (KernelsSse2.cpp, KernelsAvx2.cpp) with that
// level's flags, each in its own unnamed namespace. Every lane computes exactly
// what the reference computes for its element, including the truncations,
// so the output is the reference's bit for bit.
#pragma once
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "toolkit/dsp/CodecKernels.h"
#include "toolkit/dsp/JpegBlockCoding.h"
#include "toolkit/dsp/JpegDctConstants.h"
#include "toolkit/dsp/MpegIdctButterfly.h"

// The vector types never cross this file's functions' boundaries.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef int16_t i16x8 __attribute__((vector_size(16)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef uint64_t u64x8 __attribute__((vector_size(64)));
typedef int64_t i64x8 __attribute__((vector_size(64)));
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef uint8_t u8x8 __attribute__((vector_size(8)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));

template <class V>
inline V Load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void Store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

inline i32x8 Descale(i32x8 x, int n) { return (x + (1 << (n - 1))) >> n; }

// ---- JPEG forward DCT: lanes are the 8 rows (first pass) or columns.

inline __attribute__((always_inline)) void JpegFdct1d(i32x8 d[8], int odd_descale, int dc_shift, int dc_descale) {
    using namespace ostrel::dsp::jpegdct;
    i32x8 tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
    i32x8 tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
    i32x8 tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
    i32x8 tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
    i32x8 tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    i32x8 tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    if (dc_descale > 0) {
        d[0] = Descale(tmp10 + tmp11, dc_descale);
        d[4] = Descale(tmp10 - tmp11, dc_descale);
    } else {
        d[0] = (tmp10 + tmp11) * (1 << dc_shift);
        d[4] = (tmp10 - tmp11) * (1 << dc_shift);
    }
    i32x8 z1 = (tmp12 + tmp13) * FIX_0_541196100;
    d[2] = Descale(z1 + tmp13 * FIX_0_765366865, odd_descale);
    d[6] = Descale(z1 + tmp12 * -FIX_1_847759065, odd_descale);
    odd_part(tmp4, tmp5, tmp6, tmp7);
    d[7] = Descale(tmp4, odd_descale);
    d[5] = Descale(tmp5, odd_descale);
    d[3] = Descale(tmp6, odd_descale);
    d[1] = Descale(tmp7, odd_descale);
}

template <class T>
inline void Transpose8(const T* in, T* out) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) out[j * 8 + i] = in[i * 8 + j];
}

void JpegForwardDct(int32_t data[64]) {
    using namespace ostrel::dsp::jpegdct;
    alignas(32) int32_t t[64];
    i32x8 v[8];
    Transpose8(data, t);
    for (int i = 0; i < 8; ++i) v[i] = Load<i32x8>(t + 8 * i);
    JpegFdct1d(v, kConstBits - kPass1Bits, kPass1Bits, 0);
    for (int i = 0; i < 8; ++i) Store(t + 8 * i, v[i]);
    Transpose8(t, data);
    for (int i = 0; i < 8; ++i) v[i] = Load<i32x8>(data + 8 * i);
    JpegFdct1d(v, kConstBits + kPass1Bits, 0, kPass1Bits);
    for (int i = 0; i < 8; ++i) Store(data + 8 * i, v[i]);
}

// n = |c| + d/2 < 2^16 and n * mult < 2^48: the high half of the 64-bit
// product is n / d (see MakeQuantDivisors).
void JpegQuantize(const int32_t dct[64], const ostrel::dsp::QuantDivisors& q, int16_t out[64]) {
    for (int k = 0; k < 64; k += 8) {
        const i32x8 c = Load<i32x8>(dct + k);
        const i32x8 sign = c >> 31;
        const u32x8 n = reinterpret_cast<u32x8>((c ^ sign) - sign) + Load<u32x8>(q.half + k);
        const u64x8 p = __builtin_convertvector(n, u64x8) * __builtin_convertvector(Load<u32x8>(q.mult + k), u64x8);
        const i32x8 m = reinterpret_cast<i32x8>(__builtin_convertvector(p >> 32, u32x8));
        Store(out + k, __builtin_convertvector((m ^ sign) - sign, i16x8));
    }
}

// 4x4 transpose of 32-bit lanes.
inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
    const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t2);
    b = _mm_unpackhi_epi64(t0, t2);
    c = _mm_unpacklo_epi64(t1, t3);
    d = _mm_unpackhi_epi64(t1, t3);
}

// 8x8 transpose of 32-bit lanes.
inline void Transpose8x8(i32x8 v[8]) {
#ifdef __AVX2__
    __m256i w[8], t[8], u[8];
    for (int i = 0; i < 8; ++i) w[i] = reinterpret_cast<__m256i>(v[i]);
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi32(w[2 * i], w[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi32(w[2 * i], w[2 * i + 1]);
    }
    u[0] = _mm256_unpacklo_epi64(t[0], t[2]);
    u[1] = _mm256_unpackhi_epi64(t[0], t[2]);
    u[2] = _mm256_unpacklo_epi64(t[1], t[3]);
    u[3] = _mm256_unpackhi_epi64(t[1], t[3]);
    u[4] = _mm256_unpacklo_epi64(t[4], t[6]);
    u[5] = _mm256_unpackhi_epi64(t[4], t[6]);
    u[6] = _mm256_unpacklo_epi64(t[5], t[7]);
    u[7] = _mm256_unpackhi_epi64(t[5], t[7]);
    for (int i = 0; i < 4; ++i) {
        v[i] = reinterpret_cast<i32x8>(_mm256_permute2x128_si256(u[i], u[i + 4], 0x20));
        v[i + 4] = reinterpret_cast<i32x8>(_mm256_permute2x128_si256(u[i], u[i + 4], 0x31));
    }
#else
    // Four 4x4 blocks; the off-diagonal ones trade places.
    __m128i lo[8], hi[8];
    for (int i = 0; i < 8; ++i) {
        std::memcpy(&lo[i], reinterpret_cast<const char*>(&v[i]), 16);
        std::memcpy(&hi[i], reinterpret_cast<const char*>(&v[i]) + 16, 16);
    }
    Transpose4(lo[0], lo[1], lo[2], lo[3]);
    Transpose4(hi[0], hi[1], hi[2], hi[3]);
    Transpose4(lo[4], lo[5], lo[6], lo[7]);
    Transpose4(hi[4], hi[5], hi[6], hi[7]);
    for (int j = 0; j < 4; ++j) {
        std::memcpy(reinterpret_cast<char*>(&v[j]), &lo[j], 16);
        std::memcpy(reinterpret_cast<char*>(&v[j]) + 16, &lo[4 + j], 16);
        std::memcpy(reinterpret_cast<char*>(&v[4 + j]), &hi[j], 16);
        std::memcpy(reinterpret_cast<char*>(&v[4 + j]) + 16, &hi[4 + j], 16);
    }
#endif
}

// An 8x8 transpose of 16-bit values in registers: pairs, then quads, then
// halves interleaved.
inline void Transpose8x8(i16x8 r[8]) {
    i16x8 a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        a[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4)
        for (int k = 0; k < 2; ++k) {
            b[i + 2 * k] = __builtin_shufflevector(a[i + k], a[i + k + 2], 0, 1, 8, 9, 2, 3, 10, 11);
            b[i + 2 * k + 1] = __builtin_shufflevector(a[i + k], a[i + k + 2], 4, 5, 12, 13, 6, 7, 14, 15);
        }
    for (int k = 0; k < 4; ++k) {
        r[2 * k] = __builtin_shufflevector(b[k], b[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[2 * k + 1] = __builtin_shufflevector(b[k], b[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// ---- JPEG inverse DCT in 64-bit lanes, for blocks whose values could
// overflow 32 bits (only corrupt streams have them). Every multiplicand fits
// 32 bits (sums of at most four 16-bit coefficients, or of four first-pass
// outputs below 2^21), so 32x32->64-bit multiplies give the reference's
// 64-bit products; lanes are the rows (first pass) or columns. Without AVX2
// the reference serves.

#ifdef __AVX2__
typedef int64_t i64x4 __attribute__((vector_size(32)));

struct I64x8 {
    i64x4 lo, hi;
};
inline I64x8 operator+(I64x8 a, I64x8 b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline I64x8 operator-(I64x8 a, I64x8 b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline I64x8 Mul(I64x8 a, int32_t c) {
    const __m256i k = _mm256_set1_epi64x(c);
    return {reinterpret_cast<i64x4>(_mm256_mul_epi32(reinterpret_cast<__m256i>(a.lo), k)),
            reinterpret_cast<i64x4>(_mm256_mul_epi32(reinterpret_cast<__m256i>(a.hi), k))};
}
inline I64x8 Shl(I64x8 a, int n) { return {a.lo << n, a.hi << n}; }
inline I64x8 DescaleWide(I64x8 a, int n) {
    const int64_t r = int64_t{1} << (n - 1);
    return {(a.lo + r) >> n, (a.hi + r) >> n};
}

// in[k]: the eight lanes of input position k; out[k] likewise.
void JpegIdct1dWide(const I64x8 in[8], I64x8 out[8], int shift) {
    using namespace ostrel::dsp::jpegdct;
    I64x8 z2 = in[2], z3 = in[6];
    I64x8 z1 = Mul(z2 + z3, FIX_0_541196100);
    I64x8 tmp2 = z1 + Mul(z3, -FIX_1_847759065);
    I64x8 tmp3 = z1 + Mul(z2, FIX_0_765366865);
    I64x8 tmp0 = Shl(in[0] + in[4], kConstBits);
    I64x8 tmp1 = Shl(in[0] - in[4], kConstBits);
    I64x8 tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    I64x8 tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    // The odd part (coefficients 7, 5, 3, 1).
    I64x8 t0 = in[7], t1 = in[5], t2 = in[3], t3 = in[1];
    I64x8 o1 = t0 + t3, o2 = t1 + t2, o3 = t0 + t2, o4 = t1 + t3;
    I64x8 o5 = Mul(o3 + o4, FIX_1_175875602);
    t0 = Mul(t0, FIX_0_298631336);
    t1 = Mul(t1, FIX_2_053119869);
    t2 = Mul(t2, FIX_3_072711026);
    t3 = Mul(t3, FIX_1_501321110);
    o1 = Mul(o1, -FIX_0_899976223);
    o2 = Mul(o2, -FIX_2_562915447);
    o3 = Mul(o3, -FIX_1_961570560) + o5;
    o4 = Mul(o4, -FIX_0_390180644) + o5;
    t0 = t0 + o1 + o3;
    t1 = t1 + o2 + o4;
    t2 = t2 + o2 + o3;
    t3 = t3 + o1 + o4;

    out[0] = DescaleWide(tmp10 + t3, shift);
    out[7] = DescaleWide(tmp10 - t3, shift);
    out[1] = DescaleWide(tmp11 + t2, shift);
    out[6] = DescaleWide(tmp11 - t2, shift);
    out[2] = DescaleWide(tmp12 + t1, shift);
    out[5] = DescaleWide(tmp12 - t1, shift);
    out[3] = DescaleWide(tmp13 + t0, shift);
    out[4] = DescaleWide(tmp13 - t0, shift);
}

inline I64x8 Widen16(__m128i v) {
    return {reinterpret_cast<i64x4>(_mm256_cvtepi16_epi64(v)),
            reinterpret_cast<i64x4>(_mm256_cvtepi16_epi64(_mm_srli_si128(v, 8)))};
}
inline I64x8 Widen32(__m256i v) {
    return {reinterpret_cast<i64x4>(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(v))),
            reinterpret_cast<i64x4>(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)))};
}
// The low 32 bits of each lane (the values fit).
inline __m256i Narrow(I64x8 v) {
    const i32x4 lo = __builtin_convertvector(v.lo, i32x4), hi = __builtin_convertvector(v.hi, i32x4);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(reinterpret_cast<__m128i>(lo)),
                                   reinterpret_cast<__m128i>(hi), 1);
}

// The reference's DC-only shortcuts give what the full path gives, so every
// lane takes the full path.
void JpegInverseDctWide(const int16_t coef[64], uint8_t* out, ptrdiff_t stride) {
    using namespace ostrel::dsp::jpegdct;
    // Transpose the coefficients: r[k] holds position k of rows 0..7.
    i16x8 r[8];
    for (int i = 0; i < 8; ++i) r[i] = Load<i16x8>(coef + 8 * i);
    Transpose8x8(r);
    I64x8 in[8], res[8];
    for (int k = 0; k < 8; ++k) in[k] = Widen16(reinterpret_cast<__m128i>(r[k]));
    JpegIdct1dWide(in, res, kConstBits - kPass1Bits);

    // First-pass outputs (below 2^21) as 32 bits, transposed back to rows.
    i32x8 w[8];
    for (int k = 0; k < 8; ++k) w[k] = reinterpret_cast<i32x8>(Narrow(res[k]));
    Transpose8x8(w);
    for (int k = 0; k < 8; ++k) in[k] = Widen32(reinterpret_cast<__m256i>(w[k]));
    JpegIdct1dWide(in, res, kConstBits + kPass1Bits + 3);
    for (int row = 0; row < 8; ++row) {
        i32x8 v = reinterpret_cast<i32x8>(Narrow(res[row])) + 128;
        v = v < 0 ? 0 : v;
        v = v > 255 ? 255 : v;
        Store(out + row * stride, __builtin_convertvector(v, u8x8));
    }
}
#else
constexpr auto JpegInverseDctWide = ostrel::dsp::JpegInverseDctReference;
#endif

// ---- JPEG inverse DCT in 32-bit lanes. Each output of a pass, before its
// descale, is an integer combination of the pass's eight inputs; the largest
// sum of its factors' magnitudes is 61214 (outputs 2 and 5), so the value
// itself stays below 61214 times the largest input. The lanes compute
// modulo 2^32 (unsigned, so wrapping is defined): where the exact value plus
// its rounding term lies within 32 signed bits, that is the value itself.
// The first pass meets this for any 16-bit coefficients (61214 * 32768 +
// 2^10 < 2^31); the second for inputs within kIdct32Limit. Blocks whose
// first pass leaves that range (only corrupt streams give them) go to the
// wide version. Lanes are the rows (first pass) or the columns.

constexpr int32_t kIdct32Limit = 35079;
static_assert(int64_t{61214} * 32768 + (int64_t{1} << 10) < (int64_t{1} << 31));
static_assert(int64_t{61214} * kIdct32Limit + (int64_t{1} << 17) < (int64_t{1} << 31));

constexpr uint32_t Wrap(int32_t c) { return static_cast<uint32_t>(c); }

inline i32x8 DescaleWrapped(u32x8 x, int n) {
    return reinterpret_cast<i32x8>(x + Wrap(1 << (n - 1))) >> n;
}

inline __attribute__((always_inline)) void JpegIdct1d32(const i32x8 input[8], i32x8 out[8], int shift) {
    using namespace ostrel::dsp::jpegdct;
    u32x8 in[8];
    for (int i = 0; i < 8; ++i) in[i] = reinterpret_cast<u32x8>(input[i]);
    u32x8 z2 = in[2], z3 = in[6];
    u32x8 z1 = (z2 + z3) * Wrap(FIX_0_541196100);
    u32x8 tmp2 = z1 + z3 * Wrap(-FIX_1_847759065);
    u32x8 tmp3 = z1 + z2 * Wrap(FIX_0_765366865);
    u32x8 tmp0 = (in[0] + in[4]) << kConstBits;
    u32x8 tmp1 = (in[0] - in[4]) << kConstBits;
    u32x8 tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    u32x8 tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    // The odd part (coefficients 7, 5, 3, 1), as odd_part() forms it.
    u32x8 t0 = in[7], t1 = in[5], t2 = in[3], t3 = in[1];
    u32x8 o1 = t0 + t3, o2 = t1 + t2, o3 = t0 + t2, o4 = t1 + t3;
    u32x8 o5 = (o3 + o4) * Wrap(FIX_1_175875602);
    t0 *= Wrap(FIX_0_298631336);
    t1 *= Wrap(FIX_2_053119869);
    t2 *= Wrap(FIX_3_072711026);
    t3 *= Wrap(FIX_1_501321110);
    o1 *= Wrap(-FIX_0_899976223);
    o2 *= Wrap(-FIX_2_562915447);
    o3 = o3 * Wrap(-FIX_1_961570560) + o5;
    o4 = o4 * Wrap(-FIX_0_390180644) + o5;
    t0 += o1 + o3;
    t1 += o2 + o4;
    t2 += o2 + o3;
    t3 += o1 + o4;

    out[0] = DescaleWrapped(tmp10 + t3, shift);
    out[7] = DescaleWrapped(tmp10 - t3, shift);
    out[1] = DescaleWrapped(tmp11 + t2, shift);
    out[6] = DescaleWrapped(tmp11 - t2, shift);
    out[2] = DescaleWrapped(tmp12 + t1, shift);
    out[5] = DescaleWrapped(tmp12 - t1, shift);
    out[3] = DescaleWrapped(tmp13 + t0, shift);
    out[4] = DescaleWrapped(tmp13 - t0, shift);
}

// Eight lanes clamped to 0..255 into bytes: the two saturating packs clamp
// any 32-bit value exactly so.
inline void StoreClampedRow(i32x8 v, uint8_t* dst) {
    __m128i lo, hi;
    std::memcpy(&lo, reinterpret_cast<const char*>(&v), 16);
    std::memcpy(&hi, reinterpret_cast<const char*>(&v) + 16, 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128()));
}

inline bool AnyOutside(const i32x8 v[8]) {
    i32x8 outside = {};
    for (int i = 0; i < 8; ++i) outside |= (v[i] > kIdct32Limit) | (v[i] < -kIdct32Limit);
    uint64_t w[4];
    std::memcpy(w, &outside, sizeof w);
    return (w[0] | w[1] | w[2] | w[3]) != 0;
}

void JpegInverseDct(const int16_t coef[64], uint8_t* out, ptrdiff_t stride) {
    using namespace ostrel::dsp::jpegdct;
    i16x8 rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = Load<i16x8>(coef + 8 * i);

    // Only DC: the reference's two shortcuts give one flat value.
    i16x8 ac = rows[0];
    ac[0] = 0;
    for (int i = 1; i < 8; ++i) ac |= rows[i];
    uint64_t acBits[2];
    std::memcpy(acBits, &ac, sizeof acBits);
    if ((acBits[0] | acBits[1]) == 0) {
        const int32_t v = ((int32_t{coef[0]} * (1 << kPass1Bits) + 16) >> 5) + 128;
        const uint8_t flat = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        for (int r = 0; r < 8; ++r) std::memset(out + r * stride, flat, 8);
        return;
    }

    // Lanes are the rows: x[k] holds position k of each row.
    i32x8 x[8], y[8];
    for (int i = 0; i < 8; ++i) x[i] = __builtin_convertvector(rows[i], i32x8);
    Transpose8x8(x);
    JpegIdct1d32(x, y, kConstBits - kPass1Bits);
    // Lanes are the columns: y[r] holds row r of the first pass's output.
    Transpose8x8(y);
    if (AnyOutside(y)) return JpegInverseDctWide(coef, out, stride);
    JpegIdct1d32(y, x, kConstBits + kPass1Bits + 3);
    for (int r = 0; r < 8; ++r) StoreClampedRow(x[r] + 128, out + r * stride);
}

// ---- MPEG inverse DCT: lanes are rows (first pass) or columns.

// The reference's (181 v + 128) >> 8 in 64 bits, cut to 32, without 64-bit
// lanes: with v = 256 h + l (0 <= l < 256) the quotient is exactly
// 181 h + ((181 l + 128) >> 8), and unsigned lanes wrap as the cut does.
inline i32x8 Rotate(i32x8 v) {
    const u32x8 high = reinterpret_cast<u32x8>(v >> 8);
    const u32x8 low = reinterpret_cast<u32x8>(v & 255);
    return reinterpret_cast<i32x8>(high * 181u + ((low * 181u + 128u) >> 8));
}

inline i32x8 ClampSample(i32x8 v) {
    v = v < -256 ? -256 : v;
    return v > 255 ? 255 : v;
}

// The butterfly is handed this unnamed-namespace type rather than a function
// pointer: i32x8 names the same type at every level, so only a type of this
// file's own namespace keeps each level's instantiation (and flags) apart.
struct RotateLanes {
    i32x8 operator()(i32x8 v) const { return Rotate(v); }
};

void MpegIdct(int16_t block[64]) {
    using namespace ostrel::dsp::mpegidct;
    i16x8 r[8];
    for (int i = 0; i < 8; ++i) r[i] = Load<i16x8>(block + 8 * i);
    Transpose8x8(r);
    i32x8 x[8], y[8];
    for (int i = 0; i < 8; ++i) x[i] = __builtin_convertvector(r[i], i32x8);
    // Rows; the DC-only shortcut of the reference gives what the full path
    // gives, so every lane takes the full path.
    RowButterfly(x, y, RotateLanes{});
    for (int i = 0; i < 8; ++i) r[i] = __builtin_convertvector(y[i] >> 8, i16x8);
    Transpose8x8(r);
    for (int i = 0; i < 8; ++i) x[i] = __builtin_convertvector(r[i], i32x8);
    ColumnButterfly(x, y, RotateLanes{});
    for (int i = 0; i < 8; ++i) Store(block + 8 * i, __builtin_convertvector(ClampSample(y[i] >> 14), i16x8));
}

// ---- MPEG prediction. (a + b + 1) >> 1 without widening.

template <class V>
inline V Average(V a, V b) {
    return (a | b) - ((a ^ b) >> 1);
}

template <class V8, class V16, bool kAverage, int kHx, int kHy>
inline void PredictRows(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* s, ptrdiff_t srcStride, int h) {
    for (int r = 0; r < h; ++r, s += srcStride, dst += dstStride) {
        V8 v;
        if (!kHx && !kHy) {
            v = Load<V8>(s);
        } else if (kHx && !kHy) {
            v = Average(Load<V8>(s), Load<V8>(s + 1));
        } else if (!kHx && kHy) {
            v = Average(Load<V8>(s), Load<V8>(s + srcStride));
        } else {
            const V16 sum = __builtin_convertvector(Load<V8>(s), V16) + __builtin_convertvector(Load<V8>(s + 1), V16) +
                            __builtin_convertvector(Load<V8>(s + srcStride), V16) +
                            __builtin_convertvector(Load<V8>(s + srcStride + 1), V16) + 2;
            v = __builtin_convertvector(sum >> 2, V8);
        }
        if (kAverage) v = Average(Load<V8>(dst), v);
        Store(dst, v);
    }
}

template <bool kAverage, int kHx, int kHy>
void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* s, ptrdiff_t srcStride, int w, int h) {
    if (w == 16) return PredictRows<u8x16, u16x16, kAverage, kHx, kHy>(dst, dstStride, s, srcStride, h);
    if (w == 8) return PredictRows<u8x8, u16x8, kAverage, kHx, kHy>(dst, dstStride, s, srcStride, h);
    for (int r = 0; r < h; ++r, s += srcStride, dst += dstStride) {
        const uint8_t* s2 = s + srcStride;
        for (int c = 0; c < w; ++c) {
            int v;
            if (!kHx && !kHy)
                v = s[c];
            else if (kHx && !kHy)
                v = (s[c] + s[c + 1] + 1) >> 1;
            else if (!kHx && kHy)
                v = (s[c] + s2[c] + 1) >> 1;
            else
                v = (s[c] + s[c + 1] + s2[c] + s2[c + 1] + 2) >> 2;
            dst[c] = static_cast<uint8_t>(kAverage ? (dst[c] + v + 1) >> 1 : v);
        }
    }
}

// ---- Adding or putting a block, clamped to 0..255.

// In 16 bits with saturation: a sum past 32767 saturates to what clamps to
// 255 anyway, and a sample plus a 16-bit value never falls below -32768.
void AddBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* b) {
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r, dst += stride, b += 8) {
        const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
        const __m128i sum = _mm_adds_epi16(samples, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    }
}

void PutBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* b) {
    const __m128i bias = _mm_set1_epi16(128);
    for (int r = 0; r < 8; ++r, dst += stride, b += 8) {
        const __m128i sum = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), bias);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
    }
}

// ---- 16x16 SAD.

uint32_t Sad16(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride) {
#ifdef __AVX2__
    __m256i acc = _mm256_setzero_si256();
    for (int r = 0; r < 16; r += 2, a += 2 * aStride, b += 2 * bStride) {
        const __m256i va = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + aStride)), 1);
        const __m256i vb = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + bStride)), 1);
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(va, vb));
    }
    const __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
#else
    __m128i acc = _mm_setzero_si128();
    for (int r = 0; r < 16; ++r, a += aStride, b += bStride)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
#endif
}

// Rows narrower than a vector are packed into one: up to four rows of 4,
// two of 8; missing rows are zero.
inline __m128i LoadRows4(const uint8_t* p, ptrdiff_t stride, int rows) {
    auto row = [&](int r) {
        if (r >= rows) return _mm_setzero_si128();
        int32_t v;
        std::memcpy(&v, p + r * stride, 4);
        return _mm_cvtsi32_si128(v);
    };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(row(0), row(1)), _mm_unpacklo_epi32(row(2), row(3)));
}
inline __m128i LoadRows8(const uint8_t* p, ptrdiff_t stride, int rows) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return rows < 2 ? first : _mm_unpacklo_epi64(first, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
}
inline uint32_t Total(__m128i acc) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// SAD of one block of width kW against `count` areas of a at x = 0, 1, ...;
// the block's rows are loaded once when they fit in sixteen vectors.
template <int kW>
void SadRowOf(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int h, int count,
              uint32_t* out) {
    constexpr int kRowsPerVector = 16 / kW;
    auto load = [&](const uint8_t* p, ptrdiff_t stride, int rows) {
        if constexpr (kW == 4) return LoadRows4(p, stride, rows);
        else if constexpr (kW == 8) return LoadRows8(p, stride, rows);
        else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const int vectors = (h + kRowsPerVector - 1) / kRowsPerVector;
    if (vectors <= 16) {
        __m128i block[16];
        for (int v = 0; v < vectors; ++v) {
            const int r = v * kRowsPerVector;
            block[v] = load(b + r * bStride, bStride, h - r);
        }
        for (int x = 0; x < count; ++x) {
            __m128i acc = _mm_setzero_si128();
            for (int v = 0; v < vectors; ++v) {
                const int r = v * kRowsPerVector;
                acc = _mm_add_epi64(acc, _mm_sad_epu8(load(a + x + r * aStride, aStride, h - r), block[v]));
            }
            out[x] = Total(acc);
        }
        return;
    }
    for (int x = 0; x < count; ++x) {
        __m128i acc = _mm_setzero_si128();
        for (int r = 0; r < h; r += kRowsPerVector)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(load(a + x + r * aStride, aStride, h - r),
                                                  load(b + r * bStride, bStride, h - r)));
        out[x] = Total(acc);
    }
}

void SadRow(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int w, int h, int count,
            uint32_t* out) {
    if (w == 16 && h == 16) {
        for (int x = 0; x < count; ++x) out[x] = Sad16(a + x, aStride, b, bStride);
    } else if (w == 16) {
        SadRowOf<16>(a, aStride, b, bStride, h, count, out);
    } else if (w == 8) {
        SadRowOf<8>(a, aStride, b, bStride, h, count, out);
    } else if (w == 4) {
        SadRowOf<4>(a, aStride, b, bStride, h, count, out);
    } else {
        for (int x = 0; x < count; ++x) {
            uint32_t sum = 0;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const int d = a[x + r * aStride + c] - b[r * bStride + c];
                    sum += static_cast<uint32_t>(d < 0 ? -d : d);
                }
            out[x] = sum;
        }
    }
}

uint32_t SadBlock(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int w, int h) {
    uint32_t sum;
    SadRow(a, aStride, b, bStride, w, h, 1, &sum);
    return sum;
}

#include "toolkit/dsp/JpegEncodeSimdBody.h"

const ostrel::dsp::CodecKernels kTable = {
    OSTREL_DSP_LEVEL_NAME,
    JpegForwardDct,
    JpegQuantize,
    JpegForwardBlock,
    JpegNonzeroMask,
    JpegHuffmanBlock,
    FloatToSamples,
    JpegInverseDct,
    MpegIdct,
    {Predict<false, 0, 0>, Predict<false, 1, 0>, Predict<false, 0, 1>, Predict<false, 1, 1>},
    {Predict<true, 0, 0>, Predict<true, 1, 0>, Predict<true, 0, 1>, Predict<true, 1, 1>},
    AddBlock,
    PutBlock,
    Sad16,
    SadBlock,
    SadRow,
};

}  // namespace
