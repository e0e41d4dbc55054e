#pragma once
// CMpegDecoder: an MPEG-1 / MPEG-2 video decoder that decodes one picture
// at a time on demand of a driver, from a video elementary stream or a
// system (program) stream, and hands every frame on in display order.
//
// Calling protocol of a driver:
//   1. create; set record_vectors, skip_b, doc or target, gop_started = 0,
//      cur = &base, base.mpeg2 = 0, frame_count = 0, second_field = 0,
//      last_ref_type = 1, system_stream (bytes 3 and 4 of the file 01 BA);
//      the module also sets output_mode;
//   2. open the stream into base (OpenFile or OpenMemory);
//   3. mpgdec_initbuffer; gethdr (0: "not a valid Mpeg file");
//   4. mpgdec_initdecoder;
//   5. repeat mpgdec_getpicture(frame_count), frame_count += 1 when
//      second_field is 0 afterwards, then gethdr, until gethdr returns 0;
//   6. mpgdec_lastframe(frame_count) when frame_count is not 0 or a first
//      field waits for its pair (second_field 1);
//   7. mpgdec_freedecoder, initialised = 0, close the input.
// CMpegFrameLoop (MpegFrameLoop.h) carries this protocol out; drivers use it
// rather than calling the steps themselves.
// Nothing in here ends the program: every fault in the bytes is reported
// (message, or a standard-error line for invalid codes) and decoding goes on.
// A read of the stream file that fails is no fault in the bytes: the reader
// throws MpegReadError and the frame loop ends the pass there.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/YuvPlanes.h"

class CDib;

namespace ostrel::mpegdec {

constexpr int kPictureI = 1;
constexpr int kPictureP = 2;
constexpr int kPictureB = 3;
constexpr int kPictureD = 4;

constexpr int kTopField = 1;
constexpr int kBottomField = 2;
constexpr int kFramePicture = 3;

constexpr int kChroma420 = 1;
constexpr int kChroma422 = 2;
constexpr int kChroma444 = 3;

constexpr int kScalableNone = 0;
constexpr int kScalableDataPartitioning = 1;
constexpr int kScalableSpatial = 2;
constexpr int kScalableSnr = 3;
constexpr int kScalableTemporal = 4;

constexpr int kOutputDecoded = 0;
constexpr int kOutputPrediction = 1;
constexpr int kOutputDifference = 2;

// Entries of the module's motion-vector tables (the macroblocks of 720x576).
constexpr int kMotionTableEntries = 1620;
constexpr int kReadBlockSize = 2048;
// Larger pictures are refused as not valid (the largest MPEG-2 level is
// 1920x1152).
constexpr int kMaxPictureSize = 4096;

// A read of the stream file failed (not its end); `error` is errno.
struct MpegReadError {
    int error;
};

// Reads of a stream file: up to `size` bytes (fewer only at its end), a
// read interrupted by a signal, or one of a descriptor that does not wait
// (EAGAIN), taken again; -1 with errno when a read failed. Tests may set
// the function every single read goes through (it answers as read(2)
// does); nullptr for read(2) again.
ssize_t ReadStreamFile(int fd, void* to, size_t size);
void SetStreamReadForTesting(ssize_t (*read)(int fd, void* to, size_t size));

// One recorded motion vector, whole pixels.
struct MotionVector {
    int x;
    int y;
};

// Where the module's frames go: the decoder module's frame display.
class MpegFrameDisplay {
public:
    virtual ~MpegFrameDisplay() = default;
    virtual void DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) = 0;
};

// The input record of the one stream that is read.
struct MpegLayer {
    int infile = -1;                 // descriptor of the stream file, or -1
    uint8_t head[4] = {};            // bytes read from infile before decoding began
    int headSize = 0;                // (a pipe cannot give them again), handed out first
    const uint8_t* memory = nullptr;  // or the stream in memory
    size_t memorySize = 0;
    size_t memoryPos = 0;

    uint8_t rdbuf[kReadBlockSize];
    int rdptr = 0;      // index of the next unread byte (may be kReadBlockSize)
    uint64_t bitbuf = 0;  // the next `bitcount` bits of the stream, left-aligned; zeros below
    int bitcount = 0;     // at least 25 between reads
    int rdmax = 0;      // index of the end of the current system packet's data
    int rddata = 0;     // bytes of the block that came from the stream
    bool eof = false;   // the stream gave fewer bytes than asked
    int dataStart = 0;  // index of the first byte of the current system packet's data
    // Bytes the system layer read ahead and gave back: the next blocks
    // come from them before the stream.
    std::vector<uint8_t> replay;
    size_t replayPos = 0;

    int intra_q[64];
    int nonintra_q[64];
    int chroma_intra_q[64];
    int chroma_nonintra_q[64];
    int mpeg2 = 0;
    int scalable_mode = 0;
    int q_scale_type = 0;
    int alternate_scan = 0;
    int pict_scal = 0;
    int priority_breakpoint = 0;
    int quantizer_scale = 0;
    int intra_slice = 0;
    alignas(16) int16_t block[12][64];
};

// A refill of the reservoir (`buf`, `count` bits) from the read block:
// eight bytes loaded at once and as many whole bytes taken as fit. False,
// with nothing changed, when the eight bytes do not all lie before `limit`.
inline bool RefillFromBlock(const uint8_t* rdbuf, int& rdptr, int limit, uint64_t& buf, int& count) {
    if (rdptr + 8 > limit) return false;
    uint64_t word;
    __builtin_memcpy(&word, rdbuf + rdptr, sizeof word);
    word = __builtin_bswap64(word);
    const int bytes = (64 - count) >> 3;
    buf |= word >> count;
    count += 8 * bytes;
    rdptr += bytes;
    if (count < 64) buf &= ~(~uint64_t{0} >> count);
    return true;
}

class CMpegDecoder {
public:
    CMpegDecoder();
    ~CMpegDecoder();
    CMpegDecoder(const CMpegDecoder&) = delete;
    CMpegDecoder& operator=(const CMpegDecoder&) = delete;

    int gop_started = 0;
    int system_stream = 0;
    int frame_count = 0;
    int initialised = 0;
    int second_field = 0;
    int record_vectors = 0;
    MotionVector* mv_i = nullptr;
    MotionVector* mv_p0 = nullptr;
    MotionVector* mv_p1 = nullptr;
    MotionVector* mv_b = nullptr;
    int mv_capacity = kMotionTableEntries;  // entries of each table; recording stops beyond
    int mv_p_select = 1;
    int picture_coding_type = 0;
    int picture_structure = kFramePicture;
    int coded_width = 0;
    int coded_height = 0;
    int bit_rate_value = 0;
    float bit_rate = 0.0f;
    int bit_rate_extension = 0;  // the sequence extension's 12 upper bits, 0 without one
    int vbr = 0;
    int vbv_buffer_size = 0;
    int constrained_parameters_flag = 0;
    int frame_rate_code = 0;
    int full_pel_forward_vector = 0;
    int full_pel_backward_vector = 0;
    int chroma_format = kChroma420;
    int mb_width = 0;
    int mb_height = 0;
    int skip_b = 0;
    MpegFrameDisplay* doc = nullptr;  // the module's frame display, or null
    CDib* target = nullptr;           // the first-picture loader's image, or null
    int output_mode = kOutputDecoded;
    int last_ref_type = kPictureI;  // kPictureI or kPictureP: the latest complete reference frame
    MpegLayer base;
    MpegLayer* cur = &base;

    // Frame stores (Y, U, V each).
    uint8_t* ref_new[3] = {nullptr, nullptr, nullptr};
    uint8_t* ref_old[3] = {nullptr, nullptr, nullptr};
    uint8_t* bframe[3] = {nullptr, nullptr, nullptr};
    uint8_t* curframe[3] = {nullptr, nullptr, nullptr};

    int profile = 0;
    int level = 0;
    int horizontal_size = 0;
    int vertical_size = 0;
    int chroma_width = 0;
    int chroma_height = 0;
    int block_count = 6;
    int forward_r = 0;
    int backward_r = 0;
    int fault = 0;
    int progressive_sequence = 1;
    int f_code_r[2][2] = {{0, 0}, {0, 0}};
    int intra_dc_precision = 0;
    int top_field_first = 0;
    int frame_pred_frame_dct = 1;
    int concealment_motion_vectors = 0;
    int intra_vlc_format = 0;
    int repeat_first_field = 0;
    int progressive_frame = 1;
    int spatial_temporal_weight_code_table_index = 0;
    int lower_layer_prediction_horizontal_size = 0;
    int lower_layer_prediction_vertical_size = 0;
    int horizontal_subsampling_factor_m = 0;
    int horizontal_subsampling_factor_n = 0;
    int vertical_subsampling_factor_m = 0;
    int vertical_subsampling_factor_n = 0;
    int lower_layer_temporal_reference = 0;
    int lower_layer_horizontal_offset = 0;
    int lower_layer_vertical_offset = 0;
    int lower_layer_progressive_frame = 0;
    int lower_layer_deinterlaced_field_select = 0;
    int matrix_coefficients = 5;
    int low_delay = 0;
    int video_format = 0;
    int temporal_reference = 0;
    int vbv_delay = 0;
    int aspect_ratio_information = 0;
    int colour_primaries = 0;
    int transfer_characteristics = 0;
    int display_horizontal_size = 0;
    int display_vertical_size = 0;

    // What damage the decoding met: slices abandoned at an invalid code or
    // value and the pictures they lie in; macroblocks no slice decoded (lost
    // slices, the rest of abandoned ones) and their pictures; the first
    // fault's description. Counted for every decoder from its creation.
    // System-layer faults (a value where a start code belongs, a header
    // that cannot be, a length running into the next packet) are counted
    // apart, with their first text; the reader resynchronised after each
    // but, when systemEnded, the last.
    struct StreamDamage {
        int slices = 0;
        int pictures = 0;
        int missingMacroblocks = 0;
        int missingPictures = 0;
        std::string first;
        int systemFaults = 0;
        std::string systemFirst;
        bool systemEnded = false;  // no pack or packet followed the last fault: the stream ended there
        // What could not be decoded as the stream coded it: slices met
        // where no picture header stood before them (passed over);
        // pictures predicted from a reference the stream never gave (the
        // empty store, or a picture itself predicted so; the two fields of
        // a frame count as one); second fields whose picture_structure
        // names their first field's parity (paired all the same); the
        // bytes of video after the sequence end code that ended the
        // decoding, when a start code other than an end code comes in
        // them (padding or a note appended to the file is no video); and
        // the bytes of video before the sequence header where decoding
        // began, when they are not all zero (pictures passed over: the
        // stream was cut, or its first packet lost).
        int slicesWithoutPicture = 0;
        int missingReferencePictures = 0;
        int sameParityFields = 0;
        uint64_t bytesAfterEnd = 0;
        uint64_t bytesBeforeStart = 0;
    } damage;
    // Sets `fault` and keeps `what` as the first fault's text when none is kept.
    void Fault(const char* what);

    // The bit rate in units of 400 bit/s, bit_rate_extension included.
    int64_t BitRateUnits() const { return (static_cast<int64_t>(bit_rate_extension) << 18) + bit_rate_value; }
    // Frames handed on through mpgdec_storeframe since creation.
    int handed_frames = 0;
    // errno of the read of the stream that failed this pass (0: none); the
    // decoding stopped there.
    int read_error = 0;

    // Input: the driver opens the stream into `base` with one of these.
    bool OpenFile(const char* path);
    // A descriptor already open (the decoder closes it), whose first
    // `size` bytes (at most 4) were read from it as `head`: they come
    // first, so a pipe decodes as the file would.
    void OpenDescriptor(int fd, const uint8_t* head, int size);
    void OpenMemory(const uint8_t* data, size_t size);
    void CloseInput();

    void mpgdec_initbuffer();
    int gethdr();
    void mpgdec_initdecoder();
    void mpgdec_freedecoder();
    void mpgdec_getpicture(int frame);
    void mpgdec_lastframe(int frame);
    void mpgdec_storeframe(const YuvPlanes& planes, int frame, const char* typeText, int typeCode);

    // Bit reader on `cur`.
    // n from 0 to 32; no bits for 0 (a shift by 32 is undefined).
    uint32_t peekbits(int n) const { return n > 0 ? static_cast<uint32_t>(cur->bitbuf >> (64 - n)) : 0u; }
    // Inline: it runs several times per coefficient; refills are rare.
    void skipbits(int n) {
        MpegLayer* ld = cur;
        ld->bitbuf = n >= 64 ? 0 : ld->bitbuf << n;
        ld->bitcount -= n;
        if (ld->bitcount <= 24) Refill();
    }
    // Tops the reservoir up to more than 24 bits.
    void Refill();
    // The end of the bytes a refill may load eight at a time: the block, or
    // the system packet's data in it.
    int WordLimit() const {
        return system_stream && cur->rdmax < kReadBlockSize ? cur->rdmax : kReadBlockSize;
    }
    uint32_t getbits(int n) {
        const uint32_t v = peekbits(n);
        skipbits(n);
        return v;
    }
    uint32_t getbits1() { return getbits(1); }
    uint32_t getbits32();
    void nextstartcode();
    // After the sequence end code that ends the decoding: reads the rest
    // of the video data and counts it in damage.bytesAfterEnd when a start
    // code other than an end code comes in it.
    void NoteVideoAfterEnd();

    // System layer: moves the reader to the next packet of video stream 0.
    void Mpgdec_NextPacket();

    // Slice header: returns slice_vertical_position_extension.
    int slice_header();

private:
    // Block reader.
    void FillBlock();
    uint8_t SystemByte();
    uint32_t SystemBytes(int n);
    bool SystemAtEnd();
    void EndSystemStream();
    void NoteSystemFault(const char* text);
    uint32_t SystemFault(const char* text, uint32_t read = 0xFFFFFFFF);
    uint32_t SkipSystemPacket(int length);
    uint32_t SkipToCodeInside(int length);
    bool SystemCodeFollows(std::vector<uint8_t>& bytes);
    uint32_t SystemCode();
    uint32_t AfterEndCode(uint32_t code);
    void Unread(const uint8_t* bytes, size_t n);
    int ReadSource(uint8_t* to, int want);
    void TrimVideoPacket();
    void CheckVideoPacket();
    bool EndVideoPacketAtCarriedCode(const uint8_t tail[3]);
    static constexpr const char* kLengthIntoNextPacket = "Mpgdec_NextPacket: Packet length runs into the next packet\n";
    static constexpr const char* kPacketPastEnd = "Mpgdec_NextPacket: Packet length runs past the end of the stream\n";
    uint8_t VideoByte();

    // Headers.
    void sequence_header();
    void group_of_pictures_header();
    void picture_header();
    void extension_and_user_data();
    void sequence_extension();
    void sequence_display_extension();
    void quant_matrix_extension();
    void sequence_scalable_extension();
    void picture_coding_extension();
    void picture_spatial_scalable_extension();
    void ParametersChanged();
    bool SequenceUsable() const;

    // Picture decoding (MpegPicture.cpp).
    void picture_data();
    bool slice(int verticalPosition, int macroblockRows);
    int AddressIncrement();
    void NoteDamagedSlice();  // the rest of the slice is abandoned
    void MarkReceived(int address);  // the current slice decoded the macroblock
    bool SliceMayReach(int address, int row, int count);  // false after a fault
    void TakeOverRunSlice(int address);  // a slice starts where an earlier one ran on
    void FreeStores();
    void ReportOnce(int kind, const char* text);
    void NoteSliceWithoutPicture();

    // Macroblocks (MpegMacroblock.cpp).
    struct Macroblock {
        int type = 0;         // kMb* flags
        int motion_type = 0;  // 1 field, 2 frame (16x8 in field pictures), 3 dual prime
        int mv_count = 1;
        int field_format = 0;  // vectors of fields (vertical in field lines)
        int dmv = 0;
        int dct_type = 0;
        int field_select[2][2] = {{0, 0}, {0, 0}};
        int dmvector[2] = {0, 0};
    };
    void macroblock(int address);
    void skipped_macroblock(int address);
    bool macroblock_modes(Macroblock& mb);
    void motion_vectors(Macroblock& mb, int s);
    void motion_vector(int* pmv, int s, int dmv, int fieldInFrame, int* dmvector);
    int DecodeMotionComponent(int pred, int r, int fullPel);
    void RecordVector(int address, int mbType);

    // Blocks (MpegBlocks.cpp).
    void getintrablock(int comp, int dc_pred[3]);
    void getinterblock(int comp);
    void getmpg2intrablock(int comp, int dc_pred[3]);
    void getmpg2interblock(int comp);
    // Per block of the macroblock: the raster positions the block reader
    // wrote (bit j for coefficient j), all ones when not known; lets
    // AddBlock take the short inverse DCT of sparse blocks.
    uint64_t block_mask_[12] = {};
    int DcDifferential(int comp);
    void AddBlock(int comp, int bx, int by, int dctType, bool intra, bool coded);

    // Prediction (MpegPrediction.cpp).
    void form_predictions(const Macroblock& mb, int bx, int by);
    void PredictPart(uint8_t* const ref[3], int refParity, int dstParity, int x, int y, int w, int h, int dx, int dy,
                     bool average);

    Macroblock prev_mb_;
    int pmv_[2][2][2] = {};       // motion-vector predictors [vector][forward/backward][h/v]
    int dc_pred_[3] = {0, 0, 0};
    uint8_t* curstore_[3] = {nullptr, nullptr, nullptr};  // the store being written, field offset not applied
    int skip_picture_ = 0;        // a B picture with skip_b: parsed only
    int reported_ = 0;            // kinds of messages already shown in a box
    int frozenParametersReported_ = 0;
    int systemFaultShown_ = 0;
    bool systemSearching_ = false;  // a system fault was met and no pack or packet parsed since
    int carried_ = 0;  // bytes of a system start code the block before held: the next code begins with them
    std::vector<uint8_t> skipped_;  // the bytes of a skipped system packet and what followed it
    uint64_t sourceBytes_ = 0;      // bytes the file or memory gave this pass
    uint64_t givenBack_ = 0;        // bytes the system layer gave back to be read again
    int pictureDamaged_ = 0;      // the current picture lost a slice
    int pictureMissing_ = 0;      // the current picture (or its first field) missed macroblocks
    // Per macroblock of the picture: the number of the slice that decoded
    // it (slices counted from 1 in the picture), 0 where none did.
    std::vector<int> received_;
    int receivedCount_ = 0;
    int sliceNumber_ = 0;         // the slice being decoded
    int overRunSlice_ = 0;        // an earlier slice that ran into the current one's macroblocks
    std::vector<uint8_t> sliceCounted_;  // per slice number: counted as damaged already
    // Slice start codes that gethdr meets belong to a picture header
    // already parsed (a picture passed over, or one a slice below it ended).
    bool slicesOwned_ = false;
    // Bytes of video data Refill took into the reservoir this pass; the
    // block decoders refill on their own, so it is exact only until the
    // first picture is decoded, which is all it serves: the position of
    // the sequence header decoding begins at.
    uint64_t videoBytes_ = 0;
    // Before the frame stores exist: the sequence header decoding would
    // begin at was met this pass (a picture passed over after it clears
    // this), its position, and whether the bytes before it were not all
    // zero (leadContent_: a start code or other bytes met so far).
    bool startFound_ = false;
    uint64_t startAt_ = 0;
    bool startSaid_ = false;
    bool leadContent_ = false;
    // The reference stores hold no picture the stream gave (empty, or
    // predicted from such a store); they change places with the stores.
    bool newMissing_ = true;
    bool oldMissing_ = true;
    bool fromMissing_ = false;         // the current picture predicted from a missing reference
    int pictureFromMissing_ = 0;       // the current frame was counted so
    int firstFieldStructure_ = 0;      // picture_structure of the first field of a pair
    uint8_t* store_block_ = nullptr;  // one allocation for the nine planes
};

// The integer inverse DCT: idct_row on each row, then the column pass.
void idct_row(int16_t* row);
void idct_col(int16_t* column);
void mpgdec_idct(int16_t* block);
// The inverse DCT of a block whose non-zero coefficients all lie among the
// positions of `mask` (bit j for raster position j), when they are only the
// DC, only in the first row or only in the first column: the same result as
// mpgdec_idct with a fraction of the work. Returns false, leaving the block
// alone, for any other mask.
bool mpgdec_sparse_idct(int16_t* block, uint64_t mask);

}  // namespace ostrel::mpegdec
