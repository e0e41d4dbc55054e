// libFuzzer target: any byte sequence as the fractal file of a 24 x 16
// picture (a size whose tiling has squares of two depths). The decoder must
// refuse or decode it without reading or writing outside its pictures, and
// leave every sample in 0..255. A decoded picture, on inputs whose length
// has bit 2 set, is coded again with settings its first bytes pick, and what
// the encoder writes must decode.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/still/fractal/FractalDecoder.h"
#include "modules/still/fractal/FractalEncoder.h"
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
    const int smooth = static_cast<int>(size & 1);
    const int decoded = size & 2 ? FractalDecoder(&out, 3, smooth, ostrel::test::WriteFuzzFile("input.fra", data, size))
                                 : FractalDecodeBytes(&out, 3, smooth, data, size);

    for (size_t i = storage.size() - kGuardSamples; i < storage.size(); i++)
        if (storage[i] != kGuard) std::abort();
    for (size_t i = 0; i + kGuardSamples < storage.size(); i++)
        if (storage[i] < 0.0f || storage[i] > 255.0f || storage[i] != static_cast<float>(static_cast<int>(storage[i])))
            std::abort();

    if (decoded == kFractalDecoded && (size & 4) && size >= 2) {
        const int maxBlock = data[0] & 1 ? 8 : 4, minBlock = data[0] & 2 ? 4 : 2;
        const int scaleBits = 1 + (data[1] & 7), offsetBits = 1 + ((data[1] >> 3) & 7);
        std::vector<uint8_t> bytes;
        float statistics[2];
        if (FractalEncodeBytes(out, maxBlock, minBlock, (data[0] >> 2) & 31, scaleBits, offsetBits, &bytes,
                               statistics) != FractalEncodeStatus::Done)
            std::abort();
        std::vector<float> again(static_cast<size_t>(kRows) * kCols);
        LumImage back = out;
        back.plane[0] = again.data();
        if (FractalDecodeBytes(&back, 3, 0, bytes.data(), bytes.size()) != kFractalDecoded) std::abort();
    }
    return 0;
}
