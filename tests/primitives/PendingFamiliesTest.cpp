// The resize exports check their arguments in their documented order
// already; past the checks they report vekErrNotAvailable until the family
// is built, and never write.
#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstring>

#include "tests/primitives/VariantEntries.h"

namespace {

// Expected by the two table rows whose arguments pass each check, reducing supersampling and
// Lanczos.
constexpr VekResult kPending = vekErrNotAvailable;

TEST(VekPendingResize, ChecksInOrder)
{
    float pixels[16] = {};
    const VekExtent source{4, 4};
    const VekRegion roi{0, 0, 4, 4};
    // Several rows hold more than one fault, so the result shows which check wins. The ROI that
    // starts at column 4 of a 4-pixel image must give the positive code 29 although its
    // destination size, factors and interpolation are bad too; {9, 0, 0, 4} is both empty and
    // outside and must give -6. The NaN row matters because NaN compares false with everything: a
    // test written as factor <= 0 would let it through.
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
            // Filled with a known byte so that a write shows up whatever the result code is, the
            // warning included. The comparison is by bits, hence exact.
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

}  // namespace
