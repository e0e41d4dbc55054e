// DibToMatrix on grey palette pictures written by ImageMagick equals PIL's
// grey values of the same files.
#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/matrix/GreyBmpFixtures.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

TEST(MatrixOracle, DibToMatrixOfPalettePicturesEqualsPilsGrey) {
    // Without ImageMagick or the Debian Python the expected grey values cannot be made.
    OSTREL_NEEDS_TOOL(ToolAvailable(kImageMagickConvert), kImageMagickConvert);
    OSTREL_NEEDS_TOOL(ToolAvailable(kDebianPython), kDebianPython);
    TempDir dir;
    for (const GreyBmpFixture& f : GreyBmpFixtures(dir)) {
        SCOPED_TRACE(f.file);
        const std::string path = WriteGreyBmp(f, dir);
        ASSERT_FALSE(path.empty());
        CDib dib;
        // An ASSERT leaves the test at once, so the first picture that fails also keeps the later
        // fixtures from running.
        ASSERT_GT(dib.LoadDibFile(path, true), 0);
        ASSERT_EQ(dib.GetBitCount(), f.bits) << "the fixture has the depth it is meant to have";
        ASSERT_EQ(dib.GetWidth(), f.width);
        ASSERT_EQ(dib.GetHeight(), f.height);

        // PIL prints the grey values row by row on one line, so value y * width + x belongs to
        // pixel (x, y), the same order as the matrix's flat index.
        const CommandResult pil = RunPython(
            "import sys\nfrom PIL import Image\nprint(*Image.open(sys.argv[1]).convert('L').getdata())\n", {path});
        ASSERT_EQ(pil.status, 0) << pil.output;
        const std::vector<double> expected = ParseNumbers(pil.output);
        ASSERT_EQ(expected.size(), static_cast<size_t>(f.width * f.height));

        // Made only after the picture is loaded, so that the count below belongs to the conversion
        // and not to LoadDibFile.
        ostrel::platform::MessageRecorder recorder;
        Matrix<unsigned char> m(f.width, f.height);
        DibToMatrix(m, dib);
        EXPECT_EQ(recorder.Count(), 1u) << "every fixture's rows are padded";
        bool distinct = false;
        for (int i = 0; i < f.width * f.height; ++i) {
            ASSERT_EQ(m.GetAt(i), static_cast<int>(expected[i])) << i;
            // One value that differs from the first pixel is enough.
            distinct |= expected[i] != expected[0];
        }
        EXPECT_TRUE(distinct) << "a flat fixture would show nothing";
    }
}
