// The shared library as the program links it: exactly the fifteen exports,
// nothing of the system beyond the C library, and working calls.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "primitives/OstrelVek.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::Quote;
using ostrel::test::RunCommand;

// Runs the symbol and dynamic-section tools on the built library file and compares their text with
// fixed expectations, then calls the exports in process and checks results, padding and error
// codes. The first test picks a column from the listing through the helper below; the second scans
// its lines directly. The later two allocate with the library's own allocator, exercise calls in
// dependency order (create, query size, transform, free) and release what they allocated at the
// end.
std::set<std::string> Words(const std::string& text, size_t column)
{
    std::set<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string field;
        // Columns count from zero, so column 2 of "address type name" is the name. A line with too
        // few fields ends the loop early and adds nothing.
        for (size_t i = 0; i <= column && fields >> field; ++i)
            if (i == column)
                words.insert(field);
    }
    return words;
}

TEST(VekSharedLibrary, ExportsExactlyTheFifteenNamesWithoutVersions)
{
    auto listing = RunCommand("nm -D --defined-only " + Quote(OSTREL_VEK_LIBRARY));
    ASSERT_EQ(listing.status, 0) << listing.output;
    // Set equality fails in both directions: a missing export and an accidental extra one both
    // break the test.
    const std::set<std::string> expected = {
        "veksMalloc_8u",
        "veksFree",
        "vekiWTFwdInitAlloc_32f_C1R",
        "vekiWTFwdFree_32f_C1R",
        "vekiWTFwdGetBufSize_C1R",
        "vekiWTFwd_32f_C1R",
        "vekiWTInvFree_32f_C1R",
        "vekiWTInv_32f_C1R",
        "vekiCopy_32f_C1R",
        "vekiSet_32f_C1R",
        "vekiResize_32f_C1R",
        "vekiAddRandUniform_Direct_32f_C1IR",
        "vekiAddRandGauss_Direct_32f_C1IR",
        "vekiWTInvGetBufSize_C1R",
        "vekiWTInvInitAlloc_32f_C1R",
    };
    // Third column: the name (a version node would show as name@@NODE).
    EXPECT_EQ(Words(listing.output, 2), expected) << listing.output;
}

TEST(VekSharedLibrary, NeedsOnlyTheCLibrary)
{
    auto dynamic = RunCommand("readelf -d " + Quote(OSTREL_VEK_LIBRARY));
    ASSERT_EQ(dynamic.status, 0) << dynamic.output;
    std::istringstream lines(dynamic.output);
    for (std::string line; std::getline(lines, line);) {
        // Other dynamic entries are skipped, so a library with no dependency entries at all would
        // pass too.
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        // The C library must match its full bracketed name, while the second pattern is a suffix
        // that fits names such as libasan.so and libubsan.so.
        bool allowed = line.find("[libc.so.6]") != std::string::npos ||
                       line.find("san.so") != std::string::npos;  // sanitizer builds
        EXPECT_TRUE(allowed) << line;
    }
}

TEST(VekSharedLibrary, ExportsWorkThroughTheLoadedLibrary)
{
    // The width is deliberately smaller than the row: 13 floats are in the region, but a row holds
    // 16, so three padding floats follow. Steps are in bytes, here 16 * 4 = 64, and five rows take
    // 320 bytes.
    const VekExtent size{13, 5};
    const int step = 16 * 4;
    auto* source = reinterpret_cast<float*>(veksMalloc_8u(step * size.height));
    auto* destination = reinterpret_cast<float*>(veksMalloc_8u(step * size.height));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(source) % 32, 0u);
    // Fills the padding as well as the region, so a write past column 12 would show up later.
    for (int i = 0; i < 16 * size.height; ++i)
        destination[i] = -1.0f;
    EXPECT_EQ(vekiSet_32f_C1R(2.5f, source, step, size), vekOk);
    EXPECT_EQ(vekiCopy_32f_C1R(source, step, destination, step, size), vekOk);
    // Columns 0 to 12 must hold the copied 2.5 and columns 13 to 15 the earlier -1. Both values
    // are exact in float, so plain equality is right.
    for (int row = 0; row < size.height; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(destination[row * 16 + column], column < size.width ? 2.5f : -1.0f);
    EXPECT_EQ(vekiSet_32f_C1R(1.0f, nullptr, step, size), vekErrNullPointer);
    veksFree(source);
    veksFree(destination);
}

TEST(VekSharedLibrary, WaveletAndNoiseWorkThroughTheLoadedLibrary)
{
    // Seed 7437438 on a 2 x 2 region of zeros: the worked uniform values.
    float noise[4] = {};
    // The seed goes in by address because the call writes the advanced state back, which is
    // checked below.
    uint32_t seed = 7437438;
    ASSERT_EQ(vekiAddRandUniform_Direct_32f_C1IR(noise, 8, {2, 2}, 0.0f, 1.0f, &seed), vekOk);
    EXPECT_FLOAT_EQ(noise[0], 0.64869297f);
    EXPECT_FLOAT_EQ(noise[3], 0.15290631f);
    EXPECT_EQ(seed, 2116561301u);

    // Two-tap averaging forward, then its synthesis pair back: exact.
    const float low[2] = {0.5f, 0.5f}, high[2] = {0.5f, -0.5f};
    const float synthesisLow[2] = {1.0f, 1.0f}, synthesisHigh[2] = {-1.0f, 1.0f};
    VekWTFwdContext* forward = nullptr;
    VekWTInvContext* inverse = nullptr;
    ASSERT_EQ(vekiWTFwdInitAlloc_32f_C1R(&forward, low, 2, 1, high, 2, 1), vekOk);
    ASSERT_EQ(vekiWTInvInitAlloc_32f_C1R(&inverse, synthesisLow, 2, 0, synthesisHigh, 2, 0), vekOk);
    // The work-buffer sizes depend on the filters, so they are asked of the contexts after
    // creation and before allocation.
    int forwardBytes = 0, inverseBytes = 0;
    ASSERT_EQ(vekiWTFwdGetBufSize_C1R(forward, &forwardBytes), vekOk);
    ASSERT_EQ(vekiWTInvGetBufSize_C1R(inverse, &inverseBytes), vekOk);
    uint8_t* forwardWork = veksMalloc_8u(forwardBytes);
    uint8_t* inverseWork = veksMalloc_8u(inverseBytes);
    // The 4 x 6 picture splits into four bands of 2 x 3, half the size in both directions. The
    // size passed to both transforms is that of a band, width first.
    float picture[4][6], bands[4][2][3], rebuilt[4][6];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            picture[r][c] = float(r * 7 - c * c);
    const int pictureStep = 6 * 4, bandStep = 3 * 4;
    ASSERT_EQ(vekiWTFwd_32f_C1R(&picture[0][0], pictureStep, &bands[0][0][0], bandStep,
                                &bands[1][0][0], bandStep, &bands[2][0][0], bandStep,
                                &bands[3][0][0], bandStep, {3, 2}, forward, forwardWork),
              vekOk);
    // The top-left pixels are 0, -1, 7 and 6, so this value is 0.25 * 12 = 3.
    EXPECT_EQ(bands[0][0][0], 0.25f * (picture[0][0] + picture[0][1] + picture[1][0] + picture[1][1]));
    ASSERT_EQ(vekiWTInv_32f_C1R(&bands[0][0][0], bandStep, &bands[1][0][0], bandStep,
                                &bands[2][0][0], bandStep, &bands[3][0][0], bandStep, {3, 2},
                                &rebuilt[0][0], pictureStep, inverse, inverseWork),
              vekOk);
    // Equality can be exact because the picture holds small integers and the analysis only halves
    // sums and differences, twice, which float represents without rounding.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(rebuilt[r][c], picture[r][c]) << r << ", " << c;
    veksFree(forwardWork);
    veksFree(inverseWork);
    // Contexts go back through the free function of their own kind, not through veksFree as the
    // work buffers do.
    EXPECT_EQ(vekiWTFwdFree_32f_C1R(forward), vekOk);
    EXPECT_EQ(vekiWTInvFree_32f_C1R(inverse), vekOk);
}

}  // namespace
