/*
 * Codes a grey float picture with DPCM, using a quantizer read from the tables folder, and
 * measures the result. DpcmCode removes the mean, derives predictor coefficients and an error
 * variance from the picture's autocorrelation, scales the quantizer to that variance and runs the
 * coding loop. It then restores the mean and compares the decoded picture with the reference. The
 * order matters, since later steps use figures that earlier ones fill in.
 */
#include "modules/still/dpcm/DpcmCoder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "modules/still/sbc/SbcDpcm.h"
#include "modules/still/sbc/SbcPrediction.h"
#include "modules/still/sbc/SbcStatistics.h"
#include "toolkit/NumericArrays.h"
#include "toolkit/Quant.h"

namespace {

bool FloatPlaneOf(const LumImage* img, int rows, int cols) {
    return img && img->plane[0] && img->representation == FLOAT && img->nrow == rows && img->ncol == cols;
}

// The 5 x 5 autocorrelation matrix, indexed -2..2 both ways.
struct Correlation {
    Correlation() : r(matrix(-2, 2, -2, 2)) {}
    ~Correlation() { free_matrix(r, -2, 2, -2, 2); }
    // The object owns the matrix, and a copy would free it a second time.
    Correlation(const Correlation&) = delete;
    Correlation& operator=(const Correlation&) = delete;
    float** r;
};

}  // namespace

// Button 0 gives an odd count and any other value a power of two: 3 bits give 7 or 8 levels. One
// bit gives 2 levels for either button, since the odd count would leave a single level. Bits
// outside 1 to 6 are clamped first.
int DpcmLevelCount(int bits, int levelsButton) {
    bits = std::clamp(bits, 1, 6);
    if (bits == 1) return 2;
    return levelsButton == 0 ? (1 << bits) - 1 : 1 << bits;
}

bool DpcmCode(const DpcmSettings& settings, const LumImage& reference, const std::string& tablesDir, LumImage* coded,
              Subb* predError, DpcmFigures* figures) {
    *figures = DpcmFigures{};
    const int rows = reference.nrow, cols = reference.ncol;
    // All three planes must be float and of one size, because the loops below use a single index
    // for the reference and the decoded plane.
    if (rows <= 0 || cols <= 0 || !FloatPlaneOf(&reference, rows, cols) || !FloatPlaneOf(coded, rows, cols) ||
        !predError || !predError->plane[0] || predError->representation != FLOAT || predError->nrow != rows ||
        predError->ncol != cols)
        return false;
    figures->levels = settings.levels;

    Quant* quant = nullptr;
    if (ReadQuant(&quant, tablesDir, "mlqpw", "gg100", settings.levels) != 0) return false;
    std::unique_ptr<Quant, void (*)(Quant*)> quantGuard(quant, FreeQuant);
    // Sent as fixed-length words of b bits, whatever the file's code words.
    quant->rate = static_cast<float>(settings.bits);
    for (int i = 0; i < quant->n; ++i) quant->vlc->VlcCodeLen[i] = settings.bits;
    figures->entropy = quant->entropy;

    const int model = std::clamp(settings.model, 1, 4);
    const float* ref = reference.FloatPlane();
    float* out = coded->FloatPlane();
    const size_t count = static_cast<size_t>(rows) * cols;

    SbcMeanVari(&figures->mean, &figures->variance, ref, FLOAT, rows, cols, 0, cols);
    // The decoded plane first holds the zero-mean input of the coding loop: with a mean of 100, a
    // sample of 130 becomes 30.
    for (size_t k = 0; k < count; ++k) out[k] = ref[k] - figures->mean;

    Correlation corr;
    if (!corr.r) return false;  // matrix() has said why
    SbcCorr2d(corr.r, 5, ref, FLOAT, rows, cols, 0, cols);
    // The lags -2..2 are shifted to indices 0..4, so lag (0, 0) lands at [2][2]. The test also
    // keeps the division away from a variance that can't be used.
    if (figures->Normalizable())
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l) figures->normalized[k + 2][l + 2] = corr.r[k][l] / figures->variance;

    // A constant picture has an all-zero matrix: nothing to solve, no
    // prediction and no prediction error.
    float errVar = 0.0f;
    if (figures->Normalizable()) YuleWalker2d(&errVar, figures->coef, corr.r, 5, model);
    // Clamped at zero because its square root is taken below.
    figures->errorVariance = std::max(errVar, 0.0f);

    // Scale the unit-variance design to the prediction error.
    const float sigma = std::sqrt(figures->errorVariance);
    // Levels and thresholds scale with sigma, the distortion with its square. An error variance of
    // 25 gives sigma 5, so a level of 0.8 becomes 4 while the distortion grows 25 times.
    quant->dist *= figures->errorVariance;
    for (int i = 0; i < quant->n; ++i) {
        quant->y[i] *= sigma;
        quant->t[i] *= sigma;
    }

    float quantMse = 0;  // of the prediction error; the figures measure the decoded picture
    SbcDpcmQuantPred(&figures->rate, &quantMse, quant, figures->coef, settings.errorProbability,
                     predError->FloatPlane(), out, FLOAT, rows, cols, 0, cols);
    // Must come before MseSnrImg, or the removed mean would count as coding error.
    for (size_t k = 0; k < count; ++k) out[k] += figures->mean;

    float mse[3] = {0, 0, 0}, snr[3] = {0, 0, 0};
    figures->infinite = MseSnrImg(mse, snr, &figures->psnr, &reference, coded, 0) != 0;
    figures->mse = mse[0];
    figures->snr = snr[0];
    return true;
}
