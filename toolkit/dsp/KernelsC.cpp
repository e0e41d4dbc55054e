// The reference kernels in plain C: the code the coders used before the
// kernels had their own layer, so every other table is checked against it.
#include <algorithm>

#include "toolkit/dsp/CodecKernels.h"
#include "toolkit/dsp/JpegBlockCoding.h"
#include "toolkit/dsp/JpegDctConstants.h"
#include "toolkit/dsp/MpegIdctButterfly.h"

namespace ostrel::dsp {

namespace {

using namespace jpegdct;

// One 1-D pass of the forward DCT over 8 values spaced `stride` apart.
// `dc_shift` > 0 scales the DC-type outputs up (row pass); `dc_descale` > 0
// scales them down (column pass).
void JpegFdct1d(int32_t* d, int stride, int odd_descale, int dc_shift, int dc_descale) {
    // All eight inputs are read into sums and differences of mirrored pairs before anything is
    // written, which is what lets the pass work in place.
    int32_t tmp0 = d[0 * stride] + d[7 * stride];
    int32_t tmp7 = d[0 * stride] - d[7 * stride];
    int32_t tmp1 = d[1 * stride] + d[6 * stride];
    int32_t tmp6 = d[1 * stride] - d[6 * stride];
    int32_t tmp2 = d[2 * stride] + d[5 * stride];
    int32_t tmp5 = d[2 * stride] - d[5 * stride];
    int32_t tmp3 = d[3 * stride] + d[4 * stride];
    int32_t tmp4 = d[3 * stride] - d[4 * stride];

    int32_t tmp10 = tmp0 + tmp3;
    int32_t tmp13 = tmp0 - tmp3;
    int32_t tmp11 = tmp1 + tmp2;
    int32_t tmp12 = tmp1 - tmp2;
    // Outputs 0 and 4 are plain sums without the constants' 2^13 factor, so they need a scaling of
    // their own to end at the same precision as the other six.
    if (dc_descale > 0) {
        d[0 * stride] = descale(tmp10 + tmp11, dc_descale);
        d[4 * stride] = descale(tmp10 - tmp11, dc_descale);
    } else {
        // A multiplication instead of a left shift, because these sums may be negative.
        d[0 * stride] = (tmp10 + tmp11) * (1 << dc_shift);
        d[4 * stride] = (tmp10 - tmp11) * (1 << dc_shift);
    }
    // Sharing z1 makes the rotation for outputs 2 and 6 cost three multiplications instead of
    // four.
    int32_t z1 = (tmp12 + tmp13) * FIX_0_541196100;
    d[2 * stride] = descale(z1 + tmp13 * FIX_0_765366865, odd_descale);
    d[6 * stride] = descale(z1 + tmp12 * -FIX_1_847759065, odd_descale);

    // odd_part replaces its four arguments with the results, which belong to outputs 7, 5, 3 and 1
    // in that order.
    odd_part(tmp4, tmp5, tmp6, tmp7);
    d[7 * stride] = descale(tmp4, odd_descale);
    d[5 * stride] = descale(tmp5, odd_descale);
    d[3 * stride] = descale(tmp6, odd_descale);
    d[1 * stride] = descale(tmp7, odd_descale);
}

// The result keeps a factor of 8 over the orthonormal DCT. A flat block of 10 becomes 320 in each
// row's first place (80 * 4), then 2560 / 4 = 640 at DC, where the orthonormal value is 80.
void JpegForwardDct(int32_t data[64]) {
    for (int row = 0; row < 8; row++) JpegFdct1d(data + row * 8, 1, kConstBits - kPass1Bits, kPass1Bits, 0);
    for (int col = 0; col < 8; col++) JpegFdct1d(data + col, 8, kConstBits + kPass1Bits, 0, kPass1Bits);
}

// The division itself: the other tables multiply instead.
void JpegQuantize(const int32_t dct[64], const QuantDivisors& q, int16_t out[64]) {
    for (int k = 0; k < 64; k++) {
        const int32_t d = static_cast<int32_t>(q.divisor[k]);
        const int32_t c = dct[k];
        // Rounds to nearest with halves away from zero, working on the magnitude because integer
        // division truncates. With d = 16, -24 gives -(32 / 16) = -2 and -23 gives -(31 / 16) =
        // -1. The divisor must not be zero, which MakeQuantDivisors ensures by its minimum of 2.
        out[k] = static_cast<int16_t>(c < 0 ? -((-c + d / 2) / d) : (c + d / 2) / d);
    }
}

// Reads columns col to col + 7 from each of eight row pointers and centres the samples on zero
// before the transform. Quantizing comes before the reordering because the divisors are indexed in
// the DCT's natural order, not in zigzag order.
void JpegForwardBlock(const uint8_t* const* rows, ptrdiff_t col, const QuantDivisors& q, int16_t zigzag[64]) {
    int32_t workspace[64];
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) workspace[r * 8 + c] = int32_t{rows[r][col + c]} - 128;
    JpegForwardDct(workspace);
    int16_t natural[64];
    JpegQuantize(workspace, q, natural);
    for (int k = 0; k < 64; k++) zigzag[k] = natural[jpegcoding::kNaturalOrder[k]];
}

uint64_t JpegNonzeroMask(const int16_t block[64]) {
    uint64_t mask = 0;
    // The cast to 64 bits must come before the shift, or positions from 32 up would shift an int
    // too far. Nonzero values at 0 and 5 give the mask 0x21.
    for (int k = 0; k < 64; k++) mask |= static_cast<uint64_t>(block[k] != 0) << k;
    return mask;
}

void JpegHuffmanBlock(const int16_t block[64], int32_t lastDc, const JpegHuffmanCodes& dc, const JpegHuffmanCodes& ac,
                      JpegBitWriter& writer) {
    // Bit 0 is cleared so that the mask covers the AC coefficients alone; the DC value is coded
    // against lastDc whether or not it is zero.
    jpegcoding::CodeBlock(block, JpegNonzeroMask(block) & ~uint64_t{1}, lastDc, dc, ac, writer,
                          [block](int k) { return jpegcoding::Code(block[k]); });
}

// The range test keeps the conversion defined for every float.
void FloatToSamples(const float* in, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const float v = in[i];
        // Truncates toward zero and keeps the low byte, without clamping: 300.7 gives 44 and -1.5
        // gives 255. NaN fails both comparisons and becomes 0.
        out[i] = (v > -2147483648.0f && v < 2147483648.0f)
                     ? static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF)
                     : 0;
    }
}

// One 1-D pass of the inverse DCT over in[0], in[stride], ... into out[0],
// out[out_stride], ... The even part scales the DC-type terms up by 2^13, so
// every output is descaled by `shift`. 64-bit: corrupted streams deliver any
// 16-bit coefficients.
template <class In>
void JpegIdct1d(const In* in, int stride, int64_t* out, int out_stride, int shift) {
    int64_t z2 = in[2 * stride];
    int64_t z3 = in[6 * stride];
    int64_t z1 = (z2 + z3) * FIX_0_541196100;
    int64_t tmp2 = z1 + z3 * -FIX_1_847759065;
    int64_t tmp3 = z1 + z2 * FIX_0_765366865;
    z2 = in[0];
    z3 = in[4 * stride];
    int64_t tmp0 = (z2 + z3) * (int64_t{1} << kConstBits);
    int64_t tmp1 = (z2 - z3) * (int64_t{1} << kConstBits);
    int64_t tmp10 = tmp0 + tmp3;
    int64_t tmp13 = tmp0 - tmp3;
    int64_t tmp11 = tmp1 + tmp2;
    int64_t tmp12 = tmp1 - tmp2;

    // tmp0 to tmp3 can be reused here because tmp10 to tmp13 already hold the finished even part.
    tmp0 = in[7 * stride];
    tmp1 = in[5 * stride];
    tmp2 = in[3 * stride];
    tmp3 = in[1 * stride];
    odd_part(tmp0, tmp1, tmp2, tmp3);

    // Each even term serves two mirrored outputs, once plus and once minus its odd term.
    out[0 * out_stride] = descale(tmp10 + tmp3, shift);
    out[7 * out_stride] = descale(tmp10 - tmp3, shift);
    out[1 * out_stride] = descale(tmp11 + tmp2, shift);
    out[6 * out_stride] = descale(tmp11 - tmp2, shift);
    out[2 * out_stride] = descale(tmp12 + tmp1, shift);
    out[5 * out_stride] = descale(tmp12 - tmp1, shift);
    out[3 * out_stride] = descale(tmp13 + tmp0, shift);
    out[4 * out_stride] = descale(tmp13 - tmp0, shift);
}

}  // namespace

// Rows first, keeping 2 extra bits of precision, then columns, which remove
// them together with the 2-D factor 1/8.
void JpegInverseDctReference(const int16_t coef[64], uint8_t* out, ptrdiff_t stride) {
    int64_t workspace[64];
    for (int row = 0; row < 8; row++) {
        const int16_t* in = coef + row * 8;
        int64_t* ws = workspace + row * 8;
        // The OR is zero only if all seven AC values are. The shortcut matches the full pass,
        // which would scale DC by 2^13 and descale it by 11 bits, also a factor of 4.
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            // Only DC: a flat row at the precision the column pass expects.
            int64_t dc = int64_t{in[0]} * (1 << kPass1Bits);
            for (int i = 0; i < 8; i++) ws[i] = dc;
            continue;
        }
        JpegIdct1d(in, 1, ws, 1, kConstBits - kPass1Bits);
    }
    for (int col = 0; col < 8; col++) {
        const int64_t* ws = workspace + col;
        int64_t column[8];
        if ((ws[8] | ws[16] | ws[24] | ws[32] | ws[40] | ws[48] | ws[56]) == 0) {
            // Removes the 2 precision bits and the factor 8 in one rounding. A lone DC of 80
            // arrives as 320, gives (320 + 16) >> 5 = 10, and is stored as 138.
            int64_t dc = descale(ws[0], kPass1Bits + 3);
            for (int64_t& v : column) v = dc;
        } else {
            JpegIdct1d(ws, 8, column, 1, kConstBits + kPass1Bits + 3);
        }
        for (int row = 0; row < 8; row++)
            out[row * stride + col] = static_cast<uint8_t>(std::clamp<int64_t>(column[row] + 128, 0, 255));
    }
}

namespace {

using namespace mpegidct;

// 181/256 of a sum, rounded; 64-bit so that no coefficient pattern overflows.
inline int Rotate(int64_t v) { return static_cast<int>((181 * v + 128) >> 8); }

inline int16_t ClampSample(int v) { return static_cast<int16_t>(std::clamp(v, -256, 255)); }

}  // namespace

// Works in place on eight adjacent values and leaves them scaled up by 8, which MpegIdctColumn's
// shifts take out again.
void MpegIdctRow(int16_t* x) {
    if (!((x[4] * 2048) | x[6] | x[2] | x[1] | x[7] | x[5] | x[3])) {
        // The product is cut to 16 bits, just as the full path cuts its results below; the vector
        // version relies on both paths agreeing.
        const int16_t dc = static_cast<int16_t>(x[0] * 8);
        for (int i = 0; i < 8; ++i) x[i] = dc;
        return;
    }
    int in[8], out[8];
    for (int i = 0; i < 8; ++i) in[i] = x[i];
    RowButterfly(in, out, Rotate);
    for (int i = 0; i < 8; ++i) x[i] = static_cast<int16_t>(out[i] >> 8);
}

// Works on values eight apart. A lone DC of 100 comes from the row pass as 800, and (800 + 32) >>
// 6 gives 13, which is 12.5 rounded up.
void MpegIdctColumn(int16_t* y) {
    if (!((y[8 * 4] * 256) | y[8 * 6] | y[8 * 2] | y[8 * 1] | y[8 * 7] | y[8 * 5] | y[8 * 3])) {
        const int16_t v = ClampSample((y[0] + 32) >> 6);
        for (int i = 0; i < 8; ++i) y[8 * i] = v;
        return;
    }
    int in[8], out[8];
    for (int i = 0; i < 8; ++i) in[i] = y[8 * i];
    ColumnButterfly(in, out, Rotate);
    // With 16-bit inputs no 32-bit sum overflows; the clamp bounds the samples.
    for (int i = 0; i < 8; ++i) y[8 * i] = ClampSample(out[i] >> 14);
}

namespace {

// Rows must go first: the passes scale and round differently, and only the column pass clamps.
void MpegIdct(int16_t* block) {
    for (int i = 0; i < 8; ++i) MpegIdctRow(block + 8 * i);
    for (int i = 0; i < 8; ++i) MpegIdctColumn(block + i);
}

// kHx and kHy select half-sample positions, so the source must be readable one column past w or
// one row past h respectively. Being template constants, they let the compiler drop the unused
// branches from the inner loop.
template <bool kAverage, int kHx, int kHy>
void Predict(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* s, ptrdiff_t srcStride, int w, int h) {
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
            // The prediction is already rounded when it is averaged with dst, so two roundings
            // happen: samples 10 and 11 give 11, and with 8 in dst the result is (8 + 11 + 1) >> 1
            // = 10.
            dst[c] = static_cast<uint8_t>(kAverage ? (dst[c] + v + 1) >> 1 : v);
        }
    }
}

// The sum is formed in int and clamped before narrowing, so 250 + 20 gives 255 instead of wrapping
// to 14.
void AddBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* b) {
    for (int r = 0; r < 8; ++r, dst += stride, b += 8)
        for (int c = 0; c < 8; ++c) dst[c] = static_cast<uint8_t>(std::clamp(dst[c] + b[c], 0, 255));
}

// Overwrites dst instead of adding to it; the bias of 128 turns values centred on zero into
// samples.
void PutBlock(uint8_t* dst, ptrdiff_t stride, const int16_t* b) {
    for (int r = 0; r < 8; ++r, dst += stride, b += 8)
        for (int c = 0; c < 8; ++c) dst[c] = static_cast<uint8_t>(std::clamp(b[c] + 128, 0, 255));
}

// The largest possible sum is 256 * 255 = 65280.
uint32_t Sad16(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride) {
    uint32_t sum = 0;
    for (int r = 0; r < 16; ++r, a += aStride, b += bStride)
        for (int c = 0; c < 16; ++c) sum += static_cast<uint32_t>(std::abs(a[c] - b[c]));
    return sum;
}

uint32_t SadBlock(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int w, int h) {
    uint32_t sum = 0;
    for (int r = 0; r < h; ++r, a += aStride, b += bStride)
        for (int c = 0; c < w; ++c) sum += static_cast<uint32_t>(std::abs(a[c] - b[c]));
    return sum;
}

// Only a moves, one sample per step, while b stays fixed. Each row of a must therefore be readable
// for w + count - 1 samples, and out needs room for count sums.
void SadRow(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int w, int h, int count,
            uint32_t* out) {
    for (int x = 0; x < count; ++x) out[x] = SadBlock(a + x, aStride, b, bStride, w, h);
}

// The entries are matched to the fields by position, so their order must follow CodecKernels. Both
// prediction arrays are ordered by kHx + 2 * kHy.
const CodecKernels kReference = {
    "C",
    JpegForwardDct,
    JpegQuantize,
    JpegForwardBlock,
    JpegNonzeroMask,
    JpegHuffmanBlock,
    FloatToSamples,
    JpegInverseDctReference,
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

const CodecKernels& ReferenceKernels() { return kReference; }

}  // namespace ostrel::dsp
