/*
 * Repeats the small spectrum packed at the start of each plane over the whole record, building
 * each plane in one shared work buffer and copying it back, with the checks and the allocation
 * done before the first write.
 */
#include "modules/still/subsampling/SsTileSpectrum.h"

#include <algorithm>
#include <cstring>

#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "toolkit/Spectrum.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

int SsTileSpectrum(Spectrum* s, int factor) {
    if (!s || !s->re || !s->im || factor < 1 || s->nrow / factor < 1 || s->ncol / factor < 1) {
        ShowMessage("SsTileSpectrum - the subsampled image is empty");
        return 1;
    }
    const int rows = s->nrow, cols = s->ncol;
    const int tileRows = rows / factor, tileCols = cols / factor;
    const size_t count = static_cast<size_t>(rows) * cols;
    float* work = AllocArray<float>(count);
    if (!work) {
        ShowMessage("SsTileSpectrum - not enough memory");
        return 1;
    }
    // The copies cannot be laid out in the plane itself: for factors above 1 they would overwrite
    // packed source rows still to be read.
    for (float* plane : {s->re, s->im}) {
        std::fill_n(work, count, 0.0f);  // cells no tile covers stay 0
        for (int a = 0; a < factor; ++a) {
            // With 10 rows and factor 4 a copy has 2 rows and the copies start at rows 0, 2, 5 and
            // 7, so rows 4 and 9 stay 0.
            const size_t top = static_cast<size_t>(rows) * a / factor;
            for (int b = 0; b < factor; ++b)
                for (int r = 0; r < tileRows; ++r)
                    std::memcpy(work + (top + r) * cols + static_cast<size_t>(b) * tileCols,
                                plane + static_cast<size_t>(r) * tileCols, tileCols * sizeof(float));
        }
        std::memcpy(plane, work, count * sizeof(float));
    }
    FreeBlock(work);
    return 0;
}
