#pragma once
// Spectrum: a complex spectrum as two float planes, and the windowed 2-D FFT
// of a picture that fills it.
struct LumImage;

struct Spectrum {
    int representation = 0;
    float* re = nullptr;  // nrow * ncol, row by row
    float* im = nullptr;
    int nrow = 0;
    int ncol = 0;
};

// Record and both planes (not initialised). All or nothing: 1 and *out null
// on a failure (with its message), 0 on success.
int AllocSpectrum(Spectrum** out, int nrow, int ncol);
// Releases both planes and the record, like FreeVF does for a vector field.
void FreeVF(Spectrum* s);

// Tapered 2-D FFT (sign +1, unnormalised, zero frequency at (0, 0)) of plane
// 0 of img into out, which must have img's size. Square pictures are not
// energy-normalised; other pictures get sqrt(cols / Er) * sqrt(rows / Ec).
// Returns 0, or 1 after a message (out is then left as it was).
int ImgFFT(const LumImage* img, Spectrum* out, int windowType);

// Swaps the four quadrants of both planes in place (zero frequency to the
// centre for even sizes).
void SwapQuadrants(Spectrum* s);
