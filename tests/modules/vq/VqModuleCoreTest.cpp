// The module's texts and its Apply without a window: report, information
// summary, result name and title, Bits labels, default rates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqApply.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/vq/VqTestSupport.h"

namespace {

using ostrel::platform::MessageRecorder;

// Compares the module's texts character by character with literals, then runs the coder on a small
// picture without a window. The last test designs a codebook, passes it to VqApply and checks the
// name, title and figures that come back. It builds its expected report and information by calling
// VqReportText and VqInformationText again, so the layout of those texts is proved only by the
// literals here. A refused run must leave the destination picture empty.
TEST(VqTexts, ReportAndInformation) {
    // The two texts pad the error differently: the report right-aligns it in five characters and
    // the information text in six. 123.56 rounds to 123.6 in both.
    VqFigures f{0.25, 123.56f, 17.04f, 27.2f, false};
    EXPECT_EQ(VqReportText(f), std::string(67, '-') +
                                   "\r\n  Coded Bitrate\t\t: 0.25 (bpp)\r\n  Mean Square Error\t\t: 123.6\r\n"
                                   "  Signal-to-Noise Ratio\t: 17.0 (dB)\r\n  PSNR\t\t\t: 27.2 (dB)\r\n\r\n");
    EXPECT_EQ(VqInformationText("lena", 4, 0.0f, f),
              "VECTOR QUANTIZATION ENCODED lena image\r\n   Number of Bits per Vector\t: 4\r\n"
              "   No Channel Errors Simulated\r\n"
              "\r\n   Coded Bitrate\t\t\t:   0.25 (bpp)\r\n   Mean Square Error\t\t:  123.6\r\n"
              "   Signal-to-Noise Ratio\t\t:   17.0 (dB)\r\n   PSNR\t\t\t\t:   27.2 (dB)");
    // The ratio fields still hold 17.04 and 27.2, so the flag alone must turn both dB lines into
    // Infinite.
    f.infinite = true;
    f.mse = 0.0f;
    EXPECT_EQ(VqReportText(f), std::string(67, '-') +
                                   "\r\n  Coded Bitrate\t\t: 0.25 (bpp)\r\n  Mean Square Error\t\t:   0.0\r\n"
                                   "  Signal-to-Noise Ratio\t: Infinite (dB)\r\n  PSNR\t\t\t: Infinite (dB)\r\n\r\n");
    EXPECT_EQ(VqInformationText("a", 12, 0.0005f, f),
              "VECTOR QUANTIZATION ENCODED a image\r\n   Number of Bits per Vector\t: 12\r\n"
              "   Channel Errors Probability\t: 0.0005\r\n"
              "\r\n   Coded Bitrate\t\t\t:   0.25 (bpp)\r\n   Mean Square Error\t\t:    0.0\r\n"
              "   Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)");
}

TEST(VqTexts, NamesTitlesAndFileNames) {
    // The name keeps only the digits after the decimal point, so 0.005 and 0.0005 stay apart as
    // 005 and 0005. The title shows the whole number, and probability 0 becomes No in both.
    const struct {
        float p;
        const char* name;
        const char* title;
    } cases[] = {{0.0f, "VQ_boats_4_No", "VQ(boats): Bits:4 Errors:No"},
                 {0.005f, "VQ_boats_4_005", "VQ(boats): Bits:4 Errors:0.005"},
                 {0.001f, "VQ_boats_4_001", "VQ(boats): Bits:4 Errors:0.001"},
                 {0.0005f, "VQ_boats_4_0005", "VQ(boats): Bits:4 Errors:0.0005"},
                 {0.0001f, "VQ_boats_4_0001", "VQ(boats): Bits:4 Errors:0.0001"}};
    for (const auto& c : cases) {
        EXPECT_EQ(VqResultName("boats", 4, c.p), c.name);
        EXPECT_EQ(VqResultTitle("boats", 4, c.p), c.title);
    }
    EXPECT_EQ(VqCodebookFileName("boats", 4, 8, 1, 8), "boats_4x8_min1_max8.cbk");
}

TEST(VqTexts, BitsLabelsAndDefaultRates) {
    EXPECT_EQ(VqBitsLabel(4, 8), "Set Bits per 4x8 Vector");
    EXPECT_EQ(VqBitsLabel(32, 1), "Set Bits per 32x1 Vector");
    // Counting over all 1024 shapes catches a label gained or lost for a shape that no other line
    // here names.
    int labelled = 0;
    for (int h = 1; h <= 32; ++h)
        for (int v = 1; v <= 32; ++v) labelled += VqBitsLabel(h, v).has_value();
    EXPECT_EQ(labelled, 31);
    EXPECT_FALSE(VqBitsLabel(16, 16).has_value());
    EXPECT_FALSE(VqBitsLabel(32, 3).has_value());

    // The default is not simply the midpoint: 1..12 gives 5 and 4..9 gives 7, though both centre
    // on 6.5. A reversed range, or one that reaches outside 1..12, gives 0.
    const struct {
        int min, max, rate;
    } cases[] = {{1, 8, 4}, {3, 3, 3}, {1, 1, 1}, {1, 12, 5}, {2, 5, 3}, {4, 9, 7},
                 {6, 12, 8}, {8, 10, 9}, {12, 12, 12}, {2, 1, 0}, {0, 4, 0}, {5, 13, 0}};
    for (const auto& c : cases) EXPECT_EQ(VqDefaultRate(c.min, c.max), c.rate) << c.min << ".." << c.max;
}

TEST(VqApply, CodesTheStartPictureAndNamesTheResult) {
    // Vectors of 4x4 cut this picture into 16 blocks, and 4 bits for 16 samples make the rate of
    // 0.25 expected below.
    const int rows = 16, cols = 16;
    auto samples = ostrel::test::TexturedSamples(rows, cols);
    CDib start, result;
    ostrel::test::MakeGreyDib(&start, rows, cols, ostrel::test::AsInts(samples), "boats");
    CImageHolder training, book;
    training.DibToLumImage(&start);
    ASSERT_TRUE(VqCodebookDesign(*training.image, &book, ostrel::test::ConstantDesign(4, 4, 1, 8), nullptr));

    const auto run = VqApply(4, 0.0f, *book.image, start, &result);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(result.name, "VQ_boats_4_No");
    EXPECT_EQ(result.title, "VQ(boats): Bits:4 Errors:No");
    EXPECT_EQ(result.GetWidth(), cols);
    EXPECT_DOUBLE_EQ(run.figures.rate, 0.25);
    EXPECT_GT(run.figures.mse, 0.0f);
    EXPECT_EQ(run.report, VqReportText(run.figures));
    EXPECT_EQ(run.Result(1).information, VqInformationText("boats", 4, 0.0f, run.figures));

    // 16 codevectors for 16 blocks: rate 4 is exact here only if every block
    // got its own cell; rate 9 is not in the codebook at all.
    MessageRecorder messages;
    // The recorder starts after the good run, so it must hold just the refusal of rate 9, which
    // lies above the designed 1..8.
    CDib untouched;
    EXPECT_FALSE(VqApply(9, 0.0f, *book.image, start, &untouched).Done());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kVqNoCodebookForRate});
    EXPECT_EQ(untouched.GetStorage(), nullptr);

    // Both picture sides must be whole multiples of the vector's: 256 is 64 times 4, but 250
    // leaves 2 over. A zero side is refused, and 90 by 4 holds 9 by 2 vectors of 10x2.
    EXPECT_TRUE(VqCodebookFits(VqHeader{4, 4, 1, 8}, 256, 256));
    EXPECT_FALSE(VqCodebookFits(VqHeader{4, 4, 1, 8}, 250, 250));
    EXPECT_FALSE(VqCodebookFits(VqHeader{0, 4, 1, 8}, 256, 256));
    EXPECT_TRUE(VqCodebookFits(VqHeader{10, 2, 1, 8}, 90, 4));
}

}  // namespace
