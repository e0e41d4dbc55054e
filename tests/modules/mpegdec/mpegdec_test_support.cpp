/*
 * Builds very small MPEG-1 and MPEG-2 video streams bit by bit, wraps finished streams in system
 * packs, and copies the frames a decoder hands over so that tests can compare them. The stream
 * builders push all their fields through one BitWriter, in the order sequence header, group
 * header, pictures, because a decoder reads each field by its position alone. Variable-length
 * codes are given as text of 0s and 1s, other fields as a number and a width. WrapSystem works on
 * bytes already aligned and knows nothing of the pictures in them.
 */
#include "tests/modules/mpegdec/mpegdec_test_support.h"

#include <cstdio>
#include <algorithm>

namespace ostrel::test::mpegdec {

using ostrel::mpegdec::CMpegDecoder;

// Bits go out highest first, and a partial byte stays in acc_ and count_ between calls. Put(5, 3)
// then Put(0, 5) gives the single byte 0xA0. `bytes` holds whole bytes only, so a stream must be
// aligned before it is taken. A width above 32 would shift too far.
void BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        acc_ = (acc_ << 1) | ((value >> i) & 1);
        if (++count_ == 8) {
            bytes.push_back(static_cast<uint8_t>(acc_));
            acc_ = 0;
            count_ = 0;
        }
    }
}

// Characters other than 0 and 1 are skipped, so spaces can group a code: "0 001" writes four bits.
void BitWriter::Code(const char* bits) {
    for (const char* p = bits; *p; ++p)
        if (*p == '0' || *p == '1') Put(*p == '1', 1);
}

// Put sets count_ back to 0 on the eighth bit, which ends the loop; a writer already aligned gets
// no padding.
void BitWriter::Align() {
    while (count_) Put(0, 1);
}

void BitWriter::StartCode(uint32_t code) {
    Align();
    Put(code, 32);
}

// The planes are copied at their coded size as one contiguous block each, with no allowance for
// padding between rows. Without a decoder the sizes are unknown, so the planes stay empty and just
// the number and type are kept.
void FrameRecorder::DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) {
    HandedFrame f{frame, typeText, typeCode, {}, {}, {}};
    if (decoder_) {
        const size_t luma = static_cast<size_t>(decoder_->coded_width) * decoder_->coded_height;
        const size_t chroma = static_cast<size_t>(decoder_->chroma_width) * decoder_->chroma_height;
        f.y.assign(planes.Y, planes.Y + luma);
        f.u.assign(planes.U, planes.U + chroma);
        f.v.assign(planes.V, planes.V + chroma);
    }
    frames.push_back(std::move(f));
}

// Lists the frames in the order they were handed over, for example "I0 P1"; with no frames the
// text is empty.
std::string FrameRecorder::Sequence() const {
    std::string s;
    for (const HandedFrame& f : frames) {
        if (!s.empty()) s += ' ';
        s += f.type + std::to_string(f.frame);
    }
    return s;
}

namespace {

// A signed motion code with f_code 1 (no residual).
void MotionCode(BitWriter& w, int code) {
    // Indexed by magnitude, 0 to 16; the sign is not part of these codes.
    static const char* const kCodes[17] = {"1",           "01",          "001",          "0001",
                                           "0000 11",     "0000 101",    "0000 100",     "0000 011",
                                           "0000 0101 1", "0000 0101 0", "0000 0100 1",  "0000 0100 01",
                                           "0000 0100 00", "0000 0011 11", "0000 0011 10", "0000 0011 01",
                                           "0000 0011 00"};
    const int m = code < 0 ? -code : code;
    w.Code(kCodes[m]);
    // Zero has no sign bit. Code -2 writes "001" and then 1.
    if (m) w.Put(code < 0 ? 1 : 0, 1);
}

// An intra luminance DC differential of size 0..2 (dc in -3..3).
void LumaDc(BitWriter& w, int dc) {
    if (dc == 0) {
        w.Code("100");
    } else if (dc == 1 || dc == -1) {
        w.Code("00");
        w.Put(dc > 0 ? 1 : 0, 1);
    } else {
        w.Code("01");
        // Negative values are stored offset by 3, so a leading 0 bit marks them: -3 is 00, -2 is
        // 01, 2 is 10 and 3 is 11.
        w.Put(dc > 0 ? static_cast<uint32_t>(dc) : static_cast<uint32_t>(dc + 3), 2);
    }
}

// An intra macroblock: luminance blocks with DC `dc` (the first carries the
// differential, the others 0), chroma DC 0, every block ending with EOB.
void IntraMacroblock(BitWriter& w, int dc, int chromaBlocks = 2) {
    for (int b = 0; b < 4; ++b) {
        LumaDc(w, b == 0 ? dc : 0);
        w.Code("10");
    }
    for (int b = 0; b < chromaBlocks; ++b) {
        // In the chroma table "00" means size 0, whereas LumaDc uses the same bits for size 1.
        w.Code("00");
        w.Code("10");
    }
}

void SequenceHeader(BitWriter& w, int width, int height, bool vbr) {
    w.StartCode(0x000001B3);
    w.Put(static_cast<uint32_t>(width), 12);
    w.Put(static_cast<uint32_t>(height), 12);
    w.Put(1, 4);                   // aspect ratio
    w.Put(3, 4);                   // 25 frames/s
    // The field counts units of 400 bit/s: 2875 * 400 = 1,150,000. All ones marks a variable rate.
    w.Put(vbr ? 0x3FFFF : 2875, 18);  // 1150 kbit/s
    w.Put(1, 1);
    w.Put(20, 10);
    w.Put(0, 1);  // constrained parameters
    w.Put(0, 1);  // default intra matrix
    w.Put(0, 1);  // default non-intra matrix
}

void Gop(BitWriter& w) {
    w.StartCode(0x000001B8);
    w.Put(0, 25);
    w.Put(1, 1);  // closed
    w.Put(0, 1);
}

void PictureHeader(BitWriter& w, int temporal, int type) {
    w.StartCode(0x00000100);
    w.Put(static_cast<uint32_t>(temporal), 10);
    w.Put(static_cast<uint32_t>(type), 3);
    w.Put(0xFFFF, 16);
    if (type == 2 || type == 3) w.Code("0 001");  // full_pel 0, f_code 1
    // A B picture also needs the backward fields, even though the B macroblocks written here
    // predict forward only.
    if (type == 3) w.Code("0 001");
    w.Put(0, 1);  // no extra information
}

}  // namespace

// The picture is 16x16, so one slice with one macroblock covers it. A new slice resets the DC and
// motion predictors, so the differences written are the picture's own values and do not build up
// from picture to picture. Temporal references count up in list order. Any type but 'I' or 'P' is
// written as B.
std::vector<uint8_t> TinyMpeg1Stream(const std::vector<TinyPicture>& pictures, bool vbr, bool sequenceEnd) {
    BitWriter w;
    SequenceHeader(w, 16, 16, vbr);
    Gop(w);
    int temporal = 0;
    for (const TinyPicture& p : pictures) {
        const int type = p.type == 'I' ? 1 : p.type == 'P' ? 2 : 3;
        PictureHeader(w, temporal++, type);
        w.StartCode(0x00000101);
        w.Put(8, 5);  // quantiser_scale 8
        w.Put(0, 1);
        w.Code("1");  // macroblock_address_increment 1
        if (type == 1) {
            w.Code("1");  // intra
            IntraMacroblock(w, p.dc);
        } else if (p.intra) {
            w.Code("0001 1");
            IntraMacroblock(w, p.dc);
        } else if (type == 2) {
            if (p.residual) {
                w.Code("1");  // MC, coded
                MotionCode(w, p.mvx);
                MotionCode(w, p.mvy);
                w.Code("111");  // coded_block_pattern 60: the four luminance blocks
                for (int b = 0; b < 4; ++b) {
                    // This short form holds only for a block's first coefficient; later in a block
                    // a leading 1 followed by 0 is the end of block.
                    w.Code("1");  // first coefficient: run 0, level 1
                    w.Put(p.residual < 0 ? 1 : 0, 1);
                    w.Code("10");
                }
            } else {
                w.Code("001");  // MC, not coded
                MotionCode(w, p.mvx);
                MotionCode(w, p.mvy);
            }
        } else {
            w.Code("0010");  // forward, not coded
            MotionCode(w, p.mvx);
            MotionCode(w, p.mvy);
        }
    }
    if (sequenceEnd) w.StartCode(0x000001B7);
    // Pushes out a last partial byte, which would otherwise be missing from the result when no end
    // code follows.
    w.Align();
    return w.bytes;
}

std::vector<uint8_t> TinyMpeg2Stream(const std::vector<TinyMpeg2Picture>& pictures, const TinyMpeg2Options& options) {
    BitWriter w;
    // 32 lines make each field 16 lines high, so a field picture is exactly one macroblock.
    SequenceHeader(w, 16, 32, false);
    // sequence extension: main profile at main level, interlaced, 4:2:0 unless asked
    w.StartCode(0x000001B5);
    w.Put(1, 4);
    w.Put(0x48, 8);
    w.Put(0, 1);  // progressive_sequence
    w.Put(static_cast<uint32_t>(options.chromaFormat), 2);
    // The zero extension fields leave the size and bit rate of the sequence header as they are.
    w.Put(0, 2);
    w.Put(0, 2);
    w.Put(0, 12);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 1);
    w.Put(0, 2);
    w.Put(0, 5);
    if (options.scalableMode >= 0) {
        w.StartCode(0x000001B5);
        w.Put(5, 4);
        w.Put(static_cast<uint32_t>(options.scalableMode), 2);
        w.Put(0, 4);  // layer_id
        if (options.scalableMode == 1) {
            // The lower layer is given the same 16x32 size, with upsampling factors of 1 to 1.
            w.Put(16, 14);
            w.Put(1, 1);
            w.Put(32, 14);
            w.Put(1, 5);
            w.Put(1, 5);
            w.Put(1, 5);
            w.Put(1, 5);
        }
        if (options.scalableMode == 3) {
            w.Put(0, 1);  // picture_mux_enable
        }
    }
    Gop(w);
    int temporal = 0;
    for (const TinyMpeg2Picture& p : pictures) {
        const int type = p.type == 'I' ? 1 : p.type == 'P' ? 2 : 3;
        PictureHeader(w, temporal, type);
        // Two fields of one frame share a temporal reference, so it advances after a frame picture
        // (3) or a bottom field (2). Structures 1, 2, 3 get 0, 0, 1; a pair must therefore be
        // listed top field first.
        if (p.structure == 3 || p.structure == 2) ++temporal;
        // picture coding extension
        w.StartCode(0x000001B5);
        w.Put(8, 4);
        // Four f_codes of four bits, forward then backward; F marks a direction the picture type
        // does not use.
        w.Put(type == 1 ? 0xFFFF : type == 2 ? 0x11FF : 0x1111, 16);
        w.Put(0, 2);  // intra_dc_precision 8 bits
        w.Put(static_cast<uint32_t>(p.structure), 2);
        w.Put(1, 1);  // top_field_first
        // With 1 in a frame picture, the macroblocks carry no DCT type bit. With 0 the decoder
        // would expect one after the macroblock type, and the codes below would be misread.
        w.Put(p.structure == 3 ? 1 : 0, 1);  // frame_pred_frame_dct
        w.Put(0, 1);  // concealment
        w.Put(0, 1);  // q_scale_type
        // IntraMacroblock's "10" ends a block only in the table this 0 selects.
        w.Put(0, 1);  // intra_vlc_format
        w.Put(0, 1);  // alternate_scan
        w.Put(0, 1);  // repeat_first_field
        w.Put(1, 1);  // chroma_420_type
        w.Put(0, 1);  // progressive_frame
        w.Put(0, 1);  // composite_display_flag
        if (options.pictureTemporalExtension) {
            w.StartCode(0x000001B5);
            w.Put(10, 4);
            w.Put(0, 20);
        }
        if (options.pictureSpatialExtension) {
            w.StartCode(0x000001B5);
            w.Put(9, 4);
            w.Put(0, 10);
            w.Put(1, 1);
            w.Put(0, 15);
            w.Put(1, 1);
            w.Put(0, 15);
            w.Put(0, 2);
            w.Put(0, 2);
        }
        // A frame picture has two macroblock rows, each in its own slice, so both start from reset
        // predictors and get the same DC. A field picture has one.
        const int rows = p.structure == 3 ? 2 : 1;
        for (int row = 1; row <= rows; ++row) {
            w.StartCode(0x00000100 + static_cast<uint32_t>(row));
            if (options.scalableMode == 0) w.Put(0, 7);  // priority_breakpoint
            w.Put(4, 5);
            w.Put(0, 1);
            w.Code("1");
            if (type == 1)
                w.Code("1");
            else if (type == 2)
                w.Code("0001 1");
            else
                w.Code("0001 1");
            // Blocks for both chroma components together: 2 for 4:2:0, 4 for 4:2:2, 8 otherwise.
            IntraMacroblock(w, p.dc, options.chromaFormat == 1 ? 2 : options.chromaFormat == 2 ? 4 : 8);
        }
    }
    w.StartCode(0x000001B7);
    w.Align();
    return w.bytes;
}

// Each pack takes the next packetSize bytes wherever they fall, so start codes and pictures may
// straddle packets. packetSize must not be 0, or the loop would never advance, and the length with
// its header bytes must fit 16 bits. Empty video gives just the end code.
std::vector<uint8_t> WrapSystem(const std::vector<uint8_t>& video, bool mpeg2, int packetSize) {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    size_t pos = 0;
    int packet = 0;
    while (pos < video.size()) {
        put32(0x000001BA);
        if (mpeg2) {
            const uint8_t pack[10] = {0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF9};  // one stuffing byte
            out.insert(out.end(), pack, pack + 10);
            out.push_back(0xFF);
        } else {
            const uint8_t pack[8] = {0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83};
            out.insert(out.end(), pack, pack + 8);
        }
        // an audio packet the video decoder skips
        put32(0x000001C0);
        put16(3);
        out.push_back(0x0F);
        out.push_back(0xAA);
        out.push_back(0x55);
        const size_t n = std::min(video.size() - pos, static_cast<size_t>(packetSize));
        put32(0x000001E0);
        if (mpeg2) {
            // The length counts what follows it: three header bytes, five of time stamp and the
            // payload.
            put16(static_cast<uint32_t>(n + 3 + 5));
            out.push_back(0x81);
            out.push_back(0x80);  // PTS
            out.push_back(5);
            const uint8_t pts[5] = {0x21, 0, 1, 0, 1};
            out.insert(out.end(), pts, pts + 5);
        } else if (packet % 2 == 0) {
            // stuffing, buffer size and both time stamps
            put16(static_cast<uint32_t>(n + 2 + 2 + 10));
            // MPEG-1 packets alternate between this long header and a one-byte one, so a parser
            // meets both. Here 1500 payload bytes give a length of 1514, in the next packet 1501.
            out.push_back(0xFF);
            out.push_back(0xFF);
            out.push_back(0x60);
            out.push_back(0x2E);
            const uint8_t stamps[10] = {0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1};
            out.insert(out.end(), stamps, stamps + 10);
        } else {
            put16(static_cast<uint32_t>(n + 1));
            out.push_back(0x0F);
        }
        out.insert(out.end(), video.begin() + static_cast<long>(pos), video.begin() + static_cast<long>(pos + n));
        pos += n;
        ++packet;
    }
    put32(0x000001B9);
    return out;
}

}  // namespace ostrel::test::mpegdec
