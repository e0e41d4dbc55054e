// Prediction error and forward DCT, the DCT-type choice, quantisation and
// reconstruction. The inverse DCT is the decoder's, so that the decoder
// reproduces the encoder's pictures exactly.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegenc {

namespace {

// Where block n of the macroblock at luma (i, j) lies in its plane, and the
// row stride to step through it.
struct BlockPlace {
    int cc;
    size_t offset;
    int stride;
};

// Transform and InverseTransform both take their addresses from here, so a block is rebuilt on the
// samples it was read from. Blocks 0 to 3 are luma, two by two; from 4 on, even numbers lie in
// plane 1 and odd ones in plane 2.
BlockPlace PlaceBlock(const MpegEncoder& e, int n, int i, int j, int dctType) {
    BlockPlace p{};
    if (n < 4) {
        p.cc = 0;
        if (e.pict_struct == FRAME_PICTURE && dctType) {
            // Field DCT: the upper blocks take the macroblock's even lines, the lower ones its odd
            // lines. Block 3 starts at (i + 8, j + 1) and steps two lines at a time.
            p.offset = static_cast<size_t>(i + ((n & 1) << 3)) + static_cast<size_t>(e.width) * (j + ((n & 2) >> 1));
            p.stride = 2 * e.width;
        } else {
            p.offset = static_cast<size_t>(i + ((n & 1) << 3)) + static_cast<size_t>(e.width2) * (j + ((n & 2) << 2));
            p.stride = e.width2;
        }
        // The bottom field begins on the second line of the frame.
        if (e.pict_struct == BOTTOM_FIELD) p.offset += e.width;
    } else {
        p.cc = (n & 1) + 1;
        const int i1 = e.chroma_format == 3 ? i : i >> 1;
        const int j1 = e.chroma_format != 1 ? j : j >> 1;
        // In 4:2:0 a macroblock has a single 8 x 8 block per chroma component, which stays in
        // frame order whatever dctType says.
        if (e.pict_struct == FRAME_PICTURE && dctType && e.chroma_format != 1) {
            p.offset = static_cast<size_t>(i1 + (n & 8)) + static_cast<size_t>(e.chrom_width) * (j1 + ((n & 2) >> 1));
            p.stride = 2 * e.chrom_width;
        } else {
            p.offset = static_cast<size_t>(i1 + (n & 8)) + static_cast<size_t>(e.chrom_width2) * (j1 + ((n & 2) << 2));
            p.stride = e.chrom_width2;
        }
        if (e.pict_struct == BOTTOM_FIELD) p.offset += e.chrom_width;
    }
    return p;
}

}  // namespace

// Sets dct_type from the luma error alone, by correlating the even lines of each macroblock with
// the odd ones. It must run before Transform, which places its blocks by dct_type.
void MpegEncoder::EstimateDctType(const uint8_t* pred, const uint8_t* cur) {
    int k = 0;
    for (int j = 0; j < height2; j += 16) {
        for (int i = 0; i < width; i += 16, ++k) {
            MbInfo& mb = mbinfo[k];
            if (frame_pred_dct || pict_struct != FRAME_PICTURE) {
                mb.dct_type = 0;
                continue;
            }
            int64_t s0 = 0, s1 = 0, sq0 = 0, sq1 = 0, s01 = 0;
            for (int m = 0; m < 8; ++m) {
                const size_t r0 = static_cast<size_t>(width) * (j + 2 * m) + i;
                const size_t r1 = r0 + width;
                for (int n = 0; n < 16; ++n) {
                    const int p0 = cur[r0 + n] - pred[r0 + n];
                    const int p1 = cur[r1 + n] - pred[r1 + n];
                    s0 += p0;
                    sq0 += p0 * p0;
                    s1 += p1;
                    sq1 += p1 * p1;
                    s01 += p0 * p1;
                }
            }
            const double d = (sq0 - (s0 * s0) / 128.0) * (sq1 - (s1 * s1) / 128.0);
            if (d > 0.0) {
                // Correlation coefficient of the two fields over 128 samples each. Equal errors
                // give 1 and choose frame DCT (0); opposite errors give -1 and choose field DCT
                // (1).
                const double r = (s01 - (s0 * s1) / 128.0) / std::sqrt(d);
                mb.dct_type = r > 0.5 ? 0 : 1;
            } else {
                // A field with constant error has no variance to divide by; this includes a
                // perfect prediction, which also gets field DCT.
                mb.dct_type = 1;
            }
        }
    }
}

void MpegEncoder::Transform(uint8_t* const pred[3], uint8_t* const cur[3]) {
    int k = 0;
    for (int j = 0; j < height2; j += 16) {
        for (int i = 0; i < width; i += 16, ++k) {
            for (int n = 0; n < block_count; ++n) {
                const BlockPlace p = PlaceBlock(*this, n, i, j, mbinfo[k].dct_type);
                // Blocks lie in macroblock order, 64 values each: with block_count 6, block 1 of
                // macroblock 2 starts at (2 * 6 + 1) * 64 = 832.
                int16_t* blk = &blocks[(static_cast<size_t>(k) * block_count + n) * 64];
                const uint8_t* c = cur[p.cc] + p.offset;
                const uint8_t* q = pred[p.cc] + p.offset;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        blk[8 * y + x] = static_cast<int16_t>(c[y * p.stride + x] - q[y * p.stride + x]);
                ForwardDct(blk);
            }
        }
    }
}

// Works in place on blocks, so the coefficients are replaced by the decoded error. dct_type must
// still be what Transform used, or the error lands on the wrong lines.
void MpegEncoder::InverseTransform(uint8_t* const pred[3], uint8_t* const rec[3]) {
    const dsp::MpegBlockFn addBlock = dsp::Kernels().mpegAddBlock;  // clamp(prediction + error)
    int k = 0;
    for (int j = 0; j < height2; j += 16) {
        for (int i = 0; i < width; i += 16, ++k) {
            for (int n = 0; n < block_count; ++n) {
                const BlockPlace p = PlaceBlock(*this, n, i, j, mbinfo[k].dct_type);
                int16_t* blk = &blocks[(static_cast<size_t>(k) * block_count + n) * 64];
                InverseDct(blk);
                const uint8_t* q = pred[p.cc] + p.offset;
                uint8_t* r = rec[p.cc] + p.offset;
                // addBlock adds to what r already holds, so the prediction has to be there first.
                for (int y = 0; y < 8; ++y) std::memcpy(r + y * p.stride, q + y * p.stride, 8);
                addBlock(r, p.stride, blk);
            }
        }
    }
}

void MpegEncoder::ForwardDct(int16_t* blk) const {
    // Every output is summed over k in the order of the textbook form
    // (from 0.0, k = 0 .. 7); only independent outputs share vector lanes,
    // so the doubles are the same to the last bit.
    DctRow tmp[8];
    // The first pass transforms the rows into tmp, the second the columns back into blk. Since tmp
    // is complete before blk is written, the transform can run in place.
    for (int i = 0; i < 8; ++i) {
        DctRow acc = {};
        for (int k = 0; k < 8; ++k) acc += dct_ct_[k] * static_cast<double>(blk[8 * i + k]);
        tmp[i] = acc;
    }
    for (int i = 0; i < 8; ++i) {
        DctRow acc = {};
        for (int k = 0; k < 8; ++k) acc += dct_c_[i][k] * tmp[k];
        // floor(v) for |v| < 2^31 without the library call.
        const DctRow v = acc + 0.499999;
        for (int j = 0; j < 8; ++j) {
            const int t = static_cast<int>(v[j]);
            // The cast truncates towards zero, so a negative fraction needs one less: -2.3 gives t
            // = -2, then -3. With the 0.499999 added above, an exact half goes down: 2.5 becomes 2
            // and -2.5 becomes -3.
            blk[8 * i + j] = static_cast<int16_t>(t - (t > v[j]));
        }
    }
}

void MpegEncoder::InverseDct(int16_t* blk) { ostrel::mpegdec::mpgdec_idct(blk); }

namespace {
int Saturate(int v) { return std::clamp(v, -2048, 2047); }
}  // namespace

// Returns 1 even when all levels are 0. The matrix entries from 1 on and mquant must be non-zero,
// as they are divisors.
int MpegEncoder::QuantizeIntra(const int16_t* src, int16_t* dst, int dcPrec, const uint8_t* matrix,
                               int mquant) const {
    const int x0 = src[0];
    const int d0 = 8 >> dcPrec;
    // DC ignores matrix and mquant; its step is 8, 4, 2 or 1 for dcPrec 0 to 3. Halves round away
    // from zero: with step 8, 20 gives 3 and -20 gives -3.
    dst[0] = static_cast<int16_t>(x0 >= 0 ? (x0 + (d0 >> 1)) / d0 : -(((d0 >> 1) - x0) / d0));
    const int limit = mpeg1 ? 255 : 2047;
    for (int i = 1; i < 64; ++i) {
        const int x = src[i];
        const int m = matrix[i];
        int y = (32 * std::abs(x) + (m >> 1)) / m;
        // Adding about 3/4 of mquant before dividing by twice mquant rounds up from roughly 5/8 of
        // a step. For x = 50, m = 16, mquant = 4: y is 100, then (100 + 3) / 8 = 12.
        y = (y + ((3 * mquant + 2) >> 2)) / (2 * mquant);
        y = std::min(y, limit);
        dst[i] = static_cast<int16_t>(x >= 0 ? y : -y);
    }
    return 1;
}

// Treats DC like the other coefficients and returns 0 when no level survives, with dst filled
// either way.
int MpegEncoder::QuantizeNonIntra(const int16_t* src, int16_t* dst, const uint8_t* matrix, int mquant) const {
    const int limit = mpeg1 ? 255 : 2047;
    // (n / m) / d is n / (m d) for whole numbers, so a level is 0 exactly
    // when n < m d. Most blocks of P and B pictures end there, found
    // without a division.
    const int d = 2 * mquant;
    int any = 0;
    for (int i = 0; i < 64; ++i) any |= 32 * std::abs(static_cast<int>(src[i])) + (matrix[i] >> 1) >= matrix[i] * d;
    if (!any) {
        std::memset(dst, 0, 64 * sizeof(int16_t));
        return 0;
    }
    int nonZero = 0;
    for (int i = 0; i < 64; ++i) {
        const int x = src[i];
        const int m = matrix[i];
        // Only the matrix division is rounded, which leaves a wide zone around zero. With m = 16
        // and mquant = 4, md is 128: x = 3 gives n = 104 and level 0, x = 7 gives 232 and level 1.
        const int n = 32 * std::abs(x) + (m >> 1), md = m * d;
        int y = n < md ? 0 : n / md;
        y = std::min(y, limit);
        dst[i] = static_cast<int16_t>(x >= 0 ? y : -y);
        nonZero |= y;
    }
    return nonZero != 0;
}

void MpegEncoder::DequantizeIntra(const int16_t* src, int16_t* dst, int dcPrec, const uint8_t* matrix,
                                  int mquant) const {
    // Multiplies by the same step QuantizeIntra divided by, so level 3 at dcPrec 0 returns as 24.
    int sum = dst[0] = static_cast<int16_t>(src[0] * (1 << (3 - dcPrec)));
    for (int i = 1; i < 64; ++i) {
        int val = (src[i] * matrix[i] * mquant) / 16;
        // MPEG-1 keeps non-zero AC values odd by moving even ones a step towards zero: level 12
        // with m = 16 and mquant = 4 gives 48, then 47.
        if (mpeg1 && (val & 1) == 0 && val != 0) val += val > 0 ? -1 : 1;
        sum += dst[i] = static_cast<int16_t>(Saturate(val));
    }
    // MPEG-2 instead makes the sum of the block odd by flipping the lowest bit of the last
    // coefficient. The sum must therefore be taken over the saturated values.
    if (!mpeg1 && (sum & 1) == 0) dst[63] ^= 1;
}

void MpegEncoder::DequantizeNonIntra(const int16_t* src, int16_t* dst, const uint8_t* matrix, int mquant) const {
    int sum = 0;
    for (int i = 0; i < 64; ++i) {
        int val = src[i];
        if (val != 0) {
            // Rebuilds half a step beyond the level, away from zero: level 1 with m = 16 and
            // mquant = 4 gives 3 * 64 / 32 = 6. Level 0 skips this and stays 0.
            val = ((2 * val + (val > 0 ? 1 : -1)) * matrix[i] * mquant) / 32;
            if (mpeg1 && (val & 1) == 0 && val != 0) val += val > 0 ? -1 : 1;
        }
        sum += dst[i] = static_cast<int16_t>(Saturate(val));
    }
    // An all-zero block has an even sum too, so outside MPEG-1 it comes out with dst[63] = 1.
    if (!mpeg1 && (sum & 1) == 0) dst[63] ^= 1;
}

}  // namespace ostrel::mpegenc
