/*
 * Computes the windowed 2-D spectrum of a picture and rearranges its quadrants. ImgFFT tapers the
 * samples into an interleaved work buffer, transforms that in place with FourierTransform and
 * splits the result into the two planes of a Spectrum, which the caller must have allocated in the
 * picture's size with AllocSpectrum. SwapQuadrants is a separate, optional step on the finished
 * spectrum.
 */
#include "toolkit/Spectrum.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/LumImage.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "toolkit/Fourier.h"
#include "toolkit/Tapering.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

int AllocSpectrum(Spectrum** out, int nrow, int ncol) {
    *out = nullptr;
    if (nrow < 0 || ncol < 0) {
        ShowMessage("AllocSpectrum - Invalid size");
        return 1;
    }
    // Widened before multiplying, because the product of two ints could overflow.
    const size_t count = static_cast<size_t>(nrow) * static_cast<size_t>(ncol);
    Spectrum* s = AllocArray<Spectrum>(1);
    if (s) {
        *s = Spectrum{0, AllocArray<float>(count), AllocArray<float>(count), nrow, ncol};
        if (!s->re || !s->im) {
            // Both plane pointers are in the record by now, so this also releases the one plane
            // that was obtained when the other was not.
            FreeVF(s);
            s = nullptr;
        }
    }
    if (!s) {
        ShowMessage("AllocSpectrum - Not enough memory");
        return 1;
    }
    *out = s;
    return 0;
}

void FreeVF(Spectrum* s) {
    if (!s) return;
    FreeBlock(s->re);
    FreeBlock(s->im);
    FreeBlock(s);
}

namespace {
// sqrt(n / energy); a window without energy gives a spectrum of zeros anyway,
// so its gain is 0 rather than a division by zero.
double Gain(int n, double energy) { return energy > 0 ? std::sqrt(n / energy) : 0.0; }
}  // namespace

int ImgFFT(const LumImage* img, Spectrum* out, int windowType) {
    if (!img || !out || !img->plane[0] || !out->re || !out->im) {
        ShowMessage("ImgFFT - Invalid image or spectrum");
        return 1;
    }
    const int rows = img->nrow, cols = img->ncol;
    if (rows < 1 || cols < 1 || out->nrow != rows || out->ncol != cols) {
        ShowMessage("ImgFFT - Spectrum and image sizes differ");
        return 1;
    }
    // Checked up front so that the default case in the sample loop can only mean FLOAT.
    if (img->representation != PACKED && img->representation != INTEGER && img->representation != FLOAT) {
        ShowMessage("ImgFFT - Invalid representation");
        return 1;
    }
    std::vector<float> rowWindow(cols), colWindow(rows);
    const double rowEnergy = MakeTapering(rowWindow.data(), cols, windowType);
    // Zero energy alone is no error, as a known window may have it; only together with an unknown
    // window type does it end the call.
    if (rowEnergy == 0 && (windowType < TAPER_RECTANGULAR || windowType > TAPER_HAMMING)) return 1;
    const double colEnergy = MakeTapering(colWindow.data(), rows, windowType);
    // Square pictures keep the window's own gain (see the toolkit README).
    double gain = 1.0;
    if (rows != cols) gain = Gain(cols, rowEnergy) * Gain(rows, colEnergy);

    const size_t count = static_cast<size_t>(rows) * cols;
    float* work = AllocArray<float>(2 * count);
    if (!work) {
        ShowMessage("ImgFFT - Not enough memory");
        return 1;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const size_t k = static_cast<size_t>(r) * cols + c;
            double x = 0;
            switch (img->representation) {
                case PACKED: x = img->BytePlane()[k]; break;
                case INTEGER: x = img->IntPlane()[k]; break;
                default: x = img->FloatPlane()[k]; break;
            }
            // The 2-D window is the product of a column factor and a row factor, so two short
            // vectors are enough. The imaginary part starts at zero because the picture is real.
            work[2 * k] = static_cast<float>(x * rowWindow[c] * colWindow[r] * gain);
            work[2 * k + 1] = 0.0f;
        }
    }
    // Rows come first because the last dimension varies fastest, and here that is the column.
    const int dims[2] = {rows, cols};
    ostrel::toolkit::FourierTransform(work, dims, 2, +1);
    // out is first written here, after everything that can fail, so an error leaves its planes
    // unchanged.
    for (size_t k = 0; k < count; ++k) {
        out->re[k] = work[2 * k];
        out->im[k] = work[2 * k + 1];
    }
    FreeBlock(work);
    return 0;
}

void SwapQuadrants(Spectrum* s) {
    if (!s || !s->re || !s->im) return;
    // Diagonal quadrants trade places: in a 4 x 4 plane (0, 0) swaps with (2, 2) and (0, 2) with
    // (2, 0). A second call restores the original order. With an odd size the halves round down,
    // so the last row or column stays where it is.
    const int hr = s->nrow / 2, hc = s->ncol / 2;
    const size_t cols = static_cast<size_t>(s->ncol);
    for (float* plane : {s->re, s->im}) {
        for (int r = 0; r < hr; ++r) {
            for (int c = 0; c < hc; ++c) {
                std::swap(plane[r * cols + c], plane[(r + hr) * cols + c + hc]);
                std::swap(plane[r * cols + c + hc], plane[(r + hr) * cols + c]);
            }
        }
    }
}
