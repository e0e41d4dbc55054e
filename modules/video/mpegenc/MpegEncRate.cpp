// Rate control after Test Model 5 (group, picture and macroblock levels)
// and the vbv_delay of each picture header.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "modules/video/mpegenc/MpegEncoder.h"

namespace ostrel::mpegenc {

namespace {
// Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2, unlike std::round.
double Nearest(double x) { return std::floor(x + 0.5); }

// The int members of the rate control, saturated (huge pictures).
int ToInt(double x) { return static_cast<int>(std::clamp(x, -2147483647.0, 2147483647.0)); }

// Variance of an 8 x 8 block at stride lx.
double BlockVariance(const uint8_t* p, int lx) {
    // The largest sum of squares is 64 * 255 * 255 = 4161600, well inside an int. The result is
    // the mean of the squares less the square of the mean, 0 for a flat block.
    int s = 0, s2 = 0;
    for (int j = 0; j < 8; ++j, p += lx)
        for (int i = 0; i < 8; ++i) {
            s += p[i];
            s2 += p[i] * p[i];
        }
    return s2 / 64.0 - (s / 64.0) * (s / 64.0);
}
}  // namespace

// A member that is still 0 counts as not set and gets its start value; others are kept. At 5000000
// bit/s and 25 Hz rc_r is 400000 and d0i 129032, which RcStartMacroblock turns into mquant 20.
void MpegEncoder::RcInitSequence() {
    // At least 1: a rate below 13 bit/s would make the reaction parameter 0
    // and every mquant a division by zero.
    if (rc_r == 0) rc_r = std::max(1, ToInt(Nearest(2.0 * bit_rate / frame_rate)));
    if (avg_act == 0.0) avg_act = 400.0;
    R_ = 0;
    // Start complexities are in the ratio 160 : 60 : 42 for I, P and B and are replaced by
    // measured ones after the first picture of each type.
    if (Xi == 0) Xi = ToInt(Nearest(160.0 * bit_rate / 115.0));
    if (Xp == 0) Xp = ToInt(Nearest(60.0 * bit_rate / 115.0));
    if (Xb == 0) Xb = ToInt(Nearest(42.0 * bit_rate / 115.0));
    if (d0i == 0) d0i = ToInt(Nearest(10.0 * rc_r / 31.0));
    if (d0p == 0) d0p = ToInt(Nearest(10.0 * rc_r / 31.0));
    if (d0b == 0) d0b = ToInt(Nearest(1.4 * 10.0 * rc_r / 31.0));
}

void MpegEncoder::RcInitGop(int np, int nb) {
    // The budget is added to what the last group left over or overspent. One I, 3 P and 8 B frames
    // at 5000000 bit/s and 25 Hz add 2400000 bits.
    R_ += Nearest((1 + np + nb) * bit_rate / frame_rate);
    Np_ = fieldpic ? 2 * np + 1 : np;
    Nb_ = fieldpic ? 2 * nb : nb;
}

void MpegEncoder::RcInitPicture(const uint8_t* frame) {
    // In doubles: pictures left times a complexity passes the int range at
    // high rates.
    const double np = Np_, nb = Nb_, xi = Xi, xp = Xp, xb = Xb;
    switch (pict_type) {
        case I_TYPE:
            T_ = Nearest(R_ / (1.0 + np * xp / xi + nb * xb / (1.4 * xi)));
            d_ = d0i;
            break;
        case P_TYPE:
            T_ = Nearest(R_ / (np + nb * xb / (1.4 * xp)));
            d_ = d0p;
            break;
        default:
            T_ = Nearest(R_ / (nb + 1.4 * np * xp / xb));
            d_ = d0b;
            break;
    }
    // A group with nothing left to spend (or a first-field share of an
    // exhausted budget) still gets the minimum; never a NaN.
    const double Tmin = Nearest(bit_rate / (8.0 * frame_rate));
    // The negated comparison is also true for a NaN, which a plain T_ < Tmin would let through.
    if (!(T_ >= Tmin)) T_ = Tmin;
    // Holds the bit position at the start of the picture until RcUpdatePicture turns it into the
    // bits spent.
    S_ = BitCount();
    Q_ = 0;

    int k = 0;
    for (int j = 0; j < height2; j += 16) {
        for (int i = 0; i < width; i += 16, ++k) {
            const uint8_t* p = frame + (pict_struct == BOTTOM_FIELD ? width : 0) + i + static_cast<size_t>(width2) * j;
            // Activity is the smallest variance among the 8 x 8 luma blocks, so one smooth block
            // is enough to mark the macroblock as sensitive.
            double act = BlockVariance(p, width2);
            act = std::min(act, BlockVariance(p + 8, width2));
            act = std::min(act, BlockVariance(p + 8 * width2, width2));
            act = std::min(act, BlockVariance(p + 8 * width2 + 8, width2));
            // Interlaced frame pictures also test blocks made of the lines of one field, since
            // motion between the fields raises the variance of frame blocks.
            if (!fieldpic && !prog_seq) {
                const uint8_t* f = frame + i + static_cast<size_t>(width) * j;
                act = std::min(act, BlockVariance(f, 2 * width));
                act = std::min(act, BlockVariance(f + 8, 2 * width));
                act = std::min(act, BlockVariance(f + width, 2 * width));
                act = std::min(act, BlockVariance(f + width + 8, 2 * width));
            }
            mbinfo[k].act = 1.0 + act;
        }
    }
    actsum_ = 0;
}

int MpegEncoder::RcStartMacroblock() {
    // Needs the d_ that RcInitPicture chose. The result is an even number from 2 to 62 and becomes
    // the value HoldMquant compares with first.
    const int mquant = static_cast<int>(std::clamp(2.0 * Nearest(31.0 * d_ / rc_r), 2.0, 62.0));
    prev_mquant_ = mquant;
    return mquant;
}

int MpegEncoder::RcCalcMquant(int k) {
    const int mbs = mb_width * mb_height2;
    // Fullness of the virtual buffer: start value plus bits spent less the even share of k
    // macroblocks. With T_ = 662069 and 1620 macroblocks the share is 408 bits, so 40800 are
    // expected before macroblock 100.
    const double dj = d_ + static_cast<double>(BitCount() - S_) - k * static_cast<double>(static_cast<int64_t>(T_) / mbs);
    const double Qj = dj * 31.0 / rc_r;
    const double actj = mbinfo[k].act;
    actsum_ += actj;
    // The factor runs from 0.5 for flat areas to 2 for very busy ones and is 1 when the activity
    // equals the average of the picture before.
    const double N_actj = (2.0 * actj + avg_act) / (actj + 2.0 * avg_act);
    double m = 2.0 * Nearest(Qj * N_actj);
    int mquant = static_cast<int>(std::clamp(m, 2.0, 62.0));
    mquant = HoldMquant(mquant, prev_mquant_);
    prev_mquant_ = mquant;
    Q_ += mquant;
    return mquant;
}

int MpegEncoder::HoldMquant(int mquant, int prev) {
    // Small changes keep the old value and save the bits of a new scale code: 10 after 12 stays
    // 12, 20 after 12 is taken. Below 8 each change is taken.
    return mquant >= 8 && std::abs(mquant - prev) <= 4 ? prev : mquant;
}

void MpegEncoder::RcUpdatePicture() {
    const int mbs = mb_width * mb_height2;
    S_ = BitCount() - S_;
    R_ -= static_cast<double>(S_);
    // Complexity is bits times the mean quantiser; 0.5 brings mquant back to the 1 to 31 scale.
    // 600000 bits at a mean mquant of 20 give 6000000.
    const int X = ToInt(Nearest(S_ * (0.5 * Q_ / mbs)));
    // The miss against the target carries over to the next picture of the same type through d0i,
    // d0p or d0b.
    d_ += static_cast<double>(S_) - T_;
    avg_act = actsum_ / mbs;
    switch (pict_type) {
        case I_TYPE:
            Xi = X;
            d0i = ToInt(d_);
            break;
        case P_TYPE:
            Xp = X;
            d0p = ToInt(d_);
            Np_--;
            break;
        default:
            Xb = X;
            d0b = ToInt(d_);
            Nb_--;
            break;
    }
    bitsPerPixel = static_cast<float>(static_cast<double>(S_) / (static_cast<double>(width) * height));
}

// Works in ticks of 90 kHz: at 25 Hz a frame lasts 3600 ticks, and an interlaced frame with a
// repeated field 5400.
void MpegEncoder::CalcVbvDelay() {
    const double F = frame_rate;
    double picture_delay;
    auto bDelay = [&]() {
        if (prog_seq) {
            if (!repeatfirst) return 90000.0 / F;
            return topfirst ? 270000.0 / F : 180000.0 / F;
        }
        if (fieldpic) return 90000.0 / (2.0 * F);
        return repeatfirst ? 270000.0 / (2.0 * F) : 180000.0 / (2.0 * F);
    };
    if (pict_type == B_TYPE) {
        picture_delay = bDelay();
    } else if (fieldpic) {
        const bool firstField = topfirst == (pict_struct == TOP_FIELD);
        picture_delay = firstField ? 90000.0 / (2.0 * F) : next_ip_delay_ - 90000.0 / (2.0 * F);
    } else {
        // A reference uses the delay stored by the reference before it, so it must be read before
        // it is replaced below.
        picture_delay = next_ip_delay_;
    }
    // After an I or P frame, or its second field, the next reference waits
    // for the B pictures between.
    if (pict_type != B_TYPE && (!fieldpic || topfirst != (pict_struct == TOP_FIELD))) next_ip_delay_ = bDelay();

    // Zero marks the first picture. Its delay is the time to fill 7/8 of the buffer: a size of 112
    // is 1605632 bits, or about 28901 ticks at 5000000 bit/s.
    if (decoding_time_ == 0.0) {
        picture_delay = (static_cast<double>(vbv_buffer_size * 114688 / 8) * 90000.0) / bit_rate;
        if (fieldpic) next_ip_delay_ = Nearest(90000.0 / F);
    }
    decoding_time_ += picture_delay;
    const double delay = decoding_time_ - static_cast<double>(BitCount()) * 90000.0 / bit_rate;
    // The header field has 16 bits, so the delay is held to 65535 at most and never goes negative.
    vbv_delay = static_cast<int>(std::clamp(delay, 0.0, 65535.0));
}

}  // namespace ostrel::mpegenc
