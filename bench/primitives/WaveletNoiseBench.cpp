// Forward and inverse wavelet levels and both noise functions, for every
// variant called directly and for the variant this machine binds (through
// the exports). Variant 0, the generic scalar code, is the reference: each
// line prints the time per call and the ratio to variant 0 (below 1 is
// faster).
#include <cstdio>
#include <vector>

#include "primitives/OstrelVek.h"
#include "primitives/VekCpu.h"
#include "primitives/VekDispatch.h"
#include "primitives/VekVariants.h"
#include "bench/support/BenchTiming.h"
#include "tests/primitives/VariantEntries.h"

namespace {

using ostrel::bench::Clobber;
using ostrel::bench::MedianSecondsPerCall;

constexpr int kRuns = 5;  // timed runs; the median is reported
using ostrel::vek::test::WaveletEntry;

// One variant's wavelet functions and its two noise functions.
struct Entry {
    WaveletEntry wavelet;
    VekAddRandUniformFn* uniform;
    VekAddRandGaussFn* gauss;
};

// The suffix is pasted onto each function name: _v0 to _v3 pick a variant directly, and an empty
// suffix leaves the plain exported name, which gives the bound entry.
#define BENCH_ENTRY(label, suffix)                                                        \
    Entry                                                                                 \
    {                                                                                     \
        VEK_WAVELET_ENTRY(label, suffix), vekiAddRandUniform_Direct_32f_C1IR##suffix,     \
            vekiAddRandGauss_Direct_32f_C1IR##suffix                                      \
    }

// A picture of `size` x `size` with a border of `border` on every side.
struct Picture {
    // The order of these members matters: pixels is sized from stride, and members are initialised
    // in the order they are declared. A size of 256 with a border of 16 gives a stride of 288 and
    // 288 * 288 floats.
    int size, border, stride;
    std::vector<float> pixels;
    Picture(int s, int b) : size(s), border(b), stride(s + 2 * b), pixels(size_t(stride) * stride)
    {
        // Fills the border as well, so reads beyond the picture's edge meet defined values. The
        // ramp runs from 0 to 250; as 251 does not divide the strides used here, neighbouring rows
        // start at different values.
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = float(k % 251);
    }
    // The first pixel inside the border. For size 512 and border 16 the stride is 544 and the
    // offset 16 * 544 + 16 = 8720 floats, so up to 16 pixels can be addressed past each side.
    float* Origin() { return pixels.data() + size_t(border) * stride + border; }
    // In bytes, as the primitives take it, while stride counts floats: 544 floats are 2176 bytes.
    int Step() const { return stride * 4; }
};

// The reference must already be measured, as it is the divisor; variant 0's own line shows 1.00.
void Line(const char* what, const char* entry, double seconds, double reference)
{
    std::printf("%-34s %-9s %10.1f us   ratio to variant 0 %.2f\n", what, entry, seconds * 1e6,
                seconds / reference);
}

}  // namespace

int main()
{
    // Variant 0 has to stay first: its times become the references that the later entries are
    // divided by, and these start at 0.
    const Entry entries[] = {BENCH_ENTRY("v0", _v0), BENCH_ENTRY("v1", _v1),
                             BENCH_ENTRY("v2", _v2), BENCH_ENTRY("v3", _v3),
                             BENCH_ENTRY("bound", )};
    std::printf("processor type %d, class %d: the library binds variant %d\n", vekGetCpuType(),
                vekGetCpuClass(), vekBoundVariant());

    // The watermark's shape: 12-tap filters anchored at 0.
    std::vector<float> taps(12);
    // Gives 0.05, -0.10, 0.15 and so on to -0.60. The same taps serve as both filters in both
    // directions, which is enough here because only time is measured and the output is not
    // checked.
    for (int k = 0; k < 12; ++k)
        taps[k] = 0.05f * float(k + 1) * (k % 2 ? -1.0f : 1.0f);
    for (int size : {512, 2048}) {
        // A 12-tap filter reaches at most 11 pixels past an edge, so a border of 16 holds it.
        // Longer filters would need a wider one.
        const int half = size / 2, border = 16;
        Picture source(size, border), destination(size, border);
        std::vector<Picture> bands;
        for (int k = 0; k < 4; ++k)
            bands.emplace_back(half, border);
        // The larger picture has 16 times the pixels, so it gets fewer calls.
        const int calls = size == 512 ? 40 : 4;
        char forwardName[64], inverseName[64];
        std::snprintf(forwardName, sizeof forwardName, "forward %dx%d, 12 taps", size, size);
        std::snprintf(inverseName, sizeof inverseName, "inverse %dx%d, 12 taps", size, size);
        double forwardReference = 0, inverseReference = 0;
        for (const Entry& entry : entries) {
            const WaveletEntry& wavelet = entry.wavelet;
            VekWTFwdContext* forward = nullptr;
            VekWTInvContext* inverse = nullptr;
            // The contexts come from the entry's own init functions and go back to its own free
            // functions below, so one variant never works on another's context.
            wavelet.forwardInit(&forward, taps.data(), 12, 0, taps.data(), 12, 0);
            wavelet.inverseInit(&inverse, taps.data(), 12, 0, taps.data(), 12, 0);
            int bytes = 0;
            // Work buffers are sized from the finished contexts and allocated before the timing;
            // bytes is reused, so each allocation must follow its own size query.
            wavelet.forwardSize(forward, &bytes);
            uint8_t* forwardWork = veksMalloc_8u(bytes);
            wavelet.inverseSize(inverse, &bytes);
            uint8_t* inverseWork = veksMalloc_8u(bytes);
            double forwardTime = MedianSecondsPerCall(
                [&] {
                    wavelet.forward(source.Origin(), source.Step(), bands[0].Origin(),
                                    bands[0].Step(), bands[1].Origin(), bands[1].Step(),
                                    bands[2].Origin(), bands[2].Step(), bands[3].Origin(),
                                    bands[3].Step(), {half, half}, forward, forwardWork);
                    Clobber(bands[0].pixels.data());
                },
                kRuns, calls);
            // Reads the bands that this entry's forward runs have just written, so the forward
            // timing has to come first.
            double inverseTime = MedianSecondsPerCall(
                [&] {
                    wavelet.inverse(bands[0].Origin(), bands[0].Step(), bands[1].Origin(),
                                    bands[1].Step(), bands[2].Origin(), bands[2].Step(),
                                    bands[3].Origin(), bands[3].Step(), {half, half},
                                    destination.Origin(), destination.Step(), inverse, inverseWork);
                    Clobber(destination.pixels.data());
                },
                kRuns, calls);
            // Variant 0 is recognised by its function's address, not by its label, and this must
            // happen before the two lines are printed.
            if (wavelet.forward == vekiWTFwd_32f_C1R_v0) {
                forwardReference = forwardTime;
                inverseReference = inverseTime;
            }
            Line(forwardName, wavelet.name, forwardTime, forwardReference);
            Line(inverseName, wavelet.name, inverseTime, inverseReference);
            veksFree(forwardWork);
            veksFree(inverseWork);
            wavelet.forwardFree(forward);
            wavelet.inverseFree(inverse);
        }
    }

    const int size = 1024;
    // The noise functions get no neighbouring image and need no border here, so the rows are
    // contiguous.
    Picture image(size, 0);
    double uniformReference = 0, gaussReference = 0;
    for (const Entry& entry : entries) {
        double uniformTime = MedianSecondsPerCall(
            [&] {
                // The seed is handed over by pointer, so it is set afresh in each call to start
                // them all alike. The image is passed in place and not restored, so later calls
                // and entries work on what earlier ones left.
                uint32_t seed = 7437438;
                entry.uniform(image.Origin(), image.Step(), {size, size}, -1.0f, 1.0f, &seed);
                Clobber(image.pixels.data());
            },
            kRuns, 10);
        double gaussTime = MedianSecondsPerCall(
            [&] {
                uint32_t seed = 7437438;
                entry.gauss(image.Origin(), image.Step(), {size, size}, 0.0f, 1.0f, &seed);
                Clobber(image.pixels.data());
            },
            kRuns, 10);
        // Sets both references from variant 0 before its lines are printed, as in the wavelet
        // loop.
        if (entry.uniform == vekiAddRandUniform_Direct_32f_C1IR_v0) {
            uniformReference = uniformTime;
            gaussReference = gaussTime;
        }
        Line("uniform noise 1024x1024", entry.wavelet.name, uniformTime, uniformReference);
        Line("Gaussian noise 1024x1024", entry.wavelet.name, gaussTime, gaussReference);
    }
    return 0;
}
