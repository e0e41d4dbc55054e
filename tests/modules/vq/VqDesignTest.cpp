// Codebook design: the Constant start, the pass rule and its limit, the
// respread of empty cells, the progress texts, and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookDesign.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/CRuntime.h"
#include "platform/Memory.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/vq/VqTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::platform::MessageRecorder;
using ostrel::test::CodevectorsOf;
using ostrel::test::ConstantDesign;
using ostrel::test::FloatImage;

// The distortion of every pass, in order, read from the progress texts.
std::vector<double> PassDistortions(const std::vector<std::string>& texts) {
    std::vector<double> values;
    for (const std::string& text : texts) {
        // A progress text also holds the passes before the newest one, so the last match is the
        // newest pass. A text that does not end in a line break is skipped, as it may stop in the
        // middle of that line.
        const size_t line = text.rfind(" Iteration :(");
        if (line == std::string::npos || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) continue;
        int pass = 0;
        // This label is 20 characters long with its tab, so the number starts at mse + 20.
        const size_t mse = text.find("\tMean Square Error :", line);
        // The pass number must equal the count collected so far, so a pass shown twice is taken
        // once. This suits a design with a single rate: a second rate numbers its passes from 0
        // again, and those below the count would be skipped.
        if (std::sscanf(text.c_str() + line, " Iteration :(%d)", &pass) == 1 && mse != std::string::npos &&
            pass == static_cast<int>(values.size()))
            values.push_back(ostrel::test::NumberAt(text, mse + 20));
    }
    return values;
}

TEST(VqDesign, ConstantStartWithTwoCodevectorsAndAllEqualVectors) {
    // All training vectors 0: pass 0 measures them against 63.75 and 191.25,
    // then the empty second cell is respread to 127.5; passes 1 and 2 measure
    // 0, and equal distortions end the rate.
    std::vector<float> zeros(8 * 8, 0.0f);
    CImageHolder book;
    std::vector<std::string> shown;
    ASSERT_TRUE(VqCodebookDesign(FloatImage(zeros, 8, 8), &book, ConstantDesign(4, 4, 1, 1, 20, 0.01f),
                                 [&](const std::string& t) { shown.push_back(t); }));
    // Each sample is 63.75 away from the nearer start value, so pass 0 gives 63.75 * 63.75 =
    // 4064.0625. The last argument matches the share of empty cells in percent: 1 of 2 is 50, and
    // it stays 50 because the zeros remain nearer to 0 than to 127.5.
    EXPECT_EQ(shown.back(), VqRateHeading(1, 2) + VqPassLine(0, 63.75 * 63.75, 50.0) + VqPassLine(1, 0.0, 50.0) +
                                VqPassLine(2, 0.0, 50.0) + "\r\n" + VqDesignCompleted());
    const auto cv = CodevectorsOf(*book.image, 1);
    EXPECT_EQ(cv[0], std::vector<float>(16, 0.0f));
    EXPECT_EQ(cv[1], std::vector<float>(16, 127.5f));

    // K = 8: seven empty cells spread evenly over 0..255 at (255/7)(j + 1/2).
    std::vector<float> flat(8 * 8, 40.0f);
    // The start values are 255 / 8 * (j + 1/2), that is 15.9, 47.8, 79.7 and so on, so each 40
    // falls to codevector 1 and 7 of 8 cells, 87.5 percent, are empty. `shown` still holds the
    // first design's texts, but back() is the newest.
    ASSERT_TRUE(VqCodebookDesign(FloatImage(flat, 8, 8), &book, ConstantDesign(2, 2, 3, 3, 1, 0.01f),
                                 [&](const std::string& t) { shown.push_back(t); }));
    EXPECT_NE(shown.back().find(VqPassLine(1, 0.0, 87.5)), std::string::npos) << shown.back();
    const auto cv8 = CodevectorsOf(*book.image, 3);
    int empty = 0;
    for (const auto& v : cv8) {
        // Skips the one occupied cell. The respread numbers the empty cells and not the
        // codevectors, so `empty` counts just those: 18.2 for the first, 236.8 for the seventh.
        // None of the seven values is 40, so no empty cell is skipped here.
        if (v[0] == 40.0f) continue;
        EXPECT_FLOAT_EQ(v[0], 255.0f / 7.0f * (empty + 0.5f));
        ++empty;
    }
    EXPECT_EQ(empty, 7);
}

TEST(VqDesign, PassesRunToTheLimitAndDistortionNeverGrows) {
    const int rows = 32, cols = 32;
    auto samples = ostrel::test::TexturedSamples(rows, cols);
    CImageHolder book;
    std::vector<std::string> shown;
    // A threshold no pair of passes can meet: passes 0..10, then the limit line.
    ASSERT_TRUE(VqCodebookDesign(FloatImage(samples, rows, cols), &book, ConstantDesign(2, 2, 4, 4, 10, -1.0f),
                                 [&](const std::string& t) { shown.push_back(t); }));
    const std::vector<double> mse = PassDistortions(shown);
    // The limit counts the passes after pass 0, so a limit of 10 gives 0..10, which is 11 passes.
    ASSERT_EQ(mse.size(), 11u);
    // The small slack tolerates rounding where two passes are practically equal.
    for (size_t i = 1; i < mse.size(); ++i) EXPECT_LE(mse[i], mse[i - 1] + 1e-9) << "pass " << i;
    const std::string& text = shown.back();
    EXPECT_EQ(text.rfind(VqRateHeading(4, 16), 0), 0u);
    EXPECT_NE(text.find(" Iteration :(10)\t"), std::string::npos);
    EXPECT_EQ(text.find(" Iteration :(11)\t"), std::string::npos);
    EXPECT_NE(text.find(VqIterationLimitLine(4) + "\r\n" + VqDesignCompleted()), std::string::npos);

    // Several rates: each rate replaces the text, so the last one is shown.
    shown.clear();
    ASSERT_TRUE(VqCodebookDesign(FloatImage(samples, rows, cols), &book, ConstantDesign(2, 2, 1, 3, 20, 0.01f),
                                 [&](const std::string& t) { shown.push_back(t); }));
    EXPECT_EQ(shown.back().rfind(VqRateHeading(3, 8), 0), 0u);
    EXPECT_EQ(shown.back().find(VqIterationLimitLine(3)), std::string::npos);  // converged
}

TEST(VqDesign, ConvergedRatesRunAtLeastTwoPassesAndFillTheLayout) {
    const int rows = 16, cols = 24;
    auto samples = ostrel::test::TexturedSamples(rows, cols, 3);
    CImageHolder book;
    std::vector<std::string> shown;
    ASSERT_TRUE(VqCodebookDesign(FloatImage(samples, rows, cols), &book, ConstantDesign(4, 2, 1, 2, 20, 1.0e6f),
                                 [&](const std::string& t) { shown.push_back(t); }));
    // A huge threshold still runs pass 0 and pass 1: the first test is against 10^8.
    EXPECT_NE(shown.back().find(" Iteration :(1)\t"), std::string::npos);
    EXPECT_EQ(shown.back().find(" Iteration :(2)\t"), std::string::npos);
    const LumImage& img = *book.image;
    // The largest rate sets the columns: 2^2 codevectors of width 4 plus 4 for the header make 20.
    // Two rates give two bands of height 2, so 4 rows.
    EXPECT_EQ(img.ncol, 4 * 4 + 4);
    EXPECT_EQ(img.nrow, 2 * 2);
    const float* p = img.FloatPlane();
    EXPECT_EQ((std::vector<float>(p, p + 4)), (std::vector<float>{4, 2, 1, 2}));
    // Row 1, column 0: rate 1 starts at column 4, so this sample belongs to no codevector and must
    // be 0.
    EXPECT_EQ(p[img.ncol], 0.0f);  // below the header
    // Covers the unused samples as well as the codevectors, so the whole picture must stay within
    // the grey range.
    for (size_t s = 0; s < static_cast<size_t>(img.nrow) * img.ncol; ++s) {
        EXPECT_GE(p[s], 0.0f);
        EXPECT_LE(p[s], 255.0f);
    }
}

TEST(VqDesign, RandomStartReseedsFromTheTimeAtEveryRate) {
    auto samples = ostrel::test::TexturedSamples(16, 16);
    // With the clock fixed, a start seeded from the time draws the same numbers in both runs.
    ostrel::crt::SetTimeForTesting(12345);
    // The iteration limit of 0 leaves pass 0 as the last pass of each rate.
    VqDesignSettings s = ConstantDesign(2, 2, 2, 3, 0, 0.01f);
    s.initialisation = kVqRandomStart;
    CImageHolder a, b;
    std::vector<std::string> first, second;
    ASSERT_TRUE(VqCodebookDesign(FloatImage(samples, 16, 16), &a, s, [&](const std::string& t) { first.push_back(t); }));
    // Puts the generator in another state, so the two runs agree only if the design seeds it again
    // itself.
    ostrel::crt::Srand(99);  // whatever came before does not matter
    ASSERT_TRUE(VqCodebookDesign(FloatImage(samples, 16, 16), &b, s, [&](const std::string& t) { second.push_back(t); }));
    ostrel::crt::SetTimeForTesting(std::nullopt);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CodevectorsOf(*a.image, 3), CodevectorsOf(*b.image, 3));
    // Guards against a start that hands out one and the same vector, since two such runs would
    // agree as well.
    EXPECT_NE(CodevectorsOf(*a.image, 2)[0], CodevectorsOf(*a.image, 2)[1]);
}

TEST(VqDesign, RefusesWhatItCannotDesign) {
    // 3 rows by 5 columns: width 6 exceeds the columns and height 4 exceeds the rows. The other
    // cases break the settings themselves: width 0, Min 3 above Max 2, Max 13 above 12, and 3 as
    // initialisation.
    std::vector<float> small(3 * 5, 10.0f);
    const struct {
        VqDesignSettings settings;
        const char* message;
    } cases[] = {
        {ConstantDesign(6, 2, 1, 2), "VqCodebookDesign - The picture holds no whole vector of the chosen size"},
        {ConstantDesign(2, 4, 1, 2), "VqCodebookDesign - The picture holds no whole vector of the chosen size"},
        {ConstantDesign(0, 2, 1, 2), "VqCodebookDesign - Invalid vector size, rates, iterations or initialisation"},
        {ConstantDesign(2, 2, 3, 2), "VqCodebookDesign - Invalid vector size, rates, iterations or initialisation"},
        {ConstantDesign(2, 2, 1, 13), "VqCodebookDesign - Invalid vector size, rates, iterations or initialisation"},
        {VqDesignSettings{2, 2, 1, 2, 10, 0.01f, 3}, "VqCodebookDesign - Invalid vector size, rates, iterations or initialisation"},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        CImageHolder book;
        // No progress callback is needed here, since a refusal speaks through its message alone.
        EXPECT_FALSE(VqCodebookDesign(FloatImage(small, 3, 5), &book, c.settings, nullptr));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(book.image, nullptr);
    }
}

TEST(VqDesign, FailedAllocationEndsTheDesignAfterItsMessage) {
    auto samples = ostrel::test::TexturedSamples(16, 16);
    // Lets the first, the second or the fourth allocation fail, so the design breaks off at
    // different depths.
    for (long successes : {0L, 1L, 3L}) {
        MessageRecorder messages;
        CImageHolder book;
        std::vector<std::string> shown;
        ostrel::platform::FailAllocationsAfterForTesting(successes);
        const bool done = VqCodebookDesign(FloatImage(samples, 16, 16), &book, ConstantDesign(2, 2, 1, 4),
                                           [&](const std::string& t) { shown.push_back(t); });
        // Ends the forced failures before the checks run.
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        EXPECT_FALSE(done);
        // Other messages may come with this one, so the check is for its presence and not for an
        // exact list.
        EXPECT_TRUE(messages.Contains("VqCodebookDesign-Memory allocation problem")) << successes;
        EXPECT_EQ(book.image, nullptr);
        // An empty list shows that the failure came before the first progress text.
        EXPECT_TRUE(shown.empty());
    }
}

}  // namespace
