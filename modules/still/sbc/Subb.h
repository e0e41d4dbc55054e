#pragma once
// Subb: a subband image. One picture-sized plane per component whose area is
// tiled by subbands, with per-component tables of each subband's rows,
// columns and plane offset, the split counts of the decomposition that made
// it, and the mean and variance of the picture before decomposition.
// Sample (i, j) of subband k lies at subbOffsets[c][k] + i * ncol + j.
#include <cstdint>

// Kinds of decomposition.
inline constexpr int SUBB_WHOLE = 0;  // one subband covering the picture
inline constexpr int SUBB_QMF = 1;    // QMF tree (SbcSplitModHigh)
inline constexpr int SUBB_DCT = 7;    // block-DCT layout (SbcSplitDct)

inline constexpr int kSubbSplitCapacity = 8;   // entries of a split table
inline constexpr int kSubbBandCapacity = 256;  // entries of a subband table
inline constexpr int kSubbNameLength = 120;

struct Subb {
    int32_t kind = SUBB_WHOLE;
    int32_t seqType = 1;         // 1 one component, 2 and 3 three (as LumImage)
    int32_t representation = 2;  // buffer type of the planes
    void* plane[3] = {nullptr, nullptr, nullptr};
    int32_t nrow = 0;
    int32_t ncol = 0;
    int32_t offset = 0;
    // Per component:
    int32_t* levels = nullptr;        // stages recorded
    int32_t** splits = nullptr;       // QMF: subbands split per stage; DCT: block rows, block columns
    int32_t* nSubb = nullptr;         // subband count
    int32_t** subbRows = nullptr;
    int32_t** subbCols = nullptr;
    int32_t** subbOffsets = nullptr;
    float* mean = nullptr;
    float* variance = nullptr;
    char name[kSubbNameLength] = {};

    float* FloatPlane(int k = 0) const { return static_cast<float*>(plane[k]); }
};

// Components the record carries tables for: 1 for sequence type 1, else 3.
int SubbComponents(const Subb* s);

// A record of nrow x ncol with one subband per component covering its plane
// (columns halved for the chroma components of sequence type 2). Planes are
// made only when nrow * ncol > 0 and start zero-filled.
// Returns 0 on success. When memory runs out: "AllocSubb-Sorry not enough
// memory", nothing is left allocated, *out is null and 1 is returned. An
// unknown representation ("AllocSubb, Invalid representation type") or
// sequence type ("AllocSubb, Invalid sequence type") gives a record without
// planes and returns 1.
int AllocSubb(Subb** out, int nrow, int ncol, int representation, int seqType);

// Planes (by sequence type; another type shows "FreeSubb-Invalid subband
// type" and releases none), tables and record. Null is ignored.
void FreeSubb(Subb* s);

// Per-component table allocators. Each needs the record's component
// capacities already set (levels for the split tables, nSubb for the others)
// and returns the array of per-component tables, or null after releasing
// whatever it made.
int32_t** AllocSubbSplits(const Subb* s);
int32_t** AllocSubbRows(const Subb* s);
int32_t** AllocSubbCols(const Subb* s);
int32_t** AllocSubbOffsets(const Subb* s);
