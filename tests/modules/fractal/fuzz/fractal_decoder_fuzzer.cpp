// libFuzzer target: any byte sequence as the fractal file of a 24 x 16
// picture (a size whose tiling has squares of two depths). The decoder must
// refuse or decode it without reading or writing outside its pictures, and
// leave every sample in 0..255.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/still/fractal/FractalDecoder.h"
#include "tests/support/FuzzInput.h"

namespace {

constexpr int kRows = 16, kCols = 24;
constexpr float kGuard = -12345.0f;
constexpr size_t kGuardSamples = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::QuietMessages();
    std::vector<float> storage(static_cast<size_t>(kRows) * kCols + kGuardSamples, kGuard);
    LumImage out;
    out.representation = FLOAT;
    out.plane[0] = storage.data();
    out.nrow = kRows;
    out.ncol = kCols;
    // Smoothing on odd lengths, so both paths are covered; every other
    // length pair comes through a file, as the module opens one.
    if (size & 2)
        FractalDecoder(&out, 3, static_cast<int>(size & 1), ostrel::test::WriteFuzzFile("input.fra", data, size));
    else
        FractalDecodeBytes(&out, 3, static_cast<int>(size & 1), data, size);

    for (size_t i = storage.size() - kGuardSamples; i < storage.size(); i++)
        if (storage[i] != kGuard) std::abort();
    for (size_t i = 0; i + kGuardSamples < storage.size(); i++)
        if (storage[i] < 0.0f || storage[i] > 255.0f || storage[i] != static_cast<float>(static_cast<int>(storage[i])))
            std::abort();
    return 0;
}
