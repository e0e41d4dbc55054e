// The bit writer on the stream file and the sequence, group and picture
// headers with their extensions.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "modules/video/mpegdec/MpegTables.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegenc {

using ostrel::mpegdec::kZigZag;

// outcnt_ counts the bits still free in outbfr_, so 8 stands for an empty byte and an aligned
// stream.
void MpegEncoder::ResetBitWriter() {
    outbfr_ = 0;
    outcnt_ = 8;
    bytesWritten_ = 0;
}

// Sends the low n bits of val, highest first, and drops the bits above them, so callers may pass
// negative or wider values: -3 in 12 bits goes out as 0xFFD.
void MpegEncoder::WriteBits(int val, int n) {
    for (int i = n - 1; i >= 0; --i) {
        outbfr_ = (outbfr_ << 1) | ((val >> i) & 1);
        if (--outcnt_ == 0) {
            // After a failed write nothing more goes out; the run stops at
            // the end of the picture.
            if (!writeFailed_ && out_ && std::putc(outbfr_, out_) == EOF) {
                writeFailed_ = true;
                ostrel::platform::ShowMessagef("MpegEncoder: Could not write mpeg file %s: %s", StreamName(),
                                               ostrel::platform::SystemReason(errno).c_str());
            }
            outbfr_ = 0;
            outcnt_ = 8;
            // Counted even when there is no file or a write has failed, so the size keeps
            // following the coded bits.
            ++bytesWritten_;
        }
    }
}

void MpegEncoder::FlushOutput() {
    if (!writeFailed_ && out_ && std::fflush(out_) != 0) {
        writeFailed_ = true;
        ostrel::platform::ShowMessagef("MpegEncoder: Could not write mpeg file %s: %s", StreamName(),
                                       ostrel::platform::SystemReason(errno).c_str());
    }
}

// Start codes must begin on a byte boundary. With three bits in the current byte outcnt_ is 5 and
// five zeros complete it; an aligned stream gets nothing.
void MpegEncoder::AlignBits() {
    if (outcnt_ != 8) WriteBits(0, outcnt_);
}

namespace {
// The rate in units of 400 bit/s, rounded up: 1000001 gives 2501. The sequence header takes the
// low 18 bits of the result and the sequence extension the rest.
int BitRateValue(double bitRate) { return static_cast<int>(std::ceil(bitRate / 400.0)); }
}  // namespace

void MpegEncoder::WriteSequenceHeader() {
    AlignBits();
    WriteBits(0x1B3, 32);
    WriteBits(horizontal_size, 12);
    WriteBits(vertical_size, 12);
    WriteBits(aspectratio, 4);
    WriteBits(frame_rate_code, 4);
    WriteBits(BitRateValue(bit_rate) & 0x3FFFF, 18);
    // Marker bit, which helps to keep the fields around it from imitating a start code.
    WriteBits(1, 1);
    WriteBits(vbv_buffer_size, 10);
    WriteBits(constrparms, 1);
    WriteBits(load_iquant, 1);
    if (load_iquant)
        for (int i = 0; i < 64; ++i) WriteBits(intra_q[kZigZag[i]], 8);
    WriteBits(load_niquant, 1);
    if (load_niquant)
        for (int i = 0; i < 64; ++i) WriteBits(inter_q[kZigZag[i]], 8);
}

void MpegEncoder::WriteSequenceExtension() {
    AlignBits();
    WriteBits(0x1B5, 32);
    WriteBits(1, 4);
    WriteBits((profile << 4) | level, 8);
    WriteBits(prog_seq, 1);
    WriteBits(chroma_format, 2);
    // The sequence header carries the low 12 bits of each size and these fields the bits above: a
    // width of 4100 is sent as 4 there and 1 here.
    WriteBits(horizontal_size >> 12, 2);
    WriteBits(vertical_size >> 12, 2);
    WriteBits(BitRateValue(bit_rate) >> 18, 12);
    WriteBits(1, 1);
    WriteBits(vbv_buffer_size >> 10, 8);
    WriteBits(0, 1);  // low_delay
    WriteBits(0, 2);
    WriteBits(0, 5);
}

void MpegEncoder::WriteSequenceDisplayExtension() {
    AlignBits();
    WriteBits(0x1B5, 32);
    WriteBits(2, 4);
    WriteBits(video_format, 3);
    WriteBits(1, 1);
    WriteBits(color_primaries, 8);
    WriteBits(transfer_characteristics, 8);
    WriteBits(matrix_coefficients, 8);
    WriteBits(display_horizontal_size, 14);
    WriteBits(1, 1);
    WriteBits(display_vertical_size, 14);
}

// The rate is rounded, so 29.97 counts as 30, and the drop-frame flag in the top bit stays 0. Bit
// 12 is the marker. At 25 frames per second frame 1510 is picture 10 of 00:01:00, giving 8192 +
// 4096 + 10 = 12298.
int MpegEncoder::FrameToTimeCode(int frame) const {
    const int fps = static_cast<int>(frame_rate + 0.5);
    const int pict = frame % fps;
    int rest = frame / fps;
    const int sec = rest % 60;
    rest /= 60;
    const int minute = rest % 60;
    rest /= 60;
    const int hour = rest % 24;
    return (hour << 19) | (minute << 13) | (1 << 12) | (sec << 6) | pict;
}

void MpegEncoder::WriteGopHeader(int frame, int closed) {
    AlignBits();
    WriteBits(0x1B8, 32);
    WriteBits(FrameToTimeCode(tc0 + frame), 25);
    WriteBits(closed, 1);
    WriteBits(0, 1);
}

void MpegEncoder::WritePictureHeader() {
    AlignBits();
    WriteBits(0x100, 32);
    // Runs after the start code, so bytesWritten_ already includes the alignment and those four
    // bytes.
    CalcVbvDelay();
    WriteBits(temp_ref, 10);
    WriteBits(pict_type, 3);
    WriteBits(vbv_delay, 16);
    if (pict_type == P_TYPE || pict_type == B_TYPE) {
        WriteBits(0, 1);
        // MPEG-2 fixes this field at 7; its vector ranges follow in the picture coding extension.
        WriteBits(mpeg1 ? forw_hor_f_code : 7, 3);
    }
    if (pict_type == B_TYPE) {
        WriteBits(0, 1);
        WriteBits(mpeg1 ? back_hor_f_code : 7, 3);
    }
    WriteBits(0, 1);
}

void MpegEncoder::WritePictureCodingExtension() {
    AlignBits();
    WriteBits(0x1B5, 32);
    WriteBits(8, 4);
    WriteBits(forw_hor_f_code, 4);
    WriteBits(forw_vert_f_code, 4);
    WriteBits(back_hor_f_code, 4);
    WriteBits(back_vert_f_code, 4);
    WriteBits(dc_prec, 2);
    WriteBits(pict_struct, 2);
    // The standard wants 0 here for field pictures.
    WriteBits(pict_struct == FRAME_PICTURE ? topfirst : 0, 1);
    WriteBits(frame_pred_dct, 1);
    WriteBits(0, 1);  // concealment_motion_vectors
    WriteBits(q_scale_type, 1);
    WriteBits(intravlc, 1);
    WriteBits(altscan, 1);
    WriteBits(repeatfirst, 1);
    WriteBits(prog_frame, 1);  // chroma_420_type
    WriteBits(prog_frame, 1);
    WriteBits(0, 1);  // composite_display_flag
}

// Loads the intra matrix alone; the three closing zeros say that no non-intra or chroma matrix
// follows. WritePicture sends this with each MPEG-2 picture, so a changed intra_q reaches the
// decoder at the next picture.
void MpegEncoder::WriteQuantMatrixExtension() {
    AlignBits();
    WriteBits(0x1B5, 32);
    WriteBits(3, 4);
    WriteBits(1, 1);
    for (int i = 0; i < 64; ++i) WriteBits(intra_q[kZigZag[i]], 8);
    WriteBits(0, 1);
    WriteBits(0, 1);
    WriteBits(0, 1);
}

void MpegEncoder::WriteSequenceEnd() {
    AlignBits();
    WriteBits(0x1B7, 32);
}

}  // namespace ostrel::mpegenc
