#pragma once
// The fixed tables of CAVLC macroblock syntax: variable-length codes of the
// coefficient tokens, total zeros and zero runs as direct lookup tables,
// coded-block-pattern maps, scans and dequantisation factors.
#include <cstdint>

#include "BitReader.h"

namespace h264an {

// A prefix code looked up in two steps: the next rootBits bits index the
// root table; codes longer than that continue in a sub-table indexed by
// the bits after them. Entries: 0 for a bit pattern that starts no code,
// (code length << 8) | value for a code, kSubTable | (sub-table bits << 24)
// | offset of the sub-table for a longer code. Tables stay small enough
// to live in the first-level cache.
struct VlcTable {
    static constexpr uint32_t kSubTable = 0x80000000u;
    int rootBits = 0;
    const uint32_t* lut = nullptr;
    // The entry of the code the next 16 bits start: (length << 8) | value,
    // 0 for a pattern that is no code. Codes are at most 16 bits long: one
    // look at the next 16 serves both steps.
    uint32_t Entry(uint32_t next16) const {
        const uint32_t e = lut[next16 >> (16 - rootBits)];
        if (!(e & kSubTable)) return e;
        const int sub = int((e >> 24) & 0x7f);
        return lut[(e & 0xffffffu) + ((next16 >> (16 - rootBits - sub)) & ((1u << sub) - 1))];
    }
    // The value of the next code; throws AnalysisError on a pattern that is no code.
    int Read(BitReader& bits) const {
        const uint32_t e = Entry(bits.Peek(16));
        if (e == 0) ThrowAnalysisError("no such variable-length code");
        bits.Skip(int(e >> 8));
        return int(e & 0xff);
    }
};

// coeff_token: value = TotalCoeff * 4 + TrailingOnes. Index 0..2 by nC
// (0-1, 2-3, 4-7), 3 is the chroma DC table (nC -1). nC >= 8 is a fixed 6-bit code.
const VlcTable& CoeffTokenTable(int index);
// total_zeros for a 4x4 block (tzVlcIndex 1..15) and for chroma DC 2x2 (1..3).
const VlcTable& TotalZerosTable(int tzVlcIndex);
const VlcTable& ChromaDcTotalZerosTable(int tzVlcIndex);
// run_before by zerosLeft (1..6, and 7 for more than six).
const VlcTable& RunBeforeTable(int zerosLeft);

// coded_block_pattern from its ue(v) code number (0..47), 4:2:0.
extern const uint8_t kIntraCbp[48];
extern const uint8_t kInterCbp[48];

// Zigzag scans (frame macroblocks) to raster positions.
extern const uint8_t kZigzag4x4[16];
extern const uint8_t kZigzag8x8[64];

// Default scaling lists in zigzag order.
extern const uint8_t kDefault4x4Intra[16], kDefault4x4Inter[16];
extern const uint8_t kDefault8x8Intra[64], kDefault8x8Inter[64];

// The normalisation of LevelScale by qP % 6 and raster position.
int NormAdjust4x4(int m, int pos);
int NormAdjust8x8(int m, int pos);

// QPc from qPi (0..51).
int ChromaQp(int qpi);

// The raw tables, for their own checks (prefix-free codes).
struct VlcSource {
    const uint8_t* len;
    const uint8_t* code;
    int count;
};
VlcSource CoeffTokenSource(int index);
VlcSource TotalZerosSource(int tzVlcIndex);
VlcSource ChromaDcTotalZerosSource(int tzVlcIndex);
VlcSource RunBeforeSource(int zerosLeft);

}  // namespace h264an
