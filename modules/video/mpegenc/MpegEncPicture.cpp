// The slice and macroblock layer of one coded picture: quantisation with
// rate control, skipping, motion vectors, blocks and the code writers.
#include <cstdlib>

#include "modules/video/mpegdec/MpegTables.h"
#include "modules/video/mpegenc/MpegEncTables.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/MessageBox.h"

namespace ostrel::mpegenc {

using ostrel::mpegdec::kZigZag;
using ostrel::platform::ShowMessagef;

// Codes the picture in raster order, one slice per macroblock row. The types and vectors in mbinfo
// and the coefficients in blocks must be ready; the coefficients are quantised in place, and the
// final type, cbp, mquant and skipped flag are stored back into mbinfo.
void MpegEncoder::WritePicture(const uint8_t* frame) {
    RcInitPicture(frame);
    WritePictureHeader();
    if (!mpeg1) {
        WritePictureCodingExtension();
        WriteQuantMatrixExtension();
    }
    // The quantiser the decoder holds at this point. It changes only when a macroblock actually
    // sends a new one, and carries over into the next row's slice header.
    int prev_mquant = RcStartMacroblock();
    int PMV[2][2][2] = {};
    int MBAinc = 0;
    int k = 0;
    for (int j = 0; j < mb_height2; ++j) {
        for (int i = 0; i < mb_width; ++i, ++k) {
            if (i == 0) {
                AlignBits();
                // Rows past 175 need the 3-bit extension. An interlaced
                // picture of 2785 to 2800 lines is coded as 176 rows, so the
                // coded rows decide, not vertical_size.
                if (mpeg1 || mb_height <= 175) {
                    // Slice codes start at 0x101 for row 0, so row 174 gets 0x1AF, the last code
                    // reserved for slices. With the extension below, row 130 is sent as 0x103
                    // followed by 1.
                    WriteBits(0x101 + j, 32);
                } else {
                    WriteBits(0x101 + (j & 127), 32);
                    WriteBits(j >> 7, 3);
                }
                WriteBits(prev_mquant >> 1, 5);  // linear quantiser scale
                WriteBits(0, 1);
                // The decoder clears its DC and vector predictors at each slice start, so both
                // sides must begin from the same zeros.
                dc_dct_pred_[0] = dc_dct_pred_[1] = dc_dct_pred_[2] = 0;
                for (auto& a : PMV)
                    for (auto& b : a) b[0] = b[1] = 0;
                MBAinc = i + 1;
            }
            MbInfo& mb = mbinfo[k];
            int mb_type = mb.mb_type;
            mb.mquant = RcCalcMquant(k);
            int16_t* blk = &blocks[static_cast<size_t>(k) * block_count * 64];
            int cbp = 0;
            if (mb_type & MB_INTRA) {
                for (int comp = 0; comp < block_count; ++comp)
                    QuantizeIntra(blk + 64 * comp, blk + 64 * comp, dc_prec, intra_q, mb.mquant);
                cbp = (1 << block_count) - 1;
            } else {
                for (int comp = 0; comp < block_count; ++comp)
                    cbp = (cbp << 1) | QuantizeNonIntra(blk + 64 * comp, blk + 64 * comp, inter_q, mb.mquant);
                if (cbp) mb_type |= MB_PATTERN;
            }
            mb.cbp = cbp;
            // Without coefficients no quantiser is needed, so a change waits for the next
            // macroblock that has some.
            if (cbp && prev_mquant != mb.mquant) mb_type |= MB_QUANT;

            // The first and last macroblocks of a slice must be coded. Intra ones have every cbp
            // bit set and so do not get in here.
            if (i != 0 && i != mb_width - 1 && !cbp) {
                bool skip = false;
                if (pict_type == P_TYPE && !(mb_type & MB_FORWARD)) {
                    // The decoder takes a skipped P macroblock as a zero vector and resets its
                    // predictors, so the same is done here.
                    skip = true;
                    dc_dct_pred_[0] = dc_dct_pred_[1] = dc_dct_pred_[2] = 0;
                    for (auto& a : PMV)
                        for (auto& b : a) b[0] = b[1] = 0;
                } else if (pict_type == B_TYPE) {
                    // In a B picture a skipped macroblock repeats the directions and vectors of
                    // its left neighbour, so all of these must match. The neighbour is in the same
                    // row because i is not 0.
                    const MbInfo& prev = mbinfo[k - 1];
                    const bool sameFlags = ((prev.mb_type ^ mb_type) & (MB_FORWARD | MB_BACKWARD)) == 0;
                    auto vectorIsPredicted = [&](int flag, int s) {
                        // A direction that is not used has no vector to compare.
                        if (!(mb_type & flag)) return true;
                        if (PMV[0][s][0] != mb.MV[0][s][0] || PMV[0][s][1] != mb.MV[0][s][1]) return false;
                        // Skipping in a field picture implies the reference field of the same
                        // parity as the current one.
                        return pict_struct == FRAME_PICTURE ||
                               mb.mv_field_sel[0][s] == (pict_struct == BOTTOM_FIELD ? 1 : 0);
                    };
                    const int wantedType = pict_struct == FRAME_PICTURE ? MC_FRAME : MC_FIELD;
                    skip = mb.motion_type == wantedType && sameFlags && vectorIsPredicted(MB_FORWARD, 0) &&
                           vectorIsPredicted(MB_BACKWARD, 1);
                }
                if (skip) {
                    // The next coded macroblock tells the decoder of the gap: two skipped ones
                    // make its increment 3.
                    ++MBAinc;
                    mb.mb_type = mb_type;
                    mb.skipped = 1;
                    continue;
                }
            }
            mb.skipped = 0;
            // No P type exists without both vector and coefficients. Since the inner columns were
            // skipped above, this concerns the first and last column, which then send their
            // vector.
            if (pict_type == P_TYPE && !cbp && !(mb_type & MB_FORWARD)) mb_type |= MB_FORWARD;

            WriteAddressIncrement(MBAinc);
            MBAinc = 1;
            WriteMbType(pict_type, mb_type);
            if ((mb_type & (MB_FORWARD | MB_BACKWARD)) && !frame_pred_dct) WriteBits(mb.motion_type, 2);
            if (pict_struct == FRAME_PICTURE && cbp && !frame_pred_dct) WriteBits(mb.dct_type, 1);
            if (mb_type & MB_QUANT) {
                WriteBits(mb.mquant >> 1, 5);
                prev_mquant = mb.mquant;
            }
            if (mb_type & MB_FORWARD)
                WriteMotionVectors(mb.MV, PMV, mb.mv_field_sel, mb.dmvector, 0, mb.motion_type, forw_hor_f_code,
                                   forw_vert_f_code);
            if (mb_type & MB_BACKWARD)
                WriteMotionVectors(mb.MV, PMV, mb.mv_field_sel, mb.dmvector, 1, mb.motion_type, back_hor_f_code,
                                   back_vert_f_code);
            if (mb_type & MB_PATTERN) {
                // The table code covers the first six blocks; 4:2:2 and 4:4:4 send the remaining 2
                // or 6 bits plain. With eight blocks, cbp 10000001 gives the code for 32 and then
                // the bits 01.
                WriteCbp((cbp >> (block_count - 6)) & 63);
                if (chroma_format != 1) WriteBits(cbp, block_count - 6);
            }
            for (int comp = 0; comp < block_count; ++comp) {
                if (!(cbp & (1 << (block_count - 1 - comp)))) continue;
                if (mb_type & MB_INTRA) {
                    // Blocks 0 to 3 are luma (0); after them even blocks use predictor 1 and odd
                    // ones predictor 2.
                    WriteIntraBlock(blk + 64 * comp, comp < 4 ? 0 : (comp & 1) + 1);
                } else {
                    WriteNonIntraBlock(blk + 64 * comp);
                }
            }
            // These resets mirror the decoder: a non-intra macroblock breaks the DC prediction,
            // and an intra one, or a P one without a vector, breaks the vector prediction.
            if (!(mb_type & MB_INTRA)) dc_dct_pred_[0] = dc_dct_pred_[1] = dc_dct_pred_[2] = 0;
            if ((mb_type & MB_INTRA) || (pict_type == P_TYPE && !(mb_type & MB_FORWARD)))
                for (auto& a : PMV)
                    for (auto& b : a) b[0] = b[1] = 0;
            // The stored type includes the flags added above; the next macroblock's skip test
            // reads it.
            mb.mb_type = mb_type;
        }
    }
    RcUpdatePicture();
}

// Sends each vector as its difference from PMV, then updates PMV exactly as the decoder will.
// Where a single vector is sent, both entries take it, so that a following macroblock with two
// vectors predicts from it.
void MpegEncoder::WriteMotionVectors(const int MV[2][2][2], int PMV[2][2][2], const int fieldSel[2][2],
                                     const int dmv[2], int s, int motionType, int hor, int vert) {
    if (pict_struct == FRAME_PICTURE) {
        if (motionType == MC_FRAME) {
            WriteMotionVector(MV[0][s][0] - PMV[0][s][0], hor);
            WriteMotionVector(MV[0][s][1] - PMV[0][s][1], vert);
            PMV[0][s][0] = PMV[1][s][0] = MV[0][s][0];
            PMV[0][s][1] = PMV[1][s][1] = MV[0][s][1];
        } else if (motionType == MC_FIELD) {
            for (int v = 0; v < 2; ++v) {
                WriteBits(fieldSel[v][s], 1);
                WriteMotionVector(MV[v][s][0] - PMV[v][s][0], hor);
                // Field vectors count field lines, while MV and PMV stay in frame units here, so
                // both are halved before subtracting: 6 against a predictor of 2 sends 3 - 1 = 2.
                WriteMotionVector((MV[v][s][1] >> 1) - (PMV[v][s][1] >> 1), vert);
                PMV[v][s][0] = MV[v][s][0];
                PMV[v][s][1] = MV[v][s][1];
            }
        } else {  // dual prime
            WriteMotionVector(MV[0][s][0] - PMV[0][s][0], hor);
            // Each delta follows its own component, so the horizontal one goes out before the
            // vertical vector.
            WriteDualPrimeDelta(dmv[0]);
            WriteMotionVector((MV[0][s][1] >> 1) - (PMV[0][s][1] >> 1), vert);
            WriteDualPrimeDelta(dmv[1]);
            PMV[0][s][0] = PMV[1][s][0] = MV[0][s][0];
            PMV[0][s][1] = PMV[1][s][1] = MV[0][s][1];
        }
    } else {
        // In field pictures the vertical vectors are in field lines already and are not halved.
        if (motionType == MC_FIELD) {
            WriteBits(fieldSel[0][s], 1);
            WriteMotionVector(MV[0][s][0] - PMV[0][s][0], hor);
            WriteMotionVector(MV[0][s][1] - PMV[0][s][1], vert);
            PMV[0][s][0] = PMV[1][s][0] = MV[0][s][0];
            PMV[0][s][1] = PMV[1][s][1] = MV[0][s][1];
        } else if (motionType == MC_16X8) {
            for (int v = 0; v < 2; ++v) {
                WriteBits(fieldSel[v][s], 1);
                WriteMotionVector(MV[v][s][0] - PMV[v][s][0], hor);
                WriteMotionVector(MV[v][s][1] - PMV[v][s][1], vert);
                PMV[v][s][0] = MV[v][s][0];
                PMV[v][s][1] = MV[v][s][1];
            }
        } else {  // dual prime
            WriteMotionVector(MV[0][s][0] - PMV[0][s][0], hor);
            WriteDualPrimeDelta(dmv[0]);
            WriteMotionVector(MV[0][s][1] - PMV[0][s][1], vert);
            WriteDualPrimeDelta(dmv[1]);
            PMV[0][s][0] = PMV[1][s][0] = MV[0][s][0];
            PMV[0][s][1] = PMV[1][s][1] = MV[0][s][1];
        }
    }
}

// The decoder wraps its sum into the same range, so a difference beyond it can go the other way
// round. With fCode 2 the range is -32 to 31: 40 becomes -24, t is 25, the code -12 and the
// one-bit remainder 1.
void MpegEncoder::WriteMotionVector(int delta, int fCode) {
    const int r = fCode - 1;
    const int f = 1 << r;
    const int low = -16 * f, high = 16 * f - 1, range = 32 * f;
    if (delta > high) delta -= range;
    else if (delta < low) delta += range;
    // Whatever one wrap leaves outside is clamped, which keeps the code within the -16 to 16 of
    // the table.
    if (delta > high) delta = high;
    if (delta < low) delta = low;
    const int t = std::abs(delta) + f - 1;
    int code = t >> r;
    if (delta < 0) code = -code;
    WriteMotionCode(code);
    if (r != 0 && code != 0) WriteBits(t & (f - 1), r);
}

// The DC value goes out as the difference from the previous one of the same component, the rest as
// zero runs and levels. Trailing zeros are covered by the end-of-block code, which depends on the
// table chosen by intravlc.
void MpegEncoder::WriteIntraBlock(const int16_t* blk, int cc) {
    const int diff = blk[0] - dc_dct_pred_[cc];
    dc_dct_pred_[cc] = blk[0];
    WriteDcDiff(cc == 0, diff);
    int run = 0;
    for (int n = 1; n < 64; ++n) {
        const int level = blk[kZigZag[n]];
        if (level != 0) {
            putAC(run, level, intravlc);
            run = 0;
        } else {
            ++run;
        }
    }
    if (intravlc) WriteBits(6, 4);
    else WriteBits(2, 2);
}

// Called for blocks with their cbp bit set. Coefficient 0 is an ordinary level here, so the scan
// starts at 0.
void MpegEncoder::WriteNonIntraBlock(const int16_t* blk) {
    int run = 0;
    bool first = true;
    for (int n = 0; n < 64; ++n) {
        const int level = blk[kZigZag[n]];
        if (level != 0) {
            if (first) {
                WriteFirstAC(run, level);
                first = false;
            } else {
                putAC(run, level, 0);
            }
            run = 0;
        } else {
            ++run;
        }
    }
    WriteBits(2, 2);
}

void MpegEncoder::WriteDcDiff(bool luma, int val) {
    if (std::abs(val) > (mpeg1 ? 255 : 2047))
        ShowMessagef("MpegEncoder::putAC - DC value out of range (%d)\n", val);
    int size = 0;
    for (int a = std::abs(val); a; a >>= 1) ++size;
    if (size > 11) size = 11;
    const VlcCode& c = luma ? EncTables().dcSizeLuma[size] : EncTables().dcSizeChroma[size];
    WriteBits(static_cast<int>(c.code), c.length);
    // Negative values are sent with a leading 0 bit: 5 has size 3 and goes out as 101, -5 as -5 +
    // 7 = 2, or 010. A difference of 0 has size 0 and no extra bits.
    if (size > 0) WriteBits(val < 0 ? val + (1 << size) - 1 : val, size);
}

// A coded block cannot open with end of block, so its two-bit code 10 is free to mean +1 here, and
// 11 means -1.
void MpegEncoder::WriteFirstAC(int run, int level) {
    if (run == 0 && (level == 1 || level == -1)) WriteBits(level == 1 ? 2 : 3, 2);
    else putAC(run, level, 0);
}

void MpegEncoder::putAC(int run, int level, int vlcFormat) {
    if (run < 0 || run > 63 || level == 0 || std::abs(level) > 2047 || (mpeg1 && std::abs(level) > 255))
        ShowMessagef("MpegEncoder::putAC - AC value out of range (run=%d, signed_level=%d)\n", run, level);
    const int a = std::abs(level);
    const VlcCode* c = nullptr;
    // These bounds keep the table index valid; pairs outside them, or with a zero-length entry,
    // take the escape form below.
    if (run >= 0 && ((run < 2 && a >= 1 && a <= 40) || (run >= 2 && run <= 31 && a >= 1 && a <= 5)))
        c = &EncTables().dct[vlcFormat ? 1 : 0][run][a];
    if (c && c->length) {
        WriteBits(static_cast<int>(c->code), c->length);
        WriteBits(level < 0 ? 1 : 0, 1);
        return;
    }
    WriteBits(1, 6);
    WriteBits(run, 6);
    // MPEG-1 escapes use one byte for levels from -127 to 127 and a prefix byte beyond: 200 is
    // 0x00 0xC8 and -200 is 0x80 0x38.
    if (mpeg1) {
        if (level > 127) WriteBits(0, 8);
        if (level < -127) WriteBits(0x80, 8);
        WriteBits(level, 8);
    } else {
        WriteBits(level, 12);
    }
}

// Each escape code adds 33, so 40 becomes one escape and the code for 7. The increment is at least
// 1.
void MpegEncoder::WriteAddressIncrement(int inc) {
    while (inc > 33) {
        WriteBits(0x08, 11);
        inc -= 33;
    }
    const VlcCode& c = EncTables().addressIncrement[inc];
    WriteBits(static_cast<int>(c.code), c.length);
}

void MpegEncoder::WriteMbType(int pictType, int mbType) {
    const VlcCode& c = EncTables().mbType[pictType][mbType & 31];
    WriteBits(static_cast<int>(c.code), c.length);
}

void MpegEncoder::WriteMotionCode(int code) {
    // The offset maps codes -16 to 16 onto entries 0 to 32.
    const VlcCode& c = EncTables().motionCode[code + 16];
    WriteBits(static_cast<int>(c.code), c.length);
}

// One bit for 0, otherwise 10 for plus and 11 for minus; the size of the delta is not sent, as it
// can only be 1.
void MpegEncoder::WriteDualPrimeDelta(int dmv) {
    if (dmv == 0) WriteBits(0, 1);
    else WriteBits(dmv > 0 ? 2 : 3, 2);
}

void MpegEncoder::WriteCbp(int cbp) {
    const VlcCode& c = EncTables().codedBlockPattern[cbp];
    WriteBits(static_cast<int>(c.code), c.length);
}

}  // namespace ostrel::mpegenc
