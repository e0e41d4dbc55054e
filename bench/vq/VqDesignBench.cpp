// Codebook design speed against scipy.cluster.vq.kmeans2 on the same
// training vectors: a 256 x 256 picture cut into 4 x 4 vectors (N = 4,096),
// K = 256 and K = 4,096, both started from our Constant codevectors
// (minit='matrix') and run for our number of passes (iter). The picture is
// made so that no cell is ever empty: block t is flat near codevector
// t mod K, with a small texture that moves the means. scipy's time is taken
// inside Python around kmeans2 alone. Then the full design of rates 1..12
// at the design dialog's other defaults on a textured picture.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/ChildCpu.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookDesign.h"
#include "platform/CRuntime.h"
#include "platform/MessageBox.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 256, kVector = 4;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Block t (row of blocks by row of blocks) near level (255/K)(t mod K + 1/2).
void FillWithoutEmptyCells(LumImage& picture, int k) {
    const int across = kSide / kVector;
    const float step = 255.0f / static_cast<float>(k);
    for (int by = 0; by < across; ++by)
        for (int bx = 0; bx < across; ++bx) {
            const int t = by * across + bx;
            const float level = step * (static_cast<float>(t % k) + 0.5f);
            for (int i = 0; i < kVector; ++i)
                for (int j = 0; j < kVector; ++j) {
                    const float texture = step * 0.1f * static_cast<float>(((t * 7 + i * 3 + j) % 5) - 2) / 2.0f;
                    picture.FloatPlane()[(by * kVector + i) * kSide + bx * kVector + j] = level + texture;
                }
        }
}

void FillTextured(LumImage& picture) {
    uint32_t state = 12345;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const int noise = ostrel::crt::RandStep(state) % 31 - 15;
            const double v = 128 + 60 * std::sin(r * 0.05) * std::cos(c * 0.07) + noise;
            picture.FloatPlane()[r * kSide + c] = static_cast<float>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
}

const char* kScipy = R"(
import sys, time, warnings, numpy as np
from scipy.cluster.vq import kmeans2
warnings.simplefilter('ignore')
x = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 16).astype(np.float64)
K, passes = int(sys.argv[2]), int(sys.argv[3])
init = np.repeat(((np.arange(K) + 0.5) * np.float32(255.0 / K)).astype(np.float64)[:, None], 16, axis=1)
best = 1e9
for _ in range(3):
    t = time.perf_counter(); kmeans2(x, init, iter=passes, minit='matrix'); best = min(best, time.perf_counter() - t)
print(best)
)";

// Runs the design of one rate; the number of passes it took, and its time.
int DesignOnce(const LumImage& picture, int rate, double* seconds) {
    CImageHolder book;
    int passes = 0;
    const auto start = Clock::now();
    VqCodebookDesign(picture, &book, VqDesignSettings{kVector, kVector, rate, rate, 20, 0.01f, kVqConstantStart},
                     [&passes](const std::string& text) {
                         passes = 0;
                         for (size_t at = text.find(" Iteration :("); at != std::string::npos;
                              at = text.find(" Iteration :(", at + 1))
                             ++passes;
                     });
    *seconds = Seconds(Clock::now() - start);
    return passes;
}

}  // namespace

int main() {
    ostrel::platform::SetMessageHandler([](const ostrel::platform::MessageRequest& r) {
        std::fprintf(stderr, "%s\n", r.text.c_str());
        return ostrel::platform::DefaultAnswer(r.buttons);
    });
    const ostrel::bench::ScratchFolder scratch("ostrel_vq_bench_");
    const std::filesystem::path& folder = scratch.Path();
    CImageHolder picture;
    picture.AllocImage(kSide, kSide);

    std::printf("codebook design, 256 x 256, 4 x 4 vectors (N = 4096), best of 3\n");
    std::printf("%6s %7s %12s %12s %8s\n", "K", "passes", "ours (s)", "kmeans2 (s)", "ratio");
    for (int rate : {8, 12}) {
        const int k = 1 << rate;
        FillWithoutEmptyCells(*picture.image, k);
        double best = 1e9, seconds = 0;
        int passes = 0;
        for (int i = 0; i < 3; ++i) {
            passes = DesignOnce(*picture.image, rate, &seconds);
            best = std::min(best, seconds);
        }
        // The training vectors in our order, for scipy.
        std::vector<float> vectors;
        for (int by = 0; by < kSide / kVector; ++by)
            for (int bx = 0; bx < kSide / kVector; ++bx)
                for (int i = 0; i < kVector; ++i)
                    for (int j = 0; j < kVector; ++j)
                        vectors.push_back(picture.image->FloatPlane()[(by * kVector + i) * kSide + bx * kVector + j]);
        const std::string data = (folder / "vectors.f32").string(), script = (folder / "kmeans2.py").string();
        std::FILE* f = std::fopen(data.c_str(), "wb");
        std::FILE* s = std::fopen(script.c_str(), "w");
        bool written = f && s && std::fwrite(vectors.data(), sizeof(float), vectors.size(), f) == vectors.size() &&
                       std::fputs(kScipy, s) >= 0;
        if (f && std::fclose(f) != 0) written = false;
        if (s && std::fclose(s) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "cannot write the vectors and the script in %s\n", folder.c_str());
            return 1;
        }
        const std::string answer = (folder / "answer.txt").string();
        const bool ran = ostrel::bench::RunChild({"/usr/bin/python3", script, data, std::to_string(k),
                                                  std::to_string(passes)},
                                                 answer)
                             .ok;
        std::string line;
        if (ran) {
            std::ifstream in(answer);
            std::getline(in, line);
        }
        double scipy = ran ? ostrel::bench::NumberAt(line) : -1;  // with '.' whatever the locale
        if (std::isnan(scipy)) scipy = -1;
        std::printf("%6d %7d %12.4f %12.4f %8.2f\n", k, passes, best, scipy, scipy > 0 ? scipy / best : 0.0);
    }

    // The full design at the dialog's defaults but for rates 1..12.
    FillTextured(*picture.image);
    CImageHolder book;
    const auto start = Clock::now();
    VqCodebookDesign(*picture.image, &book, VqDesignSettings{4, 4, 1, 12, 20, 0.01f, kVqRandomStart}, nullptr);
    std::printf("\nfull design, rates 1..12, 4 x 4, 20 iterations, threshold 0.01, Random start: %.2f s\n",
                Seconds(Clock::now() - start));
    return 0;
}
