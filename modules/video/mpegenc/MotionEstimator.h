#pragma once
// MotionEstimator: fills the macroblock table of each P and B picture with
// the coding decisions (intra or inter, prediction direction, motion type,
// vectors, field selects, dual-prime deltas).
//
// For now every search result is the macroblock's own position (a zero
// vector in each candidate reference field or frame); the decisions between
// the candidates are the full ones, so every prediction and coding path of
// the encoder runs. The block searches replace the zero positions later.
#include <cstdint>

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

private:
    struct Distance {
        int sad = 0;
        int sse = 0;
    };
    // Luma distance between the source and the candidate's prediction over
    // `rows` rows of 16 from (i, row0) at `stride` (plane offset `base`).
    Distance Measure(const MbInfo& candidate, int i, int j, size_t base, int stride, int row0, int rows);
    Distance Frame(const MbInfo& c, int i, int j) { return Measure(c, i, j, 0, width_, j, 16); }
    Distance FrameField(const MbInfo& c, int i, int j, int field) {
        return Measure(c, i, j, static_cast<size_t>(field) * width_, 2 * width_, j / 2, 8);
    }
    int Variance16(const uint8_t* p, int lx) const;

    void FrameMacroblock(int i, int j, MbInfo& mb);
    void FieldMacroblock(int i, int j, MbInfo& mb);

    MpegEncoder& enc_;
    int height_ = 0, width_ = 0, height2_ = 0, width2_ = 0, mbWidth_ = 0, mbHeight_ = 0;
    int pictStruct_ = FRAME_PICTURE, pictType_ = I_TYPE, M_ = 1, framePredDct_ = 1, topFirst_ = 0;

    // Of the current EstimatePicture.
    const uint8_t* cur_ = nullptr;
    uint8_t* const* past_ = nullptr;
    uint8_t* const* future_ = nullptr;
    uint8_t* const* curRec_ = nullptr;
    uint8_t* const* scratch_ = nullptr;
    int secondField_ = 0;
    int ipFlag_ = 0;
};

}  // namespace ostrel::mpegenc
