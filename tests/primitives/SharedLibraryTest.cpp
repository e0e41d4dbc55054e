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

std::set<std::string> Words(const std::string& text, size_t column)
{
    std::set<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string field;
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
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        bool allowed = line.find("[libc.so.6]") != std::string::npos ||
                       line.find("san.so") != std::string::npos;  // sanitizer builds
        EXPECT_TRUE(allowed) << line;
    }
}

TEST(VekSharedLibrary, ExportsWorkThroughTheLoadedLibrary)
{
    const VekExtent size{13, 5};
    const int step = 16 * 4;
    auto* source = reinterpret_cast<float*>(veksMalloc_8u(step * size.height));
    auto* destination = reinterpret_cast<float*>(veksMalloc_8u(step * size.height));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(source) % 32, 0u);
    for (int i = 0; i < 16 * size.height; ++i)
        destination[i] = -1.0f;
    EXPECT_EQ(vekiSet_32f_C1R(2.5f, source, step, size), vekOk);
    EXPECT_EQ(vekiCopy_32f_C1R(source, step, destination, step, size), vekOk);
    for (int row = 0; row < size.height; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(destination[row * 16 + column], column < size.width ? 2.5f : -1.0f);
    EXPECT_EQ(vekiSet_32f_C1R(1.0f, nullptr, step, size), vekErrNullPointer);
    veksFree(source);
    veksFree(destination);
}

}  // namespace
