/*
 * Codes a region by predicting each sample from neighbours already decoded, quantizing the
 * difference and writing the decoded sample back over the original. CodeRegion does this in raster
 * order for one element type, and CodeByType selects that type from the buffer number. With a
 * simulated channel it tracks two reconstructions: the buffer holds what the receiver decodes, and
 * two float rows hold what the sender believes. The two entry points differ in that one also hands
 * out the prediction errors, and the other gives a rate only for certain code types.
 */
#include "modules/still/sbc/SbcDpcm.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/sbc/SbcPrediction.h"
#include "modules/still/sbc/SbcQuantize.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;

namespace {

template <typename T>
float Load(T v) {
    return static_cast<float>(v);  // bytes are unsigned char, so read unsigned
}

// Rounding by +0.5 and truncation toward zero for integer buffers, clamped
// so that no value outside the element's range is ever converted.
template <typename T>
T Store(float v);
template <>
float Store<float>(float v) {
    return v;
}
template <>
int32_t Store<int32_t>(float v) {
    // In double the limits of int32_t are exact, which they are not in float. Truncation after
    // adding 0.5 takes 2.5 to 3 and -2.5 to -2.
    const double r = static_cast<double>(v) + 0.5;
    if (std::isnan(r)) return 0;
    if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(r);
}
template <>
uint8_t Store<uint8_t>(float v) {
    const double r = static_cast<double>(v) + 0.5;
    if (!(r > 0.0)) return 0;  // negative values and NaN
    if (r >= 255.0) return 255;
    return static_cast<uint8_t>(r);
}

// The prediction of sample (i, j) from the row above (`above(c)` gives its
// column c) and the left neighbour w (0 in the first column).
template <typename Above>
float Predict(const float coef[4], bool firstRow, int j, int ncol, float w, Above above) {
    // The first row never calls above, which is why the caller may hold a null row pointer there.
    // In later rows, neighbours beyond the left or right edge count as 0.
    if (firstRow) return coef[kPredW] * w;
    const float nw = j > 0 ? above(j - 1) : 0.0f;
    const float ne = j + 1 < ncol ? above(j + 1) : 0.0f;
    return coef[kPredNW] * nw + coef[kPredN] * above(j) + coef[kPredNE] * ne + coef[kPredW] * w;
}

// Sums in double over the whole region; the entry points divide them by the number of samples.
struct Tally {
    double bits = 0;   // code lengths of the sent levels
    double sqErr = 0;  // squared quantization errors of the prediction error
};

// One pass over the region; err (dense, may be null) receives the prediction
// errors in raster order.
template <typename T>
void CodeRegion(const Quant* q, const float coef[4], float p, T* img, T* err, int nrow, int ncol,
                int offset, int stride, Tally* tally) {
    // Without a channel, sender and receiver agree, so the buffer alone serves both and the float
    // rows stay empty.
    const bool channel = p > 0.0f;
    // The encoder's own reconstruction, kept in floats: previous and current row.
    std::vector<float> encAbove, encRow;
    if (channel) {
        encAbove.assign(static_cast<size_t>(ncol), 0.0f);
        encRow.assign(static_cast<size_t>(ncol), 0.0f);
    }
    int64_t k = 0;
    for (int i = 0; i < nrow; ++i) {
        T* row = img + offset + static_cast<int64_t>(i) * stride;
        const T* above = i > 0 ? row - stride : nullptr;
        for (int j = 0; j < ncol; ++j, ++k) {
            // The original must be read before row[j] is overwritten below. The neighbours to the
            // left and above already hold decoded values, which is what the prediction needs.
            const float x = Load(row[j]);
            const float decoded =
                Predict(coef, i == 0, j, ncol, j > 0 ? Load(row[j - 1]) : 0.0f, [above](int c) { return Load(above[c]); });
            // The sender cannot know of channel errors, so it predicts from its own rows. Using
            // the damaged buffer here would let it correct errors it never sees.
            const float predicted =
                channel ? Predict(coef, i == 0, j, ncol, j > 0 ? encRow[j - 1] : 0.0f,
                                  [&encAbove](int c) { return encAbove[c]; })
                        : decoded;
            // With x = 100 and a prediction of 90, e is 10; if its level stands for 8, the sample
            // decodes to 98 and the squared error grows by 4.
            const float e = x - predicted;
            const int level = SbcQuantLevel(q, e);
            const int length = SbcCodeLength(q, level);
            int received = level;
            if (channel) {
                // The flips cover just the bits of the code word, hence the length. The result
                // indexes q->y, so it must be a level of the table.
                received = SbcReceivedLevel(q, SbcChannelErrors(level, length, p));
                encRow[j] = predicted + q->y[level];
            }
            // The receiver adds the received level to its own prediction, so one channel error
            // spreads to later samples through the neighbours.
            row[j] = Store<T>(decoded + q->y[received]);
            // Stored in the buffer's element type, so in a byte buffer a negative error such as -5
            // becomes 0.
            if (err) err[k] = Store<T>(e);
            tally->bits += length;
            // Measured against the level sent, not the one received, so the mse leaves out channel
            // damage and the rounding of integer buffers.
            const double qe = static_cast<double>(e) - q->y[level];
            tally->sqErr += qe * qe;
        }
        // The finished row becomes the row above. The old one needs no clearing, since each of its
        // entries is written before it is read.
        if (channel) std::swap(encAbove, encRow);
    }
}

// The code table is not checked here: levels and thresholds are enough to quantize, and
// SbcDpcmQuantize looks at the code type itself.
bool UsableQuant(const Quant* q, const char* routine) {
    if (q && q->n >= 1 && q->y && q->t) return true;
    ostrel::platform::ShowMessagef("%s-Invalid quantizer", routine);
    return false;
}

// Runs CodeRegion for the buffer type; false for an unknown type.
bool CodeByType(const Quant* q, const float coef[4], float p, void* img, void* err, int bufType,
                int nrow, int ncol, int offset, int stride, Tally* tally) {
    switch (bufType) {
        case 0:
            CodeRegion(q, coef, p, static_cast<uint8_t*>(img), static_cast<uint8_t*>(err), nrow, ncol, offset,
                       stride, tally);
            return true;
        case 1:
            CodeRegion(q, coef, p, static_cast<int32_t*>(img), static_cast<int32_t*>(err), nrow, ncol,
                       offset, stride, tally);
            return true;
        case 2:
            CodeRegion(q, coef, p, static_cast<float*>(img), static_cast<float*>(err), nrow, ncol, offset,
                       stride, tally);
            return true;
        default:
            return false;
    }
}

}  // namespace

// err, if given, needs nrow * ncol elements of the same type as img and is filled without gaps,
// whatever the stride. Type and quantizer are checked before the empty region, so a bad argument
// is reported even when there is nothing to code.
void SbcDpcmQuantPred(float* rate, float* mse, const Quant* q, const float coef[4], float p, void* err, void* img,
                      int bufType, int nrow, int ncol, int offset, int stride) {
    *rate = 0.0f;
    *mse = 0.0f;
    if (bufType < 0 || bufType > 2) {
        ShowMessage("SbcDpcmQuantPred-Unknown buffer type");
        return;
    }
    if (!UsableQuant(q, "SbcDpcmQuantPred")) return;
    if (!img || nrow <= 0 || ncol <= 0) return;  // an empty region: nothing sent
    Tally tally;
    // The result can be ignored because the type was checked above.
    CodeByType(q, coef, p, img, err, bufType, nrow, ncol, offset, stride, &tally);
    const double count = static_cast<double>(nrow) * ncol;
    *rate = static_cast<float>(tally.bits / count);
    *mse = static_cast<float>(tally.sqErr / count);
}

void SbcDpcmQuantize(float* rate, float* mse, const Quant* q, const float coef[4], float p, void* buf, int bufType,
                     int nrow, int ncol, int offset, int stride) {
    *rate = 0.0f;
    *mse = 0.0f;
    if (bufType < 0 || bufType > 2) {
        ShowMessage("SbcDpcmQuantize--Unknown buffer type");
        return;
    }
    if (!UsableQuant(q, "SbcDpcmQuantize")) return;
    if (!buf || nrow <= 0 || ncol <= 0) return;
    Tally tally;
    CodeByType(q, coef, p, buf, nullptr, bufType, nrow, ncol, offset, stride, &tally);
    // Multiplied in double, as the product of two ints could overflow.
    const double count = static_cast<double>(nrow) * ncol;
    const int type = q->vlc ? q->vlc->codeType : 0;
    // Tested after the coding, so with another code type the region is still quantized and the mse
    // set, while the rate stays 0.
    if (type == FLC || type == HUFF) {
        *rate = static_cast<float>(tally.bits / count);
    } else {
        ShowMessage("SbcDpcmQuantize-Only FLC and HUFF codewords allowed");
    }
    *mse = static_cast<float>(tally.sqErr / count);
}
