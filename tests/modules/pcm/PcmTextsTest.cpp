// The settings as names, titles and information lines spell them.
#include <gtest/gtest.h>

#include "modules/still/pcm/PcmTexts.h"

namespace {

TEST(PcmTexts, SettingsSpelledInNamesAndTitles) {
    // Zero is spelled "No" in both forms. For other values the name drops the decimal point and
    // the title keeps it, so 0.75 gives 075 and 0.75, while 1.0 gives a plain 1 in both.
    const struct {
        float value;
        const char *name, *title;
    } dither[] = {{0.0f, "No", "No"}, {0.75f, "075", "0.75"}, {1.0f, "1", "1"}, {1.5f, "15", "1.5"}, {2.0f, "2", "2"}},
      errors[] = {{0.0f, "No", "No"},
                  {0.005f, "005", "0.005"},
                  {0.001f, "001", "0.001"},
                  {0.0005f, "0005", "0.0005"},
                  {0.0001f, "0001", "0.0001"}};
    for (const auto& d : dither) {
        EXPECT_EQ(PcmDitherPart(d.value, false), d.name);
        EXPECT_EQ(PcmDitherPart(d.value, true), d.title);
    }
    for (const auto& e : errors) {
        EXPECT_EQ(PcmErrorPart(e.value, false), e.name);
        EXPECT_EQ(PcmErrorPart(e.value, true), e.title);
    }
    // The values are bitrate, dither step, error probability and subtract flag, in that order. The
    // flag of 1 leaves no trace in either string.
    const PcmSettings settings{7, 0.75f, 0.0001f, 1};
    EXPECT_EQ(PcmResultName("lena", settings), "PCM_lena_7_075_0001");
    EXPECT_EQ(PcmResultTitle("lena", settings), "PCM(lena): Bitr:7 Dith:0.75 Errors:0.0001");
}

TEST(PcmTexts, InformationLinesFollowTheSettings) {
    PcmFigures figures;
    // The figures have more digits than the lines print, which pins the rounding: 20.06 must come
    // out as 20.1, where cutting off would give 20.0. The rate is printed with two decimals, the
    // others with one.
    figures.rate = 3;
    figures.mse = 12.34f;
    figures.snr = 20.06f;
    figures.psnr = 37.26f;
    const std::string tail =
        "\r\n   Coded Bitrate\t\t\t:   3.00 (bpp)\r\n   Mean Square Error\t\t:   12.3\r\n"
        "   Signal-to-Noise Ratio\t\t:   20.1 (dB)\r\n   PSNR\t\t\t\t:   37.3 (dB)";
    const struct {
        PcmSettings settings;
        const char* head;
    } cases[] = {
        {{3, 0.0f, 0.0f, 0},
         "   No Dithering applied\r\n   No Channel Errors Simulated\r\n\r\n   \r\n"},
        // A subtract flag left checked while dither is off prints nothing.
        {{3, 0.0f, 0.001f, 1},
         "   No Dithering applied\r\n   Channel Errors Probability\t: 0.0010\r\n\r\n   \r\n"},
        {{3, 1.5f, 0.0005f, 1},
         "   Dithering Stepsize\t\t: 1.50\r\n   Channel Errors Probability\t: 0.0005\r\n\r\n"
         "   Dithering is subtracted from encoded image\r\n"},
        {{3, 0.75f, 0.0f, 0},
         "   Dithering Stepsize\t\t: 0.75\r\n   No Channel Errors Simulated\r\n\r\n"
         "   Dithering not subtracted from encoded image\r\n"},
    };
    for (const auto& c : cases) {
        // The "Bitrate" line at the top comes from the settings and "Coded Bitrate" in the tail
        // from the figures. The whole text is compared, so tabs, CR LF pairs and the line of three
        // spaces left when dither is off all count.
        EXPECT_EQ(PcmInformationText("pic", c.settings, figures),
                  std::string("PCM ENCODED pic image\r\n   Bitrate\t\t\t\t: 3\r\n") + c.head + tail);
    }
}

}  // namespace
