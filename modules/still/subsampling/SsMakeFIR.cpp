/*
 * Designs the lowpass that limits the picture's bandwidth before samples are dropped. It computes
 * one half of a symmetric windowed sinc, mirrors it, and scales all taps to a sum of 1, so flat
 * areas keep their brightness. The result is handed out at the very end, and the caller then owns
 * it.
 */
#include "modules/still/subsampling/SsMakeFIR.h"

#include <cmath>

#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "toolkit/Filt.h"
#include "toolkit/Tapering.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kInversePi = 0.31830987f;
constexpr float kPi = 3.1415927f;
}  // namespace

int SsMakeFIR(Filt** out, int taps, float cutoff, int windowType) {
    *out = nullptr;
    if (taps < 1 || taps % 2 == 0) {
        ShowMessage("SsMakeFIR - only odd lengths supported");
        return 1;
    }
    float* window = AllocArray<float>(static_cast<size_t>(taps));
    if (!window) {
        ShowMessage("SsMakeFIR - not enough memory");
        return 1;
    }
    // Tested separately, as MakeTapering's outcome is not looked at here.
    const bool knownWindow = windowType >= TAPER_RECTANGULAR && windowType <= TAPER_HAMMING;
    MakeTapering(window, taps, windowType);  // an unknown type has shown its message
    Filt* filter = nullptr;
    if (!knownWindow || AllocFilt1d(&filter, taps, 1, FIR) != 0) {
        FreeBlock(window);
        return 1;
    }
    float* h = filter->numCoef;
    const int centre = (taps - 1) / 2;
    const float omega = kTwoPi * cutoff;
    // The limit of the formula below at k = 0, where it would divide by zero. A cutoff of 0.25
    // gives 0.5.
    h[centre] = omega * kInversePi;
    float sum = h[centre];
    for (int i = 0; i < centre; ++i) {
        const int k = i - centre;
        h[i] = static_cast<float>(std::sin(static_cast<double>(k * omega)) * window[i] / (k * kPi));
        h[taps - 1 - i] = h[i];
        // Counted twice, for the tap and its mirror image.
        sum += 2.0f * h[i];
    }
    for (int i = 0; i < taps; ++i) h[i] /= sum;
    if (filter->denCoef) filter->denCoef[0] = 1.0f;
    FreeBlock(window);
    *out = filter;
    return 0;
}
