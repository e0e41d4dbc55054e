#pragma once
// The fixed tables of MPEG-1/2 video: scans, default matrices, the
// non-linear quantiser scale and the variable-length codes, the latter as
// lookup tables indexed by the next bits of the stream.
#include <cstdint>

namespace ostrel::mpegdec {

extern const uint8_t kZigZag[64];         // scan position -> raster index
extern const uint8_t kAlternateScan[64];  // scan position -> raster index
extern const uint8_t kDefaultIntraMatrix[64];  // raster order
extern const uint8_t kNonLinearQuantiserScale[32];

// One entry of a lookup table: the decoded value and the code's length in
// bits; length 0 marks a code that is not in the table.
struct VlcEntry {
    int16_t value;
    uint8_t length;
};

// A DCT coefficient code: run and level (level 0 with run kDctEob or
// kDctEscape marks end of block and escape), code length without the sign.
struct DctEntry {
    uint8_t run;
    uint8_t level;
    uint8_t length;
};
// A coefficient code and its sign by the next 11 bits at once: for codes
// of up to 10 bits and end of block. `length` counts the sign bit; 0 marks
// a code to be read by the short and long tables (escape, longer codes).
struct DctFastEntry {
    uint8_t run;  // or kDctEob
    uint8_t level;
    uint8_t length;
    uint8_t negative;
};
constexpr uint8_t kDctEob = 64;
constexpr uint8_t kDctEscape = 65;

// Value tables, built once on first use.
struct MpegVlcTables {
    VlcEntry addressIncrement[2048];  // 11 bits; 34 escape, 35 stuffing
    VlcEntry mbTypeI[4];              // 2 bits
    VlcEntry mbTypeP[64];             // 6 bits
    VlcEntry mbTypeB[64];             // 6 bits
    VlcEntry codedBlockPattern[512];  // 9 bits
    VlcEntry motionCode[2048];        // 11 bits, with the sign
    VlcEntry dcSizeLuma[512];         // 9 bits
    VlcEntry dcSizeChroma[1024];      // 10 bits
    // Coefficients: codes of up to 10 bits by the next 10 bits; longer
    // codes (all beginning with seven zeros) by the next 16 bits (< 512).
    DctEntry dctZeroShort[1024];
    DctEntry dctZeroLong[512];
    DctEntry dctOneShort[1024];
    DctEntry dctOneLong[512];
    DctFastEntry dctZeroFast[2048];
    DctFastEntry dctOneFast[2048];
};
MpegVlcTables BuildVlcTables();
// Inline: asked for per block and per macroblock.
inline const MpegVlcTables& VlcTables() {
    static const MpegVlcTables tables = BuildVlcTables();
    return tables;
}

// Macroblock type flags.
constexpr int kMbQuant = 1;
constexpr int kMbForward = 2;
constexpr int kMbBackward = 4;
constexpr int kMbPattern = 8;
constexpr int kMbIntra = 16;

// Kinds of messages that a damaged stream could repeat: the first of each
// kind in a pass is shown in a box, the others go to standard error.
constexpr int kReportOddFields = 1;
constexpr int kReportMotionType = 2;
constexpr int kReportDataPartitioning = 4;
constexpr int kReportPictureScalability = 8;
constexpr int kReportPictureType = 16;

}  // namespace ostrel::mpegdec
