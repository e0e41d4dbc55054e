/*
 * Shrinks a picture by filtering and sampling in one step, and enlarges one by repeating samples.
 * Decimate runs FilterLine over the rows into a work buffer and then over that buffer's columns
 * into the output, so filter values are computed just for the samples that are kept. Both public
 * functions check their input and allocate before writing to a record, and set the new size last,
 * which leaves the record as it was on failure.
 */
#include "modules/still/subsampling/DemoSsImg.h"

#include <algorithm>
#include <cstring>

#include "imaging/LumImage.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "toolkit/Filt.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

namespace {

// One pass of the separable filter, the sample type and its store rule
// given by T: `count` outputs along one line, output j centred on input
// j * f; the input line has `length` samples `step` apart.
template <typename T>
void FilterLine(const T* in, int length, size_t step, const float* h, int taps, int factor, T* out,
                size_t outStep, int count) {
    // Offset of the middle tap. With 5 taps half is 2, so output 3 at factor 2 reads positions 8
    // down to 4, centred on 6.
    const int half = (taps - 1) / 2;
    for (int j = 0; j < count; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k) {
            // The index falls as k rises, as in a convolution. Clamping repeats the edge sample,
            // so the filter keeps its full weight at the borders.
            const int position = std::clamp(j * factor + half - k, 0, length - 1);
            sum += h[k] * static_cast<float>(in[position * step]);
        }
        // The clamp has to come before the cast, since converting a float outside the byte range
        // is undefined. The cast drops the fraction: 99.9 is stored as 99.
        if constexpr (sizeof(T) == 1) out[j * outStep] = static_cast<T>(std::clamp(sum, 0.0f, 255.0f));
        else out[j * outStep] = sum;
    }
}

template <typename T>
void Decimate(const T* in, int rows, int cols, const float* h, int taps, int factor, T* work, T* out) {
    // Integer division drops an incomplete last step: 10 rows at factor 4 give 2, taken from rows
    // 0 and 4.
    const int outRows = rows / factor, outCols = cols / factor;
    for (int r = 0; r < rows; ++r)
        FilterLine(in + static_cast<size_t>(r) * cols, cols, 1, h, taps, factor,
                   work + static_cast<size_t>(r) * outCols, 1, outCols);
    // Neighbours in a column of the work buffer lie outCols apart, not cols, because the first
    // pass has already narrowed the rows.
    for (int c = 0; c < outCols; ++c)
        FilterLine(work + c, rows, static_cast<size_t>(outCols), h, taps, factor, out + c,
                   static_cast<size_t>(outCols), outRows);
}

}  // namespace

int DemoSsImg(const LumImage* in, const Filt* filter, int factor, LumImage* out) {
    if (!in || !out || in->representation != out->representation ||
        (in->representation != PACKED && in->representation != FLOAT)) {
        ShowMessage("DemoSsImg - Only PACKED and FLOAT images are supported");
        return 1;
    }
    if (factor < 1 || !filter || !filter->numSize || filter->numSize[0] < 1 || !filter->numCoef ||
        !in->plane[0] || !out->plane[0] || in->nrow < 0 || in->ncol < 0) {
        ShowMessage("DemoSsImg - Invalid subsampling factor or filter");
        return 1;
    }
    const int rows = in->nrow, cols = in->ncol, taps = filter->numSize[0];
    const size_t bytes = static_cast<size_t>(SampleBytes(in->representation));
    // Room for every input row at the reduced width, as the column pass still needs all rows. At
    // least one sample is requested even for an empty picture.
    const size_t workCount = std::max<size_t>(1, static_cast<size_t>(rows) * (cols / factor));
    void* work = AllocArray<unsigned char>(workCount * bytes);
    if (!work) {
        ShowMessage("DemoSsImg - not enough memory");
        return 1;
    }
    if (in->representation == PACKED)
        Decimate(in->BytePlane(), rows, cols, filter->numCoef, taps, factor, static_cast<uint8_t*>(work),
                 out->BytePlane());
    else
        Decimate(in->FloatPlane(), rows, cols, filter->numCoef, taps, factor, static_cast<float*>(work),
                 out->FloatPlane());
    out->nrow = rows / factor;
    out->ncol = cols / factor;
    FreeBlock(work);
    return 0;
}

int SsBlowUp(LumImage* img, int factor) {
    if (!img || img->representation != FLOAT || !img->plane[0]) {
        ShowMessage("SsBlowUp - Only FLOAT images are supported");
        return 1;
    }
    if (factor < 1) {
        ShowMessage("SsBlowUp - Invalid factor");
        return 1;
    }
    const int rows = img->nrow, cols = img->ncol;
    // Widened before multiplying, so the products are not formed in int.
    const size_t bigCols = static_cast<size_t>(cols) * factor;
    const size_t count = static_cast<size_t>(rows) * factor * bigCols;
    float* work = AllocArray<float>(std::max<size_t>(count, 1));
    if (!work) {
        ShowMessage("SsBlowUp - not enough memory");
        return 1;
    }
    const float* plane = img->FloatPlane();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const float v = plane[static_cast<size_t>(r) * cols + c];
            // With 3 columns and factor 2, bigCols is 6 and sample (1, 2) fills two values each
            // from offsets 16 and 22, which are rows 2 and 3, columns 4 and 5.
            for (int i = 0; i < factor; ++i)
                std::fill_n(work + (static_cast<size_t>(r) * factor + i) * bigCols + static_cast<size_t>(c) * factor,
                            factor, v);
        }
    // The enlarged picture is built aside because writing it straight into the plane would
    // overwrite samples not yet read.
    std::memcpy(img->FloatPlane(), work, count * sizeof(float));
    img->nrow = rows * factor;
    img->ncol = cols * factor;
    FreeBlock(work);
    return 0;
}
