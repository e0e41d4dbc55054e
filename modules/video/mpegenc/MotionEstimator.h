#pragma once
// MotionEstimator: fills the macroblock table of each P and B picture with
// the coding decisions (intra or inter, prediction direction, motion type,
// vectors, field selects, dual-prime deltas).
//
// Frame pictures first search the whole picture once per reference and
// parity combination (a three-level pyramid on the source pictures, then a
// half-pel refinement on the reconstructions) and keep each macroblock's
// best position; the per-macroblock pass then decides between the
// candidates. Field pictures search each macroblock with a spiral full
// search instead.
#include <cstdint>
#include <vector>

#include "modules/video/mpegenc/MpegEncoder.h"

namespace ostrel::mpegenc {

class MotionEstimator {
public:
    explicit MotionEstimator(MpegEncoder& encoder) : enc_(encoder) {}

    void SetPicture(int height, int width, int height2, int width2, int mbWidth, int mbHeight, int pictStruct,
                    int pictType, int M, int framePredDct, int topFirst);

    // Source luma of the past and future references (the integer search)
    // and of the current picture, the reconstructed references (past,
    // future, the current frame for second fields; the half-pel search and
    // the decisions), a prediction store to measure candidates in, and the
    // search widths; fills mbi (raster order).
    void EstimatePicture(const uint8_t* pastOrg, const uint8_t* futureOrg, const uint8_t* cur,
                         uint8_t* const pastRec[3], uint8_t* const futureRec[3], uint8_t* const curRec[3],
                         uint8_t* const scratch[3], int sxf, int syf, int sxb, int syb, MbInfo* mbi, int secondField,
                         int ipFlag);

    // A best match: absolute half-pel position of the block's top-left
    // corner and its distance.
    struct Match {
        int x = 0, y = 0, d = 0;
    };

    // --- Search building blocks (public for the tests) ---
    // [1 2 1] x [1 2 1] / 16 low-pass and 2:1 subsampling of a
    // height x width image at stride lx into a packed one.
    static void Decimate2(const uint8_t* src, uint8_t* dst, int height, int width, int lx);
    // Full-pel SAD search of the w x h block at (bx, by) of cur over
    // x0..x1, y0..y1 of ref (both at stride lx), raster order, first best
    // kept; an empty range gives (0, 0).
    static Match BlockSearch(const uint8_t* ref, const uint8_t* cur, int w, int h, int bx, int by, int x0, int x1,
                             int y0, int y1, int lx);
    // The same in half-pel units on a reconstructed reference (w, h <= 16).
    static Match HalfPelSearch(const uint8_t* ref, const uint8_t* cur, int w, int h, int bx, int by, int x0, int x1,
                               int y0, int y1, int lx);
    // Best match of every w x h block of a height x width picture; the
    // integer levels on orgRef, the half-pel level on recRef. Results in
    // raster order of the blocks (rows x cols).
    static void PyramidSearch(const uint8_t* orgRef, const uint8_t* recRef, const uint8_t* cur, Match* out, int sx,
                              int sy, int height, int width, int w, int h, int lx, int rows, int cols);
    // Spiral full search of the 16 x h block at (i, j) within +-sx, +-sy
    // (clipped to the width x height picture at stride lx) on orgRef, then
    // the 3 x 3 half-pel refinement on recRef.
    static Match FullSearch(const uint8_t* orgRef, const uint8_t* recRef, const uint8_t* cur, int i, int j, int sx,
                            int sy, int h, int width, int height, int lx);
    // Sum of absolute differences of a 16 x h block (h <= 16); p1 is
    // interpolated by the half-pel flags. The full-pel case stops after the
    // row that reaches limit.
    static int SadDistance(const uint8_t* p1, const uint8_t* p2, int lx, int hx, int hy, int h, int limit);

private:
    // Half- and quarter-size images of one picture (or field), packed.
    struct Pyramid {
        std::vector<uint8_t> half, quarter;
    };
    static void BuildPyramid(const uint8_t* src, int height, int width, int lx, Pyramid& p);
    // PyramidSearch on pyramids already built.
    static void SearchPyramid(const Pyramid& refPyramid, const Pyramid& curPyramid, const uint8_t* orgRef,
                              const uint8_t* recRef, const uint8_t* cur, Match* out, int sx, int sy, int height,
                              int width, int w, int h, int lx, int rows, int cols);

    struct Distance {
        int sad = 0;
        int sse = 0;
    };
    // Luma distance between the source and the candidate's prediction over
    // `rows` rows of 16 from (i, row0) at `stride` (plane offset `base`).
    Distance Measure(const MbInfo& candidate, int i, int j, size_t base, int stride, int row0, int rows);
    Distance Frame(const MbInfo& c, int i, int j) { return Measure(c, i, j, 0, width_, j, 16); }
    int Variance16(const uint8_t* p, int lx) const;

    void FrameMacroblock(int i, int j, int k, MbInfo& mb);
    void FieldMacroblock(int i, int j, MbInfo& mb);

    // Frame-picture search results: [0] forward frame, [1] backward frame,
    // [2 + 4 s + 2 cp + rp] field searches of direction s (0 forward),
    // current parity cp and reference parity rp.
    static int FieldSearch(int s, int refParity, int curParity) { return 2 + 4 * s + 2 * curParity + refParity; }
    std::vector<Match> results_[10];
    // Kept between pictures: the current picture's pyramids (frame, then
    // top and bottom field) and one reference's.
    Pyramid curPyramid_[3], refPyramid_[3];

    MpegEncoder& enc_;
    int height_ = 0, width_ = 0, height2_ = 0, width2_ = 0, mbWidth_ = 0, mbHeight_ = 0;
    int pictStruct_ = FRAME_PICTURE, pictType_ = I_TYPE, M_ = 1, framePredDct_ = 1, topFirst_ = 0;

    // Of the current EstimatePicture.
    const uint8_t* pastOrg_ = nullptr;
    const uint8_t* futureOrg_ = nullptr;
    const uint8_t* cur_ = nullptr;
    uint8_t* const* past_ = nullptr;
    uint8_t* const* future_ = nullptr;
    uint8_t* const* curRec_ = nullptr;
    uint8_t* const* scratch_ = nullptr;
    int sxf_ = 0, syf_ = 0, sxb_ = 0, syb_ = 0;
    int secondField_ = 0;
    int ipFlag_ = 0;
};

}  // namespace ostrel::mpegenc
