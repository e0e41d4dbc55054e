// Quantizer selection against the shipped and hand-made tables, and the
// subband codec: shared readings, fixed-length words, missing files, the
// zero target, channel errors on variable-length words, unknown methods.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "modules/still/sbc/SbcCodec.h"
#include "modules/still/sbc/SbcQmfTree.h"
#include "modules/still/sbc/SbcSelQuant.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/sbc/SbcTestPictures.h"

namespace {

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

// The closing slash is needed because CopyTable joins a file name to this string directly.
const std::string kTables = SourceDir() + "/data/tables/";

// Copies a shipped table byte for byte into the scratch directory, under the same or another name,
// so that a test decides exactly which tables a selection can find there.
void CopyTable(const std::string& name, const TempDir& dir, const std::string& as) {
    WriteBytes(dir.File(as), ReadBytes(kTables + name));
}

// A 32 x 32 picture split once with the 2-tap filter: four subbands of
// 16 x 16, share 0.25 each.
Subb* FourSubbands() {
    // The picture and the filter are released on return; the caller gets only the subband record
    // and must pass it to FreeSubb.
    auto filt = MakeQmf({0.5f, 0.5f});
    auto picture = TexturedPicture(32, 32);
    int splits[1] = {1};
    Subb* s = nullptr;
    // An ASSERT cannot stand here, since it returns without a value and this function has to
    // return a pointer.
    EXPECT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), 1, splits, 0), 0);
    return s;
}

// Output arrays for one selection, sized for the largest subband count. Figures start at -1 so
// that an entry never written stands out from a true zero, and quantizer slots start null so that
// the destructor can hand every slot to FreeQuant. The struct owns its quantizers: a copy would
// free them twice.
struct SelectionRun {
    std::vector<Quant*> q = std::vector<Quant*>(kSubbBandCapacity, nullptr);
    std::vector<float> var = std::vector<float>(kSubbBandCapacity, -1);
    std::vector<float> coef = std::vector<float>(4 * kSubbBandCapacity, -1);
    std::vector<float> sbRate = std::vector<float>(kSubbBandCapacity, -1);
    std::vector<float> sbDist = std::vector<float>(kSubbBandCapacity, -1);
    float rate = -1, dist = -1;
    ~SelectionRun() {
        for (Quant* p : q) FreeQuant(p);
    }
    // Returns the status of SbcSelQuant, 0 on success and 1 on failure. codmeth and pdf hold one
    // entry per subband, in subband order. A braced list given for pdf lives until the call ends,
    // which is long enough because only its data pointer is passed on.
    int Select(const Subb* s, const int* codmeth, int vlc, const std::string& dir, const char* family,
               const std::vector<const char*>& pdf, float target) {
        return SbcSelQuant(&rate, &dist, q.data(), var.data(), coef.data(), s, codmeth, 4, vlc, dir.c_str(), family,
                           pdf.data(), target);
    }
};

// Counts how often each table file is opened, using inotify on a scratch directory, and then
// checks the four performance records built from those readings.
TEST(SbcGetPerfPar, ConsecutiveSubbandsShareOneReading) {
    TempDir dir;
    CopyTable("mlqpw_gg050_flc.sqp", dir, "mlqpw_gg050_flc.sqp");
    CopyTable("mlqpw_gg100_flc.sqp", dir, "mlqpw_gg100_flc.sqp");
    Subb* s = FourSubbands();
    const float var[4] = {100, 4, 2, 0};
    const std::vector<const char*> pdf = {"gg050", "gg050", "gg100", "gg050"};

    // Non-blocking, so that the read loop below ends with an error once the queue is empty instead
    // of waiting for ever. The watch starts after the tables are copied, so the opens made by
    // CopyTable are not counted.
    const int watcher = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, dir.Path().c_str(), IN_OPEN), 0);
    PerfQuant* perf[4] = {};
    ASSERT_EQ(SbcGetPerfPar(perf, s, var, SBC_FLC, dir.Path().c_str(), "mlqpw", pdf.data()), 0);
    std::map<std::string, int> opens;
    // The bytes are viewed as inotify_event records, so the buffer needs their alignment.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;)
        for (char* p = events; p < events + got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // Events for the directory itself carry no name and have len 0; only files inside it
            // are counted.
            if (e->len) ++opens[e->name];
            // Records vary in size: the name follows the fixed header and len includes its
            // padding.
            p += sizeof(inotify_event) + e->len;
        }
    close(watcher);
    // Subbands 0 and 1 share one reading of gg050, subband 2 reads gg100, and subband 3 reads
    // gg050 again because its neighbour used another table. Sharing therefore spans only a run of
    // equal names, and the order of pdf decides the counts.
    EXPECT_EQ(opens, (std::map<std::string, int>{{"mlqpw_gg050_flc.sqp", 2}, {"mlqpw_gg100_flc.sqp", 1}}));

    // A zero-rate entry in front; rates times the share, distortions times
    // the variance.
    for (int k = 0; k < 4; ++k) {
        // Eight table entries plus the zero-rate one. With share 0.25, a table rate of 1 bit
        // becomes 0.25 and one of 8 bits becomes 2.0. Subbands 0 and 1 come from one reading yet
        // hold distortions of 100 and 4, so each record is scaled and freed on its own.
        ASSERT_EQ(perf[k]->n, 9);
        EXPECT_EQ(perf[k]->levels[0], 0);
        EXPECT_EQ(perf[k]->rate[0], 0);
        EXPECT_EQ(perf[k]->dist[0], var[k]);
        EXPECT_EQ(perf[k]->levels[1], 2);
        EXPECT_FLOAT_EQ(perf[k]->rate[1], 0.25f);
        EXPECT_FLOAT_EQ(perf[k]->rate[8], 2.0f);
        FreePerfQuant(perf[k]);
    }
    FreeSubb(s);
}

// Five levels do not fill a fixed-length code: the table lists log2 5 = 2.321928 bits, while real
// words take 3. The quantizer must carry 3, whereas the selection total stays at the table figure.
TEST(SbcSelQuant, FiveLevelsWithFixedLengthWords) {
    TempDir dir;
    // A single entry of 5 levels, so the allocation has just one step to take. The level count
    // also appears, padded to four digits, in the name of the quantizer table copied next.
    WriteText(dir.File("t_gg100_flc.sqp"), "SQ\n1\n5 2.321928 1.198064e-01\n");
    CopyTable("mlqpw_gg100_0005.sqt", dir, "t_gg100_0005.sqt");
    Subb* s = nullptr;
    ASSERT_EQ(AllocSubb(&s, 8, 8, FLOAT, 1), 0);
    for (int i = 0; i < 64; ++i) s->FloatPlane()[i] = static_cast<float>((i * 37) % 11) - 5;
    const int codmeth[1] = {0};
    MessageRecorder messages;
    SelectionRun run;
    ASSERT_EQ(run.Select(s, codmeth, SBC_FLC, dir.Path(), "t", {"gg100"}, 4.0f), 0);
    const Quant* q = run.q[0];
    ASSERT_EQ(q->n, 5);
    EXPECT_EQ(q->vlc->codeType, FLC);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(q->vlc->VlcCodeLen[i], 3);
    EXPECT_EQ(q->rate, 3.0f);
    // The table describes a unit-variance source, so output levels and thresholds grow with the
    // standard deviation and the distortion with the variance.
    const float sigma = std::sqrt(run.var[0]);
    EXPECT_FLOAT_EQ(q->y[4], 2.25372504f * sigma);
    EXPECT_FLOAT_EQ(q->t[4], 1.54661826f * sigma);
    EXPECT_FLOAT_EQ(q->dist, 1.198064e-01f * run.var[0]);
    EXPECT_FLOAT_EQ(run.rate, 2.321928f);
    EXPECT_NE(SbcReportAlloc(s, run.q.data(), run.var.data()).find("\t  5      3.00 "), std::string::npos);
    // The one table entry is taken; asking for more ends the allocation.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SbcBitAlloc-Too high bitrate or too low distortion specified"});
    FreeSubb(s);
}

// The first case lacks the performance table, the second only the quantizer table, so the failure
// comes at two different stages. Both must return 1, leave every slot null and show one message,
// although all four subbands need the same absent file.
TEST(SbcSelQuant, MissingFilesStopWithNothingMade) {
    TempDir dir;
    CopyTable("mlqpw_gg100_huff.sqp", dir, "mlqpw_gg100_huff.sqp");  // no .sqt beside it
    Subb* s = FourSubbands();
    const int codmeth[4] = {0, 0, 0, 1};
    const struct {
        const char* pdf;
        const char* file;
    } cases[] = {{"gg200", "mlqpw_gg200_huff.sqp"}, {"gg100", ".sqt"}};
    // The second case matches only the extension, because the level count in the full name depends
    // on the allocation.
    for (const auto& c : cases) {
        MessageRecorder messages;
        SelectionRun run;
        EXPECT_EQ(run.Select(s, codmeth, SBC_HUFF, dir.Path(), "mlqpw", {c.pdf, c.pdf, c.pdf, c.pdf}, 1.0f), 1);
        for (Quant* q : run.q) EXPECT_EQ(q, nullptr);
        ASSERT_EQ(messages.Count(), 1u) << c.pdf;
        EXPECT_NE(messages.Last().find(c.file), std::string::npos) << messages.Last();
    }
    FreeSubb(s);
}

TEST(SbcSelQuant, TargetZeroDecodesToTheMean) {
    // Built here and not through FourSubbands because the reconstruction needs the same filter,
    // which that helper releases on return.
    auto filt = MakeQmf({0.5f, 0.5f});
    auto picture = TexturedPicture(32, 32);
    int splits[1] = {1};
    Subb* s = nullptr;
    ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), 1, splits, 0), 0);
    const int codmeth[4] = {0, 1, 1, 0};
    MessageRecorder messages;
    SelectionRun run;
    ASSERT_EQ(run.Select(s, codmeth, SBC_HUFF, kTables, "mlqpw", {"gg100", "gg050", "gg050", "gg200"}, 0.0f), 0);
    EXPECT_EQ(run.rate, 0);
    // With no bits spent, each subband's distortion is its whole variance, and the total is a
    // plain sum without shares.
    EXPECT_FLOAT_EQ(run.dist, run.var[0] + run.var[1] + run.var[2] + run.var[3]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(run.q[k]->n, 1);
    ASSERT_EQ(SbcCodec(&run.rate, &run.dist, run.sbRate.data(), run.sbDist.data(), s, run.q.data(), codmeth,
                       run.coef.data(), 0),
              0);
    EXPECT_EQ(run.rate, 0);
    // One level per subband leaves no detail, so the rebuilt picture must be flat at the mean of
    // subband 0.
    const float mean = s->mean[0];
    LumImage* out = nullptr;
    ASSERT_EQ(SbcReconModHigh(&out, s, filt.get(), 1), 0);
    for (float v : Samples(out)) ASSERT_FLOAT_EQ(v, mean);
    FreeImg(out);
    EXPECT_TRUE(messages.Empty());
}

TEST(SbcCodec, ChannelErrorsNeedFixedLengthWords) {
    const int codmeth[4] = {0, 1, 0, 1};
    const std::vector<const char*> pdf = {"gg100", "gg100", "gg050", "gg050"};
    // The same allocation coded without and with a channel: with
    // variable-length words every subband shows the message and is coded
    // without the channel, so both give the same picture.
    std::vector<std::vector<float>> pictures;
    std::vector<float> rates;
    for (float p : {0.0f, 0.01f}) {
        MessageRecorder messages;
        // A fresh split for each pass, since SbcCodec replaces the samples in the record with
        // decoded ones.
        Subb* s = FourSubbands();
        SelectionRun run;
        ASSERT_EQ(run.Select(s, codmeth, SBC_HUFF, kTables, "mlqpw", pdf, 1.5f), 0);
        ASSERT_EQ(SbcCodec(&run.rate, &run.dist, run.sbRate.data(), run.sbDist.data(), s, run.q.data(), codmeth,
                           run.coef.data(), p),
                  0);
        // The total rate weights each subband by its share of the samples, while the total
        // distortion is an unweighted sum.
        float weighted = 0, summed = 0;
        for (int k = 0; k < 4; ++k) {
            weighted += SbcShare(s, k) * run.sbRate[k];
            summed += run.sbDist[k];
        }
        EXPECT_FLOAT_EQ(run.rate, weighted);
        EXPECT_FLOAT_EQ(run.dist, summed);
        // Guards the comparison after the loop: two passes that spent no bits would agree without
        // proving anything.
        EXPECT_GT(run.rate, 1.0f);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>(p > 0 ? 4 : 0, "SbcCodec-Channel errors can only be used with FLCs"));
        pictures.emplace_back(s->FloatPlane(), s->FloatPlane() + 32 * 32);
        rates.push_back(run.rate);
        FreeSubb(s);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(rates[0], rates[1]);
}

TEST(SbcCodec, UnknownMethodAndWrongRecord) {
    MessageRecorder messages;
    Subb* s = FourSubbands();
    // Selection uses known methods throughout; method 5 appears only in the later coding call, so
    // the quantizers are valid and only the coder can object.
    const int select[4] = {0, 0, 0, 0};
    SelectionRun run;
    ASSERT_EQ(run.Select(s, select, SBC_FLC, kTables, "mlqpw", {"gg100", "gg100", "gg100", "gg100"}, 2.0f), 0);
    // Snapshot taken before coding, to show that the subband with the unknown method keeps its
    // samples while the call still returns 0.
    const std::vector<float> before(s->FloatPlane(), s->FloatPlane() + 32 * 32);
    const int codmeth[4] = {0, 0, 0, 5};
    ASSERT_EQ(SbcCodec(&run.rate, &run.dist, run.sbRate.data(), run.sbDist.data(), s, run.q.data(), codmeth,
                       run.coef.data(), 0),
              0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SbcCodec-Unknown coding method for one of the subbands"});
    EXPECT_EQ(run.sbRate[3], 0);
    EXPECT_EQ(run.sbDist[3], 0);
    // Subband 3 is a 16 x 16 block inside the 32-wide plane, hence the row step of 32 from its
    // offset.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) EXPECT_EQ(s->FloatPlane()[s->subbOffsets[0][3] + i * 32 + j], before[s->subbOffsets[0][3] + i * 32 + j]);

    messages.Clear();
    // Only the tag changes, the buffer still holds floats. Both entry points must refuse on the
    // tag alone, and it is set back before the record is freed.
    s->representation = INTEGER;
    EXPECT_EQ(SbcCodec(&run.rate, &run.dist, run.sbRate.data(), run.sbDist.data(), s, run.q.data(), codmeth,
                       run.coef.data(), 0),
              1);
    EXPECT_EQ(run.Select(s, select, SBC_FLC, kTables, "mlqpw", {"gg100", "gg100", "gg100", "gg100"}, 2.0f), 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"SbcCodec-Only floating Y subband images are supported",
                                                          "SbcGetCodMethPar: Only float-Y subbands supported. Check code"}));
    s->representation = FLOAT;
    FreeSubb(s);
}

}  // namespace
