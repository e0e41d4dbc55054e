// The subsampling module without a window: the prefilter, decimation,
// magnification, the tiled spectrum, and the Apply run with its texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "imaging/LumImage.h"
#include "modules/still/subsampling/DemoSsImg.h"
#include "modules/still/subsampling/SsApply.h"
#include "modules/still/subsampling/SsMakeFIR.h"
#include "modules/still/subsampling/SsTexts.h"
#include "modules/still/subsampling/SsTileSpectrum.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "toolkit/Filt.h"
#include "toolkit/Spectrum.h"
#include "toolkit/Tapering.h"

namespace {

using ostrel::platform::MessageRecorder;
using ostrel::test::FloatImage;
using ostrel::test::GreyValues;
using ostrel::test::MakeGreyDib;

// The braces hold a begin and an end pointer, so the vector copies the range of numSize[0]
// coefficients. The copy stays valid after the filter has been freed.
std::vector<float> Taps(const Filt* f) { return {f->numCoef, f->numCoef + f->numSize[0]}; }

// ---------------------------------------------------------------- SsMakeFIR

TEST(SsMakeFIR, SymmetricWithUnitGain) {
    // The cases run from a single tap, which must come out as exactly the whole gain, to a long
    // filter with a very low cutoff.
    const struct {
        int taps, factor;
    } cases[] = {{5, 2}, {9, 4}, {13, 8}, {21, 64}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.taps) + " taps, factor " + std::to_string(c.factor));
        MessageRecorder messages;
        Filt* f = nullptr;
        // The cutoff is in cycles per sample, where 0.5 is the highest frequency a sampled picture
        // can hold. Keeping one sample in `factor` lowers that limit to 0.5 / factor: 0.25 for
        // factor 2 and 0.0625 for factor 8.
        ASSERT_EQ(SsMakeFIR(&f, c.taps, 0.5f / c.factor, TAPER_HAMMING), 0);
        EXPECT_EQ(f->type, FIR);
        const std::vector<float> h = Taps(f);
        // Checked with ASSERT, because the loops below index the taps by this length.
        ASSERT_EQ(h.size(), static_cast<size_t>(c.taps));
        double sum = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            // Compared without tolerance: the two halves must be the same floats, not merely close
            // ones.
            EXPECT_EQ(h[i], h[h.size() - 1 - i]) << i;
            sum += h[i];
        }
        // A sum of one keeps the level of a flat area unchanged by the prefilter.
        EXPECT_NEAR(sum, 1.0, 1e-6);
        // The unwindowed centre is the largest tap.
        for (float v : h) EXPECT_LE(v, h[h.size() / 2]);
        EXPECT_TRUE(messages.Empty());
        FreeFilt1d(f);
    }
}

TEST(SsMakeFIR, FactorTwoWithFiveTaps) {
    // fc = 0.25: before normalisation the centre is 0.5, the taps beside it
    // sin(pi/2) * 0.54 / pi (Hamming weight 0.54), the outer ones sin(pi) = 0.
    Filt* f = nullptr;
    ASSERT_EQ(SsMakeFIR(&f, 5, 0.25f, TAPER_HAMMING), 0);
    // In numbers: the neighbour is 0.1719 and the sum 0.8438, which gives a centre of 0.5926 and
    // 0.2037 on either side of it.
    const double neighbour = 0.54 / 3.14159265358979, sum = 0.5 + 2 * neighbour;
    const std::vector<float> h = Taps(f);
    EXPECT_NEAR(h[2], 0.5 / sum, 1e-6);
    EXPECT_NEAR(h[1], neighbour / sum, 1e-6);
    // In floating point sin(pi) is tiny but not exactly zero, hence a tolerance instead of an
    // equality.
    EXPECT_NEAR(h[0], 0.0, 1e-7);
    FreeFilt1d(f);
}

TEST(SsMakeFIR, RefusesEvenLengths) {
    // Zero and the negative odd length -3 are refused with the same message as the even 4.
    for (int taps : {4, 0, -3}) {
        MessageRecorder messages;
        // Any non-null address will do, as it is never followed; it makes visible that the failing
        // call sets the pointer to null.
        Filt* f = reinterpret_cast<Filt*>(&taps);  // must be cleared
        EXPECT_EQ(SsMakeFIR(&f, taps, 0.25f, TAPER_HAMMING), 1);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SsMakeFIR - only odd lengths supported"});
    }
}

// ---------------------------------------------------------------- DemoSsImg, SsBlowUp

Filt* OneTap(float coefficient) {
    // A filter with the single coefficient 1 leaves the samples as they are, which is how the
    // tests below run without a prefilter. The caller has to free it with FreeFilt1d.
    Filt* f = nullptr;
    AllocFilt1d(&f, 1, 1, FIR);
    f->numCoef[0] = coefficient;
    return f;
}

TEST(DemoSsImg, KeepsEveryFthSampleWithoutPrefilter) {
    // 5 x 7, f = 2: rows 0 and 2, columns 0, 2 and 4 (the last row and column
    // lie beyond the kept grid).
    std::vector<float> in(35), out(35, -1.0f);
    // The value tells where a sample came from: 14.25 is index 14, that is row 2, column 0 of a
    // picture 7 wide. The quarter shows that float samples are not cut to whole numbers.
    for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<float>(k) + 0.25f;
    LumImage a = FloatImage(in, 5, 7), b = FloatImage(out, 5, 7);
    Filt* f = OneTap(1.0f);
    ASSERT_EQ(DemoSsImg(&a, f, 2, &b), 0);
    EXPECT_EQ(b.nrow, 2);
    EXPECT_EQ(b.ncol, 3);
    // The kept samples lie packed at the new width of 3, so the six of them fill the front of the
    // buffer and not the old rows.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 6),
              (std::vector<float>{0.25f, 2.25f, 4.25f, 14.25f, 16.25f, 18.25f}));
    FreeFilt1d(f);
}

TEST(DemoSsImg, BytePassesClampAndTruncate) {
    // Three taps (0.5, 0.5, 0.6) on bytes: each pass clamps to 0..255 and
    // truncates; the edge repeats its sample. Two equal rows.
    std::vector<uint8_t> in = {100, 200, 250, 10, 100, 200, 250, 10}, out(8, 0);
    LumImage a, b;
    a.representation = b.representation = PACKED;
    // The images point straight at the vectors' memory, so the output can be read from `out`, and
    // the vectors must live as long as the images.
    a.plane[0] = in.data();
    b.plane[0] = out.data();
    a.nrow = b.nrow = 2;
    a.ncol = b.ncol = 4;
    Filt* f = nullptr;
    AllocFilt1d(&f, 3, 1, FIR);
    // The first tap weighs the sample after the centre and the last tap the one before it, as the
    // sums below show.
    f->numCoef[0] = 0.5f;
    f->numCoef[1] = 0.5f;
    f->numCoef[2] = 0.6f;
    ASSERT_EQ(DemoSsImg(&a, f, 2, &b), 0);
    // Row pass, column 0: 0.5*200 + 0.5*100 + 0.6*100 = 210, then the column
    // pass on equal rows: 1.6 * 210 = 336 -> 255. Column 1 (centre 2):
    // 0.5*10 + 0.5*250 + 0.6*200 = 250, then 1.6 * 250 -> 255.
    EXPECT_EQ(b.nrow, 1);
    EXPECT_EQ(b.ncol, 2);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    // These taps add up to 0.75, so nothing is clamped and the truncation can be seen by itself.
    // `b` still has the 1 x 2 size of the first call, so the run also shows that the output size
    // is worked out from the input.
    f->numCoef[0] = f->numCoef[1] = f->numCoef[2] = 0.25f;
    ASSERT_EQ(DemoSsImg(&a, f, 2, &b), 0);
    // 0.25*(200+100+100) = 100, then 0.75 * 100 = 75; 0.25*(10+250+200) = 115, 86.25 -> 86.
    EXPECT_EQ(out[0], 75);
    EXPECT_EQ(out[1], 86);
    FreeFilt1d(f);
}

TEST(DemoSsImg, RefusesWhatItCannotServe) {
    std::vector<float> in(16, 1.0f), out(16, 7.0f);
    std::vector<int32_t> ints(16, 0);
    // `c` starts as a copy of `a`, with the same 4 x 4 size; the next two lines change its sample
    // type and its data, so the type is what gets it refused.
    LumImage a = FloatImage(in, 4, 4), b = FloatImage(out, 4, 4), c = a;
    c.representation = INTEGER;
    c.plane[0] = ints.data();
    Filt* f = OneTap(1.0f);
    // A factor of zero and a missing filter share one message, whereas an unsupported sample type
    // has its own.
    const struct {
        const LumImage* in;
        const Filt* filter;
        int factor;
        const char* message;
    } cases[] = {
        {&c, f, 2, "DemoSsImg - Only PACKED and FLOAT images are supported"},
        {&a, f, 0, "DemoSsImg - Invalid subsampling factor or filter"},
        {&a, nullptr, 2, "DemoSsImg - Invalid subsampling factor or filter"},
    };
    for (const auto& k : cases) {
        MessageRecorder messages;
        EXPECT_EQ(DemoSsImg(k.in, k.filter, k.factor, &b), 1);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{k.message});
        // A refused call must leave the output as it was, both its size and its samples.
        EXPECT_EQ(b.nrow, 4);
        EXPECT_EQ(out, std::vector<float>(16, 7.0f));
    }
    FreeFilt1d(f);
}

TEST(SsBlowUp, RepeatsEverySampleOverItsBlock) {
    // The enlarging happens in place, so the buffer must already have room for 4 x 6 = 24 samples
    // while the 2 x 3 picture fills its first six. The block of sample 0 covers indices 0, 1, 6
    // and 7, so writing it before sample 1 has been read would lose that sample.
    std::vector<float> plane(24, 0.0f);
    plane[0] = 1;
    plane[1] = 2;
    plane[2] = 3;
    plane[3] = 4;
    plane[4] = 5;
    plane[5] = 6;
    LumImage img = FloatImage(plane, 2, 3);
    ASSERT_EQ(SsBlowUp(&img, 2), 0);
    EXPECT_EQ(img.nrow, 4);
    EXPECT_EQ(img.ncol, 6);
    EXPECT_EQ(plane, (std::vector<float>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6}));
}

// ---------------------------------------------------------------- SsTileSpectrum

// A spectrum record over `re` (the imaginary plane is -re).
struct TestSpectrum {
    TestSpectrum(std::vector<float> values, int rows, int cols) : re(std::move(values)) {
        for (float v : re) im.push_back(-v);
        // The pointers are taken after `im` is filled, since push_back may move its data. The
        // record points into this object's own vectors, so a copy's record would still point at
        // those of the source; build the object in place and do not copy it.
        s.re = re.data();
        s.im = im.data();
        s.nrow = rows;
        s.ncol = cols;
    }
    std::vector<float> re, im;
    Spectrum s;
};

TEST(SsTileSpectrum, RepeatsTheSmallSpectrumAndZeroFillsTheRest) {
    // Tiles start at floor(k * size / factor), and the small spectrum has floor(size / factor)
    // rows or columns. Where a size is not a multiple of the factor, a strip at the end stays
    // uncovered and must be zero.
    const struct {
        int rows, cols, factor;
        std::vector<float> expected;  // the real plane afterwards
    } cases[] = {
        // 4 x 4, f = 2: the 2 x 2 spectrum (1 2 / 3 4) four times.
        {4, 4, 2, {1, 2, 1, 2, 3, 4, 3, 4, 1, 2, 1, 2, 3, 4, 3, 4}},
        // 5 x 5, f = 2: tiles at rows 0 and floor(5/2) = 2, columns 0 and 2;
        // the last row and column are covered by none and hold 0.
        {5, 5, 2, {1, 2, 1, 2, 0, 3, 4, 3, 4, 0, 1, 2, 1, 2, 0, 3, 4, 3, 4, 0, 0, 0, 0, 0, 0}},
        // 3 x 2, f = 2: one-row tiles at rows 0 and 1; row 2 holds 0.
        {3, 2, 2, {1, 1, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        // The 99 fills all that is not part of the small spectrum. No expected plane contains it,
        // so a sample that was neither tiled nor cleared is noticed.
        std::vector<float> values(static_cast<size_t>(c.rows) * c.cols, 99.0f);
        const float small[] = {1, 2, 3, 4};
        // The small spectrum lies packed at the front of the full-size plane: for 5 x 5 and factor
        // 2 it has 2 * 2 = 4 samples, for 3 x 2 it has 1 * 1 = 1.
        const int count = (c.rows / c.factor) * (c.cols / c.factor);
        std::copy(small, small + count, values.begin());
        TestSpectrum t(values, c.rows, c.cols);
        ASSERT_EQ(SsTileSpectrum(&t.s, c.factor), 0);
        EXPECT_EQ(t.re, c.expected);
        // The imaginary plane started as the negative of the real one, so it must end that way
        // too; tiling it from the wrong plane would flip the signs.
        for (size_t k = 0; k < t.im.size(); ++k) EXPECT_EQ(t.im[k], -c.expected[k] + 0.0f) << k;
    }
}

TEST(SsTileSpectrum, RefusesAnEmptySubsampledPicture) {
    // Factor 4 leaves 2 / 4 = 0 rows. Factor 0 has to be refused before any division by it. In
    // both cases the plane keeps its values.
    for (int factor : {4, 0}) {
        MessageRecorder messages;
        TestSpectrum t(std::vector<float>(6, 5.0f), 2, 3);
        EXPECT_EQ(SsTileSpectrum(&t.s, factor), 1);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SsTileSpectrum - the subsampled image is empty"});
        EXPECT_EQ(t.re, std::vector<float>(6, 5.0f));
    }
}

// ---------------------------------------------------------------- Apply

std::vector<int> Ramp(int rows, int cols) {
    std::vector<int> v(static_cast<size_t>(rows) * cols);
    // Gives grey values from 0 to 255 in which neighbours in a row differ by 7 modulo 256 and each
    // new row adds a further 3, so a sample taken from a neighbouring place is noticed. For 16
    // columns, row 1 starts with 16 * 7 + 3 = 115.
    for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<int>((k * 7 + k / cols * 3) % 256);
    return v;
}

TEST(SsApply, SizesOfTheSubsampledPicture) {
    // The side is divided without remainder: 100 / 8 gives 12, and magnified again that makes 12 *
    // 8 = 96, not 100. The four columns and rows that do not fill a step are lost.
    const struct {
        int side, factor, blowUp;
        const char* report;
        int resultSide;
    } cases[] = {
        {256, 64, 1, "  New image dimensions : 4 x 4\r\n  Subsampled image is magnified by pixel\r\n  repeating\r\n\r\n", 256},
        {256, 64, 0, "  New image dimensions : 4 x 4\r\n\r\n", 4},
        {100, 8, 0, "  New image dimensions : 12 x 12\r\n\r\n", 12},
        {100, 8, 1, "  New image dimensions : 12 x 12\r\n  Subsampled image is magnified by pixel\r\n  repeating\r\n\r\n", 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " f=" + std::to_string(c.factor) + " blow-up " + std::to_string(c.blowUp));
        MessageRecorder messages;
        CDib start, result, spectrum;
        const std::vector<int> grey = Ramp(c.side, c.side);
        MakeGreyDib(&start, c.side, c.side, grey, "pic");
        // The settings are, in order, the factor, the number of filter taps, the window and the
        // magnification flag. Window 3 is HAMMING, 1 is TRIANGULAR and 0 is none, as the titles
        // further down show.
        const auto run = SsApply(SsSettings{c.factor, 0, 3, c.blowUp}, start, &result, &spectrum);
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(run.report, c.report);
        EXPECT_TRUE(run.Result(1).shown);
        EXPECT_TRUE(run.Result(2).shown);
        EXPECT_EQ(result.GetHeight(), c.resultSide);
        EXPECT_EQ(result.GetWidth(), c.resultSide);
        // The spectrum keeps the size of the start picture whatever the factor and the
        // magnification.
        EXPECT_EQ(spectrum.GetHeight(), c.side);
        EXPECT_EQ(spectrum.GetWidth(), c.side);
        // Without prefilter the kept samples are exactly the start's.
        const std::vector<int> values = GreyValues(result);
        const int step = c.blowUp ? 1 : c.factor, n = c.side / c.factor;
        // Looks at the first pixel of each magnified block, or at the sample itself without
        // magnification. For side 100, factor 8 and i = j = 1, the magnified result is read at 8 *
        // 96 + 8 = 776, the small one at 1 * 12 + 1 = 13, and the start at 8 * 100 + 8 = 808.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(values[static_cast<size_t>(i * (c.blowUp ? c.factor : 1)) * c.resultSide +
                                 j * (c.blowUp ? c.factor : 1)],
                          grey[static_cast<size_t>(i * c.factor) * c.side + j * c.factor])
                    << i << "," << j << " step " << step;
        EXPECT_TRUE(messages.Empty());
    }
}

TEST(SsApply, FirstRunShowsTheCentredSpectrumOfTheStartPicture) {
    // The settings of a dialog nobody touched: no subsampling, no window.
    // A constant picture of 100 has only the zero frequency, 64 * 100:
    // 29 log10(6400^2) - 100 = 120.7, shown as 120 at the centre, and
    // -970 (black) everywhere else.
    CDib start, result, spectrum;
    MakeGreyDib(&start, 8, 8, std::vector<int>(64, 100), "flat");
    // A factor of zero means no subsampling, and it is accepted, unlike a negative factor.
    const auto run = SsApply(SsSettings{0, 0, 0, 1}, start, &result, &spectrum);
    ASSERT_TRUE(run.Done());
    EXPECT_FALSE(run.Result(1).shown);
    EXPECT_TRUE(run.Result(2).shown);
    EXPECT_FALSE(run.report.has_value());  // the box keeps its report
    // The first result is not shown, yet it is filled with the start picture and gets a name and a
    // title like any other.
    EXPECT_EQ(GreyValues(result), std::vector<int>(64, 100));
    std::vector<int> expected(64, 0);
    // The zero frequency is moved to the middle, row 4 and column 4 of the 8 x 8 picture.
    expected[4 * 8 + 4] = 120;
    EXPECT_EQ(GreyValues(spectrum), expected);
    EXPECT_EQ(run.Result(1).information, "No subsampling applied\r\n");
    EXPECT_EQ(run.Result(2).information, "SPECTRUM of the flat image\r\n   Window type\t\t: NONE\r\n   No subsampling\r\n");
    EXPECT_EQ(result.name, "SS_flat_0_0");
    EXPECT_EQ(result.title, "SS(flat): Factor:0 Taps:0");
    EXPECT_EQ(spectrum.name, "SPEC_flat_0_0");
    EXPECT_EQ(spectrum.title, "SPECTRUM(flat) Window: NONE");
}

TEST(SsApply, NamesTitlesAndSummaries) {
    // Names and titles carry the factor and the taps even when both are zero. With kSsNoSpectrum
    // the second result still gets its name and a title that ends after "Window: ", but no
    // information text.
    const struct {
        SsSettings settings;
        const char *resultName, *resultTitle, *spectrumName, *spectrumTitle, *resultSummary, *spectrumSummary;
    } cases[] = {
        {{2, 5, 3, 1}, "SS_lena_2_5", "SS(lena): Factor:2 Taps:5", "SPEC_lena_2_5", "SPECTRUM(lena) Window: HAMMING",
         "SUBSAMPLED lena image\r\n   Subsampling factor\t\t: 2\r\n   Anti-alias filter number of taps\t: 5\r\n",
         "SPECTRUM of the lena image\r\n   Window type\t\t\t: HAMMING\r\n   Subsampling factor\t\t: 2\r\n"
         "   Anti-alias filter number of taps\t: 5\r\n"},
        {{4, 0, 1, 0}, "SS_lena_4_0", "SS(lena): Factor:4 Taps:0", "SPEC_lena_4_0", "SPECTRUM(lena) Window: TRIANGULAR",
         "Subsampled lena image\r\n   Subsampling factor\t: 4\r\n   No anti-alias filter applied\r\n",
         "SPECTRUM of the lena image\r\n   Window type\t\t\t: TRIANGULAR\r\n   Subsampling factor\t\t: 4\r\n"
         "   No anti-alias filter used\r\n"},
        {{8, 21, kSsNoSpectrum, 1}, "SS_lena_8_21", "SS(lena): Factor:8 Taps:21", "SPEC_lena_8_21",
         "SPECTRUM(lena) Window: ",
         "SUBSAMPLED lena image\r\n   Subsampling factor\t\t: 8\r\n   Anti-alias filter number of taps\t: 21\r\n", ""},
        {{0, 0, 3, 1}, "SS_lena_0_0", "SS(lena): Factor:0 Taps:0", "SPEC_lena_0_0", "SPECTRUM(lena) Window: HAMMING",
         "No subsampling applied\r\n",
         "SPECTRUM of the lena image\r\n   Window type\t\t: HAMMING\r\n   No subsampling\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resultName);
        CDib start, result, spectrum;
        MakeGreyDib(&start, 16, 16, Ramp(16, 16), "lena");
        const auto run = SsApply(c.settings, start, &result, &spectrum);
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(result.name, c.resultName);
        EXPECT_EQ(result.title, c.resultTitle);
        EXPECT_EQ(spectrum.name, c.spectrumName);
        EXPECT_EQ(spectrum.title, c.spectrumTitle);
        EXPECT_EQ(run.Result(1).information, c.resultSummary);
        EXPECT_EQ(run.Result(2).information, c.spectrumSummary);
        // The two results are shown independently: the spectrum depends on the window choice and
        // the subsampled picture on the factor.
        EXPECT_EQ(run.Result(2).shown, c.settings.window != kSsNoSpectrum);
        EXPECT_EQ(run.Result(1).shown, c.settings.factor != 0);
    }
}

TEST(SsApply, RefusesFactorsLargerThanThePicture) {
    // 16 x 32: factor 32 would leave no row, and the spectrum of nothing.
    const struct {
        // For factor 32 the columns would still do, 32 / 32 = 1, but the rows give 16 / 32 = 0, so
        // the smaller side decides. A negative factor ends with the same message.
        int factor;
        const char* message;
    } cases[] = {{32, "Subsampling - factor 32 is larger than the image (16 x 32)"},
                 {64, "Subsampling - factor 64 is larger than the image (16 x 32)"},
                 {-2, "Subsampling - factor -2 is larger than the image (16 x 32)"}};
    for (const auto& c : cases) {
        MessageRecorder messages;
        CDib start, result, spectrum;
        MakeGreyDib(&start, 16, 32, Ramp(16, 32), "wide");
        EXPECT_FALSE(SsApply(SsSettings{c.factor, 0, 0, 1}, start, &result, &spectrum).Done());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        // The refusal comes before either result has been given storage.
        EXPECT_EQ(result.GetStorage(), nullptr);
        EXPECT_EQ(spectrum.GetStorage(), nullptr);
    }
    // 16 itself fits: one row of two samples.
    CDib start, result, spectrum;
    MakeGreyDib(&start, 16, 32, Ramp(16, 32), "wide");
    // The limit itself is allowed: 16 / 16 = 1 row and 32 / 16 = 2 columns, here with a prefilter
    // and a window as well.
    const auto run = SsApply(SsSettings{16, 5, 3, 0}, start, &result, &spectrum);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(run.report, "  New image dimensions : 1 x 2\r\n\r\n");
}

TEST(SsApply, AnEvenTapCountEndsTheRunWithTheFilterMessage) {
    MessageRecorder messages;
    CDib start, result, spectrum;
    MakeGreyDib(&start, 8, 8, Ramp(8, 8), "pic");
    // Six taps reach SsMakeFIR unchecked by the settings. Its message is the only one shown: the
    // run ends without adding one of its own, and the subsampled result stays without storage.
    EXPECT_FALSE(SsApply(SsSettings{2, 6, 0, 1}, start, &result, &spectrum).Done());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SsMakeFIR - only odd lengths supported"});
    EXPECT_EQ(result.GetStorage(), nullptr);
}

}  // namespace
