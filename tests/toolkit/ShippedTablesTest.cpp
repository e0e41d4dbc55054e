// The table files we ship in data/tables, read through the readers: the
// quantizers, their performance tables and the QMF filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <queue>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Filt.h"
#include "toolkit/PerfQuant.h"
#include "toolkit/Quant.h"

using ostrel::platform::MessageRecorder;

namespace {

// Reads the shipped tables through the normal readers and recomputes from theory what they claim.
// Quantizers are checked against closed forms and known designs, then against the performance
// tables and an independently computed Huffman cost. Filters are read as coefficients, their
// frequency response is evaluated directly, and the result is compared with the figures in the
// comment of the same file. A read has to succeed before its record is used, so the tests assert
// on the status first.
std::string Tables() { return ostrel::test::SourceDir() + "/data/tables/"; }

const char* const kPdfs[] = {"gg050", "gg075", "gg100", "gg200"};
// Entry k is the shape exponent of kPdfs[k], so the two arrays must keep the same order; 1.0 is
// the Laplacian and 2.0 the Gaussian.
const double kShapes[] = {0.5, 0.75, 1.0, 2.0};

// Owns the record that ReadQuant stores in q. A failed ASSERT returns from the test at once, and
// the destructor still releases the record; q is null if nothing was read.
struct QuantPtr {
    Quant* q = nullptr;
    ~QuantPtr() { FreeQuant(q); }
};
// The same ownership for a performance table, released through FreePerfQuant.
struct PerfPtr {
    PerfQuant* p = nullptr;
    ~PerfPtr() { FreePerfQuant(p); }
};

// Mean code length of a Huffman code for these probabilities.
double HuffmanMeanLength(const std::vector<double>& p) {
    // std::greater turns the queue into a min-heap, so the two smallest probabilities come out
    // first.
    std::priority_queue<double, std::vector<double>, std::greater<>> heap(p.begin(), p.end());
    double total = 0;
    // For {0.5, 0.25, 0.25} the merges cost 0.5 and 1.0, giving 1.5 bits. A single symbol needs no
    // merge and costs 0.
    while (heap.size() > 1) {
        double a = heap.top();
        heap.pop();
        double b = heap.top();
        heap.pop();
        total += a + b;  // every merge adds one bit to all symbols below it
        heap.push(a + b);
    }
    return total;
}

TEST(ShippedQuantizers, TwoLevelsMatchTheClosedForm) {
    for (int k = 0; k < 4; ++k) {
        const double c = kShapes[k];
        // The mean magnitude of a generalized Gaussian with unit variance, which is where the best
        // two-level quantizer puts its outputs. For c = 1 it is 1 / sqrt(2) = 0.7071.
        const double y = std::tgamma(2 / c) / std::sqrt(std::tgamma(1 / c) * std::tgamma(3 / c));
        QuantPtr q;
        ASSERT_EQ(ReadQuant(&q.q, Tables(), "mlqpw", kPdfs[k], 2), 0) << kPdfs[k];
        EXPECT_NEAR(q.q->y[1], y, 1e-6) << kPdfs[k];
        EXPECT_NEAR(q.q->y[0], -y, 1e-6) << kPdfs[k];
        // With levels at the cell means, the error is the unit variance minus the power of the
        // output, y * y.
        EXPECT_NEAR(q.q->dist, 1 - y * y, 1e-6) << kPdfs[k];
    }
    QuantPtr laplace, gauss;
    ASSERT_EQ(ReadQuant(&laplace.q, Tables(), "mlqpw", "gg100", 2), 0);
    ASSERT_EQ(ReadQuant(&gauss.q, Tables(), "mlqpw", "gg200", 2), 0);
    // Fixed figures for the same tables, independent of the gamma functions: 1 - 0.7071^2 = 0.5
    // and 1 - 0.7979^2 = 0.3634.
    EXPECT_NEAR(laplace.q->y[1], 0.7071, 1e-4);
    EXPECT_NEAR(laplace.q->dist, 0.5000, 1e-4);
    EXPECT_NEAR(gauss.q->y[1], 0.7979, 1e-4);
    EXPECT_NEAR(gauss.q->dist, 0.3634, 1e-4);
}

TEST(ShippedQuantizers, FourLevelGaussianDesign) {
    QuantPtr q;
    ASSERT_EQ(ReadQuant(&q.q, Tables(), "mlqpw", "gg200", 4), 0);
    const float levels[] = {-1.510f, -0.4528f, 0.4528f, 1.510f};
    const float thresholds[] = {-0.9816f, 0.0f, 0.9816f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q.q->y[i], levels[i], 1e-3) << i;
    // t[i] separates levels i - 1 and i, so the inner thresholds start at t[1]. Each lies midway
    // between its neighbours: (0.4528 + 1.510) / 2 is about 0.981.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(q.q->t[i], thresholds[i - 1], 1e-3) << i;
    EXPECT_NEAR(q.q->dist, 0.1175, 1e-3);
}

// Every file a coder asks for is there and consistent: the DPCM counts for
// gg100, every count of both performance tables for every pdf; headers equal
// the Huffman table's rows; code words form a Huffman code of the
// probabilities; the distortion is the Lloyd-Max one, 1 - sum p y^2.
TEST(ShippedQuantizers, TablesAndQuantizersAgree) {
    MessageRecorder messages;
    for (int L : {2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64}) {
        QuantPtr q;
        EXPECT_EQ(ReadQuant(&q.q, Tables(), "mlqpw", "gg100", L), 0) << L;
    }
    for (const char* pdf : kPdfs) {
        SCOPED_TRACE(pdf);
        PerfPtr huff, flc;
        // Code type 2 selects the Huffman table and 1 the fixed-length one.
        ASSERT_EQ(ReadPerfQuant(&huff.p, Tables(), "mlqpw", pdf, 2), 0);
        ASSERT_EQ(ReadPerfQuant(&flc.p, Tables(), "mlqpw", pdf, 1), 0);
        ASSERT_EQ(flc.p->n, 8);
        for (int i = 0; i < 8; ++i) {
            // Row i has 2^(i + 1) levels and costs i + 1 bits, from 2 levels at 1 bit to 256
            // levels at 8 bits.
            EXPECT_EQ(flc.p->levels[i], 2 << i);
            EXPECT_FLOAT_EQ(flc.p->rate[i], i + 1.0f);
        }
        std::map<int, std::pair<float, float>> huffRows;
        for (const PerfQuant* t : {huff.p, flc.p}) {
            EXPECT_EQ(t->kind, 0);
            // More rate must always buy less distortion, so both columns are strictly ordered from
            // row to row.
            for (int i = 1; i < t->n; ++i) {
                EXPECT_GT(t->rate[i], t->rate[i - 1]) << t->levels[i];
                EXPECT_LT(t->dist[i], t->dist[i - 1]) << t->levels[i];
            }
        }
        for (int i = 0; i < huff.p->n; ++i) huffRows[huff.p->levels[i]] = {huff.p->rate[i], huff.p->dist[i]};
        EXPECT_GE(huff.p->n, 20);
        EXPECT_EQ(huff.p->levels[huff.p->n - 1], 256);

        // One index walks both tables: the Huffman rows come first, then the fixed-length rows,
        // shifted by huff.p->n. A level count found in both is checked against both.
        for (int i = 0; i < huff.p->n + flc.p->n; ++i) {
            const bool fromHuff = i < huff.p->n;
            const int L = fromHuff ? huff.p->levels[i] : flc.p->levels[i - huff.p->n];
            SCOPED_TRACE(L);
            QuantPtr q;
            ASSERT_EQ(ReadQuant(&q.q, Tables(), "mlqpw", pdf, L), 0);
            ASSERT_EQ(q.q->n, L);
            if (fromHuff) {
                // Compared exactly, not within a tolerance: header and table must give the same
                // float.
                EXPECT_EQ(q.q->rate, huffRows[L].first);
                EXPECT_EQ(q.q->dist, huffRows[L].second);
            } else {
                // The rate is left out here because the quantizer's header holds the mean Huffman
                // length, while the fixed-length table holds whole bits.
                EXPECT_EQ(q.q->dist, flc.p->dist[i - huff.p->n]);
            }
            std::vector<double> p(L);
            double meanLength = 0, power = 0, total = 0;
            std::vector<std::string> words;
            for (int k = 0; k < L; ++k) {
                p[k] = q.q->p[k];
                total += p[k];
                power += p[k] * q.q->y[k] * q.q->y[k];
                meanLength += p[k] * q.q->vlc->VlcCodeLen[k];
                words.emplace_back(q.q->vlc->VlcCodeWord[k]);
                if (k > 0) {
                    EXPECT_LT(q.q->y[k - 1], q.q->y[k]);
                    // Each threshold must lie strictly between the two levels it separates.
                    EXPECT_LT(q.q->y[k - 1], q.q->t[k]);
                    EXPECT_LT(q.q->t[k], q.q->y[k]);
                }
            }
            EXPECT_NEAR(total, 1.0, 1e-6);
            EXPECT_NEAR(q.q->dist, 1.0 - power, 1e-5);
            EXPECT_NEAR(q.q->rate, meanLength, 1e-5);
            // Different merge orders can give different code words but the same mean length, so
            // the cost is compared and not the words.
            EXPECT_NEAR(meanLength, HuffmanMeanLength(p), 1e-6);
            // Prefix-free: after sorting, no word starts its successor.
            std::sort(words.begin(), words.end());
            for (size_t k = 1; k < words.size(); ++k) {
                // rfind with position 0 can match at the start alone, so it returns 0 exactly when
                // the earlier word is a prefix. Duplicate words are caught too.
                EXPECT_NE(words[k].rfind(words[k - 1], 0), 0u) << words[k - 1] << " " << words[k];
            }
        }
    }
    EXPECT_TRUE(messages.Empty());
}

// Lower ripple and higher attenuation are better; both are in dB, like the figures in the filter
// files.
struct QmfFigures {
    double ripple;       // dB, largest |10 log10(|H(w)|^2 + |H(pi - w)|^2)|
    double attenuation;  // dB, smallest -20 log10 |H(w)| above the edge
};

// Samples the response at 8193 evenly spaced frequencies from 0 to pi. The stopband edge is given
// as a fraction of pi.
QmfFigures Measure(const Filt* f, double edge) {
    const int n = f->numSize[0];
    const int points = 8192;
    std::vector<double> magnitude(points + 1);
    for (int g = 0; g <= points; ++g) {
        const double w = M_PI * g / points;
        std::complex<double> h = 0;
        for (int k = 0; k < n; ++k) h += static_cast<double>(f->numCoef[k]) * std::polar(1.0, -w * k);
        magnitude[g] = std::abs(h);
    }
    // Ripple grows from 0 and attenuation shrinks from a huge start value, so the first stopband
    // reading replaces the latter.
    QmfFigures out{0, 1e9};
    for (int g = 0; g <= points; ++g) {
        // Point points - g is the frequency pi - w, so the mirrored response needs no second
        // evaluation.
        const double sum = magnitude[g] * magnitude[g] + magnitude[points - g] * magnitude[points - g];
        out.ripple = std::max(out.ripple, std::fabs(10 * std::log10(sum)));
        // The small slack keeps a grid point that falls on the edge itself from being lost to
        // rounding.
        if (M_PI * g / points >= edge * M_PI - 1e-12) {
            out.attenuation = std::min(out.attenuation, -20 * std::log10(magnitude[g]));
        }
    }
    return out;
}

TEST(ShippedFilters, SymmetricNormalisedAndAsTheirCommentsSay) {
    // Ordered by length, which the comparison of neighbours at the end of the test depends on.
    const std::pair<const char*, int> filters[] = {{"02", 2},  {"08a", 8},  {"12a", 12},
                                                   {"16b", 16}, {"24c", 24}, {"32e", 32}};
    std::vector<QmfFigures> measured;
    for (auto [name, taps] : filters) {
        SCOPED_TRACE(name);
        Filt* f = nullptr;
        ASSERT_EQ(ReadFilt(&f, Tables(), "qmf", name), 0);
        ASSERT_EQ(f->type, FIRQMF);
        ASSERT_EQ(f->nDim, 1);
        ASSERT_EQ(f->numSize[0], taps);
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            sum += f->numCoef[k];
            EXPECT_EQ(f->numCoef[k], f->numCoef[taps - 1 - k]) << k;
        }
        // The coefficient sum is the gain at zero frequency; it must be 1 for the ripple to be
        // measured around 0 dB.
        EXPECT_NEAR(sum, 1.0, 1e-6);
        const auto bytes = ostrel::test::ReadBytes(Tables() + "qmf" + name + ".fcs");
        const std::string text(bytes.begin(), bytes.end());
        // The comment records "Reconstruction ripple R dB; stopband attenuation A dB from E pi".
        const size_t at = text.find("Reconstruction ripple ");
        ASSERT_NE(at, std::string::npos);
        const size_t stopband = text.find(" dB; stopband attenuation ", at);
        const size_t from = text.find(" dB from ", stopband);
        // This covers both searches: if the stopband phrase is missing, the next search starts at
        // npos and finds nothing either.
        ASSERT_NE(from, std::string::npos);
        // The offsets 22, 26 and 9 are the lengths of the three phrases searched for, so parsing
        // begins right at the number.
        const double ripple = ostrel::test::NumberAt(text, at + 22);
        const double attenuation = ostrel::test::NumberAt(text, stopband + 26);
        const double edge = ostrel::test::NumberAt(text, from + 9);
        ASSERT_FALSE(std::isnan(ripple) || std::isnan(attenuation) || std::isnan(edge));
        const QmfFigures got = Measure(f, edge);
        // The tolerances are a little over half a unit in the fourth decimal for ripple and in the
        // second for attenuation.
        EXPECT_NEAR(got.ripple, ripple, 6e-5);
        EXPECT_NEAR(got.attenuation, attenuation, 6e-3);
        measured.push_back(got);
        FreeFilt1d(f);
    }
    EXPECT_NEAR(measured[0].ripple, 0.0, 1e-6);  // the two-tap average reconstructs exactly
    for (size_t k = 1; k < measured.size(); ++k) {
        EXPECT_GT(measured[k].attenuation, measured[k - 1].attenuation) << filters[k].first;
        // The two-tap filter has practically no ripple, so the longer filters are compared from
        // the third one on.
        if (k > 1) {
            EXPECT_LT(measured[k].ripple, measured[k - 1].ripple) << filters[k].first;
        }
    }
}

}  // namespace
