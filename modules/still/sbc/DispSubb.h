#pragma once
// Pictures of derived data for the result windows: a subband image with
// every subband scaled for display on its own, and the log power of a
// complex spectrum. Both fill the holder's float record, which the caller
// then turns into a bitmap with LumImageToDib.
#include "imaging/ImageHolder.h"
#include "modules/still/sbc/Subb.h"
#include "toolkit/Spectrum.h"

// Shows component 0 of a subband image. Each subband is scaled so that its
// largest magnitude m maps to 0 or 255 around 127.5 (scale 1 when m < 0.01).
// factor 0: the subbands where they lie, each with a black bottom row and
// right column; factor N > 0: the subbands scattered back into N x N
// transform blocks (sample (m, l) of the subband in block row a, block column
// b of the mosaic goes to position (a, b) of block (m, l)). The picture
// starts zero-filled, so positions no subband covers show black.
// Returns 0, or 1 after "DispSubb-Data pointer is NULL" or "DispSubb-not
// enough memory" (the holder is then left as it was).
int DispSubb(CImageHolder* holder, const Subb* subb, int factor);

// Sample = 29 * log10(re^2 + im^2 + 1e-30) - 100 at every index of the
// spectrum. Returns 0, or 1 when the holder's record could not be made.
int LogSpectrum(CImageHolder* holder, const Spectrum* spectrum);
