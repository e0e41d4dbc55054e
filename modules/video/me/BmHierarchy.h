#pragma once
// Hierarchical block matching: levels of box-smoothed full-size frames
// (BmPyramid), the driver that runs a search from the coarsest grid to the
// finest, and the helpers it and the module use.
#include "imaging/LumImage.h"
#include "toolkit/VectorField.h"

// Search methods of the driver.
inline constexpr int kBmFullSearch = 0;
inline constexpr int kBmOneTimeSearch = 1;
inline constexpr int kBmNStepSearch = 2;

// `count` images of rows x cols; every level keeps the full frame size and
// differs from the frame only by its smoothing.
struct BmPyramid {
    int seqType = SEQ_LUM;
    int representation = FLOAT;
    int nrow = 0;
    int ncol = 0;
    int count = 0;
    LumImage** images = nullptr;
};

// 0 on success; 1 (nothing left allocated, *out null) after AllocImg's message.
int AllocBmPyramid(BmPyramid** out, int rows, int cols, int representation, int seqType, int count);
void FreeBmPyramid(BmPyramid* pyramid);  // null is ignored
LumImage** BmPyramidLevels(const BmPyramid* pyramid);

// Per-level parameters of BmHierBlockMatch, coarsest level first.
struct BmLevelParams {
    const int* range = nullptr;       // maximum displacement, or number of steps
    const int* block = nullptr;       // grid block side
    const int* window = nullptr;      // matching block side, centred on the grid block
    const int* image = nullptr;       // level image index in both pyramids
    const int* subsample = nullptr;
};

// Fills `out` (its grid is the finest level's) level by level. Each level's
// grid covers the frame, rounded up; a block starts from the vector of the
// coarser block that contains its top-left corner; final vectors are kept
// within +-margin. An invalid method gives its message and zero vectors.
void BmHierBlockMatch(const BmPyramid* current, const BmPyramid* previous, VF* out, int method, int levels,
                      const BmLevelParams& params, int margin);

// Destination of twice the source's rows and columns: copies, then
// interpolates odd columns and odd rows (means rounding toward zero).
void UpsampleVF(const VF* source, VF* destination);

// (2r + 1)^2 moving average; the r outermost rows and columns are copied.
void BoxSmoothImg(const LumImage* source, LumImage* destination, int radius);

// The distinct values in order of first appearance (table, *distinct) and
// each value's index in that table (codes). table has room for n.
void BuildValueTable(int n, const int* values, int* codes, int* distinct, int* table);
