/*
 * Resamples a picture's grey values to a new size by way of float matrices. Sizes are checked
 * first, then the picture goes through bytes and floats to the library, and the scaled result
 * returns through bytes into the result picture. Each refusal returns before the result picture is
 * touched, so its earlier content stays.
 */
#include "modules/analysis/resize/ResizeApply.h"

#include <cstdint>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/matrix/NumberParsing.h"
#include "platform/MessageBox.h"
#include "primitives/OstrelVek.h"
#include "primitives/VekResultNames.h"

// The fallback 0 lies below the smallest allowed side, so an unreadable text ends in the size
// message of ResizeApply.
int ReadResizeSide(const char* text) { return ParseInt(text, 0); }

ResizeRun ResizeApply(const CDib& start, int newWidth, int newHeight, CDib* result) {
    ResizeRun run;
    // Checked before anything is made: a matrix of a negative or huge size
    // must not be attempted, and a refused call would show an empty picture.
    if (newWidth < 1 || newHeight < 1 || newWidth > kResizeMaxSide || newHeight > kResizeMaxSide) {
        ostrel::platform::ShowMessagef(
            "ResizeApply - the new size %d x %d is outside 1 ... %d; nothing was resized.", newWidth, newHeight,
            kResizeMaxSide);
        return run;
    }
    const int W = start.GetWidth(), H = start.GetHeight();
    // The source row step is 4 * W bytes in an int. The widest row that passes is 536870911
    // pixels, with a step of 2147483644.
    if (static_cast<int64_t>(W) * 4 > INT32_MAX) {
        ostrel::platform::ShowMessagef("ResizeApply - the picture is too wide for vekiResize_32f_C1R; nothing was "
                                       "resized.");
        return run;
    }
    Matrix<unsigned char> grey(W, H);
    DibToMatrix(grey, start);
    const Matrix<float> S = ByteToFloatMatrix(grey);
    Matrix<float> D(newWidth, newHeight);
    // The scale factors are new size over old: 50 columns from 200 give 0.25. Width and height are
    // scaled independently, so proportions may change.
    const VekResult status = vekiResize_32f_C1R(
        H < 1 ? nullptr : S.Data(), VekExtent{W, H}, 4 * W, VekRegion{0, 0, W, H}, D.Data(), 4 * newWidth,
        VekExtent{newWidth, newHeight}, static_cast<double>(newWidth) / W, static_cast<double>(newHeight) / H,
        1);
    if (status != vekOk) {
        ostrel::platform::ShowMessagef("ResizeApply - vekiResize_32f_C1R returned %s (%d); nothing was resized.",
                                       vekResultName(status), static_cast<int>(status));
        return run;
    }
    NormalizeTo255(D);
    // The copy must come before MatrixToDib, which writes the resized pixels into it; the other
    // way round the copy would overwrite them.
    result->Copy(start);
    MatrixToDib(*result, FloatToByteMatrix(D));
    ostrel::PublishResult(&run, 1, result, start.name, kResizedTitle, "");
    run.status = ostrel::RunStatus::Done;
    return run;
}
