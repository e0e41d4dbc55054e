/*
 * Chooses a quantizer for each subband so that the total rate meets a target. SbcSelQuant first
 * has SbcGetCodMethPar measure the variance to be quantized, then SbcGetPerfPar turns
 * unit-variance performance tables into rate and distortion choices per subband. SbcBitAlloc picks
 * one entry from each table, and the matching quantizer is read and scaled to the subband. The
 * variances link these steps, so they must be computed first.
 */
#include "modules/still/sbc/SbcSelQuant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/LumImage.h"
#include "modules/still/sbc/SbcBitAlloc.h"
#include "modules/still/sbc/SbcPrediction.h"
#include "modules/still/sbc/SbcStatistics.h"
#include "modules/still/sbc/SbcWorkArray.h"
#include "platform/MessageBox.h"
#include "toolkit/NumericArrays.h"

using ostrel::platform::ShowMessage;

namespace {

bool FloatY(const Subb* s) { return s && s->seqType == SEQ_LUM && s->representation == FLOAT && s->plane[0]; }

int Subbands(const Subb* s) { return std::clamp(s->nSubb[0], 0, kSubbBandCapacity); }

void FreeAll(PerfQuant** perf, int n) {
    for (int k = 0; k < n; ++k) {
        FreePerfQuant(perf[k]);
        perf[k] = nullptr;
    }
}

void FreeAll(Quant** q, int n) {
    for (int k = 0; k < n; ++k) {
        FreeQuant(q[k]);
        q[k] = nullptr;
    }
}

// Scales a unit-variance quantizer to a subband of variance var and gives it
// the code words of vlcMethod. 1 on failure (after a message).
int FitQuant(Quant* q, float var, int vlcMethod) {
    // Squared error grows with the variance, levels and thresholds with its root: for var = 4,
    // dist is multiplied by 4 and y and t by 2.
    q->dist *= var;
    const float sigma = std::sqrt(std::max(var, 0.0f));
    for (int i = 0; i < q->n; ++i) q->y[i] *= sigma;
    for (int i = 1; i < q->n; ++i) q->t[i] *= sigma;  // t[0] is no threshold
    if (vlcMethod == SBC_FLC) {
        if (MakeFlcQuant(q) != 0) return 1;
        // Fixed-length words all have the same length, so the first one gives the rate.
        q->rate = static_cast<float>(q->vlc->VlcCodeLen[0]);
    } else if (vlcMethod == SBC_HUFF) {
        if (q->vlc) q->vlc->codeType = HUFF;
    } else {
        ShowMessage("SbcSelQuant: Unknown vlc method. Check code");
        return 1;
    }
    return 0;
}

}  // namespace

// The fraction of the picture's samples that lie in subband k: a 64 x 64 subband of a 256 x 256
// picture gives 1/16. It turns bits per subband sample into bits per picture sample.
float SbcShare(const Subb* s, int k) {
    const float picture = static_cast<float>(s->nrow) * static_cast<float>(s->ncol);
    return picture > 0 ? static_cast<float>(s->subbRows[0][k]) * static_cast<float>(s->subbCols[0][k]) / picture : 0;
}

int SbcGetCodMethPar(float* var, float* coef, const Subb* s, const int* codmeth, int model) {
    if (!FloatY(s)) {
        ShowMessage("SbcGetCodMethPar: Only float-Y subbands supported. Check code");
        return 1;
    }
    const int count = Subbands(s);
    // YuleWalker2d writes only the model's own weights, so the rest, and those of subbands coded
    // without prediction, must start at 0.
    std::fill(coef, coef + 4 * count, 0.0f);
    float** r = matrix(-2, 2, -2, 2);
    if (!r) return 1;
    int status = 0;
    for (int k = 0; k < count; ++k) {
        const int rows = s->subbRows[0][k], cols = s->subbCols[0][k], offset = s->subbOffsets[0][k];
        if (codmeth[k] == 0) {
            float mean = 0;
            SbcMean(&mean, s->plane[0], FLOAT, rows, cols, offset, s->ncol);
            // Without prediction the samples themselves are quantized, so their variance about the
            // subband's own mean counts.
            SbcVari(&var[k], s->plane[0], FLOAT, mean, rows, cols, offset, s->ncol);
        } else if (codmeth[k] == 1) {
            SbcCorr2d(r, 5, s->plane[0], FLOAT, rows, cols, offset, s->ncol);
            // With prediction, var[k] is the variance of the prediction error, which is what the
            // quantizer will see.
            YuleWalker2d(&var[k], coef + 4 * k, r, 5, model);
        } else {
            ShowMessage("SbcGetCodMethPar: Unknown coding method for one of the subbands. Check code");
            status = 1;
            break;
        }
    }
    free_matrix(r, -2, 2, -2, 2);
    return status;
}

int SbcGetPerfPar(PerfQuant** perf, const Subb* s, const float* var, int vlcMethod, const char* dir,
                  const char* family, const char* const* pdf) {
    if (!FloatY(s)) {
        ShowMessage("SbcGetPerfPar: Only float-Y subbands supported. Check code");
        return 1;
    }
    const int count = Subbands(s);
    for (int k = 0; k < count; ++k) perf[k] = nullptr;
    PerfQuant* table = nullptr;
    for (int k = 0; k < count; ++k) {
        // Neighbouring subbands with the same pdf name share one loaded table; the order A, A, B,
        // A causes three reads.
        if (k == 0 || std::strcmp(pdf[k], pdf[k - 1]) != 0) {
            FreePerfQuant(table);
            table = nullptr;
            if (ReadPerfQuant(&table, dir, family, pdf[k], vlcMethod) != 0) {
                // Entries before k are released, so a failed call leaves the caller no tables to
                // free.
                FreeAll(perf, k);
                return 1;
            }
        }
        // One entry more than the table, for the choice of sending nothing: no levels, rate 0 and
        // a distortion equal to the full variance.
        if (AllocPerfQuant(&perf[k], table->n + 1) != 0) {
            FreePerfQuant(table);
            FreeAll(perf, k);
            return 1;
        }
        PerfQuant* p = perf[k];
        p->kind = table->kind;
        p->n = table->n + 1;
        p->levels[0] = 0;
        p->rate[0] = 0;
        p->dist[0] = 1.0f;
        for (int e = 0; e < table->n; ++e) {
            p->levels[e + 1] = table->levels[e];
            p->rate[e + 1] = table->rate[e];
            p->dist[e + 1] = table->dist[e];
        }
        const float share = SbcShare(s, k);
        for (int e = 0; e < p->n; ++e) {
            // With share 1/16 and variance 50, an entry of rate 2 and distortion 0.1 becomes rate
            // 0.125 and distortion 5.
            p->rate[e] *= share;
            p->dist[e] *= var[k];
        }
    }
    FreePerfQuant(table);
    return 0;
}

int SbcSelQuant(float* rate, float* dist, Quant** q, float* var, float* coef, const Subb* s, const int* codmeth,
                int model, int vlcMethod, const char* dir, const char* family, const char* const* pdf,
                float targetRate) {
    if (!FloatY(s)) {
        ShowMessage("SbcGetCodMethPar: Only float-Y subbands supported. Check code");
        return 1;
    }
    const int count = Subbands(s);
    // Cleared before the first possible failure, so the caller finds null pointers on every error
    // return.
    for (int k = 0; k < count; ++k) q[k] = nullptr;
    if (vlcMethod != SBC_FLC && vlcMethod != SBC_HUFF) {
        ShowMessage("SbcSelQuant: Unknown vlc method. Check code");
        return 1;
    }
    SbcWorkArray<PerfQuant*> perf(count);
    SbcWorkArray<int> alloc(count);
    if (!perf || !alloc) {
        ShowMessage("SbcSelQuant: Not enough memory");
        return 1;
    }
    if (SbcGetCodMethPar(var, coef, s, codmeth, model) != 0) return 1;
    // SbcGetPerfPar has released its own entries when it fails, so returning directly leaks
    // nothing.
    if (SbcGetPerfPar(perf.get(), s, var, vlcMethod, dir, family, pdf) != 0) return 1;
    std::fill(alloc.get(), alloc.get() + count, 0);
    int status = SbcBitAlloc(rate, dist, alloc.get(), count, perf.get(), 1, targetRate) < 0 ? 1 : 0;

    for (int k = 0; k < count && status == 0; ++k) {
        // alloc[k] is an index into the subband's table, not a number of bits; entry 0 has no
        // levels and leads to ZeroQuant.
        const int levels = perf[k]->levels[alloc[k]];
        const int read = levels > 0 ? ReadQuant(&q[k], dir, family, pdf[k], levels) : ZeroQuant(&q[k]);
        if (read != 0 || FitQuant(q[k], var[k], vlcMethod) != 0) status = 1;
    }
    // On failure the quantizers already read are released too; on success they belong to the
    // caller.
    if (status != 0) FreeAll(q, count);
    FreeAll(perf.get(), count);
    return status;
}
