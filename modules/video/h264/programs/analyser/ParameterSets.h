#pragma once
// Sequence and picture parameter sets as the analyser needs them, parsed
// with every value checked against its range.
#include <array>
#include <cstdint>
#include <string>

#include "BitReader.h"

namespace h264an {

struct ScalingLists {
    // Weights in raster order: 6 lists of 4x4 (Y, Cb, Cr intra; Y, Cb, Cr
    // inter), 2 of 8x8 (Y intra, Y inter).
    std::array<std::array<uint8_t, 16>, 6> w4{};
    std::array<std::array<uint8_t, 64>, 2> w8{};
    static ScalingLists Flat();
};

struct Sps {
    int id = 0, profile = 0;
    int chromaFormat = 1, bitDepthLuma = 8, bitDepthChroma = 8;
    bool transformBypass = false, separateColourPlane = false;
    bool scalingPresent = false;
    ScalingLists lists = ScalingLists::Flat();  // after fall-back rule A
    int log2MaxFrameNum = 4, pocType = 0, log2MaxPocLsb = 4;
    bool deltaPicOrderAlwaysZero = false;
    int maxRefFrames = 0;
    bool frameMbsOnly = true, mbaff = false, direct8x8Inference = true;
    int mbWidth = 0, mbHeight = 0;
    int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;  // in pixels
};

struct Pps {
    int id = 0, spsId = 0;
    bool cabac = false, bottomFieldPicOrderPresent = false;
    int sliceGroups = 1;
    int numRefIdxDefault[2] = {1, 1};
    bool weightedPred = false;
    int weightedBipred = 0;
    int initQp = 26;
    int chromaQpOffset[2] = {0, 0};
    bool deblockingControl = false, constrainedIntraPred = false, redundantPicCntPresent = false;
    bool transform8x8 = false;
    // The picture's own lists as sent (raw, zigzag order) and which were present.
    bool scalingPresent = false;
    bool listPresent[8] = {};
    bool useDefault[8] = {};
    std::array<std::array<uint8_t, 64>, 8> raw{};
    // The weights in force for an SPS (fall-back rules A and B).
    ScalingLists Lists(const Sps& sps) const;
};

// Both throw AnalysisError on a violation.
// With `limitSize`, a picture larger than the analyser takes is refused.
Sps ParseSps(BitReader& r, bool limitSize = true);
Pps ParsePps(BitReader& r, int chromaFormat);

}  // namespace h264an
