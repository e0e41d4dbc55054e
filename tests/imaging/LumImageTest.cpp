/*
 * Checks how luminance records are allocated, compared by MSE, SNR and PSNR, and drawn into.
 * Records are held by an owning pointer, so they are released through FreeImg when a test leaves
 * early on a failed assertion. Errors are checked as recorded message texts, so a recorder has to
 * exist before the call whose message is expected. Outputs are often preset to odd values such as
 * -1 or 7, which shows whether a call wrote them or left them alone. Buffers written at their full
 * size rely on a sanitizer run to expose a short allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/LumImage.h"
#include "platform/MessageRecorder.h"

using ostrel::platform::MessageRecorder;

namespace {
// unique_ptr does not call its deleter for a null pointer, so FreeImg only ever gets a real record
// from here.
struct ImgDeleter {
    void operator()(LumImage* img) const { FreeImg(img); }
};
using ImgPtr = std::unique_ptr<LumImage, ImgDeleter>;

// The record comes back through the out-pointer. The tests read plane[0] even after a refused
// allocation, so AllocImg must still deliver a record then, with null planes.
ImgPtr Alloc(int nrow, int ncol, int representation, int seqType) {
    LumImage* img = nullptr;
    AllocImg(&img, nrow, ncol, representation, seqType);
    return ImgPtr(img);
}

// The copy length comes from the vector, not from the image, so samples must hold no more than
// nrow * ncol values.
ImgPtr FloatImage(int nrow, int ncol, const std::vector<float>& samples) {
    ImgPtr img = Alloc(nrow, ncol, FLOAT, SEQ_LUM);
    std::memcpy(img->plane[0], samples.data(), samples.size() * sizeof(float));
    return img;
}
}  // namespace

TEST(LumImage, AllocationLaysOutPlanesBySequenceType) {
    MessageRecorder recorder;
    auto yuv = Alloc(3, 5, PACKED, SEQ_YUV);
    ASSERT_NE(yuv->plane[1], nullptr);
    // Writing the full plane sizes (15, 7, 7 bytes) must be within bounds;
    // the sanitizer run would catch a short allocation.
    std::memset(yuv->plane[0], 1, 15);
    // Chroma planes hold half the samples, rounded down: 3 * 5 / 2 = 7.
    std::memset(yuv->plane[1], 2, 7);
    std::memset(yuv->plane[2], 3, 7);
    auto rgbFloat = Alloc(3, 5, FLOAT, SEQ_RGB);
    // RGB planes are all full size: 15 samples of 4 bytes make 60, even for the third.
    std::memset(rgbFloat->plane[2], 0, 60);
    auto lum = Alloc(3, 5, INTEGER, SEQ_LUM);
    EXPECT_EQ(lum->plane[1], nullptr);
    // A zero dimension is no error: it gives no plane and no message, unlike the negative one
    // below.
    auto empty = Alloc(0, 5, FLOAT, SEQ_YUV);
    EXPECT_EQ(empty->plane[0], nullptr);
    EXPECT_TRUE(recorder.Empty());

    auto badRep = Alloc(3, 5, 7, SEQ_LUM);
    auto badSeq = Alloc(3, 5, FLOAT, 4);
    auto negative = Alloc(-3, 5, FLOAT, SEQ_LUM);
    EXPECT_EQ(badRep->plane[0], nullptr);
    EXPECT_EQ(badSeq->plane[0], nullptr);
    EXPECT_EQ(negative->plane[0], nullptr);
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"Fatal: AllocImg, Invalid representation type",
                                        "Fatal: AllocImg, Invalid sequence type", "Fatal: AllocImg, Invalid image size"}));
    // Freeing a record with a bad sequence type reports once more, without the AllocImg prefix.
    // The reset therefore has to follow the comparison of the full list.
    badSeq.reset();
    EXPECT_EQ(recorder.Last(), "Invalid sequence type");
}

TEST(LumImage, MseSnrFollowsItsDefinitions) {
    MessageRecorder recorder;
    // A gradient and the same gradient plus 10: MSE 100, PSNR 28.13 dB.
    std::vector<float> ramp(64), shifted(64);
    double sum = 0, sumSq = 0;
    for (int i = 0; i < 64; ++i) {
        ramp[i] = static_cast<float>(i * 4);
        shifted[i] = ramp[i] + 10;
        sum += ramp[i];
        sumSq += ramp[i] * ramp[i];
    }
    auto ref = FloatImage(8, 8, ramp);
    auto rec = FloatImage(8, 8, shifted);
    float mse[3] = {-1, -1, -1}, snr[3] = {-1, -1, -1}, psnr = -1;
    EXPECT_EQ(MseSnrImg(mse, snr, &psnr, ref.get(), rec.get(), 0), 0);
    EXPECT_FLOAT_EQ(mse[0], 100.0f);
    EXPECT_NEAR(psnr, 28.1308, 1e-3);
    // Population variance of 0, 4, ... 252: the mean is 126 and the variance 5460, so the SNR is
    // 10 * log10(54.6), about 17.37 dB.
    const double variance = sumSq / 64 - (sum / 64) * (sum / 64);
    EXPECT_NEAR(snr[0], 10 * std::log10(variance / 100), 1e-4);
    EXPECT_EQ(mse[1], -1.0f) << "only the first component of single-plane records";

    // Identical: MSE 0, SNR exactly 100000, no PSNR.
    psnr = -7;
    // The result is 1 when no PSNR was computed, and psnr then keeps the caller's value.
    EXPECT_EQ(MseSnrImg(mse, snr, &psnr, ref.get(), ref.get(), 0), 1);
    EXPECT_EQ(mse[0], 0.0f);
    EXPECT_EQ(snr[0], 100000.0f);
    EXPECT_EQ(psnr, -7.0f);

    // A constant reference with an error: variance 0, SNR minus infinity.
    auto flat = FloatImage(1, 2, {5, 5});
    auto off = FloatImage(1, 2, {6, 5});
    // One sample of two is off by 1, so the MSE is 0.5. That is enough for a PSNR, hence result 0
    // although the SNR is infinite.
    EXPECT_EQ(MseSnrImg(mse, snr, &psnr, flat.get(), off.get(), 0), 0);
    EXPECT_TRUE(std::isinf(snr[0]) && snr[0] < 0);
    EXPECT_TRUE(recorder.Empty());
}

TEST(LumImage, MixedBufferTypesAndTinyErrors) {
    const uint8_t bytes[4] = {10, 20, 30, 40};
    const int32_t ints[4] = {10, 20, 30, 41};
    const float floats[4] = {10, 20, 30, 42};
    float mse = 0, snr = 0;
    // The last two arguments are the first sample and the number of samples. Only the fourth pair
    // differs, by 1, giving 1 / 4.
    MseSnr(&mse, &snr, bytes, PACKED, ints, INTEGER, 0, 4);
    EXPECT_FLOAT_EQ(mse, 0.25f);
    MseSnr(&mse, &snr, ints, INTEGER, floats, FLOAT, 1, 3);  // from sample 1: 0, 0, 1
    EXPECT_FLOAT_EQ(mse, 1.0f / 3);
    float mean = 0, variance = 0;
    MeanVari(&mean, &variance, bytes, PACKED, 0, 4);
    EXPECT_FLOAT_EQ(mean, 25.0f);
    // The squared deviations 225, 25, 25 and 225 are divided by 4, not by 3.
    EXPECT_FLOAT_EQ(variance, 125.0f);

    MessageRecorder recorder;
    // An unknown type overwrites the earlier results with those of identical buffers, so only the
    // message tells the two apart.
    MseSnr(&mse, &snr, bytes, 5, ints, INTEGER, 0, 4);
    EXPECT_EQ(mse, 0.0f);
    EXPECT_EQ(snr, 100000.0f);
    MeanVari(&mean, &variance, bytes, 9, 0, 4);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"MseSnr-Unknown buffer type", "MeanVari: Unknown buffer type"}));

    // MSE 1e-11 is no PSNR; 1e-10 is one (computed from the float MSE).
    for (float e : {1e-11f, 1e-10f}) {
        auto a = FloatImage(1, 1, {0});
        auto b = FloatImage(1, 1, {std::sqrt(e)});
        float m[3], s[3], p = -1;
        const int result = MseSnrImg(m, s, &p, a.get(), b.get(), 0);
        // The square root and the squaring both round in float, so the MSE may land on either side
        // of the threshold. The branch follows the value actually measured, not e.
        if (m[0] < 1e-10f) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(p, -1.0f);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_NEAR(p, 10 * std::log10(65025.0 / m[0]), 1e-3);
        }
    }
}

TEST(LumImage, SelectionDecidesWhichComponentsAreMeasured) {
    // Selections 1 to 7 add up 1, 2 and 4 for the three components, so 5 gives 1, 0, 1. A
    // component that one type lacks is dropped with a message. Selections 8 and 9 instead put 2 or
    // 3 in first and leave the others 0.
    struct Case {
        int selection, refType, reconType;
        int first, second, third;
        std::vector<std::string> messages;
    };
    const std::string kNoU = "CheckSelection-U or G component not in both image type(s)";
    const std::string kNoV = "CheckSelection-V or B component not in both image type(s)";
    const Case cases[] = {
        {0, SEQ_LUM, SEQ_YUV, 1, 0, 0, {}},
        {0, SEQ_YUV, SEQ_YUV, 1, 1, 1, {}},
        {0, SEQ_RGB, 0, 1, 1, 1, {}},  // 0: same type as the reference
        {2, SEQ_LUM, SEQ_YUV, 0, 0, 0, {kNoU}},
        {7, SEQ_LUM, SEQ_LUM, 1, 0, 0, {kNoU, kNoV}},
        {5, SEQ_YUV, SEQ_YUV, 1, 0, 1, {}},
        {12, SEQ_RGB, SEQ_RGB, 3, 0, 0, {}},  // clamped to 9
        {8, SEQ_YUV, SEQ_LUM, 2, 0, 0, {"CheckSelection-U or G component not in file image type"}},
        {0, SEQ_YUV, SEQ_RGB, 1, 1, 1, {"Sorry incompatible image types (YUV and RGB)"}},
        {1, 4, SEQ_LUM, 1, 0, 0, {"Sorry wrong image type"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        // A fresh recorder for each case keeps one case's messages out of the next.
        MessageRecorder recorder;
        int first = -1, second = -1, third = -1;
        CheckSelection(&first, &second, &third, c.selection, c.refType, c.reconType);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(third, c.third);
        EXPECT_EQ(recorder.Texts(), c.messages);
    }
}

TEST(LumImage, MismatchedRecordsAreReportedAndNotMeasured) {
    MessageRecorder recorder;
    auto a = Alloc(4, 4, FLOAT, SEQ_LUM);
    auto b = Alloc(4, 5, FLOAT, SEQ_LUM);
    float mse[3] = {7, 7, 7}, snr[3] = {7, 7, 7}, psnr = 7;
    // Result 1 is also what identical images give, so a caller needs the message or the untouched
    // outputs to recognise a mismatch.
    EXPECT_EQ(MseSnrImg(mse, snr, &psnr, a.get(), b.get(), 0), 1);
    EXPECT_EQ(mse[0], 7.0f);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{
        "Fatal: \r\nMseSnrImg-Image dimensions not equal of\r\noriginal and reconstruction images"});

    // YUV against RGB of one size: the chroma planes differ in length, and
    // nothing is read past the shorter one (the sanitizer run checks).
    auto yuv = Alloc(2, 3, PACKED, SEQ_YUV);
    auto rgb = Alloc(2, 3, PACKED, SEQ_RGB);
    std::memset(yuv->plane[0], 0, 6);
    std::memset(yuv->plane[1], 0, 3);
    std::memset(yuv->plane[2], 0, 3);
    for (int k = 0; k < 3; ++k) std::memset(rgb->plane[k], 1, 6);
    // Differing sequence types do not stop the measurement as differing dimensions do. Every
    // compared chroma pair is 1 against 0, so the MSE is 1.
    EXPECT_EQ(MseSnrImg(mse, snr, &psnr, rgb.get(), yuv.get(), 0), 0);
    EXPECT_FLOAT_EQ(mse[1], 1.0f);
}

TEST(LumImage, LinesAreDrawnTheSameInBothDirections) {
    std::vector<float> forward(36, 0), backward(36, 0);
    DrawLineFloat(5, 5, 0, 0, 1, backward.data(), 6, 6);
    DrawLineFloat(0, 0, 5, 5, 1, forward.data(), 6, 6);
    EXPECT_EQ(forward, backward);
    // In a 6-wide buffer the diagonal sample (i, i) lies at i * 6 + i, that is i * 7.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(forward[i * 7], 1.0f);
    EXPECT_EQ(std::count(forward.begin(), forward.end(), 1.0f), 6);

    // A shallow line: one sample per column, y rising by one over the run.
    std::vector<float> shallow(4 * 8, 0);
    DrawLineFloat(7, 1, 0, 0, 2, shallow.data(), 8, 4);
    EXPECT_EQ(std::count(shallow.begin(), shallow.end(), 2.0f), 8);
    EXPECT_EQ(shallow[0], 2.0f);
    EXPECT_EQ(shallow[8 + 7], 2.0f);

    std::vector<uint8_t> bytes(5 * 5, 0);
    DrawLineByte(4, 1, 0, 1, 9, bytes.data(), 5);  // horizontal: all five
    // The point named first, row 4, is left out here, whereas the horizontal line above includes
    // both its ends.
    DrawLineByte(2, 4, 2, 2, 7, bytes.data(), 5);  // vertical: rows 2 and 3 only
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 9), 5);
    EXPECT_EQ(bytes[2 * 5 + 2], 7);
    EXPECT_EQ(bytes[3 * 5 + 2], 7);
    EXPECT_EQ(bytes[4 * 5 + 2], 0);
}
