// The coded files against an independent reader of the format
// (fif_reader.py, Debian's python3): every field in range, the tiling and
// quadtrees covering the picture, nothing after the last leaf but a zero
// padding of fewer than 8 bits, and flat leaves decoding to the value the
// reader predicts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modules/still/fractal/FractalDecoder.h"
#include "modules/still/fractal/FractalEncoder.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/fractal/FractalTestFiles.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::jpeg::Picture;
namespace files = ostrel::test::fractal;

class FractalOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ostrel::test::ToolAvailable(ostrel::test::kDebianPython)) << "Debian's python3 is needed";
    }
    // The reader's verdict on bytes coded for a width x height picture.
    ostrel::test::CommandResult Read(const std::vector<uint8_t>& bytes, int width, int height) {
        const std::string path = dir.File("coded.fif");
        ostrel::test::WriteBytes(path, bytes);
        std::ostringstream command;
        command << ostrel::test::kDebianPython << " "
                << ostrel::test::Quote(ostrel::test::SourceDir() + "/tests/modules/fractal/fif_reader.py") << " "
                << ostrel::test::Quote(path) << " " << width << " " << height;
        return ostrel::test::RunCommand(command.str());
    }
    // Every "flat x y side value" line of the reader must match the decoded picture.
    void ExpectFlatLeavesMatch(const std::string& output, Picture& decoded, int* flatLeaves) {
        std::istringstream lines(output);
        std::string word;
        *flatLeaves = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            int x = 0, y = 0, side = 0, value = 0;
            if (!(fields >> word) || word != "flat" || !(fields >> x >> y >> side >> value)) continue;
            ++*flatLeaves;
            for (int r = y; r < y + side; ++r)
                for (int c = x; c < x + side; ++c) ASSERT_EQ(decoded.at(r, c), value) << line;
        }
    }

    ostrel::platform::MessageRecorder messages;
    ostrel::test::TempDir dir;
};

TEST_F(FractalOracleTest, EncodedFilesReadCleanly) {
    struct Case {
        int rows, cols, maxBlock, minBlock, threshold, scaleBits, offsetBits;
    };
    const Case cases[] = {
        {64, 64, 16, 4, 8, 4, 6}, {64, 64, 8, 2, 2, 8, 8}, {48, 80, 8, 8, 8, 3, 5},
        {96, 64, 16, 2, 5, 1, 1}, {128, 128, 64, 4, 12, 5, 7},
    };
    for (const Case& c : cases) {
        Picture p = ostrel::test::jpeg::Synthetic(c.rows, c.cols);
        std::vector<uint8_t> bytes;
        float statistics[2];
        ASSERT_EQ(FractalEncodeBytes(*p.Image(), c.maxBlock, c.minBlock, c.threshold, c.scaleBits, c.offsetBits,
                                     &bytes, statistics),
                  FractalEncodeStatus::Done);
        const ostrel::test::CommandResult r = Read(bytes, c.cols, c.rows);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.rfind("ok leaves=", 0), 0u) << r.output;
        if (c.maxBlock == c.minBlock) {
            const int leaves = c.rows * c.cols / (c.minBlock * c.minBlock);
            EXPECT_EQ(r.output.rfind("ok leaves=" + std::to_string(leaves) + " ", 0), 0u) << r.output;
        }
        Picture decoded(c.rows, c.cols);
        ASSERT_EQ(FractalDecodeBytes(decoded.Image(), 1, 0, bytes.data(), bytes.size()), kFractalDecoded);
    }
    // The reader is not lenient: a damaged header is caught.
    Picture p = ostrel::test::jpeg::Synthetic(64, 64);
    std::vector<uint8_t> bytes;
    float statistics[2];
    FractalEncodeBytes(*p.Image(), 16, 4, 8, 4, 6, &bytes, statistics);
    EXPECT_EQ(Read(bytes, 32, 64).status, 1);
    bytes.push_back(0);
    EXPECT_EQ(Read(bytes, 64, 64).output.rfind("bad ", 0), 0u);
}

TEST_F(FractalOracleTest, FlatLeavesDecodeToThePredictedValue) {
    // Hand-made: four 4 x 4 flat leaves of an 8 x 8 picture, then the
    // encoder's file of a two-level flat picture.
    const std::vector<uint8_t> handMade = files::FlatLeaves(files::Header(8, 8, 1, 1, 3, 7), {0, 17, 64, 127});
    ostrel::test::CommandResult r = Read(handMade, 8, 8);
    ASSERT_EQ(r.status, 0) << r.output;
    Picture decoded(8, 8);
    ASSERT_EQ(FractalDecodeBytes(decoded.Image(), 4, 0, handMade.data(), handMade.size()), kFractalDecoded);
    int flat = 0;
    ExpectFlatLeavesMatch(r.output, decoded, &flat);
    EXPECT_EQ(flat, 4);

    Picture halves(32, 32, 60.0f);
    for (int r2 = 16; r2 < 32; ++r2)
        for (int c = 0; c < 32; ++c) halves.at(r2, c) = 190.0f;
    std::vector<uint8_t> bytes;
    float statistics[2];
    ASSERT_EQ(FractalEncodeBytes(*halves.Image(), 8, 4, 8, 4, 6, &bytes, statistics), FractalEncodeStatus::Done);
    r = Read(bytes, 32, 32);
    ASSERT_EQ(r.status, 0) << r.output;
    Picture out(32, 32);
    ASSERT_EQ(FractalDecodeBytes(out.Image(), 8, 0, bytes.data(), bytes.size()), kFractalDecoded);
    ExpectFlatLeavesMatch(r.output, out, &flat);
    EXPECT_EQ(flat, 16);
    EXPECT_TRUE(messages.Empty());
}

}  // namespace
