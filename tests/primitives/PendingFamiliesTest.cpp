// The wavelet, resize and noise exports check their arguments in their
// documented order already; past the checks they report vekErrNotAvailable
// until their families are built, and never write.
#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstring>

#include "tests/primitives/VariantEntries.h"

namespace {

constexpr VekResult kPending = vekErrNotAvailable;

TEST(VekPendingWavelet, ContextCreationChecksInOrder)
{
    const auto forward = VEK_ALL_ENTRIES(vekiWTFwdInitAlloc_32f_C1R);
    const auto inverse = VEK_ALL_ENTRIES(vekiWTInvInitAlloc_32f_C1R);
    const float taps[12] = {};
    const struct {
        const char* label;
        bool nullOut, nullLow, nullHigh;
        int lowLength, lowAnchor, highLength, highAnchor;
        VekResult result;
    } cases[] = {
        {"NULL output", true, false, false, 12, 0, 12, 0, -8},
        {"NULL taps before a bad length", false, true, false, 1, 0, 12, 0, -8},
        {"NULL high taps", false, false, true, 12, 0, 12, 0, -8},
        {"length 1", false, false, false, 1, 0, 12, 0, -6},
        {"bad high length before a bad anchor", false, false, false, 12, 99, 1, 0, -6},
        {"anchor equal to the length", false, false, false, 12, 12, 12, 0, -34},
        {"anchor -1", false, false, false, 12, 0, 12, -1, -34},
        {"high anchor beyond its length", false, false, false, 2, 1, 2, 2, -34},
        {"length 2 with anchors 0 and 1", false, false, false, 2, 0, 2, 1, kPending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const float* low = c.nullLow ? nullptr : taps;
        const float* high = c.nullHigh ? nullptr : taps;
        for (const auto& entry : forward) {
            auto* sentinel = reinterpret_cast<VekWTFwdContext*>(uintptr_t{0x2000});
            VekWTFwdContext* context = sentinel;
            EXPECT_EQ(entry.call(c.nullOut ? nullptr : &context, low, c.lowLength, c.lowAnchor,
                                 high, c.highLength, c.highAnchor),
                      c.result)
                << entry.name;
            // Failed checks leave the output alone; a failed build stores NULL.
            EXPECT_EQ(context, c.result == kPending ? nullptr : sentinel) << entry.name;
        }
        for (const auto& entry : inverse) {
            VekWTInvContext* context = nullptr;
            EXPECT_EQ(entry.call(c.nullOut ? nullptr : &context, low, c.lowLength, c.lowAnchor,
                                 high, c.highLength, c.highAnchor),
                      c.result)
                << entry.name;
        }
    }
}

TEST(VekPendingWavelet, ContextsAreCheckedBeforeOtherArguments)
{
    // No context can be built yet, so any non-NULL one fails validation.
    auto* bogusForward = reinterpret_cast<VekWTFwdContext*>(uintptr_t{0x1000});
    auto* bogusInverse = reinterpret_cast<VekWTInvContext*>(uintptr_t{0x1000});
    int bufferSize = -1;
    float pixel = 0;
    uint8_t work[16];
    const VekExtent band{4, 4};
    for (const auto& f : VEK_ALL_ENTRIES(vekiWTFwdGetBufSize_C1R)) {
        EXPECT_EQ(f.call(nullptr, &bufferSize), -8) << f.name;
        EXPECT_EQ(f.call(bogusForward, nullptr), -17) << f.name;
    }
    for (const auto& f : VEK_ALL_ENTRIES(vekiWTInvGetBufSize_C1R)) {
        EXPECT_EQ(f.call(nullptr, &bufferSize), -8) << f.name;
        EXPECT_EQ(f.call(bogusInverse, nullptr), -17) << f.name;
    }
    EXPECT_EQ(bufferSize, -1);
    for (const auto& f : VEK_ALL_ENTRIES(vekiWTFwdFree_32f_C1R)) {
        EXPECT_EQ(f.call(nullptr), -8) << f.name;
        EXPECT_EQ(f.call(bogusForward), -17) << f.name;
    }
    for (const auto& f : VEK_ALL_ENTRIES(vekiWTInvFree_32f_C1R)) {
        EXPECT_EQ(f.call(nullptr), -8) << f.name;
        EXPECT_EQ(f.call(bogusInverse), -17) << f.name;
    }
    for (const auto& f : VEK_ALL_ENTRIES(vekiWTFwd_32f_C1R)) {
        EXPECT_EQ(f.call(&pixel, 4, &pixel, 4, &pixel, 4, &pixel, 4, &pixel, 4, band, nullptr,
                         work),
                  -8)
            << f.name;
        // The forward transform validates its context before the NULL checks.
        EXPECT_EQ(f.call(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0},
                         bogusForward, nullptr),
                  -17)
            << f.name;
    }
    for (const auto& f : VEK_ALL_ENTRIES(vekiWTInv_32f_C1R)) {
        // The inverse checks its work buffer first.
        EXPECT_EQ(f.call(&pixel, 4, &pixel, 4, &pixel, 4, &pixel, 4, band, &pixel, 4,
                         bogusInverse, nullptr),
                  -8)
            << f.name;
        EXPECT_EQ(f.call(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, {0, 0}, nullptr, 0,
                         bogusInverse, work),
                  -17)
            << f.name;
    }
}

TEST(VekPendingResize, ChecksInOrder)
{
    float pixels[16] = {};
    const VekExtent source{4, 4};
    const VekRegion roi{0, 0, 4, 4};
    const struct {
        const char* label;
        bool nullSource;
        VekExtent sourceSize;
        int sourceStep, destinationStep;
        VekRegion region;
        VekExtent destinationSize;
        double xFactor, yFactor;
        int interpolation;
        VekResult result;
    } cases[] = {
        {"NULL source first", true, {0, 0}, 0, 0, roi, source, 0, 0, 3, -8},
        {"source size before steps", false, {0, 4}, 0, 16, roi, source, 1, 1, 1, -6},
        {"steps", false, source, 16, 0, roi, source, 1, 1, 1, -14},
        {"negative ROI origin", false, source, 16, 16, {-1, 0, 4, 4}, source, 1, 1, 1, -6},
        {"empty ROI before outside", false, source, 16, 16, {9, 0, 0, 4}, source, 1, 1, 1, -6},
        {"ROI outside warns", false, source, 16, 16, {4, 0, 4, 4}, {0, 0}, 0, 0, 3, 29},
        {"destination size", false, source, 16, 16, roi, {0, 4}, 0, 1, 3, -6},
        {"zero factor", false, source, 16, 16, roi, source, 0.0, 1, 3, -23},
        {"NaN factor", false, source, 16, 16, roi, source, 1, std::nan(""), 1, -23},
        {"unknown interpolation", false, source, 16, 16, roi, source, 1, 1, 3, -22},
        {"supersampling enlarging", false, source, 16, 16, roi, source, 2.0, 1, 8, -22},
        {"supersampling reducing", false, source, 16, 16, roi, source, 0.5, 0.5, 8, kPending},
        {"Lanczos", false, source, 16, 16, roi, source, 1, 1, 16, kPending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& f : VEK_ALL_ENTRIES(vekiResize_32f_C1R)) {
            float destination[16];
            memset(destination, 0x5A, sizeof destination);
            EXPECT_EQ(f.call(c.nullSource ? nullptr : pixels, c.sourceSize, c.sourceStep,
                             c.region, destination, c.destinationStep, c.destinationSize,
                             c.xFactor, c.yFactor, c.interpolation),
                      c.result)
                << f.name;
            for (float value : destination)
                EXPECT_EQ(std::bit_cast<uint32_t>(value), 0x5A5A5A5Au) << f.name;
        }
    }
}

TEST(VekPendingNoise, ChecksInOrderLeaveImageAndSeed)
{
    const auto uniform = VEK_ALL_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR);
    const auto gauss = VEK_ALL_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR);
    const struct {
        const char* label;
        bool nullImage, nullSeed;
        VekExtent size;
        int step;
        VekResult result;
    } cases[] = {
        {"NULL image first", true, true, {0, 0}, 0, -8},
        {"NULL seed before sizes", false, true, {0, 0}, 0, -8},
        {"height 0", false, false, {4, 0}, 16, -6},
        {"width 0", false, false, {0, 4}, 16, -6},
        {"step 0", false, false, {4, 4}, 0, -14},
        {"valid", false, false, {4, 4}, 16, kPending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int family = 0; family < 2; ++family)
            for (int v = 0; v < 5; ++v) {
                float image[16] = {};
                uint32_t seed = 7437438;
                float* imagePointer = c.nullImage ? nullptr : image;
                uint32_t* seedPointer = c.nullSeed ? nullptr : &seed;
                VekResult result =
                    family == 0
                        ? uniform[v].call(imagePointer, c.step, c.size, -1, 1, seedPointer)
                        : gauss[v].call(imagePointer, c.step, c.size, 0, 1, seedPointer);
                EXPECT_EQ(result, c.result) << uniform[v].name;
                EXPECT_EQ(seed, 7437438u);
                for (float value : image)
                    EXPECT_EQ(value, 0.0f);
            }
    }
}

}  // namespace
