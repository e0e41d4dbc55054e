#pragma once
// Helpers of the MPEG decoder's suites: a bit writer that builds tiny
// streams of one-macroblock-wide pictures, a display that records the
// frames it is handed, and a system-layer wrapper.
#include <cstdint>
#include <string>
#include <vector>

#include "modules/video/mpegdec/MpegDecoder.h"

namespace ostrel::test::mpegdec {

class BitWriter {
public:
    void Put(uint32_t value, int bits);
    // A code written as in the standard ("0000 01"); spaces are ignored.
    void Code(const char* bits);
    void StartCode(uint32_t code);  // aligns with zero bits first
    void Align();
    std::vector<uint8_t> bytes;

private:
    uint32_t acc_ = 0;
    int count_ = 0;
};

// One recorded hand-off.
struct HandedFrame {
    int frame;
    std::string type;
    int code;
    std::vector<uint8_t> y, u, v;
};

class FrameRecorder : public ostrel::mpegdec::MpegFrameDisplay {
public:
    explicit FrameRecorder(const ostrel::mpegdec::CMpegDecoder* decoder = nullptr) : decoder_(decoder) {}
    void DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) override;
    // "I1 B2 B3 P4 P (last)5": the types and numbers handed on.
    std::string Sequence() const;
    std::vector<HandedFrame> frames;
    void SetDecoder(const ostrel::mpegdec::CMpegDecoder* decoder) { decoder_ = decoder; }

private:
    const ostrel::mpegdec::CMpegDecoder* decoder_;
};

// Tiny MPEG-1 streams of 16 x 16 pixels (one macroblock).
struct TinyPicture {
    char type;        // 'I', 'P' or 'B'
    int dc = 0;       // intra macroblocks: luminance DC differential -3..3 (samples 128 + dc)
    int residual = 0; // P: a coded DC level (+-1) on the four luminance blocks, 0 for none
    int mvx = 0;      // P and B: motion codes (-16..16, f_code 1) of the forward vector
    int mvy = 0;
    bool intra = false;  // a B or P picture whose macroblock is intra
};
std::vector<uint8_t> TinyMpeg1Stream(const std::vector<TinyPicture>& pictures, bool vbr = false,
                                     bool sequenceEnd = true);

// MPEG-2 streams of 16 x 32 pixels: frame pictures (structure 3) or
// fields (1 top, 2 bottom), every macroblock intra with luminance DC `dc`.
struct TinyMpeg2Picture {
    char type;
    int structure;
    int dc = 0;
};
struct TinyMpeg2Options {
    int scalableMode = -1;            // sequence scalable extension: 0 DP, 1 spatial, 2 SNR, 3 temporal
    bool pictureTemporalExtension = false;
    bool pictureSpatialExtension = false;
    int chromaFormat = 1;             // 1 4:2:0, 2 4:2:2, 3 4:4:4
};
std::vector<uint8_t> TinyMpeg2Stream(const std::vector<TinyMpeg2Picture>& pictures,
                                     const TinyMpeg2Options& options = {});

// Wraps an elementary stream into an MPEG-1 system stream (pack, packets
// of video stream 0 of at most `packetSize` bytes, an audio packet between
// them) or, with mpeg2, into a program stream of MPEG-2 packs and PES
// packets. Ends with 00 00 01 B9.
std::vector<uint8_t> WrapSystem(const std::vector<uint8_t>& video, bool mpeg2, int packetSize = 100);

}  // namespace ostrel::test::mpegdec
