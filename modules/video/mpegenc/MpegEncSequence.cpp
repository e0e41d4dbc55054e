// The picture loop: coding order and groups of pictures, reference
// rotation, field pictures, the per-picture pipeline, the signal-to-noise
// measurement, the picture report and the key poll.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/YUVReader.h"
#include "modules/video/mpegenc/MotionEstimator.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegenc {

using ostrel::platform::FormatText;

namespace {

// Copies a w x h plane into a cw x ch plane, repeating the last column and
// row into the padding.
void PadPlane(const uint8_t* src, int w, int h, uint8_t* dst, int cw, int ch) {
    // Requires cw >= w and ch >= h. With h = 1080 and ch = 1088, rows 1080 to 1087 all repeat row
    // 1079.
    for (int y = 0; y < ch; ++y) {
        const uint8_t* s = src + static_cast<size_t>(std::min(y, h - 1)) * w;
        uint8_t* d = dst + static_cast<size_t>(y) * cw;
        std::memcpy(d, s, w);
        if (cw > w) std::memset(d + w, s[w - 1], cw - w);
    }
}

}  // namespace

// Reads one 4:2:0 picture into fileFrame_ and pads its planes to whole macroblocks. The picture
// number counts from 1. On a read error only failed_ is set and the planes keep their old content,
// so the caller must test the flag before coding.
void MpegEncoder::ReadSource(int display, uint8_t* const planes[3]) {
    const int cw = horizontal_size / 2, ch = vertical_size / 2;
    uint8_t* file[3] = {fileFrame_.data(), fileFrame_.data() + static_cast<size_t>(horizontal_size) * vertical_size,
                        nullptr};
    file[2] = file[1] + static_cast<size_t>(cw) * ch;
    if (reader_->ReadFullYUV(sequencePath, display, file) != 0) {
        failed_ = true;
        return;
    }
    PadPlane(file[0], horizontal_size, vertical_size, planes[0], width, height);
    PadPlane(file[1], cw, ch, planes[1], chrom_width, chrom_height);
    PadPlane(file[2], cw, ch, planes[2], chrom_width, chrom_height);
}

void MpegEncoder::RotateReferences() {
    for (int c = 0; c < 3; ++c) {
        std::swap(org_[0][c], org_[1][c]);
        std::swap(rec_[0][c], rec_[1][c]);
    }
}

bool MpegEncoder::EncodeSequence() {
    // Needs a successful init, which sets up the stores and the output stream used below.
    if (!ready_ || failed_) return false;
    // Zero tells CalcVbvDelay that the first picture of the stream is being coded.
    decoding_time_ = 0;
    next_ip_delay_ = 0;
    RcInitSequence();
    WriteSequenceHeader();
    if (!mpeg1) {
        WriteSequenceExtension();
        WriteSequenceDisplayExtension();
    }
    estimator_ = std::make_unique<MotionEstimator>(*this);

    for (int i = 0; i < nframes && !failed_ && !writeFailed_; ++i) {
        const int f0 = std::max(0, N * ((i + (M - 1)) / N) - (M - 1));
        int f;
        const MotionData* md = nullptr;
        // One reference comes first, then M - 1 B frames that are displayed before it. For M = 3
        // the display numbers are coded as 0, 3, 1, 2, 6, 4, 5.
        if (i == 0 || (i - 1) % M == 0) {
            RotateReferences();
            curStore_ = 0;
            f = i == 0 ? 0 : i + M - 1;
            // The last reference is pulled back to the last frame: with 5 frames and M = 3, i = 4
            // would ask for frame 6 and codes frame 4.
            if (f >= nframes) f = nframes - 1;
            if (i == f0) {
                pict_type = I_TYPE;
                // The value 15 marks a direction the picture does not use.
                forw_hor_f_code = forw_vert_f_code = back_hor_f_code = back_vert_f_code = 15;
                int n = i == 0 ? N - (M - 1) : N;
                if (n > nframes - f0) n = nframes - f0;
                const int np = i == 0 ? (n + 2 * (M - 1)) / M - 1 : (n + M - 1) / M - 1;
                const int nb = n - np - 1;
                // The bit budget has to be in place before the first picture of the group is
                // coded.
                RcInitGop(np, nb);
                WriteGopHeader(f0, i == 0);
            } else {
                pict_type = P_TYPE;
                md = &motion_data[0];
                forw_hor_f_code = md->forw_hor_f_code;
                forw_vert_f_code = md->forw_vert_f_code;
                back_hor_f_code = back_vert_f_code = 15;
            }
        } else {
            // Store 2 is used for B frames alone, so both references stay as they are.
            curStore_ = 2;
            f = i - 1;
            pict_type = B_TYPE;
            // Entry 0 belongs to P frames, entries 1 to M - 1 to the B frames by their distance
            // from the past reference: for M = 3, i = 2 takes entry 1 and i = 3 entry 2.
            md = &motion_data[(i - 2) % M + 1];
            forw_hor_f_code = md->forw_hor_f_code;
            forw_vert_f_code = md->forw_vert_f_code;
            back_hor_f_code = md->back_hor_f_code;
            back_vert_f_code = md->back_vert_f_code;
        }
        temp_ref = f - f0;
        const int t = pict_type - 1;
        frame_pred_dct = frame_pred_dct_tab[t];
        q_scale_type = qscale_tab[t];
        intravlc = intravlc_tab[t];
        altscan = altscan_tab[t];

        ReadSource(f + 1, org_[curStore_]);
        if (failed_) break;
        if (!fieldpic) {
            pict_struct = FRAME_PICTURE;
            CodePicture(i, f, -1, 0);
        } else {
            pict_struct = topfirst ? TOP_FIELD : BOTTOM_FIELD;
            CodePicture(i, f, 0, 0);
            if (failed_ || writeFailed_) break;
            pict_struct = topfirst ? BOTTOM_FIELD : TOP_FIELD;
            int ipflag = 0;
            if (pict_type == I_TYPE) {
                ipflag = 1;
                pict_type = P_TYPE;
                forw_hor_f_code = motion_data[0].forw_hor_f_code;
                forw_vert_f_code = motion_data[0].forw_vert_f_code;
                back_hor_f_code = back_vert_f_code = 15;
            }
            CodePicture(i, f, 1, ipflag);
        }
        if (failed_ || writeFailed_) break;
        // Called once both fields are in the store. Frames arrive in coding order, with the
        // display number counted from 1.
        if (hooks.showCodedFrame) {
            YuvPlanes planes{rec_[curStore_][0], rec_[curStore_][1], rec_[curStore_][2]};
            hooks.showCodedFrame(planes, width, height, f + 1);
        }
        ++picturesCoded_;
        // The question comes only between whole frames, so a stop never separates a field pair.
        if (hooks.keyPressed && hooks.keyPressed() &&
            !ostrel::platform::AskYesNo("Encoding interrupted by User\nContinue encoding this sequence?")) {
            stoppedByUser_ = true;
            break;
        }
    }
    // A stopped run still leaves a complete stream; a failed one is not
    // finished.
    if (!failed_ && !writeFailed_) WriteSequenceEnd();
    estimator_.reset();
    return !failed_ && !writeFailed_;
}

// field: -1 frame picture, 0 first field, 1 second field.
void MpegEncoder::CodePicture(int coded, int display, int field, int ipflag) {
    // Order matters throughout: the search fills mbinfo, the prediction uses its vectors, the
    // transform needs the prediction, and reconstruction needs the block patterns and scales that
    // were written.
    const int secondField = field == 1 ? 1 : 0;
    uint8_t* const* cur = org_[curStore_];
    uint8_t* const* rec = rec_[curStore_];
    const MotionData* md = nullptr;
    if (pict_type == P_TYPE) md = &motion_data[0];
    else if (pict_type == B_TYPE) md = &motion_data[(coded - 2) % M + 1];

    estimator_->SetPicture(height, width, height2, width2, mb_width, mb_height, pict_struct, pict_type, M,
                           frame_pred_dct, topfirst);
    // Store 1 is the past and store 0 the future reference. For a P frame store 0 is the current
    // frame itself, since curStore_ is 0.
    estimator_->EstimatePicture(org_[1][0], org_[0][0], cur[0], rec_[1], rec_[0], rec, pred_, md ? md->sxf : 0, md ? md->syf : 0,
                                md ? md->sxb : 0, md ? md->syb : 0, mbinfo.data(), secondField, ipflag);
    PredictPicture(rec_[1], rec_[0], rec, pred_, secondField);
    EstimateDctType(pred_[0], cur[0]);
    Transform(pred_, cur);
    // Writing has to come before the loop below, which works in place and replaces the levels in
    // blocks with coefficients.
    WritePicture(cur[0]);
    FlushOutput();
    if (writeFailed_) return;

    // Only coded blocks are reconstructed from levels; a block the stream
    // leaves out is zero for the decoder too.
    const size_t mbs = mbinfo.size();
    for (size_t k = 0; k < mbs; ++k) {
        const MbInfo& mb = mbinfo[k];
        for (int n = 0; n < block_count; ++n) {
            // Blocks are stored by macroblock, 64 values each, and the first block has the highest
            // pattern bit: with 6 blocks, n = 0 tests bit 5 and n = 5 bit 0.
            int16_t* blk = &blocks[(k * block_count + n) * 64];
            if (!(mb.cbp & (1 << (block_count - 1 - n)))) std::memset(blk, 0, 64 * sizeof(int16_t));
            else if (mb.mb_type & MB_INTRA) DequantizeIntra(blk, blk, dc_prec, intra_q, mb.mquant);
            else DequantizeNonIntra(blk, blk, inter_q, mb.mquant);
        }
    }
    // Rebuilds the picture as the decoder will see it. Later pictures predict from rec, and so
    // does the second field of a P frame, so any difference from the decoder would build up.
    InverseTransform(pred_, rec);

    float mse[3], snr[3];
    CalcSnr(cur, rec, mse, snr);
    lastReport_ = BuildPictureReport();
    if (hooks.showDecodingInfo)
        hooks.showDecodingInfo(coded + 1, field, display + 1, " IPBD"[pict_type], mse, snr, lastReport_, bitsPerPixel);
}

// Compares source and reconstruction over the true picture size, so the padding does not count.
// For a field picture the doubled stride and the offset select the lines of that field.
void MpegEncoder::CalcSnr(uint8_t* const org[3], uint8_t* const rec[3], float mse[3], float snr[3]) const {
    for (int c = 0; c < 3; ++c) {
        int w = c == 0 ? horizontal_size : horizontal_size / 2;
        int h = c == 0 || chroma_format != 1 ? vertical_size : vertical_size / 2;
        if (pict_struct != FRAME_PICTURE) h /= 2;
        const int stride = c == 0 ? width2 : chrom_width2;
        size_t offset = 0;
        if (pict_struct == BOTTOM_FIELD) offset = c == 0 ? width : chrom_width;
        // Whole-number sums: exact, as the doubles they become.
        int64_t sum = 0, sum2 = 0, err2 = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* o = org[c] + offset + static_cast<size_t>(y) * stride;
            const uint8_t* r = rec[c] + offset + static_cast<size_t>(y) * stride;
            // The worst row is 16383 * 255 * 255 = 1065304575, which still fits 32 bits; the
            // totals need 64.
            int32_t rowSum = 0, rowSum2 = 0, rowErr2 = 0;  // a row of up to 16383 samples fits
            for (int x = 0; x < w; ++x) {
                const int32_t v = o[x], e = v - r[x];
                rowSum += v;
                rowSum2 += v * v;
                rowErr2 += e * e;
            }
            sum += rowSum;
            sum2 += rowSum2;
            err2 += rowErr2;
        }
        const double s = static_cast<double>(sum), s2 = static_cast<double>(sum2), e2 = static_cast<double>(err2);
        const double n = static_cast<double>(w) * h;
        const double mean = s / n;
        const double variance = s2 / n - mean * mean;
        mse[c] = static_cast<float>(e2 / n);
        // Signal power is the variance of the source, not the peak value: variance 100 with a mean
        // squared error of 1 gives 20 dB.
        snr[c] = static_cast<float>(10.0 * std::log10(variance / (e2 / n)));
    }
}

std::string MpegEncoder::BuildPictureReport() const {
    int skipped = 0, intra = 0, notCoded = 0, codedBlocks = 0, forward = 0, backward = 0, interpolated = 0;
    for (const MbInfo& mb : mbinfo) {
        // Skipped, intra and not-coded exclude one another in this order. The direction counts
        // below are made separately, so a skipped macroblock can also count as forward, and the
        // percentages need not add up to 100.
        if (mb.skipped) {
            ++skipped;
        } else if (mb.mb_type & MB_INTRA) {
            ++intra;
        } else if (!(mb.mb_type & MB_PATTERN)) {
            ++notCoded;
        }
        for (int b = 0; b < block_count; ++b)
            if (mb.cbp & (1 << b)) ++codedBlocks;
        const int dir = mb.mb_type & (MB_FORWARD | MB_BACKWARD);
        if (dir == MB_FORWARD) ++forward;
        else if (dir == MB_BACKWARD) ++backward;
        else if (dir == (MB_FORWARD | MB_BACKWARD)) ++interpolated;
    }
    const double mbs = static_cast<double>(mbinfo.size());
    const double pct = 100.0 / mbs;
    std::string r;
    r += FormatText(" #intra coded MB\t: %4d (%.1f%%)\r\n", intra, intra * pct);
    // The share refers to all blocks of the picture, block_count for each macroblock.
    r += FormatText(" #coded blocks   \t: %4d (%.1f%%)\r\n", codedBlocks, 100.0 * codedBlocks / (block_count * mbs));
    r += FormatText(" #not-coded MB  \t: %4d (%.1f%%)\r\n", notCoded, notCoded * pct);
    r += FormatText(" #skipped MB    \t: %4d (%.1f%%)\r\n", skipped, skipped * pct);
    r += FormatText(" #forw. pred. MB\t: %4d (%.1f%%)\r\n", forward, forward * pct);
    r += FormatText(" #backw. pred. B\t: %4d (%.1f%%)\r\n", backward, backward * pct);
    r += FormatText(" #interpolated MB\t: %4d (%.1f%%)\r\n", interpolated, interpolated * pct);
    r += "\r\n";
    size_t k = 0;
    // Draws a map with one line for each macroblock row. Skipped wins over every other mark, lower
    // case means field prediction, p is dual prime and D or d uses both directions.
    for (int j = 0; j < mb_height2; ++j) {
        for (int i = 0; i < mb_width; ++i, ++k) {
            const MbInfo& mb = mbinfo[k];
            const int dir = mb.mb_type & (MB_FORWARD | MB_BACKWARD);
            const bool field = mb.motion_type == MC_FIELD;
            if (mb.skipped) r += "S";
            else if (mb.mb_type & MB_INTRA) r += " I";
            else if (dir == MB_FORWARD) r += field ? "f" : (mb.motion_type == MC_DMV ? "p" : "F");
            else if (dir == MB_BACKWARD) r += field ? "b" : "B";
            else if (dir) r += field ? "d" : "D";
            else r += "0";
        }
        r += "\r\n";
    }
    return r;
}

}  // namespace ostrel::mpegenc
