// The decoder module against ffmpeg on the libx264 sample stream: the
// sequence it saves equals ffmpeg's raw decode byte for byte with a header
// of the stream's size, and the opener's start picture is ffmpeg's first
// picture through the one YUV-to-RGB rule. Streams libx264 makes at test
// time at sizes that are not multiples of 16, in high definition and
// interlaced decode through the module with every view on; streams cropped
// on the left fill the views. A stream that cannot be read to its end
// fails the run and saves nothing; frames decoded with errors are counted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <utility>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "imaging/YUVReader.h"
#include "imaging/YuvPlanes.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264dec/H264DecApply.h"
#include "modules/video/h264dec/H264FirstFrame.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::h264dec;
using ostrel::test::Quote;

TEST(H264DecOracle, SavedSequenceAndStartPictureMatchFfmpeg) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    const std::string programs = OSTREL_H264_PROGRAM_DIR;
    const std::string stream = ostrel::test::SourceDir() + "/data/samples/testsrc.264";
    ostrel::test::TempDir dir;
    const std::string raw = dir.File("ffmpeg.yuv");
    ASSERT_EQ(ostrel::test::FfmpegDecodeTo420(stream, raw).status, 0);
    const std::vector<uint8_t> expected = ostrel::test::ReadBytes(raw);
    constexpr size_t kFrame = 176 * 144 * 3 / 2;
    ASSERT_EQ(expected.size(), 5 * kFrame);

    ostrel::platform::MessageRecorder messages;
    auto paths = [&](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
        return programs + (kind == ostrel::h264::CodecFileKind::Executable ? "/ldecod84" : "/ldecod84.cft");
    };
    ostrel::h264::SetProgramDirForTesting(programs);
    CDib start;
    ASSERT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
    for (int y = 0; y < 144; y += 7)
        for (int x = 0; x < 176; x += 5) {
            const BgrPixel want = YuvToBgr(expected[size_t(y) * 176 + x], expected[176 * 144 + (y / 2) * 88 + x / 2],
                                           expected[176 * 144 * 5 / 4 + (y / 2) * 88 + x / 2]);
            const BgrPixel got = start.GetPixelColor(y, x);
            ASSERT_EQ(got.blue, want.blue) << x << "," << y;
            ASSERT_EQ(got.green, want.green);
            ASSERT_EQ(got.red, want.red);
        }

    H264DecOptions options;
    options.save = true;
    options.outputPath = dir.File("Decoded.yuv");
    options.outputName = "Decoded.yuv";
    H264DecHooks hooks;
    hooks.codecPath = paths;
    const auto run = H264DecApply(start, options, hooks);
    ostrel::h264::SetProgramDirForTesting("");
    EXPECT_TRUE(run.Done()) << *run.report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(ostrel::test::ReadBytes(options.outputPath), expected);
    CYUVReader header;
    ASSERT_EQ(header.ReadYUVHeader(options.outputPath), 0);
    EXPECT_EQ(header.cols, 176);
    EXPECT_EQ(header.rows, 144);
    EXPECT_EQ(header.frames, 5);
}

TEST(H264DecOracle, EveryPictureSizeAndInterlacedStreamsDecodeWithEveryView) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    struct Case {
        int width, height, frames;
        const char* x264;  // ffmpeg's libx264 options
        BitsOverlay overlay;
    };
    const Case cases[] = {
        {1920, 1080, 3, "-preset ultrafast", BitsOverlay::Division},                                // CAVLC
        {350, 286, 8, "-preset veryfast -coder 0 -bf 2 -x264-params b-adapt=0", BitsOverlay::Vectors},  // B frames
        {64, 40, 5, "-preset veryfast", BitsOverlay::Division},                                     // CABAC
        {176, 144, 4, "-preset veryfast -flags +ildct+ilme -x264-params interlaced=1", BitsOverlay::Vectors},  // MBAFF
    };
    const std::string programs = OSTREL_H264_PROGRAM_DIR;
    ostrel::h264::SetProgramDirForTesting(programs);
    auto paths = [&](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
        return programs + (kind == ostrel::h264::CodecFileKind::Executable ? "/ldecod84" : "/ldecod84.cft");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ostrel::test::TempDir dir;
        const std::string stream = dir.File("made.264"), raw = dir.File("ffmpeg.yuv");
        ASSERT_EQ(ostrel::test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" +
                                           std::to_string(c.width) + "x" + std::to_string(c.height) +
                                           ":rate=25 -frames:v " + std::to_string(c.frames) +
                                           " -pix_fmt yuv420p -threads 1 -c:v libx264 " + c.x264 + " -f h264 " +
                                           Quote(stream))
                      .status,
                  0);
        ASSERT_EQ(ostrel::test::FfmpegDecodeTo420(stream, raw).status, 0);

        ostrel::platform::MessageRecorder messages;
        CDib start;
        ASSERT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
        std::array<CDib, 4> pictures;
        for (CDib& p : pictures) p.Copy(start);
        ViewPictures views;
        views.stream = &pictures[0], views.vectors = &pictures[1], views.division = &pictures[2];
        views.bits = &pictures[3];
        H264DecOptions options;
        options.intraShown = options.intraColoured = options.vectorsShown = options.vectorsOverPicture = true;
        options.divisionShown = options.divisionOverPicture = options.bitsShown = options.streamShown = true;
        options.bitsOverlay = c.overlay;
        options.save = true;
        options.outputPath = dir.File("Decoded.yuv");
        options.outputName = "Decoded.yuv";
        H264DecHooks hooks;
        hooks.codecPath = paths;
        hooks.prepareViews = [&] { return views; };
        const auto run = H264DecApply(start, options, hooks);
        EXPECT_TRUE(run.Done()) << *run.report;
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        EXPECT_EQ(run.figures.statistics.frames, c.frames);
        EXPECT_EQ(ostrel::test::ReadBytes(options.outputPath), ostrel::test::ReadBytes(raw));

        // Every frame's macroblock types cover the coded picture, whatever
        // reports them (the analyser, or libavcodec for MBAFF).
        const uint32_t macroblocks = uint32_t((c.width + 15) / 16) * uint32_t((c.height + 15) / 16);
        ostrel::h264::CH264DecoderProcess decoder((programs + "/ldecod84").c_str(), (programs + "/ldecod84.cft").c_str(),
                                                  stream.c_str(), -1, nullptr);
        for (int k = 0;; ++k) {
            EXPECT_EQ(decoder.FindRecord("MBTYPE").GetCount(), macroblocks) << "frame " << k;
            if (!decoder.HasNextFrame()) break;
            decoder.ReadNextFrame();
        }
    }
    ostrel::h264::SetProgramDirForTesting("");
}

// Streams libx264 crops on the left by columns that are no multiple of 64:
// the opener and the saved sequence give the picture the stream declares,
// ffmpeg's exactly cropped decode, and every frame fills the bits view (a
// grey per macroblock from its bits) and, in I pictures, the intra view (a
// mark in every macroblock).
TEST(H264DecOracle, LeftCropsFillTheBitsAndIntraViews) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    struct Case {
        int codedWidth, codedHeight;
        const char* crop;  // left, top, right, bottom
        int width, height;
    };
    const Case cases[] = {{352, 288, "20,18,6,10", 326, 260}, {640, 480, "34,2,12,30", 594, 448}};
    const std::string programs = OSTREL_H264_PROGRAM_DIR;
    ostrel::h264::SetProgramDirForTesting(programs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crop);
        ostrel::test::TempDir dir;
        const std::string stream = dir.File("cropped.264"), raw = dir.File("ffmpeg.yuv");
        ASSERT_EQ(ostrel::test::RunCommand(
                      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(c.codedWidth) + "x" +
                      std::to_string(c.codedHeight) + ":rate=25 -frames:v 6 -pix_fmt yuv420p -threads 1 -c:v libx264 "
                      "-profile:v high -coder 0 -bf 1 -g 4 -x264-params b-adapt=0:crop-rect=" + c.crop + " -f h264 " +
                      Quote(stream)).status, 0);
        ASSERT_EQ(ostrel::test::RunCommand("ffmpeg -nostdin -v error -threads 1 -flags unaligned -y -i " +
                                           Quote(stream) + " -map 0:v:0 -f rawvideo -pix_fmt yuv420p " +
                                           Quote(raw)).status, 0);

        ostrel::platform::MessageRecorder messages;
        CDib start;
        ASSERT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
        ASSERT_EQ(start.GetWidth(), c.width);
        ASSERT_EQ(start.GetHeight(), c.height);
        CDib intra, bits;
        intra.Copy(start), bits.Copy(start);
        H264DecOptions options;
        options.intraShown = options.intraColoured = options.bitsShown = true;
        options.save = true;
        options.outputPath = dir.File("Decoded.yuv");
        options.outputName = "Decoded.yuv";
        H264DecHooks hooks;
        hooks.codecPath = [&](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
            return programs + (kind == ostrel::h264::CodecFileKind::Executable ? "/ldecod84" : "/ldecod84.cft");
        };
        hooks.prepareViews = [&] {
            ViewPictures views;
            views.vectors = &intra, views.bits = &bits;
            return views;
        };
        int frames = 0, intraFrames = 0;
        hooks.showFrame = [&](int display, int, const std::string& type) {
            SCOPED_TRACE(testing::Message() << "display order " << display);
            ++frames;
            std::set<int> greys;
            // Filled rectangles stop a pixel before the right edge.
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x + 1 < c.width; ++x) {
                    const BgrPixel p = bits.GetPixelColor(y, x);
                    ASSERT_TRUE(p.red == p.green && p.green == p.blue) << x << "," << y;
                    greys.insert(p.red);
                }
            EXPECT_GT(greys.size(), 2u);
            if (type != "I") return;
            ++intraFrames;
            for (int my = 0; my + 16 <= c.height; my += 16)
                for (int mx = 0; mx + 16 <= c.width; mx += 16) {
                    bool marked = false;
                    for (int y = my; y < my + 16 && !marked; ++y)
                        for (int x = mx; x < mx + 16 && !marked; ++x) {
                            const BgrPixel p = intra.GetPixelColor(y, x);
                            marked = DibRgb(p.red, p.green, p.blue) == kIntraColour;
                        }
                    EXPECT_TRUE(marked) << "macroblock at " << mx << "," << my;
                }
        };
        const auto run = H264DecApply(start, options, hooks);
        EXPECT_TRUE(run.Done()) << *run.report;
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        EXPECT_EQ(frames, 6);
        EXPECT_EQ(intraFrames, 2);
        EXPECT_EQ(run.report->find("syntax analysis stopped"), std::string::npos) << *run.report;
        EXPECT_EQ(ostrel::test::ReadBytes(options.outputPath), ostrel::test::ReadBytes(raw));
    }
    ostrel::h264::SetProgramDirForTesting("");
}

// A stream that cannot be read to its end (every read of it from the third
// on fails: strace around ldecod84 makes it so): the run fails, its report
// and a message say that and why, the frames decoded before stay shown,
// and the old decoded sequence and its header stay as they were with no
// temporary beside them. The failed read used to end the stream: a run
// that said nothing and replaced them with the frames so far.
TEST(H264DecOracle, AStreamThatCannotBeReadToItsEndFailsTheRunAndSavesNothing) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("strace") &&
                          ostrel::test::RunProgram({"strace", "-o", "/dev/null", "true"}).status == 0,
                      "strace (allowed to trace)");
    const std::string programs = OSTREL_H264_PROGRAM_DIR;
    ostrel::test::TempDir dir;
    const std::vector<uint8_t> sample =
        ostrel::test::ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.264");
    std::vector<uint8_t> bytes;
    for (int copy = 0; copy < 100; ++copy) bytes.insert(bytes.end(), sample.begin(), sample.end());  // 500 frames
    const std::string stream = dir.File("long.264");
    ostrel::test::WriteBytes(stream, bytes);
    const std::string failing = dir.File("failing-ldecod84");
    // The leak checker of a sanitized build cannot work under ptrace.
    ostrel::test::WriteText(failing, "#!/bin/sh\n"
                                     "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                                     "exec strace -o /dev/null -P " +
                                         Quote(std::filesystem::canonical(stream)) +
                                         " -e trace=read -e inject=read:error=EIO:when=3+ " +
                                         Quote(programs + "/ldecod84") + " \"$@\"\n");
    ASSERT_EQ(::chmod(failing.c_str(), 0700), 0);

    ostrel::platform::MessageRecorder messages;
    ostrel::h264::SetProgramDirForTesting(programs);
    CDib start;
    ASSERT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
    H264DecOptions options;
    options.save = true;
    options.outputPath = dir.File("Decoded.yuv");
    options.outputName = "Decoded.yuv";
    ostrel::test::WriteText(options.outputPath, "old sequence");
    ostrel::test::WriteText(dir.File("Decoded.hdr"), "old header");
    H264DecHooks hooks;
    hooks.codecPath = [&](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
        return kind == ostrel::h264::CodecFileKind::Executable ? failing : programs + "/ldecod84.cft";
    };
    int shown = 0;
    hooks.showFrame = [&](int, int, const std::string&) { ++shown; };
    const auto run = H264DecApply(start, options, hooks);
    ostrel::h264::SetProgramDirForTesting("");

    EXPECT_FALSE(run.Done());
    EXPECT_EQ(run.figures.streamReadFailure, "Input/output error");
    const int frames = run.figures.statistics.frames;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 500);
    EXPECT_EQ(shown, frames);
    const std::string said = "The stream long.264 could not be read to its end: Input/output error. The " +
                             std::to_string(frames) +
                             " frames decoded before it are shown; the decoded sequence was not saved (Decoded.yuv "
                             "is left as it was).";
    EXPECT_TRUE(messages.Contains(said)) << messages.Last();
    ASSERT_TRUE(run.report.has_value());
    EXPECT_NE(run.report->find(said), std::string::npos)
        << run.report->substr(run.report->size() - std::min<size_t>(run.report->size(), 600));
    EXPECT_EQ(run.report->find("Decoder Finished !"), std::string::npos);
    EXPECT_TRUE(ostrel::test::ReadText(options.outputPath) == "old sequence") << "the old sequence was replaced";
    EXPECT_TRUE(ostrel::test::ReadText(dir.File("Decoded.hdr")) == "old header") << "the old header was replaced";
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"Decoded.hdr", "Decoded.yuv", "failing-ldecod84", "long.264"}));
}

// Frames that came out of libavcodec with decode errors (parts of them
// concealed) are counted where ldecod84's user sees them, on standard
// error, and so in the module's report; a whole stream says nothing of it.
// ldecod84 used to say nothing, with exit 0. The stream: a main-profile
// one with B frames cut at three eighths of its length. The count is
// ffmpeg's: the "concealing ..." lines of its decoder, the context that
// logs last (its probe of the stream logs before it).
TEST(H264DecOracle, FramesWithDecodeErrorsAreCountedOnlyWhenThereAreAny) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    const std::string programs = OSTREL_H264_PROGRAM_DIR;
    ostrel::test::TempDir dir;
    const std::string whole = dir.File("whole.264"), cut = dir.File("cut.264");
    ASSERT_EQ(ostrel::test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 "
                                       "-frames:v 48 -pix_fmt yuv420p -threads 1 -c:v libx264 -profile:v main "
                                       "-preset veryfast -bf 2 -f h264 " +
                                       Quote(whole))
                  .status,
              0);
    std::vector<uint8_t> bytes = ostrel::test::ReadBytes(whole);
    bytes.resize(bytes.size() * 3 / 8);
    ostrel::test::WriteBytes(cut, bytes);
    const std::string ffmpeg =
        ostrel::test::RunCommand("ffmpeg -nostdin -threads 1 -i " + Quote(cut) + " -f null -").output;
    int concealed = 0;
    std::string decoder;  // "[h264 @ 0x...]"
    for (size_t at = ffmpeg.find("] concealing "); at != std::string::npos; at = ffmpeg.find("] concealing ", at + 1)) {
        const size_t from = ffmpeg.rfind('[', at);
        const std::string context = ffmpeg.substr(from, at + 1 - from);
        concealed = context == decoder ? concealed + 1 : 1;
        decoder = context;
    }
    ASSERT_GT(concealed, 0) << "ffmpeg conceals nothing of the cut stream:\n" << ffmpeg;
    const std::string counted = "ldecod84: decode errors in " +
                                ostrel::platform::CountOf(concealed, "frame", "frames") +
                                " (libavcodec concealed what it could not decode)";

    ostrel::h264::SetProgramDirForTesting(programs);
    for (const auto& [stream, said] : {std::pair{whole, std::string()}, std::pair{cut, counted + "\n"}}) {
        SCOPED_TRACE(stream);
        const std::string config = dir.File("dec.cfg");
        ostrel::test::WriteText(config, "InputFile = " + stream + "\nFramesToDecode = -1\nRefYUVFile = none\n");
        // Its standard error alone.
        const ostrel::test::CommandResult program =
            ostrel::test::RunCommand("{ " + Quote(programs + "/ldecod84") + " " + Quote(config) + " >/dev/null; }");
        EXPECT_EQ(program.status, 0);
        EXPECT_EQ(program.output, said);

        ostrel::platform::MessageRecorder messages;
        CDib start;
        ASSERT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
        H264DecHooks hooks;
        hooks.codecPath = [&](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
            return programs + (kind == ostrel::h264::CodecFileKind::Executable ? "/ldecod84" : "/ldecod84.cft");
        };
        const auto run = H264DecApply(start, {}, hooks);
        ASSERT_TRUE(run.report.has_value());
        EXPECT_TRUE(run.Done()) << *run.report;
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        if (said.empty()) EXPECT_EQ(run.report->find("decode errors"), std::string::npos) << *run.report;
        else EXPECT_NE(run.report->find("\r\n" + counted + "\r\n"), std::string::npos) << *run.report;
    }
    ostrel::h264::SetProgramDirForTesting("");
}
