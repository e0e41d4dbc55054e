// The integer inverse DCT lives with the codec kernels (toolkit/dsp), shared
// with the encoder: a separable row and column pass with 11-bit cosine
// constants (W_k = 2048 sqrt 2 cos(k pi / 16)) and 181/256 for 1/sqrt 2.
#include <algorithm>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegdec {

void idct_row(int16_t* x) { dsp::MpegIdctRow(x); }

void idct_col(int16_t* y) { dsp::MpegIdctColumn(y); }

void mpgdec_idct(int16_t* block) { dsp::Kernels().mpegIdct(block); }

namespace {

// The column pass of a column whose only non-zero input is the first: the
// reference kernel's own short cut.
inline int16_t ColumnOfDc(int v) { return static_cast<int16_t>(std::clamp((v + 32) >> 6, -256, 255)); }

}  // namespace

// These follow the reference kernel step by step: a row or column whose
// inputs past the first are zero takes its short cut, so only the one row or
// column with more than a first input needs its butterfly.
bool mpgdec_sparse_idct(int16_t* block, uint64_t mask) {
    constexpr uint64_t kFirstRow = 0xFF;
    constexpr uint64_t kFirstColumn = 0x0101010101010101ull;
    if ((mask & ~uint64_t{1}) == 0) {
        // Row pass: the DC times 8, the other rows stay zero; then each
        // column holds only its first input.
        const int16_t v = ColumnOfDc(static_cast<int16_t>(block[0] * 8));
        std::fill(block, block + 64, v);
        return true;
    }
    if ((mask & ~kFirstRow) == 0) {
        dsp::MpegIdctRow(block);  // the other rows stay zero
        for (int c = 0; c < 8; ++c) {
            const int16_t v = ColumnOfDc(block[c]);
            for (int r = 0; r < 8; ++r) block[8 * r + c] = v;
        }
        return true;
    }
    if ((mask & ~kFirstColumn) == 0) {
        // Each row holds only its first input: eight equal values, so every
        // column is the first one.
        for (int r = 0; r < 8; ++r) block[8 * r] = static_cast<int16_t>(block[8 * r] * 8);
        dsp::MpegIdctColumn(block);
        for (int r = 0; r < 8; ++r) std::fill(block + 8 * r + 1, block + 8 * r + 8, block[8 * r]);
        return true;
    }
    return false;
}

}  // namespace ostrel::mpegdec
