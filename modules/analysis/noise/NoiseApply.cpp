/*
 * Adds uniform or Gaussian noise to a picture's grey values and publishes the outcome as a new
 * picture. Both kinds run through AddNoise, which receives the library routine as a function
 * pointer and takes the picture to floats, adds the noise in place, folds the values into 0..255
 * and writes them back. The result picture is touched only after the library reports success, so a
 * refused run leaves it as it was.
 */
#include "modules/analysis/noise/NoiseApply.h"

#include <cstdint>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/matrix/NumberParsing.h"
#include "platform/MessageBox.h"
#include "primitives/OstrelVek.h"
#include "primitives/VekResultNames.h"

float ReadNoiseField(const NoiseField& field, const char* text) { return ParseFloat(text, field.fallback); }

namespace {

using NoiseCall = VekResult (*)(float*, int, VekExtent, float, float, uint32_t*);

NoiseRun AddNoise(const CDib& start, NoiseCall call, const char* routine, const char* library, float a, float b,
                  const char* title, CDib* result) {
    NoiseRun run;
    const int W = start.GetWidth(), H = start.GetHeight();
    Matrix<unsigned char> grey(W, H);
    DibToMatrix(grey, start);
    Matrix<float> F = ByteToFloatMatrix(grey);

    // The row step is in bytes, four per float, and is passed as an int: a width of 536870911
    // still fits, one more does not.
    const int64_t step = static_cast<int64_t>(W) * 4;
    if (step > INT32_MAX) {
        ostrel::platform::ShowMessagef("%s - the picture is too wide for %s; no noise was added.", routine, library);
        return run;
    }
    uint32_t seed = kNoiseSeed;  // what the library writes back is not kept
    const VekResult status =
        call(H < 1 ? nullptr : F.Data(), static_cast<int>(step), VekExtent{W, H}, a, b, &seed);
    if (status != vekOk) {
        // Nothing was added: no window may show the picture as noised.
        ostrel::platform::ShowMessagef("%s - %s returned %s (%d); no noise was added.", routine, library,
                                       vekResultName(status), static_cast<int>(status));
        return run;
    }
    // Must come before the byte conversion, which keeps only the low 8 bits: an unfolded 260 would
    // turn into 4, a nearly black spot.
    NormalizeTo255(F);
    // MatrixToDib keeps the size it finds, so the result must first become a copy of the start
    // picture.
    result->Copy(start);
    MatrixToDib(*result, FloatToByteMatrix(F));
    ostrel::PublishResult(&run, 1, result, start.name, title, "");
    run.status = ostrel::RunStatus::Done;
    return run;
}

}  // namespace

NoiseRun AddUniformNoise(const CDib& start, float low, float high, CDib* result) {
    return AddNoise(start, vekiAddRandUniform_Direct_32f_C1IR, "AddUniformNoise", "vekiAddRandUniform_Direct_32f_C1IR",
                    low, high, kUniformNoiseTitle, result);
}

NoiseRun AddGaussianNoise(const CDib& start, float mean, float stdDev, CDib* result) {
    return AddNoise(start, vekiAddRandGauss_Direct_32f_C1IR, "AddGaussianNoise", "vekiAddRandGauss_Direct_32f_C1IR",
                    mean, stdDev, kGaussianNoiseTitle, result);
}

// Any kind other than kNoiseUniform runs as Gaussian.
NoiseRun NoiseApply(const NoiseSettings& settings, const CDib& start, CDib* result) {
    return settings.kind != kNoiseUniform ? AddGaussianNoise(start, settings.mean, settings.stdDev, result)
                                          : AddUniformNoise(start, settings.low, settings.high, result);
}
