#pragma once
// The kernels that decide the speed of the JPEG and MPEG coders, one typed
// function-pointer table per processor level. The plain C table is the
// reference and the fallback; the SSE2 and AVX2 tables give the same output
// bit for bit. Kernels() picks the best table the processor supports once;
// OSTREL_DSP_FORCE_C=1 in the environment keeps the C table.
#include <cstddef>
#include <cstdint>

namespace ostrel::dsp {

// Quantisation by multiplication: for divisor d (>= 2) and dividend
// n = |c| + d/2 < 2^16, (n * mult) >> 32 equals n / d. Divisors of 2^16 and
// more give 0 for every admissible |c| < 2^15, so their mult is 0.
struct QuantDivisors {
    uint32_t divisor[64];
    uint32_t mult[64];
    uint32_t half[64];
};
// d[k] >= 2 in natural order.
void MakeQuantDivisors(const int32_t divisors[64], QuantDivisors& out);

// JPEG: 8x8 integer forward DCT in place (samples -128..127 in, T.81
// coefficients with 3 fractional bits out).
using JpegForwardDctFn = void (*)(int32_t data[64]);
// c / d rounded to the nearest, halves away from zero, for |c| < 2^15;
// natural order in and out.
using JpegQuantizeFn = void (*)(const int32_t dct[64], const QuantDivisors& q, int16_t out[64]);

// JPEG encoder, one block: the 8x8 samples rows[r][col .. col + 7]
// (r = 0..7), level-shifted by 128, forward DCT, quantised as jpegQuantize
// does, out in zig-zag order.
using JpegForwardBlockFn = void (*)(const uint8_t* const* rows, ptrdiff_t col, const QuantDivisors& q,
                                    int16_t zigzag[64]);
// Bit k set where block[k] != 0.
using JpegNonzeroMaskFn = uint64_t (*)(const int16_t block[64]);

// A Huffman table for coding: entry[symbol] = (code << 8) | length, length
// 0 where the table has no code (nothing is written for such a symbol).
struct JpegHuffmanCodes {
    uint32_t entry[256];
};
// The entropy coder's output: the low `bits` bits of `buffer` are pending
// (oldest highest, 0..31 between calls); whole 32-bit words go to `next`
// with a 0 stuffed after every 0xFF. Bit 31 of `missing` is set once a
// symbol without a code was met, so the caller can refuse the output.
struct JpegBitWriter {
    uint64_t buffer;
    int32_t bits;
    uint8_t* next;
    uint32_t missing = 0;
};
// Room a block may need at `next`: the bits pending before it, 64 symbols
// of at most 31 bits, four runs of 16 zeros and the end of block, every
// byte stuffed, and the 4 bytes a word store may write past the data.
inline constexpr int kJpegBlockMaxBytes = 2 * ((31 + 64 * 31 + 4 * 16 + 16 + 7) / 8) + 4;
// One block in zig-zag order, Huffman-coded: the DC difference
// block[0] - lastDc (its category capped at 15, as every value's), then the
// AC coefficients as zero runs, runs of 16 zeros and the end of block.
using JpegHuffmanBlockFn = void (*)(const int16_t block[64], int32_t lastDc, const JpegHuffmanCodes& dc,
                                    const JpegHuffmanCodes& ac, JpegBitWriter& writer);

// Picture samples from floats: the low 8 bits of each value truncated toward
// zero; values no 32-bit integer holds (and NaN) give 0.
using FloatToSamplesFn = void (*)(const float* in, uint8_t* out, size_t count);

// JPEG: 8x8 integer inverse DCT of dequantised coefficients (any 16-bit
// values) into samples, level-shifted by 128 and clamped to 0..255.
using JpegInverseDctFn = void (*)(const int16_t coef[64], uint8_t* out, ptrdiff_t stride);

// MPEG: the integer inverse DCT both the decoder and the encoder use, in
// place; outputs clamped to -256..255.
using MpegIdctFn = void (*)(int16_t block[64]);
// w x h prediction from src into dst (put) or averaged with dst, rounding
// up; hx/hy select the half-sample positions (src then needs w+hx columns,
// h+hy rows).
using MpegPredictFn = void (*)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int w,
                               int h);
// dst = clamp(dst + block) for add, clamp(block + 128) for put; 8x8.
using MpegBlockFn = void (*)(uint8_t* dst, ptrdiff_t stride, const int16_t block[64]);
// Sum of absolute differences of two 16x16 areas.
using Sad16Fn = uint32_t (*)(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride);
// The same for w x h areas, w 4, 8 or 16 (the levels of a pyramid search),
// any h >= 0.
using SadBlockFn = uint32_t (*)(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int w,
                                int h);
// out[x] = the w x h SAD of a + x against b for x = 0 .. count - 1: one row
// of search candidates.
using SadRowFn = void (*)(const uint8_t* a, ptrdiff_t aStride, const uint8_t* b, ptrdiff_t bStride, int w, int h,
                          int count, uint32_t* out);

struct CodecKernels {
    const char* name;
    JpegForwardDctFn jpegForwardDct;
    JpegQuantizeFn jpegQuantize;
    JpegForwardBlockFn jpegForwardBlock;
    JpegNonzeroMaskFn jpegNonzeroMask;
    JpegHuffmanBlockFn jpegHuffmanBlock;
    FloatToSamplesFn floatToSamples;
    JpegInverseDctFn jpegInverseDct;
    MpegIdctFn mpegIdct;
    MpegPredictFn mpegPut[4];      // index hx + 2 * hy
    MpegPredictFn mpegAverage[4];  // index hx + 2 * hy
    MpegBlockFn mpegAddBlock;
    MpegBlockFn mpegPutBlock;
    Sad16Fn sad16;
    SadBlockFn sadBlock;
    SadRowFn sadRow;
};

// The reference JPEG inverse DCT (the SSE2 table uses it too).
void JpegInverseDctReference(const int16_t coef[64], uint8_t* out, ptrdiff_t stride);

// The reference MPEG inverse DCT's two passes: one row, one column (8 apart).
void MpegIdctRow(int16_t* row);
void MpegIdctColumn(int16_t* column);

// The table chosen for this process: ChooseKernels with the value of
// OSTREL_DSP_FORCE_C, once.
const CodecKernels& Kernels();
// The reference when `forceC` is set and not "0", else the best table the
// processor runs.
const CodecKernels& ChooseKernels(const char* forceC);

// Every table, reference first, and whether the processor runs it (tests).
struct KernelLevel {
    const CodecKernels* kernels;
    bool supported;
};
inline constexpr int kKernelLevelCount = 3;
const KernelLevel* KernelLevels();

// The tables themselves, each defined in its own source file.
const CodecKernels& ReferenceKernels();
const CodecKernels& Sse2Kernels();
const CodecKernels& Avx2Kernels();
bool Sse2Built();
bool Avx2Built();

}  // namespace ostrel::dsp
