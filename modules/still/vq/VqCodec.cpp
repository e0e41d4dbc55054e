/*
 * Replaces each whole block of a picture with its nearest codevector from one rate of a codebook
 * image. All checks and allocations come before the first write to the output. The wanted
 * codevectors are found by walking over the lower rates, then copied out twice: in plain order for
 * decoding and, inside the search, grouped for speed.
 */
#include "modules/still/vq/VqCodec.h"

#include <algorithm>

#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/vq/VqLayout.h"
#include "modules/still/vq/VqSearch.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/MessageBox.h"

namespace {

using ostrel::platform::ShowMessage;

constexpr float kSearchStart = 1.0e16f;

bool IsFloatPlane(const LumImage* img) { return img && img->plane[0] && img->representation == FLOAT; }

}  // namespace

double VqCodec(const LumImage& input, const LumImage& codebook, LumImage* output, int rate, float p) {
    VqHeader header;
    // The return value needs no test: on failure the header is all zeros, and the rate test below
    // then rejects every rate.
    VqReadHeader(codebook, &header);
    if (rate < header.minRate || rate > header.maxRate || rate < kVqMinRate) {
        ShowMessage(kVqNoCodebookForRate);
        return 0.0;
    }
    // A codebook image that its own header does not describe is never read.
    if (const std::string problem = VqCodebookProblem(codebook); !problem.empty()) {
        ShowMessage("VqCodec - " + problem);
        return 0.0;
    }
    if (!IsFloatPlane(&input) || !IsFloatPlane(output) || output->nrow != input.nrow || output->ncol != input.ncol) {
        ShowMessage("VqCodec - The output picture must be a float picture of the input's size");
        return 0.0;
    }

    const int h = header.width, v = header.height;
    const size_t dim = static_cast<size_t>(h) * v;
    const size_t k = size_t{1} << rate;
    auto codevectors = VqAllocate<float>(k * dim);
    auto block = VqAllocate<float>(dim);
    VqNearestSearch search;
    if (!codevectors || !block || !search.Allocate(k, static_cast<int>(dim))) {
        ShowMessage(kVqCodecMemory);
        return 0.0;
    }

    VqLayoutWalk walk(h, v, codebook.ncol);
    // Repeats the writer's steps: for rate 3 in a codebook from rate 1, it passes 2 and then 4
    // codevectors.
    for (int r = header.minRate; r < rate; ++r) walk.SkipRate(r);
    for (size_t c = 0; c < k; ++c) {
        VqGetVector(codebook, walk, h, v, codevectors.get() + c * dim);
        walk.NextVector();
    }
    search.Load(codevectors.get(), k);

    const float* in = input.FloatPlane();
    float* out = output->FloatPlane();
    const size_t cols = static_cast<size_t>(input.ncol);
    // Only whole blocks are visited, so a remainder at the right or bottom keeps what the output
    // held.
    for (int y = 0; y + v <= input.nrow; y += v) {
        for (int x = 0; x + h <= input.ncol; x += h) {
            for (int i = 0; i < v; ++i) std::copy_n(in + (y + i) * cols + x, h, block.get() + static_cast<size_t>(i) * h);
            float distance = 0.0f;
            int index = static_cast<int>(search.Nearest(block.get(), kSearchStart, &distance));
            // The codebook holds exactly 2^rate vectors, so any pattern of `rate` bits still names
            // one of them.
            if (p > 0.0f) index = SbcChannelErrors(index, rate, p);
            const float* chosen = codevectors.get() + static_cast<size_t>(index) * dim;
            for (int i = 0; i < v; ++i) std::copy_n(chosen + static_cast<size_t>(i) * h, h, out + (y + i) * cols + x);
        }
    }
    // Bits per pixel: 8 bits for a 4x4 vector give 8 / 16 = 0.5.
    return static_cast<double>(rate) / static_cast<double>(dim);
}
