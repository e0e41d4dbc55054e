/*
 * Turns subbands and spectra into float pictures for display. A subband image is first scaled band
 * by band into a temporary byte buffer, which is then either outlined and copied, or rearranged
 * into transform blocks. Bands that do not fit the plane are skipped by both scaling and
 * outlining, so bad geometry cannot lead to access outside the buffers. The spectrum path needs no
 * buffer and writes its log values directly.
 */
#include "modules/still/sbc/DispSubb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

namespace {

// A holder record of nrow x ncol, zero-filled; null when it could not be made
// (the allocation has shown its message).
float* ZeroedPicture(CImageHolder* holder, int nrow, int ncol) {
    holder->AllocImage(nrow, ncol);
    if (!holder->image || (nrow > 0 && ncol > 0 && !holder->image->plane[0])) return nullptr;
    float* plane = holder->image->FloatPlane();
    if (plane) std::fill(plane, plane + static_cast<size_t>(nrow) * ncol, 0.0f);
    return plane;
}

// Representation 0 is bytes, 1 is 32-bit integers, and other values are read as floats.
float SampleAt(const void* plane, int representation, size_t index) {
    switch (representation) {
        case 0: return static_cast<const unsigned char*>(plane)[index];
        case 1: return static_cast<float>(static_cast<const int32_t*>(plane)[index]);
        default: return static_cast<const float*>(plane)[index];
    }
}

// Subband k of component 0 lies inside the plane.
bool SubbandFits(const Subb* s, int k) {
    const int64_t rows = s->subbRows[0][k], cols = s->subbCols[0][k], offset = s->subbOffsets[0][k];
    if (rows <= 0 || cols <= 0) return false;
    // The order matters: once 0 < cols <= ncol is known, ncol is positive and the remainder is
    // defined. The last test refuses a band that would run past the right edge into the next row.
    if (offset < 0 || cols > s->ncol || offset % s->ncol + cols > s->ncol) return false;
    // One past the band's last sample. In an 8 x 8 plane, a 4 x 4 band at offset 36 ends at 36 +
    // 3*8 + 4 = 64, which just fits.
    return offset + (rows - 1) * s->ncol + cols <= static_cast<int64_t>(s->nrow) * s->ncol;
}

// Scales every subband on its own into the byte work buffer.
void ScaleSubbands(const Subb* s, unsigned char* work) {
    const int count = std::clamp(s->nSubb[0], 0, kSubbBandCapacity);
    // With an unknown representation nothing is scaled and the zeroed buffer shows black.
    const bool known = s->representation >= 0 && s->representation <= 2;
    for (int k = 0; k < count && known; ++k) {
        if (!SubbandFits(s, k)) continue;
        const int rows = s->subbRows[0][k], cols = s->subbCols[0][k];
        const size_t offset = s->subbOffsets[0][k];
        float largest = -10000.0f, smallest = 10000.0f;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const float v = SampleAt(s->plane[0], s->representation, offset + size_t(i) * s->ncol + j);
                largest = std::max(largest, v);
                smallest = std::min(smallest, v);
            }
        const float m = std::max(std::fabs(largest), std::fabs(smallest));
        // A band from -50 to 20 has m = 50 and scale 2.55, so -50 becomes 0, zero becomes 127 and
        // 20 becomes 178. A nearly empty band keeps scale 1 and shows as flat grey instead of
        // amplified noise.
        const float scale = m >= 0.01f ? 127.5f / m : 1.0f;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const size_t index = offset + size_t(i) * s->ncol + j;
                float v = SampleAt(s->plane[0], s->representation, index) * scale + 127.5f;
                v = v >= 0.0f ? std::min(v, 255.0f) : 0.0f;  // NaN shows black
                work[index] = static_cast<unsigned char>(v);
            }
    }
}

void DrawBorders(const Subb* s, unsigned char* work) {
    const int count = std::clamp(s->nSubb[0], 0, kSubbBandCapacity);
    for (int k = 0; k < count; ++k) {
        if (!SubbandFits(s, k)) continue;
        // The offset counts samples from the plane's start, so quotient and remainder by the row
        // length give the top left corner.
        const int row0 = s->subbOffsets[0][k] / s->ncol, col0 = s->subbOffsets[0][k] % s->ncol;
        const int bottom = row0 + s->subbRows[0][k] - 1, right = col0 + s->subbCols[0][k] - 1;
        // The lines lie inside the band and overwrite its last row and column, so they must be
        // drawn after scaling.
        DrawLineByte(col0, bottom, right, bottom, 0, work, s->ncol);
        DrawLineByte(right, row0, right, bottom, 0, work, s->ncol);
    }
}

}  // namespace

int DispSubb(CImageHolder* holder, const Subb* subb, int factor) {
    if (!subb || !subb->plane[0] || subb->nrow <= 0 || subb->ncol <= 0) {
        ShowMessage("DispSubb-Data pointer is NULL");
        return 1;
    }
    const int rows = subb->nrow, cols = subb->ncol;
    const size_t n = static_cast<size_t>(rows) * cols;
    // Allocated before the holder is touched, so running out of memory here leaves the holder
    // alone. From here on each exit has to free it.
    unsigned char* work = AllocArray<unsigned char>(n);
    if (!work) {
        ShowMessage("DispSubb-not enough memory");
        return 1;
    }
    float* picture = ZeroedPicture(holder, rows, cols);
    if (!picture) {
        FreeBlock(work);
        return 1;
    }
    std::memset(work, 0, n);
    ScaleSubbands(subb, work);

    if (factor <= 0) {
        DrawBorders(subb, work);
        for (size_t i = 0; i < n; ++i) picture[i] = work[i];
    } else {
        // next walks the mosaic row by row, which relies on factor dividing both sides. In a 4 x 4
        // picture with factor 2, work[6] (row 1, column 2) is reached with a = 0, m = 1, b = 1, l
        // = 0 and goes to row 2, column 1.
        const int blockRows = rows / factor, blockCols = cols / factor;
        size_t next = 0;
        for (int a = 0; a < factor; ++a)
            for (int m = 0; m < blockRows; ++m)
                for (int b = 0; b < factor; ++b)
                    for (int l = 0; l < blockCols; ++l)
                        picture[static_cast<size_t>(a + m * factor) * cols + l * factor + b] = work[next++];
    }
    FreeBlock(work);
    return 0;
}

int LogSpectrum(CImageHolder* holder, const Spectrum* spectrum) {
    if (!spectrum || ((!spectrum->re || !spectrum->im) && spectrum->nrow > 0 && spectrum->ncol > 0)) return 1;
    float* picture = ZeroedPicture(holder, spectrum->nrow, spectrum->ncol);
    if (!picture) return 1;
    const size_t n = static_cast<size_t>(spectrum->nrow) * spectrum->ncol;
    for (size_t i = 0; i < n; ++i) {
        // Widened to double before squaring, so large floats do not overflow.
        const double power = double(spectrum->re[i]) * spectrum->re[i] + double(spectrum->im[i]) * spectrum->im[i];
        // The small addend keeps the logarithm finite: zero power gives 29 * -30 - 100 = -970, and
        // power 1 gives -100.
        picture[i] = static_cast<float>(29.0 * std::log10(power + 1e-30) - 100.0);
    }
    return 0;
}
