// Encode and decode times of the fractal codec at 256 x 256 and 512 x 512,
// with the module's defaults (blocks 16 and 4) and with the smallest
// minimum block (2). No standard tool reads this format, so the figures
// stand alone: milliseconds (median of a few runs), bit rate and PSNR.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/support/BenchTiming.h"
#include "modules/still/fractal/FractalDecoder.h"
#include "modules/still/fractal/FractalEncoder.h"

namespace {

template <class Samples>
double Psnr(const Samples& a, const Samples& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / static_cast<double>(a.size());
    return mse < 1e-10 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main() {
    constexpr int kRepeats = 3;
    std::printf("%-10s %-8s %10s %10s %8s %8s\n", "picture", "blocks", "encode ms", "decode ms", "bpp", "PSNR");
    for (int side : {256, 512}) {
        BenchPicture picture = SyntheticPicture(side, side);
        const LumImage input = picture.View();
        for (int minBlock : {4, 2}) {
            std::vector<uint8_t> bytes;
            float statistics[2] = {0, 0};
            const double encodeMs = 1000.0 * ostrel::bench::MedianSecondsPerCall(
                [&] {
                    return FractalEncodeBytes(input, 16, minBlock, 8, 4, 6, &bytes, statistics) ==
                           FractalEncodeStatus::Done;
                },
                kRepeats);
            BenchPicture decoded = picture;
            LumImage output = decoded.View();
            const double decodeMs = 1000.0 * ostrel::bench::MedianSecondsPerCall(
                [&] { return FractalDecodeBytes(&output, 8, 0, bytes.data(), bytes.size()) == kFractalDecoded; },
                kRepeats);
            if (encodeMs < 0 || decodeMs < 0) return 1;
            char size[16], blocks[16];
            std::snprintf(size, sizeof size, "%dx%d", side, side);
            std::snprintf(blocks, sizeof blocks, "16/%d", minBlock);
            std::printf("%-10s %-8s %10.1f %10.1f %8.2f %8.2f\n", size, blocks, encodeMs, decodeMs, statistics[0], Psnr(picture.samples, decoded.samples));
        }
    }
    return 0;
}
