/*
 * Maps samples to levels by binary search over the thresholds and replaces a region by the levels
 * its indices decode to. The sent indices are kept aside during the pass, because rate and error
 * describe them even when the channel changes what is written back.
 */
#include "modules/still/sbc/SbcQuantize.h"

#include <cstdint>

#include "modules/still/sbc/SbcArithBitCount.h"
#include "modules/still/sbc/SbcChannel.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

int SbcQuantLevel(const Quant* q, float x) {
    const int n = q->n;
    if (n <= 1) return 0;
    if (x > q->t[n - 1]) return n - 1;
    // The level stays within lo..hi, and t[0] is never read because mid > lo >= 0. With n = 4 and
    // t[1] < x <= t[2], mid goes 1, 2, 1 and the result is 1.
    int hi = n - 1, lo = 0, mid = hi >> 1;
    while (mid > lo) {
        if (x > q->t[mid]) lo = mid;
        else hi = mid;
        mid = (hi + lo) >> 1;
    }
    return lo;
}

int SbcReceivedLevel(const Quant* q, int index) {
    // With 7 levels, a received index 7 decodes to level 3.
    if (index < 0 || index >= q->n) return (q->n - 1) / 2;
    return index;
}

int SbcCodeLength(const Quant* q, int level) {
    const Vlc* vlc = q->vlc;
    return vlc && vlc->VlcCodeLen && level >= 0 && level < vlc->n ? vlc->VlcCodeLen[level] : 0;
}

void SbcPcmQuantize(float* rate, float* mse, const Quant* q, float p, float* buf, int /*bufType*/, int nrow,
                    int ncol, int offset, int stride) {
    *rate = 0.0f;
    *mse = 0.0f;
    if (!q || q->n < 1 || !q->y || !q->t) {
        ShowMessage("SbcPcmQuantize-Invalid quantizer");
        return;
    }
    if (!buf || nrow <= 0 || ncol <= 0) return;  // an empty region: nothing sent
    const int64_t count = static_cast<int64_t>(nrow) * ncol;
    int* indices = AllocArray<int>(static_cast<size_t>(count));
    if (!indices) {
        ShowMessage("SbcPcmQuantize-Not enough memory");
        return;
    }
    const Vlc* vlc = q->vlc;
    const auto codeLength = [q](int i) { return SbcCodeLength(q, i); };

    float sqErr = 0.0f;  // accumulated in single precision, as the figures were calibrated
    int64_t k = 0;
    for (int i = 0; i < nrow; ++i) {
        float* row = buf + offset + static_cast<int64_t>(i) * stride;
        for (int j = 0; j < ncol; ++j, ++k) {
            const float x = row[j];
            const int level = SbcQuantLevel(q, x);
            indices[k] = level;
            // The error uses the sent level, before any channel error.
            const float e = x - q->y[level];
            sqErr += e * e;
            if (p > 0.0f) row[j] = q->y[SbcReceivedLevel(q, SbcChannelErrors(level, codeLength(level), p))];
            else row[j] = q->y[level];
        }
    }

    const int type = vlc ? vlc->codeType : 0;
    double bits = 0.0;
    if (type == FLC || type == HUFF) {
        // Code lengths 1, 2, 3 and 2 over four samples give a rate of 2 bits per sample.
        for (int64_t s = 0; s < count; ++s) bits += codeLength(indices[s]);
    } else if (type == ARITH) {
        bits = SbcArithBitCount(indices, static_cast<int>(count), vlc);
    } else {
        // The region is already quantized here and the mse is still reported; only the rate stays
        // 0.
        ShowMessage("SbcPcmQuantize-Invalid VLC type");
    }
    *rate = static_cast<float>(bits / static_cast<double>(count));
    *mse = static_cast<float>(sqErr / static_cast<double>(count));
    FreeBlock(indices);
}
