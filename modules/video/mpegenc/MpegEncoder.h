#pragma once
// MpegEncoder: a teaching MPEG-1 / MPEG-2 (main profile) video encoder for
// raw YUV sequences. Almost every coding parameter is fixed; the few the
// user chooses come in MpegEncoderSettings. One object serves one run:
// SetParameters, LoadQuantMatrices, init, EncodeSequence, Close. The module
// (or the headless tool) supplies the hooks that show each picture and poll
// the keyboard; the core itself has no window.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/YuvPlanes.h"

class CYUVReader;

namespace ostrel::platform {
class ReplacingFile;
}

namespace ostrel::mpegenc {

struct MpegEncoderSettings {
    std::string outFile;
    int mpeg1 = 0;
    int M = 3;
    int N = 12;
    int motionRange = 7;
    float bitRate = 1.5e6f;
    int progressive = 1;
    int topFieldFirst = 1;
    int fieldPictures = 0;
    int framePredFrameDct[3] = {1, 1, 1};
};

// macroblock_type flags.
constexpr int MB_INTRA = 1;
constexpr int MB_PATTERN = 2;
constexpr int MB_BACKWARD = 4;
constexpr int MB_FORWARD = 8;
constexpr int MB_QUANT = 16;

// motion_type: frame pictures MC_FIELD, MC_FRAME, MC_DMV; field pictures
// MC_FIELD, MC_16X8, MC_DMV.
constexpr int MC_FIELD = 1;
constexpr int MC_FRAME = 2;
constexpr int MC_16X8 = 2;
constexpr int MC_DMV = 3;

// picture_coding_type and picture_structure.
constexpr int I_TYPE = 1;
constexpr int P_TYPE = 2;
constexpr int B_TYPE = 3;
constexpr int TOP_FIELD = 1;
constexpr int BOTTOM_FIELD = 2;
constexpr int FRAME_PICTURE = 3;

struct MbInfo {
    int mb_type = 0;
    int motion_type = 0;
    int dct_type = 0;
    int mquant = 0;
    int cbp = 0;
    int skipped = 0;
    int MV[2][2][2] = {};       // [vector][forward/backward][horizontal/vertical], half-pel
    int mv_field_sel[2][2] = {};  // [vector][forward/backward]
    int dmvector[2] = {};
    double act = 0;
    int var = 0;
};

struct MotionData {
    int forw_hor_f_code = 0, forw_vert_f_code = 0;
    int sxf = 0, syf = 0;
    int back_hor_f_code = 0, back_vert_f_code = 0;
    int sxb = 0, syb = 0;
};

// What the module shows of a run; every hook may be left empty.
struct MpegEncoderHooks {
    // After each coded picture: coded number, field (-1 frame, 0 first, 1
    // second), display number, type letter, mse and snr per component, the
    // picture report and the picture's bits per pixel.
    std::function<void(int coded, int field, int display, char type, const float mse[3], const float snr[3],
                       const std::string& report, float bitsPerPixel)>
        showDecodingInfo;
    // The reconstructed frame (coded size, 4:2:0) and its display number.
    std::function<void(const YuvPlanes& planes, int width, int height, int display)> showCodedFrame;
    // Takes one pending key press, if any; polled once per frame.
    std::function<bool()> keyPressed;
};

class MotionEstimator;

class MpegEncoder {
public:
    MpegEncoder();
    ~MpegEncoder();
    MpegEncoder(const MpegEncoder&) = delete;
    MpegEncoder& operator=(const MpegEncoder&) = delete;

    // Links set by the caller before SetParameters.
    std::string sequencePath;  // the .yuv / .y file; its .hdr is read
    MpegEncoderHooks hooks;
    // The stream's name in messages when outFile is a temporary stand-in.
    std::string streamName;

    // Each returns false, after its message, when the run cannot go on;
    // later steps then do nothing.
    bool SetParameters(const MpegEncoderSettings& s);
    void LoadQuantMatrices();
    bool init();
    // Codes every picture; false when the run stopped on a failure.
    bool EncodeSequence();
    // Flushes and closes the stream; false (after a message) when it was
    // not written completely.
    bool Close();

    static int find_f_code(int sx);
    bool RangeChecks();
    void ProfileLevelChecks();

    // Figures of the run.
    int PicturesCoded() const { return picturesCoded_; }
    bool Failed() const { return failed_; }
    bool StoppedByUser() const { return stoppedByUser_; }
    const std::string& LastReport() const { return lastReport_; }

    // --- Sequence values ---
    int horizontal_size = 0, vertical_size = 0;
    int aspectratio = 0, frame_rate_code = 0;
    double frame_rate = 0, bit_rate = 0;
    int vbv_buffer_size = 0, constrparms = 0;
    int profile = 0, level = 0;
    int prog_seq = 1, chroma_format = 1;
    int video_format = 0, color_primaries = 0, transfer_characteristics = 0, matrix_coefficients = 0;
    int display_horizontal_size = 0, display_vertical_size = 0;
    int load_iquant = 0, load_niquant = 0;

    // --- Run values ---
    int N = 0, M = 0, nframes = 0, frame0 = 1, tc0 = 0;
    int mpeg1 = 0, fieldpic = 0;
    std::string outFile;

    // --- Derived sizes ---
    int mb_width = 0, mb_height = 0, mb_height2 = 0;
    int width = 0, height = 0, chrom_width = 0, chrom_height = 0;
    int width2 = 0, height2 = 0, chrom_width2 = 0, block_count = 6;

    // --- Picture values ---
    int temp_ref = 0, pict_type = 0, vbv_delay = 0;
    int forw_hor_f_code = 15, forw_vert_f_code = 15, back_hor_f_code = 15, back_vert_f_code = 15;
    int dc_prec = 0, pict_struct = FRAME_PICTURE, topfirst = 0;
    int frame_pred_dct_tab[3] = {1, 1, 1}, frame_pred_dct = 1;
    int conceal_tab[3] = {0, 0, 0};
    int qscale_tab[3] = {0, 0, 0}, q_scale_type = 0;
    int intravlc_tab[3] = {0, 0, 0}, intravlc = 0;
    int altscan_tab[3] = {0, 0, 0}, altscan = 0;
    int repeatfirst = 0, prog_frame = 1;

    uint8_t intra_q[64] = {};
    int dc_dct_pred_[3] = {0, 0, 0};  // DC predictors of the slice (Y, Cb, Cr)
    uint8_t inter_q[64] = {};

    std::vector<MotionData> motion_data;
    std::vector<MbInfo> mbinfo;
    std::vector<int16_t> blocks;  // block_count x 64 per macroblock

    // --- Rate control ---
    int rc_r = 0;
    double avg_act = 0;
    int Xi = 0, Xp = 0, Xb = 0, d0i = 0, d0p = 0, d0b = 0;
    float bitsPerPixel = 0;

    // --- Bit writer (MpegEncBits.cpp) ---
    // The stream the bit writer fills (init opens outFile; tests may give
    // their own). The encoder does not close a stream given here.
    void SetOutput(std::FILE* out) { out_ = out; ownsOut_ = false; }
    void ResetBitWriter();
    void WriteBits(int val, int n);
    void AlignBits();
    // Hands the buffered bytes to the file; a failure is reported once and
    // stops the run.
    void FlushOutput();
    int64_t BitCount() const { return 8 * bytesWritten_ + (8 - outcnt_); }
    bool WriteFailed() const { return writeFailed_; }

    // --- Headers ---
    void WriteSequenceHeader();
    void WriteSequenceExtension();
    void WriteSequenceDisplayExtension();
    void WriteGopHeader(int frame, int closed);
    void WritePictureHeader();
    void WritePictureCodingExtension();
    void WriteQuantMatrixExtension();
    void WriteSequenceEnd();
    int FrameToTimeCode(int frame) const;

    // --- Picture layer (MpegEncPicture.cpp) ---
    void WritePicture(const uint8_t* frame);
    void WriteMotionVectors(const int MV[2][2][2], int PMV[2][2][2], const int fieldSel[2][2], const int dmv[2],
                            int s, int motionType, int horCode, int vertCode);
    void WriteMotionVector(int delta, int fCode);
    void WriteIntraBlock(const int16_t* blk, int cc);
    void WriteNonIntraBlock(const int16_t* blk);
    void WriteDcDiff(bool luma, int val);
    void WriteFirstAC(int run, int level);
    void putAC(int run, int level, int vlcFormat);
    void WriteAddressIncrement(int inc);
    void WriteMbType(int pictType, int mbType);
    void WriteMotionCode(int code);
    void WriteDualPrimeDelta(int dmv);
    void WriteCbp(int cbp);

    // --- Transforms and quantisation (MpegEncTransform.cpp) ---
    void EstimateDctType(const uint8_t* pred, const uint8_t* cur);
    void Transform(uint8_t* const pred[3], uint8_t* const cur[3]);
    void InverseTransform(uint8_t* const pred[3], uint8_t* const rec[3]);
    void ForwardDct(int16_t* blk) const;
    static void InverseDct(int16_t* blk);
    int QuantizeIntra(const int16_t* src, int16_t* dst, int dcPrec, const uint8_t* matrix, int mquant) const;
    int QuantizeNonIntra(const int16_t* src, int16_t* dst, const uint8_t* matrix, int mquant) const;
    void DequantizeIntra(const int16_t* src, int16_t* dst, int dcPrec, const uint8_t* matrix, int mquant) const;
    void DequantizeNonIntra(const int16_t* src, int16_t* dst, const uint8_t* matrix, int mquant) const;

    // --- Prediction (MpegEncPredict.cpp) ---
    // refCur: the frame the current picture is coded into (second fields
    // predict from its first field).
    void PredictPicture(uint8_t* const past[3], uint8_t* const future[3], uint8_t* const refCur[3],
                        uint8_t* const pred[3], int secondField);
    void Predict(uint8_t* const past[3], uint8_t* const future[3], uint8_t* const refCur[3], uint8_t* const pred[3],
                 int bx, int by, const MbInfo& mb, int secondField, int components);

    // --- Rate control (MpegEncRate.cpp) ---
    void RcInitSequence();
    void RcInitGop(int np, int nb);
    void RcInitPicture(const uint8_t* frame);
    int RcStartMacroblock();
    int RcCalcMquant(int k);
    // Linear scale: a new mquant of 8 or more within 4 of the previous one
    // keeps the previous one (fewer quantiser changes to send).
    static int HoldMquant(int mquant, int prev);
    void RcUpdatePicture();
    void CalcVbvDelay();

    // --- Statistics ---
    void CalcSnr(uint8_t* const org[3], uint8_t* const rec[3], float mse[3], float snr[3]) const;
    std::string BuildPictureReport() const;

private:
    const char* StreamName() const { return streamName.empty() ? outFile.c_str() : streamName.c_str(); }
    void ReadSource(int display, uint8_t* const planes[3]);
    void CodePicture(int coded, int display, int secondField, int ipflag);
    void RotateReferences();

    std::unique_ptr<CYUVReader> reader_;
    std::unique_ptr<MotionEstimator> estimator_;
    bool parametersSet_ = false;
    bool ready_ = false;
    bool failed_ = false;
    bool stoppedByUser_ = false;
    int picturesCoded_ = 0;
    std::string lastReport_;

    // Frame stores: [0] future reference, [1] past reference, [2] B picture;
    // org and rec planes of each (coded size), and the prediction.
    std::vector<uint8_t> storage_;
    uint8_t* org_[3][3] = {};
    uint8_t* rec_[3][3] = {};
    uint8_t* pred_[3] = {};
    std::vector<uint8_t> fileFrame_;  // one picture at the file's size
    int curStore_ = 0;                // store being coded

    // Bit writer.
    std::FILE* out_ = nullptr;
    bool ownsOut_ = true;
    int outbfr_ = 0;
    int outcnt_ = 8;
    int64_t bytesWritten_ = 0;
    bool writeFailed_ = false;
    std::vector<uint8_t> outBuffer_;

    // Rate-control state of the run.
    double R_ = 0, T_ = 0, d_ = 0;
    int64_t S_ = 0;
    double Q_ = 0;
    int Np_ = 0, Nb_ = 0;
    double actsum_ = 0;
    int prev_mquant_ = 0;
    double decoding_time_ = 0, next_ip_delay_ = 0;
    double dct_c_[8][8] = {};
    // Its transpose as rows of eight, for the vector lanes of ForwardDct.
    typedef double DctRow __attribute__((vector_size(64)));
    DctRow dct_ct_[8] = {};
};

// Whether `path` names the sequence at `sequencePath` or its header, however
// spelt (links included).
bool NamesTheInput(const std::string& sequencePath, const std::string& path);

// The whole run on a fresh encoder (SetParameters, LoadQuantMatrices, init,
// EncodeSequence, Close) with the stream written under a temporary name
// beside settings.outFile and put in its place only when the run ends well,
// also when the user stopped it; a failed run leaves what was there before.
// An output naming the input is refused before anything is opened.
// `finish`, when given, runs after a good run and before the stream is put
// in place; it reports its own failure and returns false to discard the
// stream. `companion`, when given, is an open file written beside the run
// (the reconstruction) that goes in place with the stream as one pair:
// both or neither; a failed run discards it too. True when the stream is
// in place; every failure has had its message.
bool EncodeSequenceFile(MpegEncoder& encoder, const MpegEncoderSettings& settings,
                        const std::function<bool()>& finish = {},
                        ostrel::platform::ReplacingFile* companion = nullptr);

}  // namespace ostrel::mpegenc
