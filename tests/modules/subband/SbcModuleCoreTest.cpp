// The subband and DCT modules' Apply without a window: names, titles and
// information texts of the three results, the report, the code type, the
// display mode, and the runs that end without a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/still/dct/DctApply.h"
#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/sbc/SbcSelQuant.h"
#include "modules/still/subband/SbcApply.h"
#include "platform/Memory.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/subband/HousePicture.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::platform::MessageRecorder;
using ostrel::test::GreyValues;

// The path ends in a slash, as the folder argument does in each run here; tests that work on a
// temporary folder append the slash to dir.Path() themselves.
std::string Tables() { return ostrel::test::SourceDir() + "/data/tables/"; }

// Sets the encoding switch, the rate and the error probability and leaves the rest at the defaults
// of SbcModuleSettings. The texts expected below rest on those defaults: 16 subbands, 16 taps,
// DPCM for the first subband and PCM for the others. A changed default therefore shows up as
// failing texts in several tests.
SbcModuleSettings Sbc(bool encoding, float rate = 0.75f, float p = 0.0f) {
    SbcModuleSettings s;
    s.encoding = encoding;
    s.coding.targetRate = rate;
    s.coding.errorProbability = p;
    return s;
}

// Works like Sbc() for the DCT module, with the display mode as an extra choice. The block size
// stays at its default, which the tests below expect to give 64 coefficients.
DctSettings Dct(bool encoding, float rate = 0.75f, float p = 0.0f, int mode = kDctCollections) {
    DctSettings s;
    s.encoding = encoding;
    s.coding.targetRate = rate;
    s.coding.errorProbability = p;
    s.displayMode = mode;
    return s;
}

// A tables folder holding every file of data/tables but `missing`.
void CopyTablesBut(const ostrel::test::TempDir& dir, const std::string& missing) {
    // An empty `missing` equals no file name, so the whole folder is copied. The iterator does not
    // descend, and copy_file throws on a directory, so data/tables has to stay a flat folder of
    // files.
    for (const auto& entry : std::filesystem::directory_iterator(Tables()))
        if (entry.path().filename() != missing)
            std::filesystem::copy_file(entry.path(), dir.File(entry.path().filename().string()));
}

// Holds the start picture and three result pictures that carry a marker text. A test can thus tell
// a result the run has written from one it has left alone, by comparing names.
class ModuleCore : public ::testing::Test {
protected:
    // Some tests also call this by hand at the top of a loop, because gtest runs it once per test
    // and not once per case. It puts back the channel seed, the start picture and the markers, but
    // not the pixels of a result that an earlier case has written.
    void SetUp() override {
        SbcResetChannelSeedForTesting();
        ostrel::test::MakeHouse(&house_);
        for (CDib& r : results_) r.name = r.title = "untouched";
    }
    // The channel's seed outlives the test object, so it is put back here as well; otherwise the
    // errors drawn in a later test of the same process would depend on which tests ran before.
    void TearDown() override { SbcResetChannelSeedForTesting(); }
    // Hands out pointers into the fixture, in the order reconstructed picture, original subbands,
    // coded subbands. The run's own numbering starts at one, so results_[0] belongs to
    // out.Result(1) and results_[2] to out.Result(3).
    SbcResults Results() { return {&results_[0], &results_[1], &results_[2]}; }

    CDib house_;
    CDib results_[3];
};

TEST(SbcTexts, RatesErrorsAndShapes) {
    // The text becomes part of a result's name, so the decimal point is dropped and a whole number
    // loses its fraction: 0.25 gives "025", 1.5 gives "15" and 2.0 gives "2".
    const std::vector<std::pair<float, std::string>> rates = {{0.25f, "025"}, {0.5f, "05"}, {0.75f, "075"},
                                                              {1.0f, "1"},    {1.5f, "15"}, {2.0f, "2"},
                                                              {2.5f, "25"},   {3.0f, "3"},  {3.5f, "35"},
                                                              {4.0f, "4"}};
    for (const auto& [rate, text] : rates) EXPECT_EQ(SbcRateText(rate), text) << rate;
    // Ties the table above to the list of choices: a rate added to SbcRateChoices() needs a row
    // here too.
    ASSERT_EQ(SbcRateChoices().size(), rates.size());
    // One probability has two spellings: the short one for names keeps the digits after "0.", so
    // 0.0005 gives "0005", and the line for the information text keeps the number in full. Zero is
    // a case of its own in both.
    const struct {
        float p;
        const char *text, *line;
    } errors[] = {{0.0f, "No", "No Channel Errors Simulated"},
                  {0.005f, "005", "Channel Errors Probability\t: 0.005"},
                  {0.001f, "001", "Channel Errors Probability\t: 0.001"},
                  {0.0005f, "0005", "Channel Errors Probability\t: 0.0005"},
                  {0.0001f, "0001", "Channel Errors Probability\t: 0.0001"}};
    for (const auto& e : errors) {
        EXPECT_EQ(SbcErrorsText(e.p), e.text);
        EXPECT_EQ(SbcErrorsLine(e.p), e.line);
    }
    // The digits after "gg" are the shape times one hundred: "gg050" stands for 0.5 and "gg200"
    // for 2.0.
    EXPECT_EQ(SbcPdfShape("gg050"), 0.5f);
    EXPECT_EQ(SbcPdfShape("gg200"), 2.0f);
    // Choices count from one, hence the index choice - 1. Choices 6 and 7 both give 64 subbands,
    // so the subband count alone does not identify a decomposition.
    const int subbands[] = {4, 7, 16, 28, 52, 64, 64};
    for (int choice = 1; choice <= 7; ++choice) EXPECT_EQ(SbcDecompositionOf(choice).subbands, subbands[choice - 1]);
    // The taps come from the digits that lead the filter's name; the letter behind them does not
    // count.
    EXPECT_EQ(SbcFilterTaps("24c"), 24);
}

TEST(SbcTexts, ErrorsGiveFixedLengthCodesWhateverTheEntropyFlag) {
    // Huffman codes come out in one combination, the entropy flag set and a probability of zero.
    // With 0.001 the flag is still 1 and the result is SBC_FLC all the same.
    const struct {
        float p;
        int entropy, codeType;
    } cases[] = {{0.0f, 1, SBC_HUFF}, {0.0f, 0, SBC_FLC}, {0.001f, 1, SBC_FLC}, {0.0001f, 0, SBC_FLC}};
    for (const auto& c : cases) {
        SbcCodingSettings s;
        s.errorProbability = c.p;
        s.entropy = c.entropy;
        EXPECT_EQ(s.CodeType(), c.codeType) << c.p << " " << c.entropy;
    }
}

TEST(SbcTexts, FiguresReportAndInformation) {
    SbcTransformRun run;
    // The inputs carry one digit more than the texts show, so rounding is tested along with the
    // layout: 0.754 becomes 0.75, 12.345 becomes 12.3 and 21.06 becomes 21.1.
    run.codedRate = 0.754f;
    run.mse = 12.345f;
    run.snr = 21.06f;
    run.psnr = 37.21f;
    EXPECT_EQ(run.FiguresReport(),
              "  Coded Bitrate\t\t:  0.75 (bpp)\r\n  Mean Square Error\t\t:  12.3\r\n  Signal-to-Noise Ratio\t:  21.1 "
              "(dB)\r\n  PSNR\t\t\t:  37.2 (dB)\r\n\r\n");
    EXPECT_EQ(run.FiguresInformation(),
              "\r\n   Coded Bitrate\t\t\t:   0.75 (bpp)\r\n   Mean Square Error\t\t:   12.3\r\n   Signal-to-Noise "
              "Ratio\t\t:   21.1 (dB)\r\n   PSNR\t\t\t\t:   37.2 (dB)");
    // snr and psnr still hold 21.06 and 37.21 from above, yet both texts must say "Infinite": the
    // flag decides, not the stored numbers. The zero error checks the padding of the number
    // column.
    run.infinite = true;
    run.codedRate = 8.0f;
    run.mse = 0.0f;
    EXPECT_EQ(run.FiguresReport(),
              "  Coded Bitrate\t\t:  8.00 (bpp)\r\n  Mean Square Error\t\t:   0.0\r\n  Signal-to-Noise Ratio\t: Infinite "
              "(dB)\r\n  PSNR\t\t\t: Infinite (dB)\r\n\r\n");
    EXPECT_EQ(run.FiguresInformation(),
              "\r\n   Coded Bitrate\t\t\t:   8.00 (bpp)\r\n   Mean Square Error\t\t:    0.0\r\n   Signal-to-Noise "
              "Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)");
}

TEST_F(ModuleCore, SubbandNamesTitlesAndTexts) {
    MessageRecorder messages;
    SbcTransformRun run;
    const auto out = SbcApply(Sbc(true), house_, Tables(), Results(), &run);
    ASSERT_EQ(out.status, ostrel::RunStatus::Done);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const std::string settings = "Subs:16 Taps:16 Bitr:0.75 Errors:0.0000";
    // The first name strings together subbands, taps, rate text and error text: 16, 16, "075" and
    // "No". The titles print the same rate and probability as plain numbers, 0.75 and 0.0000.
    const std::pair<std::string, std::string> expected[] = {{"SBC_house_16_16_075_No", "SBC(house): " + settings},
                                                            {"SBC_house_osub", "SBC: ORIGINAL SUBS(house) " + settings},
                                                            {"SBC_house_csub", "SBC: CODED SUBS(house)" + settings}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results_[i].name, expected[i].first);
        EXPECT_EQ(results_[i].title, expected[i].second);
        EXPECT_EQ(results_[i].GetWidth(), 64);
    }
    EXPECT_EQ(run.subbands, 16);
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix. The report opens with the bit allocation and closes with the figures of the same
    // run.
    EXPECT_EQ(out.report->rfind("Results of bit allocation:", 0), 0u);
    EXPECT_NE(out.report->find("Results after coding and decoding:"), std::string::npos);
    EXPECT_TRUE(out.report->ends_with(run.FiguresReport()));
    EXPECT_EQ(out.Result(1).information,
              "SUBBAND ENCODED house image\r\n   Number of Subbands\t\t: 16\r\n   Number of Filter Taps\t\t: 16\r\n   "
              "Target Bitrate\t\t\t: 0.75 (bpp)\r\n   No Channel Errors Simulated\r\n\r\n   First Subband Encoding\t: "
              "DPCM\r\n   First Subband C-Value\t\t: 0.75\r\n\r\n   Other Subbands Encoding\t: PCM\r\n   Other "
              "Subbands C-Value\t: 0.50\r\n" +
                  run.FiguresInformation());
    EXPECT_EQ(out.Result(2).information,
              "ORIGINAL SUBBANDS of the house image\r\n   Number of Subbands\t: 16\r\n   Number of Filter Taps\t: 16");
    // The coefficients depend on the picture, so the expected lines are built from the values the
    // run itself reports. This checks their order and layout, not whether the values are right.
    // Three coefficients fill the first line and the fourth stands to the left of the "x", the
    // sample being predicted.
    const std::string predictor = ostrel::platform::FormatText(
        "   Pred. coefficients\t\t: %.3f  %.3f  %.3f\r\n\t\t\t\t   %.3f      x\r\n", run.firstCoef[0], run.firstCoef[1],
        run.firstCoef[2], run.firstCoef[3]);
    EXPECT_NE(run.firstCoef[3], 0.0f);  // model 3 predicts from the left neighbour
    EXPECT_EQ(out.Result(3).information,
              "ENCODED SUBBANDS of the house image\r\n   Number of Subbands\t\t: 16\r\n   Number of Filter Taps\t\t: "
              "16\r\n   Target Bitrate\t\t\t: 0.75 (bpp)\r\n   No Channel Errors Simulated\r\n\r\n   First Subband "
              "Encoding\t: DPCM\r\n   First Subband C-Value\t\t: 0.75\r\n" +
                  predictor + "\r\n   Other Subbands Encoding\t: PCM\r\n   Other Subbands C-Value\t: 0.50\r\n");
}

TEST_F(ModuleCore, EncodingOffGivesTwoResultsAtEightBits) {
    const struct {
        bool dct;
        std::string name, title, original, firstLine;
    } cases[] = {
        {false, "SBC_house_16_16", "SBC(house): Subs:16 Taps:16", "SBC: ORIGINAL SUBS(house) Subs:16 Taps:16",
         "SUBBAND ENCODED house image\r\n   Number of Subbands\t\t: 16\r\n   Number of Filter Taps\t\t: 16\r\n   No "
         "encoding of the Subbands applied\r\n"},
        {true, "DCT_house_64", "DCT(house): Coeffs:64", "DCT: ORIGINAL SUBS(house) Coeffs:64",
         "DISCRETE COSINE TRANSFORM ENCODED house image\r\n   Number of DCT Coefficients\t: 64\r\n   No encoding of "
         "the DCT coefficients applied\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case would otherwise start with the names and the channel state that the
        // first one left behind.
        SetUp();
        MessageRecorder messages;
        SbcTransformRun run;
        const auto out = c.dct ? DctApply(Dct(false), house_, Tables(), Results(), &run)
                                          : SbcApply(Sbc(false), house_, Tables(), Results(), &run);
        ASSERT_EQ(out.status, ostrel::RunStatus::Done);
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        // With encoding off the rate is not measured but reported as the 8 bits of an unencoded
        // sample.
        EXPECT_EQ(run.codedRate, 8.0f);
        // Without encoding there is no bit allocation to tell of, so the report consists of the
        // figures alone.
        EXPECT_EQ(out.report, run.FiguresReport());
        EXPECT_EQ(out.report->rfind("  Coded Bitrate\t\t:  8.00 (bpp)\r\n", 0), 0u);
        EXPECT_EQ(out.Result(1).information, c.firstLine + run.FiguresInformation());
        EXPECT_EQ(out.Result(3).information, "");
        EXPECT_EQ(results_[0].name, c.name);
        EXPECT_EQ(results_[0].title, c.title);
        EXPECT_EQ(results_[1].title, c.original);
        // There are no coded subbands to show, so the third result keeps its marker, and its
        // information text is empty.
        EXPECT_EQ(results_[2].name, "untouched");
    }
}

TEST_F(ModuleCore, DctNamesTitlesAndTexts) {
    MessageRecorder messages;
    SbcTransformRun run;
    const auto out = DctApply(Dct(true), house_, Tables(), Results(), &run);
    ASSERT_EQ(out.status, ostrel::RunStatus::Done);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    // This module's titles spell the probability with the text used in names ("No", "001"),
    // whereas the subband module's titles print it as a number with four decimals.
    const std::string settings = "Coeffs:64 Bitr:0.75 Errors:No";
    const std::pair<std::string, std::string> expected[] = {{"DCT_house_64_075_No", "DCT(house): " + settings},
                                                            {"DCT_house_ocoef", "DCT: ORIGINAL SUBS(house) " + settings},
                                                            {"DCT_house_ccoef", "DCT: CODED SUBS(house)" + settings}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results_[i].name, expected[i].first);
        EXPECT_EQ(results_[i].title, expected[i].second);
    }
    EXPECT_EQ(run.subbands, 64);
    EXPECT_EQ(out.Result(2).information, "ORIGINAL DCT COEFFS of the house image\r\n   Number of Coefficients\t\t: 64\r\n");
    EXPECT_EQ(out.Result(1).information.rfind("DISCRETE COSINE TRANSFORM ENCODED house image\r\n   Number of Coefficients\t\t: "
                                       "64\r\n   Target Bitrate\t\t\t: 0.75 (bpp)\r\n   No Channel Errors Simulated\r\n",
                                       0),
              0u);
    EXPECT_NE(out.Result(1).information.find("   Other DCT coeffs Encoding\t: PCM\r\n   Other coeffs c-value\t\t: 0.50\r\n"),
              std::string::npos);
    EXPECT_EQ(out.Result(3).information.rfind("ENCODED DCT COEFFS of the house image\r\n   Number of Coefficients\t\t: 64\r\n   "
                                       "Target Bitrate\t\t\t: 0.75\r\n",
                                       0),
              0u);
    // Errors and the second band's predictor when the others are DPCM too.
    DctSettings s = Dct(true, 1.0f, 0.001f);
    // Method 1 is DPCM. It gives the second coefficient a predictor of its own, which the coded
    // picture's information must then list.
    s.coding.otherMethod = 1;
    const auto withErrors = DctApply(s, house_, Tables(), Results(), &run);
    ASSERT_EQ(withErrors.status, ostrel::RunStatus::Done);
    // The second run has overwritten the results of the first. The name uses the short texts, 1.0
    // as "1" and 0.001 as "001", while the title shows the rate with two decimals.
    EXPECT_EQ(results_[0].name, "DCT_house_64_1_001");
    EXPECT_EQ(results_[0].title, "DCT(house): Coeffs:64 Bitr:1.00 Errors:001");
    EXPECT_NE(withErrors.Result(3).information.find("Channel Errors Probability\t: 0.001"), std::string::npos);
    EXPECT_NE(withErrors.Result(3).information.find("   Pred. coeff. 2-nd DCT coef.\t: "), std::string::npos);
}

TEST_F(ModuleCore, ErrorsUseFixedLengthTablesOnly) {
    // Without the Huffman tables the run still succeeds once errors are on.
    ostrel::test::TempDir dir;
    CopyTablesBut(dir, "");
    // These are the shapes of the default C-values, 0.75 for the first subband and 0.50 for the
    // others, so they are the Huffman tables a run with the default shapes would need.
    for (const char* pdf : {"gg050", "gg075"}) std::filesystem::remove(dir.File(std::string("mlqpw_") + pdf + "_huff.sqp"));
    MessageRecorder messages;
    SbcModuleSettings s = Sbc(true, 1.0f, 0.0005f);
    s.coding.entropy = 1;  // the Bitrate page still shows "Entropy Coding"
    EXPECT_EQ(SbcApply(s, house_, dir.Path() + "/", Results()).status, ostrel::RunStatus::Done);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(results_[0].name, "SBC_house_16_16_1_0005");
    // Same folder, same entropy flag, but no errors: now the Huffman tables are wanted and the run
    // fails. This shows that the success above came from the fixed-length codes. The recorder
    // spans both runs, and it was empty after the first, so the single message belongs to this
    // one.
    s.coding.errorProbability = 0.0f;
    EXPECT_EQ(SbcApply(s, house_, dir.Path() + "/", Results()).status, ostrel::RunStatus::Failed);
    EXPECT_EQ(messages.Count(), 1u);
}

TEST_F(ModuleCore, DisplayModeChangesOnlyTheCoefficientPictures) {
    // Each run gets pictures of its own, since the results of both are needed side by side for the
    // comparison.
    CDib collections[3], blocks[3];
    SbcTransformRun runs[2];
    const auto a = DctApply(Dct(true, 1.0f, 0.0f, kDctCollections), house_, Tables(),
                                       {&collections[0], &collections[1], &collections[2]}, &runs[0]);
    // Both runs start from the same channel state, which leaves the display mode as the one
    // difference between them.
    SbcResetChannelSeedForTesting();
    const auto b =
        DctApply(Dct(true, 1.0f, 0.0f, kDctBlocks), house_, Tables(), {&blocks[0], &blocks[1], &blocks[2]}, &runs[1]);
    ASSERT_EQ(a.status, ostrel::RunStatus::Done);
    ASSERT_EQ(b.status, ostrel::RunStatus::Done);
    EXPECT_EQ(a.report, b.report);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Result(i + 1).information, b.Result(i + 1).information);
    // The reconstruction must match value for value, while the two coefficient pictures must
    // differ; their names, like the information texts, do not tell the mode.
    EXPECT_EQ(GreyValues(collections[0]), GreyValues(blocks[0]));
    EXPECT_NE(GreyValues(collections[1]), GreyValues(blocks[1]));
    EXPECT_NE(GreyValues(collections[2]), GreyValues(blocks[2]));
    EXPECT_EQ(collections[1].name, blocks[1].name);
}

TEST_F(ModuleCore, FailedRunsShowOneMessageAndWriteNothing) {
    const struct {
        const char* missing;  // nullptr: no tables folder at all
        bool dct;
        ostrel::RunStatus status;
        const char* message;  // a part of the one message
    } cases[] = {
        {nullptr, false, ostrel::RunStatus::NeedsFolder,
         "Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!"},
        {nullptr, true, ostrel::RunStatus::NeedsFolder,
         "Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!"},
        {"qmf16b.fcs", false, ostrel::RunStatus::Failed, "qmf16b.fcs"},
        {"mlqpw_gg050_huff.sqp", false, ostrel::RunStatus::Failed, "mlqpw_gg050_huff.sqp"},
        {"mlqpw_gg050_huff.sqp", true, ostrel::RunStatus::Failed, "mlqpw_gg050_huff.sqp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing ? c.missing : "no folder");
        SetUp();
        ostrel::test::TempDir dir;
        if (c.missing) CopyTablesBut(dir, c.missing);
        // An empty folder means that none was chosen. That ends in NeedsFolder, whereas a folder
        // that lacks a file ends in Failed.
        const std::string folder = c.missing ? dir.Path() + "/" : "";
        MessageRecorder messages;
        SbcModuleSettings sbc = Sbc(true);
        // Entropy coding with a probability of zero is the combination that reads Huffman tables,
        // so a missing *_huff file is noticed. The DCT settings keep their default entropy flag,
        // and their case expects the same failure.
        sbc.coding.targetRate = 1.0f;
        sbc.coding.entropy = 1;
        DctSettings dct = Dct(true, 1.0f);
        const auto out =
            c.dct ? DctApply(dct, house_, folder, Results()) : SbcApply(sbc, house_, folder, Results());
        EXPECT_EQ(out.status, c.status);
        // Stops the test here if the count is wrong, because the next line reads the last message.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_NE(messages.Last().find(c.message), std::string::npos) << messages.Last();
        EXPECT_FALSE(out.report.has_value());
        for (const CDib& r : results_) {
            EXPECT_EQ(r.name, "untouched");
            // A null storage means that no pixels were written either. SetUp() does not clear
            // pixels, so this holds across the loop because none of the cases gets as far as a
            // result.
            EXPECT_EQ(r.GetStorage(), nullptr);
        }
    }
}

TEST_F(ModuleCore, FailedAllocationsEndTheRunCleanly) {
    // Allocations fail from the n-th on, for every n until the run gets
    // through; each run ends without a result, and the arrays' own messages
    // are among those shown.
    std::vector<std::string> seen;
    // The loop has no condition of its own: it ends with the first run that reports Done.
    // `successes` is the number of allocations let through before the failures begin, so each pass
    // fails one step later than the pass before.
    for (long successes = 0;; ++successes) {
        SetUp();
        MessageRecorder messages;
        // Armed right before the run and switched off with -1 right after it, so that the picture
        // made by SetUp() in the next pass and the checks below are not hit.
        ostrel::platform::FailAllocationsAfterForTesting(successes);
        const auto out = DctApply(Dct(true, 1.0f), house_, Tables(), Results());
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        if (out.status == ostrel::RunStatus::Done) break;
        ASSERT_EQ(out.status, ostrel::RunStatus::Failed) << successes;
        // One pass shows just the messages of the place where it failed, so the texts are gathered
        // over all passes and searched after the loop.
        for (const std::string& text : messages.Texts()) seen.push_back(text);
        EXPECT_EQ(results_[0].name, "untouched");
        // Keeps the loop from running forever if no number of allocations is enough for the run to
        // finish.
        ASSERT_LT(successes, 100000);
    }
    const auto shown = [&](const std::string& text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); };
    EXPECT_TRUE(shown("OnDctApply - Allocate pdf: Sorry allocation problem"));
    EXPECT_TRUE(shown("OnDctApply - Allocate codmeth: Sorry allocation problem"));
}

TEST(DctBlocks, SidesAndLargestBlockForAPicture) {
    // Choices count from one and double the side up to 16; the fifth choice has the same side as
    // the fourth.
    const int sides[] = {2, 4, 8, 16, 16};
    for (int choice = 1; choice <= 5; ++choice) EXPECT_EQ(DctBlockSide(choice), sides[choice - 1]);
    // `largest` is a choice, not a side: the last one whose side divides both dimensions. For 100
    // x 100, 4 divides 100 but 8 does not, giving choice 2; for 24 x 256 the width stops at 8,
    // giving choice 3. The sign of a dimension does not matter, and the answer for 256 x 256 is 4,
    // not 5, though both have side 16.
    const struct {
        int w, h, largest;
    } cases[] = {{256, 256, 4}, {64, 48, 4}, {100, 100, 2}, {250, 250, 1}, {24, 256, 3}, {-100, 100, 2}};
    for (const auto& c : cases) EXPECT_EQ(DctLargestBlockSize(c.w, c.h), c.largest) << c.w << "x" << c.h;
}

}  // namespace
