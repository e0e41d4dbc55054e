#pragma once
// The codebook image: one float plane that carries the codebooks of a range
// of rates. Row 0 starts with the header (H, V, min, max); the codevectors
// follow rate by rate in bands of V rows, walked by VqLayoutWalk. The writer
// and every reader use the same walk, so they always agree.
#include <cstdint>
#include <string>

#include "imaging/LumImage.h"

inline constexpr int kVqMinRate = 1;
inline constexpr int kVqMaxRate = 12;
inline constexpr int kVqHeaderSamples = 4;

// The four header values, each truncated toward zero.
struct VqHeader {
    int width = 0;    // H: samples per vector row
    int height = 0;   // V: vector rows
    int minRate = 0;
    int maxRate = 0;
};

// Codebook image size for (H, V, min, max), from the width and height
// rules; false (sizes 0) when H or V is below 1 or the rates are not
// 1 <= min <= max <= 12.
bool VqCodebookSize(const VqHeader& header, int64_t* rows, int64_t* cols);

// The header of a codebook image; false when it has fewer than four
// samples in its first row. Values beyond any sensible size are clamped,
// so the truncation never overflows.
bool VqReadHeader(const LumImage& codebook, VqHeader* header);

// Empty when the codebook image can be read safely: a float plane whose
// header gives H, V >= 1, rates 1 <= min <= max <= 12, and whose size is
// exactly what the layout needs for them. Otherwise the reason, for the
// user.
std::string VqCodebookProblem(const LumImage& codebook);

// The position of each codevector in turn. Starts at (0, 4), right of the
// header; after each codevector it moves H columns on, to a new band when
// the next one would not fit; each rate after the first begins a new band.
class VqLayoutWalk {
public:
    VqLayoutWalk(int vectorWidth, int vectorHeight, int64_t cols);
    int64_t Row() const { return row_; }
    int64_t Col() const { return col_; }
    void NextVector();
    void EndRate();
    // Walks a whole rate of 2^rate codevectors without touching them.
    void SkipRate(int rate);

private:
    int64_t h_, v_, cols_;
    int64_t row_ = 0, col_ = kVqHeaderSamples;
};

// Copies codevector `vector` (V x H samples, row by row) into the codebook
// image at the walk's position, or out of it.
void VqPutVector(LumImage& codebook, const VqLayoutWalk& at, int h, int v, const float* vector);
void VqGetVector(const LumImage& codebook, const VqLayoutWalk& at, int h, int v, float* vector);
