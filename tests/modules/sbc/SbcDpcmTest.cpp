// The predictor design and the two DPCM coders: neighbours at the region's
// edges, buffer types and rounding, the simulated channel against a
// transcription of the generator's draws, and the failure messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/sbc/SbcDpcm.h"
#include "modules/still/sbc/SbcPrediction.h"
#include "modules/still/sbc/SbcQuantize.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/sbc/SbcTestQuant.h"
#include "toolkit/NumericArrays.h"

namespace {

using ostrel::test::MakeQuant;
using ostrel::test::QuantPtr;

// ---------------------------------------------------------------- predictor

class Correlation {
public:
    Correlation() : r_(matrix(-2, 2, -2, 2)) {
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l) r_[k][l] = 0;
    }
    ~Correlation() { free_matrix(r_, -2, 2, -2, 2); }
    Correlation(const Correlation&) = delete;
    Correlation& operator=(const Correlation&) = delete;
    // Sets r[k][l] and its mirror r[-k][-l].
    void Set(int k, int l, float v) { r_[k][l] = r_[-k][-l] = v; }
    float** get() const { return r_; }

private:
    float** r_;
};

TEST(YuleWalker2d, ModelOneIsTheLeftNeighbourAlone) {
    const struct {
        float r00, r0m1, r1m1;
    } cases[] = {{100.0f, 90.0f, 70.0f}, {4.0f, -1.0f, 0.5f}, {2500.0f, 2450.0f, 2300.0f}};
    for (const auto& c : cases) {
        Correlation r;
        r.Set(0, 0, c.r00);
        r.Set(0, -1, c.r0m1);
        r.Set(1, -1, c.r1m1);  // read only by the larger models
        float coef[4] = {7.0f, 8.0f, 9.0f, 0.0f};
        float errVar = -1;
        YuleWalker2d(&errVar, coef, r.get(), 5, 1);
        EXPECT_FLOAT_EQ(coef[kPredW], c.r0m1 / c.r00);
        EXPECT_NEAR(errVar, c.r00 - c.r0m1 * c.r0m1 / c.r00, 1e-4 * c.r00);
        // Coefficients outside the model stay as the caller set them.
        EXPECT_EQ(coef[kPredNW], 7.0f);
        EXPECT_EQ(coef[kPredN], 8.0f);
        EXPECT_EQ(coef[kPredNE], 9.0f);
    }
}

TEST(YuleWalker2d, SeparableFieldGivesTheProductPredictor) {
    // r[k][l] = s^2 rho^|k| rho^|l|: the best predictor from W, N and NW is
    // a_W = a_N = rho, a_NW = -rho^2 with error variance s^2 (1 - rho^2)^2;
    // NE adds nothing.
    const float rho = 0.9f, s2 = 50.0f;
    Correlation r;
    for (int k = -2; k <= 2; ++k)
        for (int l = -2; l <= 2; ++l)
            r.get()[k][l] = s2 * std::pow(rho, std::abs(k)) * std::pow(rho, std::abs(l));
    for (int model : {3, 4}) {
        float coef[4] = {0, 0, 0, 0};
        float errVar = 0;
        YuleWalker2d(&errVar, coef, r.get(), 5, model);
        EXPECT_NEAR(coef[kPredW], rho, 1e-4) << model;
        EXPECT_NEAR(coef[kPredN], rho, 1e-4) << model;
        EXPECT_NEAR(coef[kPredNW], -rho * rho, 1e-4) << model;
        EXPECT_NEAR(coef[kPredNE], 0.0f, 1e-4) << model;
        EXPECT_NEAR(errVar, s2 * (1 - rho * rho) * (1 - rho * rho), 1e-3) << model;
    }
}

TEST(YuleWalker2d, UnknownModelLeavesCoefficientsAndKeepsTheVariance) {
    for (int model : {0, 5, -1}) {
        ostrel::platform::MessageRecorder messages;
        Correlation r;
        r.Set(0, 0, 30.0f);
        r.Set(0, -1, 20.0f);
        float coef[4] = {1, 2, 3, 4};
        float errVar = -1;
        YuleWalker2d(&errVar, coef, r.get(), 5, model);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"YuleWalker2d-Unknown prediction model"});
        EXPECT_EQ(errVar, 30.0f);
        EXPECT_EQ(coef[0], 1);
        EXPECT_EQ(coef[1], 2);
        EXPECT_EQ(coef[2], 3);
        EXPECT_EQ(coef[3], 4);
    }
}

// ------------------------------------------------------------------ coders

// A quantizer that reproduces every integer in -300..300 exactly, with
// 10-bit fixed-length code words.
QuantPtr IntegerQuant() {
    std::vector<float> t(601), y(601);
    for (int i = 0; i < 601; ++i) {
        y[i] = static_cast<float>(i - 300);
        t[i] = static_cast<float>(i - 300) - 0.5f;
    }
    return MakeQuant(t, y, FLC, 10);
}

// A 3 x 4 region at row 1, column 1 of a 5 x 6 buffer of the given type;
// samples outside the region hold a guard value that must survive.
constexpr int kRows = 3, kCols = 4, kStride = 6, kOffset = kStride + 1, kGuard = 77;
const std::vector<double> kFixture = {10, 13, 19, 22, 40, 47, 50, 58, 75, 79, 88, 90};

struct Coded {
    std::vector<double> decoded, errors;
    float rate = -1, mse = -1;
};

template <typename T>
Coded CodeAs(int bufType, const Quant* q, const float coef[4], float p, const std::vector<double>& region,
             bool withErrorPicture) {
    std::vector<T> buf(5 * kStride, static_cast<T>(kGuard));
    std::vector<T> err(kRows * kCols, static_cast<T>(0));
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kCols; ++j) buf[kOffset + i * kStride + j] = static_cast<T>(region[i * kCols + j]);
    Coded out;
    if (withErrorPicture)
        SbcDpcmQuantPred(&out.rate, &out.mse, q, coef, p, err.data(), buf.data(), bufType, kRows, kCols, kOffset,
                         kStride);
    else
        SbcDpcmQuantize(&out.rate, &out.mse, q, coef, p, buf.data(), bufType, kRows, kCols, kOffset, kStride);
    for (int k = 0; k < static_cast<int>(buf.size()); ++k) {
        const int i = k / kStride - 1, j = k % kStride - 1;
        if (i >= 0 && i < kRows && j >= 0 && j < kCols) out.decoded.push_back(static_cast<double>(buf[k]));
        else EXPECT_EQ(static_cast<double>(buf[k]), kGuard) << "outside the region at " << k;
    }
    for (T e : err) out.errors.push_back(static_cast<double>(e));
    return out;
}

Coded Code(int bufType, const Quant* q, const float coef[4], float p, const std::vector<double>& region,
           bool withErrorPicture = true) {
    switch (bufType) {
        case 0: return CodeAs<uint8_t>(0, q, coef, p, region, withErrorPicture);
        case 1: return CodeAs<int32_t>(1, q, coef, p, region, withErrorPicture);
        default: return CodeAs<float>(2, q, coef, p, region, withErrorPicture);
    }
}

TEST(SbcDpcm, NeighboursAtTheRegionsEdges) {
    // Coefficients in the order NW, N, NE, W. Prediction errors worked out
    // by hand on the fixture: the first row sees W only, the first column no
    // NW and W, the last column no NE; the first sample's error is itself.
    const struct {
        const char* what;
        float coef[4];
        std::vector<double> errors;
    } cases[] = {
        {"W", {0, 0, 0, 1}, {10, 3, 6, 3, 40, 7, 3, 8, 75, 4, 9, 2}},
        {"N", {0, 1, 0, 0}, {10, 13, 19, 22, 30, 34, 31, 36, 35, 32, 38, 32}},
        {"NW", {1, 0, 0, 0}, {10, 13, 19, 22, 40, 37, 37, 39, 75, 39, 41, 40}},
        {"NE", {0, 0, 1, 0}, {10, 13, 19, 22, 27, 28, 28, 58, 28, 29, 30, 90}},
        {"W+N-NW", {-1, 1, 0, 1}, {10, 3, 6, 3, 30, 4, -3, 5, 35, -3, 6, -6}},
    };
    auto q = IntegerQuant();
    for (const auto& c : cases) {
        for (int type : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(type));
            const Coded pred = Code(type, q.get(), c.coef, 0.0f, kFixture);
            EXPECT_EQ(pred.decoded, kFixture);  // the quantizer is exact here
            // Integer buffers store e + 0.5 truncated toward zero (-3 is kept
            // as -2); bytes keep no negative error.
            std::vector<double> errors = c.errors;
            for (double& e : errors) {
                if (type == 1 && e < 0) e += 1;
                if (type == 0 && e < 0) e = 0;
            }
            EXPECT_EQ(pred.errors, errors);
            EXPECT_FLOAT_EQ(pred.rate, 10.0f);
            EXPECT_FLOAT_EQ(pred.mse, 0.0f);

            const Coded inPlace = Code(type, q.get(), c.coef, 0.0f, kFixture, false);
            EXPECT_EQ(inPlace.decoded, kFixture);
            EXPECT_FLOAT_EQ(inPlace.rate, 10.0f);
        }
    }
}

// A coarse 4-level quantizer with 2-bit code words, and a predictor that
// uses all four neighbours.
QuantPtr CoarseQuant() { return MakeQuant({0, -8, 0, 8}, {-12, -4, 4, 12}, FLC, 2); }
constexpr float kCoef[4] = {-0.25f, 0.5f, 0.25f, 0.5f};

// The prediction from already decoded values d, written out for the test.
double Predicted(const std::vector<double>& d, int i, int j) {
    const auto at = [&d](int r, int c) { return c < 0 || c >= kCols ? 0.0 : d[r * kCols + c]; };
    if (i == 0) return kCoef[3] * at(0, j - 1);
    return kCoef[0] * at(i - 1, j - 1) + kCoef[1] * at(i - 1, j) + kCoef[2] * at(i - 1, j + 1) +
           kCoef[3] * at(i, j - 1);
}

class SbcDpcmChannel : public ::testing::Test {
protected:
    void SetUp() override { SbcResetChannelSeedForTesting(); }
    void TearDown() override {
        ostrel::crt::SetTimeForTesting(std::nullopt);
        SbcResetChannelSeedForTesting();
    }
};

TEST_F(SbcDpcmChannel, WithoutChannelTheDecoderIsTheEncoderAndDrawsNothing) {
    auto q = CoarseQuant();
    ostrel::crt::Srand(99);
    const Coded zero = Code(2, q.get(), kCoef, 0.0f, kFixture);
    const Coded negative = Code(2, q.get(), kCoef, -1.0f, kFixture);
    EXPECT_EQ(ostrel::crt::RandState(), 99u);
    EXPECT_EQ(negative.decoded, zero.decoded);
    // Each decoded value is the prediction from decoded neighbours plus the
    // level of the prediction error the encoder formed from the same values.
    for (int k = 0; k < kRows * kCols; ++k) {
        const double predicted = Predicted(zero.decoded, k / kCols, k % kCols);
        EXPECT_NEAR(zero.errors[k], kFixture[k] - predicted, 1e-4) << k;
        EXPECT_NEAR(zero.decoded[k], predicted + q->y[SbcQuantLevel(q.get(), static_cast<float>(zero.errors[k]))],
                    1e-4)
            << k;
    }
    EXPECT_FLOAT_EQ(zero.rate, 2.0f);
}

TEST_F(SbcDpcmChannel, DecoderFollowsTheReceivedIndices) {
    auto q = CoarseQuant();
    const Coded clean = Code(2, q.get(), kCoef, 0.0f, kFixture);
    for (bool withErrorPicture : {true, false}) {
        SbcResetChannelSeedForTesting();
        ostrel::crt::SetTimeForTesting(1);  // the channel seeds itself with 1
        const Coded noisy = Code(2, q.get(), kCoef, 0.5f, kFixture, withErrorPicture);
        EXPECT_EQ(noisy.rate, clean.rate);
        EXPECT_EQ(noisy.mse, clean.mse);
        if (withErrorPicture) {
            EXPECT_EQ(noisy.errors, clean.errors);  // the encoder never sees the channel
        }

        // Transcription: after srand(1), each sample's two bits flip where
        // the draw falls below 0.5 (highest bit first).
        ostrel::crt::Srand(1);
        std::vector<double> expected(kRows * kCols);
        for (int k = 0; k < kRows * kCols; ++k) {
            const int sent = SbcQuantLevel(q.get(), static_cast<float>(clean.errors[k]));
            int mask = 0;
            for (int bit = 0; bit < 2; ++bit) mask = (mask << 1) | (ostrel::crt::Rand() * 3.051851e-5f < 0.5f);
            expected[k] = Predicted(expected, k / kCols, k % kCols) + q->y[sent ^ mask];
        }
        ASSERT_NE(expected, clean.decoded);  // the draws did corrupt something
        for (int k = 0; k < kRows * kCols; ++k) EXPECT_NEAR(noisy.decoded[k], expected[k], 1e-4) << k;
    }
}

TEST_F(SbcDpcmChannel, NoFlipDrawnGivesTheCleanPicture) {
    auto q = CoarseQuant();
    const Coded clean = Code(2, q.get(), kCoef, 0.0f, kFixture);
    ostrel::crt::SetTimeForTesting(1);
    const Coded unlucky = Code(2, q.get(), kCoef, 1e-9f, kFixture);
    EXPECT_EQ(unlucky.decoded, clean.decoded);
}

TEST_F(SbcDpcmChannel, AllOnesIndexOfAnOddQuantizerDecodesToTheMiddle) {
    // L = 2^2 - 1 = 3 levels on 2-bit words; p = 1 flips both bits of every
    // index: 0 -> 3 (not a level: the middle one, 1), 1 -> 2, 2 -> 1.
    auto q = MakeQuant({0, -5, 5}, {-10, 0, 10}, FLC, 2);
    const float none[4] = {0, 0, 0, 0};
    const std::vector<double> region = {-20, 0, 20, -20, 0, 20, -20, 0, 20, 0, 0, 0};
    const Coded c = Code(2, q.get(), none, 1.0f, region);
    const std::vector<double> expected = {0, 10, 0, 0, 10, 0, 0, 10, 0, 10, 10, 10};
    EXPECT_EQ(c.decoded, expected);
}

TEST(SbcDpcm, IntegerAndByteBuffersRoundAndPredictFromRoundedValues) {
    const struct {
        const char* what;
        std::vector<float> t, y;
        float coefW;
        std::vector<double> region;
        std::vector<double> floats, integers, bytes;           // decoded
        std::vector<double> floatErr, integerErr, byteErr;     // prediction errors
    } cases[] = {
        // The second sample is predicted from the stored 0 (0.4 rounded
        // down), not from 0.4: integers 0, 0; floats 0.4, 0.8.
        {"rounded read back", {0, 1}, {0.4f, 1.6f}, 1.0f, {1, 1}, {0.4, 0.8}, {0, 0}, {0, 0}, {1, 0.6}, {1, 1}, {1, 1}},
        // +0.5 then toward zero (-2.7 -> -2, an error of -1 -> 0); bytes
        // clamp decoded values to 0..255.
        {"rounding and clamping", {0, 0}, {-2.7f, 300.0f}, 0.0f, {-1, 5}, {-2.7, 300}, {-2, 300}, {0, 255},
         {-1, 5}, {0, 5}, {0, 5}},
        // A negative prediction error is kept as 0 in a byte buffer.
        {"negative byte error", {0, 0}, {-245, 250}, 1.0f, {250, 5}, {250, 5}, {250, 5}, {250, 5}, {250, -245},
         {250, -244}, {250, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = MakeQuant(c.t, c.y, FLC, 1);
        const float coef[4] = {0, 0, 0, c.coefW};
        const int n = static_cast<int>(c.region.size());
        const std::vector<double>* decoded[] = {&c.bytes, &c.integers, &c.floats};
        const std::vector<double>* errors[] = {&c.byteErr, &c.integerErr, &c.floatErr};
        for (int type : {0, 1, 2}) {
            std::vector<uint8_t> b(c.region.begin(), c.region.end()), be(n);
            std::vector<int32_t> i(c.region.begin(), c.region.end()), ie(n);
            std::vector<float> f(c.region.begin(), c.region.end()), fe(n);
            const bool negative = std::any_of(c.region.begin(), c.region.end(), [](double v) { return v < 0; });
            if (type == 0 && negative) continue;  // a negative sample cannot stand in bytes
            {
                void* buf = type == 0 ? static_cast<void*>(b.data()) : type == 1 ? static_cast<void*>(i.data()) : f.data();
                void* err = type == 0 ? static_cast<void*>(be.data()) : type == 1 ? static_cast<void*>(ie.data()) : fe.data();
                float rate = 0, mse = 0;
                SbcDpcmQuantPred(&rate, &mse, q.get(), coef, 0.0f, err, buf, type, 1, n, 0, n);
                for (int k = 0; k < n; ++k) {
                    const double got = type == 0 ? b[k] : type == 1 ? i[k] : f[k];
                    const double gotErr = type == 0 ? be[k] : type == 1 ? ie[k] : fe[k];
                    EXPECT_NEAR(got, (*decoded[type])[k], 1e-5) << "type " << type << " sample " << k;
                    EXPECT_NEAR(gotErr, (*errors[type])[k], 1e-5) << "type " << type << " sample " << k;
                }
            }
        }
    }
}

TEST(SbcDpcm, FailureMessages) {
    const float coef[4] = {0, 0, 0, 1};
    {
        // A table of another code type: coded, mse valid, rate 0.
        auto q = IntegerQuant();
        q->vlc->codeType = 3;
        ostrel::platform::MessageRecorder messages;
        const Coded c = Code(2, q.get(), coef, 0.0f, kFixture, false);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SbcDpcmQuantize-Only FLC and HUFF codewords allowed"});
        EXPECT_EQ(c.rate, 0.0f);
        EXPECT_EQ(c.mse, 0.0f);
        EXPECT_EQ(c.decoded, kFixture);
    }
    const struct {
        bool withErrorPicture;
        const char* text;
    } unknownType[] = {{false, "SbcDpcmQuantize--Unknown buffer type"},
                       {true, "SbcDpcmQuantPred-Unknown buffer type"}};
    for (const auto& c : unknownType) {
        auto q = IntegerQuant();
        ostrel::platform::MessageRecorder messages;
        std::vector<float> buf(kFixture.begin(), kFixture.end()), err(buf.size(), -1.0f);
        float rate = -1, mse = -1;
        if (c.withErrorPicture)
            SbcDpcmQuantPred(&rate, &mse, q.get(), coef, 0.0f, err.data(), buf.data(), 3, kRows, kCols, 0, kCols);
        else
            SbcDpcmQuantize(&rate, &mse, q.get(), coef, 0.0f, buf.data(), 3, kRows, kCols, 0, kCols);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(rate, 0.0f);
        EXPECT_EQ(mse, 0.0f);
        EXPECT_EQ(std::vector<double>(buf.begin(), buf.end()), kFixture);  // nothing coded
        EXPECT_EQ(err, std::vector<float>(buf.size(), -1.0f));
    }
}

}  // namespace
