// The macroblock layer: modes, motion vectors, coded block pattern, the
// blocks, predictor resets and the recording of one vector per macroblock.
#include <algorithm>
#include <cstring>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/MpegTables.h"

namespace ostrel::mpegdec {

namespace {
constexpr int kMotionField = 1;
constexpr int kMotionFrame = 2;  // 16x8 in field pictures
constexpr int kMotionDualPrime = 3;
}  // namespace

// macroblock_type and, for MPEG-2, frame/field_motion_type and dct_type.
// False (with `fault` set) on an invalid code or value.
bool CMpegDecoder::macroblock_modes(Macroblock& mb) {
    const MpegVlcTables& t = VlcTables();
    VlcEntry e{0, 0};
    switch (picture_coding_type) {
        case kPictureI: e = t.mbTypeI[peekbits(2)]; break;
        case kPictureP: e = t.mbTypeP[peekbits(6)]; break;
        case kPictureB: e = t.mbTypeB[peekbits(6)]; break;
        default: e = peekbits(1) ? VlcEntry{kMbIntra, 1} : VlcEntry{0, 0}; break;  // D: a single 1
    }
    if (!e.length) {
        Fault("invalid macroblock_type code");
        return false;
    }
    skipbits(e.length);
    mb = Macroblock();
    mb.type = e.value;
    const bool frame = picture_structure == kFramePicture;

    if (!base.mpeg2) {
        mb.motion_type = kMotionFrame;
    } else if (mb.type & (kMbForward | kMbBackward)) {
        mb.motion_type = (frame && frame_pred_frame_dct) ? kMotionFrame : static_cast<int>(getbits(2));
        if (mb.motion_type == 0) {
            ReportOnce(kReportMotionType, "invalid motion_type\n");
            Fault("invalid motion_type");
            return false;
        }
        // Dual prime serves P pictures only.
        if (mb.motion_type == kMotionDualPrime && (picture_coding_type != kPictureP || (mb.type & kMbBackward))) {
            Fault("dual-prime motion outside a P picture");
            return false;
        }
    } else if ((mb.type & kMbIntra) && concealment_motion_vectors) {
        mb.motion_type = frame ? kMotionFrame : kMotionField;
    } else {
        mb.motion_type = frame ? kMotionFrame : kMotionField;
    }
    if (frame) {
        mb.mv_count = mb.motion_type == kMotionField ? 2 : 1;
        mb.field_format = mb.motion_type != kMotionFrame ? 1 : 0;
    } else {
        mb.mv_count = mb.motion_type == kMotionFrame ? 2 : 1;  // 16x8: two vectors
        mb.field_format = 1;
    }
    mb.dmv = mb.motion_type == kMotionDualPrime ? 1 : 0;
    mb.dct_type = (base.mpeg2 && frame && !frame_pred_frame_dct && (mb.type & (kMbIntra | kMbPattern)))
                      ? static_cast<int>(getbits1())
                      : 0;
    return true;
}

// One motion vector component: the predictor plus the decoded difference,
// wrapped into the range of the f_code. Half-sample units in and out; an
// MPEG-1 full-pel vector is kept doubled.
int CMpegDecoder::DecodeMotionComponent(int pred, int r, int fullPel) {
    const MpegVlcTables& t = VlcTables();
    const VlcEntry e = t.motionCode[peekbits(11)];
    if (!e.length || r < 0 || r > 8) {  // f_code 0 or beyond the standard's range
        Fault(e.length ? "invalid f_code" : "invalid motion_code");
        return pred;
    }
    skipbits(e.length);
    const int code = e.value;
    int residual = 0;
    if (r > 0 && code != 0) residual = static_cast<int>(getbits(r));
    const int limit = 16 << r;
    int vector = fullPel ? (pred >> 1) : pred;
    if (code > 0) {
        vector += ((code - 1) << r) + residual + 1;
        if (vector >= limit) vector -= 2 * limit;
    } else if (code < 0) {
        vector -= ((-code - 1) << r) + residual + 1;
        if (vector < -limit) vector += 2 * limit;
    }
    // A predictor left outside the range by a damaged stream stays bounded.
    if (vector >= limit || vector < -limit) vector = 0;
    return fullPel ? vector * 2 : vector;
}

void CMpegDecoder::motion_vector(int* pmv, int s, int dmv, int fieldInFrame, int* dmvector) {
    int rh, rv, fullPel = 0;
    if (base.mpeg2) {
        rh = f_code_r[s][0];
        rv = f_code_r[s][1];
    } else {
        rh = rv = s ? backward_r : forward_r;
        fullPel = s ? full_pel_backward_vector : full_pel_forward_vector;
    }
    pmv[0] = DecodeMotionComponent(pmv[0], rh, fullPel);
    if (fault) return;
    auto dmvValue = [&]() {
        if (!getbits1()) return 0;
        return getbits1() ? -1 : 1;
    };
    if (dmv) dmvector[0] = dmvValue();
    // Field vectors of frame pictures are predicted in field units.
    const int predV = fieldInFrame ? pmv[1] >> 1 : pmv[1];
    const int v = DecodeMotionComponent(predV, rv, fullPel);
    if (fault) return;
    pmv[1] = fieldInFrame ? v * 2 : v;
    if (dmv) dmvector[1] = dmvValue();
}

void CMpegDecoder::motion_vectors(Macroblock& mb, int s) {
    const int fieldInFrame = (picture_structure == kFramePicture && mb.field_format) ? 1 : 0;
    if (mb.mv_count == 1) {
        if (mb.field_format && !mb.dmv) mb.field_select[0][s] = static_cast<int>(getbits1());
        motion_vector(pmv_[0][s], s, mb.dmv, fieldInFrame, mb.dmvector);
        pmv_[1][s][0] = pmv_[0][s][0];
        pmv_[1][s][1] = pmv_[0][s][1];
    } else {
        mb.field_select[0][s] = static_cast<int>(getbits1());
        motion_vector(pmv_[0][s], s, 0, fieldInFrame, mb.dmvector);
        if (fault) return;
        mb.field_select[1][s] = static_cast<int>(getbits1());
        motion_vector(pmv_[1][s], s, 0, fieldInFrame, mb.dmvector);
    }
}

void CMpegDecoder::macroblock(int address) {
    MpegLayer* ld = cur;
    Macroblock mb;
    if (!macroblock_modes(mb)) return;
    const bool intra = (mb.type & kMbIntra) != 0;
    if (mb.type & kMbQuant) {
        const int code = static_cast<int>(getbits(5));
        if (!ld->mpeg2)
            ld->quantizer_scale = code;
        else
            ld->quantizer_scale = ld->q_scale_type ? kNonLinearQuantiserScale[code] : code << 1;
    }
    const bool concealment = intra && base.mpeg2 && concealment_motion_vectors;
    if ((mb.type & kMbForward) || concealment) {
        motion_vectors(mb, 0);
        if (fault) return;
    }
    if (mb.type & kMbBackward) {
        motion_vectors(mb, 1);
        if (fault) return;
    }
    if (concealment) getbits1();  // marker

    int cbp;
    if (mb.type & kMbPattern) {
        const VlcEntry e = VlcTables().codedBlockPattern[peekbits(9)];
        if (!e.length) {
            Fault("invalid coded_block_pattern code");
            return;
        }
        skipbits(e.length);
        cbp = e.value;
        if (chroma_format == kChroma422) cbp = (cbp << 2) | static_cast<int>(getbits(2));
        if (chroma_format == kChroma444) cbp = (cbp << 6) | static_cast<int>(getbits(6));
    } else {
        cbp = intra ? (1 << block_count) - 1 : 0;
    }

    // P macroblocks without forward motion predict with a zero vector from
    // the same field (or the frame).
    if (picture_coding_type == kPictureP && !intra && !(mb.type & kMbForward)) {
        std::memset(pmv_, 0, sizeof pmv_);
        mb.type |= kMbForward;
        if (picture_structure == kFramePicture) {
            mb.motion_type = kMotionFrame;
            mb.mv_count = 1;
            mb.field_format = 0;
        } else {
            mb.motion_type = kMotionField;
            mb.field_select[0][0] = picture_structure == kBottomField ? 1 : 0;
        }
    }

    const int bx = 16 * (address % mb_width);
    const int by = 16 * (address / mb_width);
    if (!intra && !skip_picture_) form_predictions(mb, bx, by);

    for (int comp = 0; comp < block_count; ++comp) {
        const bool coded = (cbp >> (block_count - 1 - comp)) & 1;
        if (coded) {
            std::memset(ld->block[comp], 0, sizeof ld->block[comp]);
            block_mask_[comp] = ~uint64_t{0};  // the block readers narrow it
            if (picture_coding_type == kPictureD) {
                const int cc = comp < 4 ? 0 : (comp & 1) + 1;
                const int diff = DcDifferential(comp);
                if (fault) return;
                // Bounded as the intra DC is: a damaged stream can drive the predictor anywhere.
                dc_pred_[cc] = std::clamp(dc_pred_[cc] + diff, -4096, 4096);
                ld->block[comp][0] = static_cast<int16_t>(std::clamp(dc_pred_[cc] * 8, -2048, 2047));
            } else if (base.mpeg2) {
                if (intra)
                    getmpg2intrablock(comp, dc_pred_);
                else
                    getmpg2interblock(comp);
            } else {
                if (intra)
                    getintrablock(comp, dc_pred_);
                else
                    getinterblock(comp);
            }
            if (fault) return;
        }
        if (!skip_picture_) AddBlock(comp, bx, by, mb.dct_type, intra, coded);
    }
    if (picture_coding_type == kPictureD) getbits1();  // end_of_macroblock

    if (!intra) dc_pred_[0] = dc_pred_[1] = dc_pred_[2] = 0;
    if (intra && !concealment) std::memset(pmv_, 0, sizeof pmv_);
    RecordVector(address, mb.type);
    prev_mb_ = mb;
}

// A skipped macroblock: no coefficients, prediction only.
void CMpegDecoder::skipped_macroblock(int address) {
    MpegLayer* ld = cur;
    dc_pred_[0] = dc_pred_[1] = dc_pred_[2] = 0;
    // Frame motion in frame pictures, same-parity field motion in field
    // pictures; B pictures keep the previous macroblock's directions and
    // vectors, P pictures predict with a zero vector.
    Macroblock mb;
    if (picture_coding_type == kPictureB) {
        mb.type = prev_mb_.type & (kMbForward | kMbBackward);
        if (!mb.type) mb.type = kMbForward;  // after an intra macroblock (not allowed)
    } else {
        std::memset(pmv_, 0, sizeof pmv_);
        mb.type = kMbForward;
    }
    if (picture_structure == kFramePicture) {
        mb.motion_type = kMotionFrame;
    } else {
        mb.motion_type = kMotionField;
        mb.field_format = 1;
        const int parity = picture_structure == kBottomField ? 1 : 0;
        mb.field_select[0][0] = mb.field_select[0][1] = parity;
    }
    const int bx = 16 * (address % mb_width);
    const int by = 16 * (address / mb_width);
    if (!skip_picture_) {
        if (picture_coding_type == kPictureI || picture_coding_type == kPictureD) {
            // Skipping is not allowed here; the macroblock keeps the store.
        } else {
            form_predictions(mb, bx, by);
            if (output_mode == kOutputDifference)
                for (int comp = 0; comp < block_count; ++comp) AddBlock(comp, bx, by, 0, false, false);
        }
    }
    (void)ld;
    RecordVector(address, mb.type);
}

void CMpegDecoder::RecordVector(int address, int mbType) {
    if (!record_vectors || address < 0 || address >= mv_capacity) return;
    MotionVector* table = nullptr;
    switch (picture_coding_type) {
        case kPictureP: table = mv_p_select == 1 ? mv_p0 : mv_p1; break;
        case kPictureB: table = mv_b; break;
        default: table = mv_i; break;
    }
    if (!table) return;
    int x = 0, y = 0;
    if (!(mbType & kMbIntra)) {
        const int s = (picture_coding_type == kPictureB && !(mbType & kMbForward) && (mbType & kMbBackward)) ? 1 : 0;
        // Predictors are in half samples (MPEG-1 full-pel vectors doubled).
        x = pmv_[0][s][0] / 2;
        y = pmv_[0][s][1] / 2;
    }
    table[address] = {x, y};
}

}  // namespace ostrel::mpegdec
