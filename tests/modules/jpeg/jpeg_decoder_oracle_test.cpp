// Our decoder against libjpeg-turbo's djpeg on files that cjpeg writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "tests/modules/jpeg/jpeg_oracle_fixture.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::Quote;
using ostrel::test::RunCommand;
using ostrel::test::jpeg::kCjpeg;
using ostrel::test::jpeg::kDjpeg;
using ostrel::test::jpeg::OracleFixture;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::ReadPgmSamples;
using ostrel::test::jpeg::Synthetic;

// Writes a binary PPM whose three channels differ, so a decoder that took the wrong component
// would show it. Sample 3 with value 100 becomes the bytes 100, 155 and (700 + 3) % 256 = 191.
bool WritePpm(const std::string& path, const Picture& grey) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", grey.cols, grey.rows);
    for (size_t i = 0; i < grey.samples.size(); i++) {
        int v = static_cast<int>(grey.samples[i]);
        std::fputc(v, f);
        std::fputc(255 - v, f);
        std::fputc(static_cast<int>((v * 7 + i) % 256), f);
    }
    // Buffered bytes may reach the disk only here, so a failed write can first show in the result
    // of fclose.
    return std::fclose(f) == 0;
}

struct OracleCase {
    int rows, cols;
    std::string cjpegOptions;
    bool colour;
};

class JpegDecoderOracleTest : public OracleFixture {
protected:
    JpegDecoderOracleTest() : OracleFixture({kCjpeg, kDjpeg}) {}

    // cjpeg writes the case's file as our bitstream; djpeg decodes it to grey.
    std::vector<uint8_t> Reference(const OracleCase& c) {
        // The seed depends on the size alone: each 48x40 case uses 48 * 131 + 40 = 6328, so those
        // cases differ only in their cjpeg options.
        Picture source = Synthetic(c.rows, c.cols, static_cast<uint32_t>(c.rows * 131 + c.cols));
        std::string input = dir.File(c.colour ? "in.ppm" : "in.pgm");
        bool written = c.colour ? WritePpm(input, source) : ostrel::test::jpeg::WritePgm(input, source);
        EXPECT_TRUE(written);
        // This is the name JpegDecoder looks for in the folder, so Reference must run before the
        // decoder in each case.
        std::string jpeg = dir.File(kJpegBitstreamFileName), pgm = dir.File("ref.pgm");
        auto result = RunCommand("cjpeg " + c.cjpegOptions + " -outfile " + Quote(jpeg) + " " + Quote(input) +
                                 " && djpeg -dct int -grayscale -pnm -outfile " + Quote(pgm) + " " + Quote(jpeg));
        // The && makes this status cover both tools. EXPECT is used because ASSERT cannot return
        // from a function that has a value; the caller's size check stops the test.
        EXPECT_EQ(result.status, 0) << result.output;
        return ReadPgmSamples(pgm);
    }
};

TEST_F(JpegDecoderOracleTest, MatchesDjpegWithinOneOnCjpegFiles) {
    std::vector<OracleCase> cases;
    for (int q : {5, 10, 25, 50, 75, 90, 95, 100}) cases.push_back({48, 40, "-grayscale -quality " + std::to_string(q), false});
    cases.push_back({48, 40, "-grayscale -optimize", false});
    // 1B restarts after every MCU, a plain 1 after every MCU row.
    cases.push_back({48, 40, "-grayscale -restart 1B", false});
    cases.push_back({48, 40, "-grayscale -restart 1", false});
    // Neither side is a multiple of 8: 9 rows need 2 block rows and 17 columns need 3 blocks, so
    // both edges are cropped.
    cases.push_back({9, 17, "-grayscale", false});
    cases.push_back({1, 1, "-grayscale", false});
    cases.push_back({8, 8, "-grayscale", false});
    cases.push_back({8, 8, "-grayscale -quality 100", false});
    // Colour files: the grey output is the first (luma) component.
    cases.push_back({37, 45, "-sample 2x2", true});
    cases.push_back({37, 45, "-sample 2x1 -restart 1", true});
    cases.push_back({24, 24, "-sample 1x1 -quality 95", true});

    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.cjpegOptions + " " + std::to_string(c.rows) + "x" + std::to_string(c.cols));
        std::vector<uint8_t> reference = Reference(c);
        // Must stop the test on a mismatch, since the loop below indexes the decoded samples by
        // the reference's size.
        ASSERT_EQ(reference.size(), static_cast<size_t>(c.rows) * c.cols);
        messages.Clear();
        // A sample the decoder never stores stays at -1, which is more than one away from any
        // reference value above 0.
        Picture decoded(c.rows, c.cols, -1.0f);
        // With probability 0 no bits are flipped, so the returned count must be 0.
        EXPECT_EQ(JpegDecoder(decoded.Image(), 0, 0.0f, dir.Path()), 0);
        int worst = 0;
        for (size_t i = 0; i < reference.size(); i++)
            worst = std::max(worst, std::abs(static_cast<int>(decoded.samples[i]) - reference[i]));
        EXPECT_LE(worst, 1);
        if (c.colour) {
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{"multi-components???"});  // once per run
        } else {
            EXPECT_TRUE(messages.Empty()) << messages.Last();
        }
    }
}

}  // namespace
