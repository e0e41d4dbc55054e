/*
 * Fills a caller's buffer with the chosen window by mapping each index to a position from 0 to 1
 * and applying that type's formula, summing squared weights along the way.
 */
#include "toolkit/Tapering.h"

#include <cmath>

#include "platform/MessageBox.h"

double MakeTapering(float* w, int N, int type) {
    if (type < TAPER_RECTANGULAR || type > TAPER_HAMMING) {
        ostrel::platform::ShowMessage("MakeTapering - Invalid window specification");
        return 0;
    }
    if (N < 1 || !w) return 0;
    // The single-precision constants the windows were defined with.
    const double twoPi = 6.2831855f;
    const double hammingA = 0.54f, hammingB = 0.46f;
    double energy = 0;
    for (int i = 0; i < N; ++i) {
        // A one-sample window has no shape to taper: [1].
        const double x = N > 1 ? static_cast<double>(i) / (N - 1) : 0.5;
        double v = 1.0;
        switch (type) {
            case TAPER_TRIANGULAR: v = 1.0 - std::fabs(1.0 - 2.0 * x); break;
            case TAPER_HANN: v = N > 1 ? 0.5 * (1.0 - std::cos(twoPi * x)) : 1.0; break;
            case TAPER_HAMMING: v = N > 1 ? hammingA - hammingB * std::cos(twoPi * x) : 1.0; break;
            default: break;
        }
        w[i] = static_cast<float>(v);
        // Squares the stored float rather than v, so the energy matches the weights the caller
        // receives: triangular with N = 5 gives 0, 0.5, 1, 0.5, 0 and returns 1.5.
        energy += static_cast<double>(w[i]) * w[i];
    }
    return energy;
}
