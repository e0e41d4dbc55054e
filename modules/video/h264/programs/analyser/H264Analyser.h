#pragma once
// A syntax analyser of H.264 CAVLC and CABAC streams (progressive frames, 8-bit 4:2:0):
// it parses parameter sets, slice headers and the macroblock layer of I, P
// and B slices without reconstructing pixels, and gives per picture what
// the decoder module shows: macroblock and sub-block kinds, intra modes,
// bits per macroblock, per-4x4 motion vectors and the dequantised,
// inverse-transformed residual. The stream is untrusted: any syntax or
// semantic violation ends that slice's analysis and the picture is marked
// invalid with the reason; the analyser recovers at the next picture.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace h264an {

// Macroblock codes (MBTYPE) and sub-block codes (B8MODE) of the records.
enum MbCode { kMbSkipOrDirect = 0, kMb16x16 = 1, kMb16x8 = 2, kMb8x16 = 3, kMb8x8 = 8, kMbIntra4x4 = 9,
              kMbIntra16x16 = 10, kMbPcm = 14 };
enum SubCode { kSubDirect = 0, kSub8x8 = 4, kSub8x4 = 5, kSub4x8 = 6, kSub4x4 = 7 };

struct PictureRecords {
    bool valid = false;
    std::string error;  // why the picture is not valid
    int poc = 0;
    int idrEpoch = 0;      // counts IDR pictures and memory resets: POC restarts there
    int sliceType = 2;     // of the first slice: 0 P, 1 B, 2 I
    int width = 0, height = 0;       // after cropping
    int cropLeft = 0, cropTop = 0;
    int mbWidth = 0, mbHeight = 0;   // coded size in macroblocks
    // Per macroblock over the coded size (raster order).
    std::vector<int32_t> mbType, i16Mode, mbBits;
    std::vector<int32_t> b8Mode, b8PDir;  // four per macroblock
    std::vector<uint8_t> transform8x8;    // per macroblock: 1 when its residual used the 8x8 transform
    std::vector<uint8_t> chromaMode;      // intra_chroma_pred_mode of intra macroblocks, else 0; no record sends it
    // Per 4x4 block over the coded size, mbWidth * 4 per row.
    std::vector<int32_t> iMode, mv[4];  // MV0X, MV0Y, MV1X, MV1Y
    // The residual over the coded size (chroma half size each way); with
    // Analyser::SetResidualBytes, residualBytes holds it instead, as
    // residual + 128 clamped to 0..255, and residual stays empty.
    std::vector<int16_t> residual[3];
    std::vector<uint8_t> residualBytes[3];
    // Slice-data bits per slice (from the end of the header to the stop bit).
    std::vector<int64_t> sliceDataBits;
};

struct Sps;
struct Pps;
struct PictureState;
struct RefPicture;

class Analyser {
public:
    Analyser();
    ~Analyser();
    // One access unit (or any run of Annex B bytes); returns the pictures it
    // completes, the last one included (an access unit holds one picture).
    std::vector<PictureRecords> Feed(const uint8_t* data, size_t size);
    // Non-empty when the stream has a feature the analyser does not read
    // (fields or MBAFF, other chroma formats or bit depths): the
    // first such reason met.
    const std::string& Unsupported() const { return unsupported_; }
    // The residual of pictures begun from now on as bytes, as ldecod84
    // sends it: half the memory, and no conversion after.
    void SetResidualBytes(bool bytes) { residualBytes_ = bytes; }

private:
    void HandleNal(const uint8_t* nal, size_t size, std::vector<PictureRecords>& done);
    void FinishPicture(std::vector<PictureRecords>& done);
    void Slice(const std::vector<uint8_t>& rbsp, int nalType, int nalRefIdc, std::vector<PictureRecords>& done);
    // A motion field for a new picture: one no picture refers to any more, or a new one.
    std::shared_ptr<RefPicture> UnusedMotion();

    std::map<int, std::shared_ptr<Sps>> sps_;
    std::map<int, std::shared_ptr<Pps>> pps_;
    std::unique_ptr<PictureState> cur_;
    std::unique_ptr<PictureState> spareState_;                // the last picture's, for its arrays
    std::vector<std::shared_ptr<RefPicture>> motionPool_;     // motion fields made so far, to use again
    std::vector<std::shared_ptr<RefPicture>> dpb_;  // reference pictures
    std::string unsupported_;
    bool residualBytes_ = false;
    int epoch_ = 0, nextPictureId_ = 1;
    int prevPocMsb_ = 0, prevPocLsb_ = 0, prevFrameNum_ = 0, prevFrameNumOffset_ = 0;
};

}  // namespace h264an
