/*
 * Runs each subband through the coder its method number selects, overwriting the samples with
 * their decoded values and adding up the figures. The reports use the same table layout for two
 * stages: SbcReportAlloc prints what the quantizer records predict, SbcReportCodec what SbcCodec
 * measured. Rates are weighted by SbcShare before they are summed, while distortions and variances
 * are added as they are.
 */
#include "modules/still/sbc/SbcCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "imaging/LumImage.h"
#include "modules/still/sbc/SbcDpcm.h"
#include "modules/still/sbc/SbcQuantize.h"
#include "modules/still/sbc/SbcSelQuant.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

using ostrel::platform::ShowMessage;

namespace {

constexpr const char* kColumns = "  #sb     variance     #lev     rate     dist\r\n";
constexpr const char* kDashes = "  ------    ----------------    -------    -------    --------\r\n";
// Both reports fill this with number, variance, levels, rate and distortion in that order, so a
// changed conversion must suit both calls.
constexpr const char* kSubbandLine = "   %2d      %8.2f\t%3d    %6.2f   %6.2f\r\n";

// The attribute lets the compiler check arguments against the format: parameter 2 is the format,
// and the values start at 3.
void Appendf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text += ostrel::platform::FormatTextV(format, args);
    va_end(args);
}

// Limits the count to the capacity of the subband tables, so a damaged record cannot lead the
// loops beyond them.
int Subbands(const Subb* s) { return std::clamp(s->nSubb[0], 0, kSubbBandCapacity); }

}  // namespace

int SbcCodec(float* rate, float* dist, float* sbRate, float* sbDist, Subb* s, Quant* const* q, const int* codmeth,
             const float* coef, float p) {
    *rate = 0;
    *dist = 0;
    if (!s || s->seqType != SEQ_LUM || s->representation != FLOAT || !s->plane[0]) {
        ShowMessage("SbcCodec-Only floating Y subband images are supported");
        return 1;
    }
    for (int k = 0; k < Subbands(s); ++k) {
        const int rows = s->subbRows[0][k], cols = s->subbCols[0][k], offset = s->subbOffsets[0][k];
        // A fresh copy for each subband, so switching the channel off for one leaves p in force
        // for the next.
        float channel = p;
        if (p > 0 && (!q[k]->vlc || q[k]->vlc->codeType != FLC)) {
            ShowMessage("SbcCodec-Channel errors can only be used with FLCs");
            channel = 0;  // bit flips on variable-length words would leave the table
        }
        // Cleared first so that an unknown method still adds defined values below. A subband with
        // share 1/4 and 2 bits per sample adds 0.5 to the total rate.
        sbRate[k] = 0;
        sbDist[k] = 0;
        if (codmeth[k] == 0) {
            SbcPcmQuantize(&sbRate[k], &sbDist[k], q[k], channel, s->FloatPlane(), s->representation, rows, cols,
                           offset, s->ncol);
        } else if (codmeth[k] == 1) {
            // Each subband owns four consecutive coefficients, so subband 2 starts at coef[8]. PCM
            // subbands keep their four places too, though these are not read.
            SbcDpcmQuantize(&sbRate[k], &sbDist[k], q[k], coef + 4 * k, channel, s->plane[0], s->representation,
                            rows, cols, offset, s->ncol);
        } else {
            ShowMessage("SbcCodec-Unknown coding method for one of the subbands");
        }
        *rate += SbcShare(s, k) * sbRate[k];
        *dist += sbDist[k];
    }
    return 0;
}

std::string SbcReportAlloc(const Subb* s, Quant* const* q, const float* var) {
    std::string text = "Results of bit allocation:\r\n";
    text += kColumns;
    text += kDashes;
    float totalVar = 0, totalRate = 0, totalDist = 0;
    for (int k = 0; k < Subbands(s); ++k) {
        Appendf(text, kSubbandLine, k + 1, var[k], q[k]->n, q[k]->rate, q[k]->dist);
        totalVar += var[k];
        // Weighted as in SbcCodec, so the expected rate can be compared with the coded one.
        totalRate += SbcShare(s, k) * q[k]->rate;
        totalDist += q[k]->dist;
    }
    text += "\r\n";
    Appendf(text, "  Total variance\t: %7.1f\r\n  Expected rate\t: %7.2f (bpp)\r\n  Expected m-s-e\t: %7.1f\r\n",
            totalVar, totalRate, totalDist);
    text += "\r\n";
    return text;
}

std::string SbcReportCodec(const Subb* s, Quant* const* q, const float* sbRate, const float* sbDist,
                           const float* var) {
    std::string text = "Results after coding and decoding:\r\n";
    text += kColumns;
    text += kDashes;
    float totalVar = 0, totalRate = 0, totalDist = 0;
    for (int k = 0; k < Subbands(s); ++k) {
        // The level count still comes from the quantizer; only rate and distortion are measured
        // values.
        Appendf(text, kSubbandLine, k + 1, var[k], q[k]->n, sbRate[k], sbDist[k]);
        totalVar += var[k];
        totalRate += SbcShare(s, k) * sbRate[k];
        totalDist += sbDist[k];
    }
    text += "            ----------------             ---------  -----------\r\n";
    Appendf(text, "             %8.2f              %6.2f   %6.2f\r\n", totalVar, totalRate, totalDist);
    text += "\r\n";
    return text;
}
