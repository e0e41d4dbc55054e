// The decoder module and ldecod84 on CABAC streams: the encoder module's
// default output (CABAC) fills the bits, block-division and intra views from
// the analyser's records, "Bits Per Frame" being the sum of MBBITCOUNT (the
// slice data); and in a cut and a damaged CABAC stream the pictures the
// analyser cannot read whole say so, the others keep their records, and the
// pixels stay libavcodec's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <regex>
#include <set>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/programs/analyser/H264Analyser.h"
#include "modules/video/h264dec/H264DecApply.h"
#include "modules/video/h264dec/H264FirstFrame.h"
#include "modules/video/h264dec/H264Views.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::h264dec;
using ostrel::test::Quote;

namespace {

const std::string kPrograms = OSTREL_H264_PROGRAM_DIR;

std::string CodecPath(ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
    return kPrograms + (kind == ostrel::h264::CodecFileKind::Executable ? "/ldecod84" : "/ldecod84.cft");
}

// The "Bits Per Frame" of each frame text of a report, in display order.
std::vector<int64_t> ReportedBits(const std::string& report) {
    static const std::regex bits("Bits Per Frame\t=\t([0-9]+) \\[bits\\]");
    std::vector<int64_t> out;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), bits); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoll((*it)[1].str()));
    return out;
}

// The analyser's pictures of a stream in display order.
std::vector<h264an::PictureRecords> Analyse(const std::string& stream) {
    const std::vector<uint8_t> bytes = ostrel::test::ReadBytes(stream);
    h264an::Analyser analyser;
    auto pictures = analyser.Feed(bytes.data(), bytes.size());
    std::stable_sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
        return a.idrEpoch != b.idrEpoch ? a.idrEpoch < b.idrEpoch : a.poc < b.poc;
    });
    return pictures;
}

}  // namespace

// lencod84 with the encoder module's defaults (CABAC) codes testsrc.yuv as
// I, B, B, P; the module decodes it with the bits, block-division and intra
// views on. Every frame's bits view holds several greys, the I frame's
// intra view marks every macroblock, the P and B frames' block division
// draws over the picture, and each "Bits Per Frame" is the frame's slice
// data as the analyser measures it, never the header's guess.
TEST(H264DecCabac, EncoderDefaultsFillTheBitsDivisionAndIntraViews) {
    ostrel::test::TempDir dir;
    ostrel::h264::H264EncoderParams p;
    ASSERT_EQ(p.symbolMode, 1) << "the encoder module's default is CABAC";
    p.inputFile = ostrel::test::SourceDir() + "/data/samples/testsrc.yuv";
    p.outputFile = dir.File("testsrc.264");
    p.sourceWidth = 176, p.sourceHeight = 144;
    p.framesToBeEncoded = 2;
    p.frameSkip = p.numberBFrames = 2, p.intraPeriod = 0;
    {
        ostrel::h264::CH264EncoderProcess enc((kPrograms + "/lencod84").c_str(), (kPrograms + "/lencod84.cft").c_str(),
                                              &p);
        while (enc.HasNextFrame()) enc.ReadNextFrame();
        ASSERT_EQ(enc.ExitFailure(), "");
    }
    const auto pictures = Analyse(p.outputFile);
    ASSERT_EQ(pictures.size(), 4u);

    ostrel::platform::MessageRecorder messages;
    ostrel::h264::SetProgramDirForTesting(kPrograms);
    CDib start;
    ASSERT_EQ(PrepareDibforH264File(&start, p.outputFile, {}), 1);
    std::array<CDib, 4> views;  // stream, intra (drawn on the vectors view), division, bits
    for (CDib& v : views) v.Copy(start);
    H264DecOptions options;
    options.intraShown = options.intraColoured = options.streamShown = true;
    options.divisionShown = options.divisionOverPicture = options.bitsShown = true;
    H264DecHooks hooks;
    hooks.codecPath = CodecPath;
    hooks.prepareViews = [&] {
        ViewPictures v;
        v.stream = &views[0], v.vectors = &views[1], v.division = &views[2], v.bits = &views[3];
        return v;
    };
    std::vector<std::string> types;
    hooks.showFrame = [&](int display, int, const std::string& type) {
        SCOPED_TRACE(testing::Message() << "display order " << display << " (" << type << ")");
        types.push_back(type);
        std::set<int> greys;
        for (int y = 0; y < 144; ++y)
            for (int x = 0; x + 1 < 176; ++x) greys.insert(views[3].GetPixelColor(y, x).red);
        EXPECT_GT(greys.size(), 2u);
        if (type == "I") {
            for (int my = 0; my < 144; my += 16)
                for (int mx = 0; mx < 176; mx += 16) {
                    bool marked = false;
                    for (int y = my; y < my + 16 && !marked; ++y)
                        for (int x = mx; x < mx + 16 && !marked; ++x) {
                            const BgrPixel c = views[1].GetPixelColor(y, x);
                            marked = DibRgb(c.red, c.green, c.blue) == kIntraColour;
                        }
                    EXPECT_TRUE(marked) << "macroblock at " << mx << "," << my;
                }
            return;
        }
        int drawn = 0;
        for (int y = 0; y < 144; ++y)
            for (int x = 0; x < 176; ++x) {
                const BgrPixel a = views[0].GetPixelColor(y, x), b = views[2].GetPixelColor(y, x);
                drawn += a.red != b.red || a.green != b.green || a.blue != b.blue;
            }
        EXPECT_GT(drawn, 100) << "no block division over the picture";
    };
    const auto run = H264DecApply(start, options, hooks);
    ostrel::h264::SetProgramDirForTesting("");
    ASSERT_TRUE(run.report.has_value());
    EXPECT_TRUE(run.Done()) << *run.report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(types, (std::vector<std::string>{"I", "B", "B", "P"}));
    EXPECT_EQ(run.report->find("does not read"), std::string::npos) << *run.report;
    EXPECT_EQ(run.report->find("syntax analysis stopped"), std::string::npos) << *run.report;
    const std::vector<int64_t> reported = ReportedBits(*run.report);
    ASSERT_EQ(reported.size(), pictures.size()) << *run.report;
    for (size_t n = 0; n < pictures.size(); ++n) {
        ASSERT_TRUE(pictures[n].valid) << pictures[n].error;
        const int64_t data = std::accumulate(pictures[n].sliceDataBits.begin(), pictures[n].sliceDataBits.end(),
                                             int64_t(0));
        EXPECT_GT(data, 0);
        EXPECT_EQ(reported[n], data) << "display order " << n;
    }
}

// A CABAC stream with B frames whose one P picture lost the second half of
// its slice, and the same stream cut at five eighths of its bytes. ldecod84
// sends each frame libavcodec's pixels (ffmpeg's decode of the same bytes);
// the damaged picture, and those whose direct prediction needs its motion,
// say why their analysis stopped and send the analyser's records at count
// 0; every other frame keeps them whole.
TEST(H264DecCabac, CutAndDamagedStreamsKeepTheRecordsOfTheirIntactPictures) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    ostrel::test::TempDir dir;
    const std::string whole = dir.File("whole.264");
    ASSERT_EQ(ostrel::test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
                                       "-frames:v 24 -pix_fmt yuv420p -threads 1 -c:v libx264 -profile:v main "
                                       "-bf 2 -g 12 -x264-params b-adapt=0 -f h264 " +
                                       Quote(whole))
                  .status,
              0);
    const std::vector<uint8_t> bytes = ostrel::test::ReadBytes(whole);
    // The slices (NAL types 1 and 5) by their payload's start and end.
    std::vector<std::pair<size_t, size_t>> slices;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            if (!slices.empty() && slices.back().second == 0) slices.back().second = i;
            const int type = bytes[i + 3] & 0x1f;
            if (type == 1 || type == 5) slices.push_back({i + 3, 0});
        }
    if (!slices.empty() && slices.back().second == 0) slices.back().second = bytes.size();
    ASSERT_EQ(slices.size(), 24u);
    // The fourth slice in stream order is the first P picture after the I
    // picture's two B pictures' reference: I P B B P ...
    const auto [from, to] = slices[4];
    ASSERT_EQ(bytes[from] & 0x60, 0x40) << "not a reference picture";
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + ptrdiff_t((from + to) / 2));
    damaged.insert(damaged.end(), bytes.begin() + ptrdiff_t(to), bytes.end());
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() * 5 / 8));

    const uint32_t mbs = 11 * 9;
    for (const auto& [name, stream] : {std::pair{"damaged", damaged}, std::pair{"cut", cut}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(std::string(name) + ".264"), raw = dir.File(std::string(name) + ".yuv");
        ostrel::test::WriteBytes(path, stream);
        ASSERT_EQ(ostrel::test::FfmpegDecodeTo420(path, raw).status, 0);
        const std::vector<uint8_t> expected = ostrel::test::ReadBytes(raw);
        constexpr size_t kFrameBytes = 176 * 144 * 3 / 2;
        ostrel::h264::CH264DecoderProcess dec((kPrograms + "/ldecod84").c_str(), (kPrograms + "/ldecod84.cft").c_str(),
                                              path.c_str(), -1, nullptr);
        int frames = 0, whole = 0, stopped = 0;
        for (;; ++frames) {
            SCOPED_TRACE(testing::Message() << "frame " << frames);
            const auto& y = dec.FindRecord("Y");
            ASSERT_LE((size_t(frames) + 1) * kFrameBytes, expected.size());
            ASSERT_EQ(y.GetCount(), 176u * 144u);
            EXPECT_TRUE(std::equal(expected.begin() + ptrdiff_t(size_t(frames) * kFrameBytes),
                                   expected.begin() + ptrdiff_t(size_t(frames) * kFrameBytes + 176 * 144),
                                   y.GetByteBuffer()));
            EXPECT_EQ(dec.FindRecord("MBTYPE").GetCount(), mbs);
            const uint32_t bits = dec.FindRecord("MBBITCOUNT").GetCount();
            const uint32_t diff = dec.FindRecord("Y_DIFF").GetCount();
            EXPECT_TRUE(bits == mbs || bits == 0);
            EXPECT_EQ(diff == 0, bits == 0);
            (bits ? whole : stopped) += 1;
            if (!dec.HasNextFrame()) break;
            dec.ReadNextFrame();
        }
        ++frames;
        EXPECT_EQ(size_t(frames) * kFrameBytes, expected.size());
        EXPECT_EQ(dec.ExitFailure(), "");
        std::string log;
        dec.GetLog(log, true);
        size_t said = 0;
        for (size_t at = log.find("syntax analysis stopped"); at != std::string::npos;
             at = log.find("syntax analysis stopped", at + 1))
            ++said;
        EXPECT_EQ(said, size_t(stopped)) << log;
        EXPECT_GE(stopped, 1) << log;
        EXPECT_GE(whole, frames / 2) << log;
        EXPECT_EQ(log.find("does not read"), std::string::npos) << log;
    }
}
