#pragma once
// What the decoder module's pages set (all off when the dialog opens), and
// the view windows a run opens.
#include <string>

namespace ostrel::h264dec {

// Bits-view overlay: one of none, block division, motion vectors.
enum class BitsOverlay { None, Division, Vectors };

struct H264DecOptions {
    bool intraShown = false;
    bool intraColoured = false;
    bool frameByFrame = false;
    bool vectorsShown = false;
    bool vectorsOverPicture = false;
    bool divisionShown = false;
    bool divisionOverPicture = false;
    bool bitsShown = false;
    BitsOverlay bitsOverlay = BitsOverlay::None;
    bool streamShown = false;
    bool save = false;
    std::string outputPath;     // the decoded sequence (save)
    std::string outputName;     // its file name alone, for the report
    std::string referencePath;  // empty: no reference
};

// View kinds; the run opens them in the order reference, stream, vectors,
// division, bits, legend.
enum ViewKind { kViewStream = 0, kViewVectors = 1, kViewDivision = 2, kViewBits = 3, kViewReference = 4, kViewLegend = 5 };

}  // namespace ostrel::h264dec
