#pragma once
// Block matching between a current and a previous grey frame: the three
// searches (full, one-at-a-time, N-step) and the two block criteria.
//
// Frames are single-plane FLOAT LumImages with a margin of w samples on
// every side; positions are in active-frame coordinates, (0, 0) being the
// top-left active sample. A vector (vx, vy) of the block at (x, y) says its
// match in the previous frame lies at (x + vx, y + vy). Fields are VFs with
// signed-byte planes (representation 0).
#include "imaging/LumImage.h"
#include "toolkit/VectorField.h"

// Criteria.
inline constexpr int kBmCriterionSAD = 0;  // mean absolute difference
inline constexpr int kBmCriterionSSD = 1;  // sum of squared differences

// The index a criterion writes when it chose no candidate.
inline constexpr int kBmNoCandidate = -2147483647 - 1;

// What every search takes besides its range.
struct BmSearchArgs {
    const LumImage* current = nullptr;
    const LumImage* previous = nullptr;
    VF* out = nullptr;             // grid step = its block width and height
    const VF* initial = nullptr;   // may be null: every initial vector (0, 0)
    int blockHeight = 0;           // the matching block
    int blockWidth = 0;
    int criterion = kBmCriterionSAD;
    int margin = 0;                // w
    int offsetX = 0;               // matching block starts at (x - offsetX, y - offsetY)
    int offsetY = 0;
    int subsample = 1;             // thinning of the matching block (SAD only)
};

// Full search over (2r + 1)^2 offsets.
void BmBruteForceSearch(const BmSearchArgs& args, int range);
// A horizontal pass of 2r + 1 offsets, then a vertical pass in the column
// of its best match.
void BmOneTimeSearch(const BmSearchArgs& args, int range);
// N steps of nine offsets with step sizes 2^(N-1) .. 1; reaches 2^N - 1.
void BmNStepSearch(const BmSearchArgs& args, int steps);

// Row tables of a frame with margin w: rows[y][x] for active coordinates,
// elements of the frame's representation (bytes, 32-bit integers, floats).
struct BmFrameView {
    const void* const* rows = nullptr;
    int representation = FLOAT;
    int margin = 0;
    int height = 0;  // H (active)
    int width = 0;   // W (active)
};

// A candidate list: n offsets (dx, dy); candidate i compares the current
// block at (xm, ym) with the previous block at (xp - dx, yp - dy).
struct BmCandidates {
    const signed char* dx = nullptr;
    const signed char* dy = nullptr;
    int count = 0;
};

// Best candidate by mean absolute difference (FLOAT frames only; another
// representation gives a message and kBmNoCandidate) over the sample pairs that lie
// inside both frames (margin included), thinned by `subsample`; the earliest
// of equal means wins. When no candidate has a pair, three messages and the
// centre candidate (count / 2).
int BmMinSAD(const BmFrameView& current, int xm, int ym, const BmFrameView& previous, int xp, int yp,
             int blockHeight, int blockWidth, const BmCandidates& list, int subsample);
// Best candidate by sum of squared differences (any representation) over
// the in-frame pairs,
// abandoning a candidate once its partial sum reaches the best. Candidates
// without a pair are passed over; with none at all the centre is taken.
int BmMinSSD(const BmFrameView& current, int xm, int ym, const BmFrameView& previous, int xp, int yp,
             int blockHeight, int blockWidth, const BmCandidates& list);
