// lencod84 and ldecod84 run for real through the codec-process layer and
// checked against ffmpeg: its decode, its psnr filter, its macroblock-type
// log and libavcodec's exported motion vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/H264Error.h"
#include "tests/modules/h264/h264_libav_vectors.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::h264;
using ostrel::test::NumberAt;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;

namespace {

// Runs the real encoder and decoder as child processes and compares the records they send with an
// independent reading of the same stream by ffmpeg or libavcodec. Collect drains a process into a
// map keyed by display order, and the helpers turn ffmpeg's raw output, psnr log and exported
// vectors into sequences indexed the same way. The tests read a process's frames first and ask for
// its exit state and log afterwards. Where ffmpeg has no matching value, two runs of ldecod84 are
// held against each other: cropped against whole, or analysed against fallback.
const std::string kProgramDir = OSTREL_H264_PROGRAM_DIR;
// A 4:2:0 frame is the luma plane plus two quarter-size chroma planes: 176 * 144 = 25344, times 3
// / 2 gives 38016 bytes. The size is also 11 by 9 whole macroblocks, 99 in all.
constexpr int kWidth = 176, kHeight = 144, kFrameBytes = kWidth * kHeight * 3 / 2;

// One frame's records, copied out so that they outlive both the next ReadNextFrame and the
// process. The tests read the header by index: 0 is the display order, 1 the picture type (1 for
// B, 2 for I), 3 the quantiser, 6 the bits of the access unit and 7 the number of intra
// macroblocks.
struct Frame {
    std::vector<int32_t> header;
    std::vector<uint8_t> yuv;  // Y, U, V
    std::vector<float> snr;
    // Only the records named in the call to Collect are here, so at() throws for any other name. A
    // record sent with count 0 is present as an empty vector, which is how the tests recognise a
    // frame without analysis.
    std::map<std::string, std::vector<int32_t>> ints;
    std::map<std::string, std::vector<uint8_t>> bytes;
};

// A null buffer becomes an empty vector, so callers can test for empty() without touching the
// process's memory.
std::vector<int32_t> Ints(const DEBuf& r) {
    const int32_t* p = r.GetIntBuffer();
    return p ? std::vector<int32_t>(p, p + r.GetCount()) : std::vector<int32_t>();
}

std::vector<uint8_t> Bytes(const DEBuf& r) {
    const uint8_t* p = r.GetByteBuffer();
    return p ? std::vector<uint8_t>(p, p + r.GetCount()) : std::vector<uint8_t>();
}

// Every frame of a run, keyed by display order.
std::map<int, Frame> Collect(CH264Process& p, const std::vector<std::string>& intRecords = {},
                             const std::vector<std::string>& byteRecords = {}) {
    // The process already holds its first frame when it is handed over, so the loop reads records
    // before it advances. Calling ReadNextFrame first would lose that frame.
    std::map<int, Frame> frames;
    for (;;) {
        Frame f;
        f.header = Ints(p.FindRecord("FRM_HDR"));
        // Appending the planes in this order gives the yuv420p layout of ffmpeg's raw output, so a
        // whole frame can be compared in one pass.
        for (const char* plane : {"Y", "U", "V"}) {
            const DEBuf& r = p.FindRecord(plane);
            f.yuv.insert(f.yuv.end(), r.GetByteBuffer(), r.GetByteBuffer() + r.GetCount());
        }
        // Three values in the order Y, U, V, the same order as a row of FfmpegPsnr.
        const float* snr = p.FindRecord("SNR").GetFloatBuffer();
        f.snr.assign(snr, snr + 3);
        for (const std::string& name : intRecords) f.ints[name] = Ints(p.FindRecord(name));
        for (const std::string& name : byteRecords) f.bytes[name] = Bytes(p.FindRecord(name));
        // Checked before the store, because the assignment below would silently replace the
        // earlier frame. An empty header makes at(0) throw here.
        EXPECT_EQ(frames.count(f.header.at(0)), 0u) << "display order twice";
        // The key is still readable: std::move is only a cast, and the move itself happens in the
        // assignment, after both sides have been evaluated.
        frames[f.header.at(0)] = std::move(f);
        if (!p.HasNextFrame()) break;
        p.ReadNextFrame();
    }
    return frames;
}

// ffmpeg's decode of a stream as 4:2:0 frames; its diagnostics must be empty.
std::vector<uint8_t> FfmpegDecode(const TempDir& dir, const std::string& stream) {
    // The frames lie back to back in display order, so the callers find frame n at n *
    // kFrameBytes.
    const std::string out = dir.File("ffmpeg.yuv");
    const auto r = ostrel::test::FfmpegDecodeTo420(stream, out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "") << "ffmpeg had something to say about " << stream;
    return ReadBytes(out);
}

// Per-frame Y, U, V PSNR of ffmpeg's psnr filter between a stream and a raw sequence.
std::vector<std::vector<double>> FfmpegPsnr(const TempDir& dir, const std::string& stream, const std::string& raw) {
    // Run in the folder: the filter names its file without the folder's path,
    // which the filter syntax could not take as it stands.
    const auto r = ostrel::test::RunProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", stream, "-f", "rawvideo", "-s",
         std::to_string(kWidth) + "x" + std::to_string(kHeight), "-pix_fmt", "yuv420p", "-i", raw, "-lavfi",
         "[0:v:0]settb=1/25,setpts=N[a];[1]settb=1/25,setpts=N[b];[a][b]psnr=stats_file=psnr.log", "-f", "null", "-"},
        dir.Path());
    // The filter graph gives both inputs the timestamps 0, 1, 2 and so on at 1/25 second, so
    // frames are paired by position and not by the times the stream carries. The raw file must
    // therefore hold the frames in display order, with none extra.
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<double>> rows;
    const std::vector<uint8_t> text = ReadBytes(dir.File("psnr.log"));
    std::istringstream in(std::string(text.begin(), text.end()));
    // A plane identical to its reference is logged as "inf", which this pattern does not match.
    // Such a line yields no row, and the callers' check on the number of rows then stops the test
    // before rows and frames are paired wrongly.
    static const std::regex psnr(R"(psnr_y:([0-9.]+) psnr_u:([0-9.]+) psnr_v:([0-9.]+))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, psnr)) rows.push_back({NumberAt(m[1].str()), NumberAt(m[2].str()), NumberAt(m[3].str())});
    }
    return rows;
}

// Points the codec layer at the built programs for the length of one test. The temporary folder
// belongs to the test, so the helpers can use fixed file names such as psnr.log.
class H264Oracle : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
        SetProgramDirForTesting(kProgramDir);
        source_ = ostrel::test::SourceDir() + "/data/samples/testsrc.yuv";
    }
    void TearDown() override { SetProgramDirForTesting(""); }
    std::string Program(const char* name) const { return kProgramDir + "/" + name; }
    TempDir dir_;
    std::string source_;
};

TEST_F(H264Oracle, EncoderReconstructionTypesAndSnrMatchFfmpeg) {
    struct Case {
        int intraPeriod, bFrames, frameSkip, symbolMode;
    };
    const std::vector<uint8_t> source = ReadBytes(source_);
    // The sample must hold exactly ten frames, because the frame counts and input positions below
    // are worked out from that number.
    ASSERT_EQ(source.size(), size_t(10 * kFrameBytes));
    // The cases differ in every setting at once: an intra picture every second or third anchor or
    // only at the start, none to two B pictures, input steps of two, one and four frames, and both
    // symbol modes.
    for (const Case c : {Case{2, 1, 1, 1}, Case{3, 0, 0, 0}, Case{0, 2, 3, 1}}) {
        SCOPED_TRACE(testing::Message() << "intra period " << c.intraPeriod << ", B frames " << c.bFrames
                                        << ", skip " << c.frameSkip << ", symbol mode " << c.symbolMode);
        H264EncoderParams params;
        params.inputFile = source_;
        params.outputFile = dir_.File("enc.264");
        params.sourceWidth = kWidth, params.sourceHeight = kHeight;
        params.framesToBeEncoded = (10 - 1) / (c.frameSkip + 1) + 1;
        params.intraPeriod = c.intraPeriod, params.numberBFrames = c.bFrames, params.frameSkip = c.frameSkip;
        params.symbolMode = c.symbolMode, params.qpFirstFrame = 24, params.qpRemainingFrame = 28;
        params.qpBPicture = 31;
        std::map<int, Frame> frames;
        std::string log;
        {
            // The braces end the encoder process before ffmpeg opens the file it wrote. Frames and
            // log are declared outside because they are needed afterwards.
            CH264EncoderProcess enc(Program("lencod84").c_str(), Program("lencod84.cft").c_str(), &params);
            frames = Collect(enc);
            EXPECT_EQ(enc.ExitFailure(), "");
            enc.GetLog(log, true);
        }
        // The expectations below are computed from the parameters, so they hold only if the
        // encoder applied each of them.
        EXPECT_EQ(log.find("not honoured"), std::string::npos) << log;
        // The P and I pictures frameSkip + 1 input frames apart, the B
        // pictures spread over the frames between them: their input frames in
        // display order, for ffmpeg's psnr filter.
        const int period = c.frameSkip + 1;
        // With frameSkip 3 and two B pictures the period is 4: the B pictures after input 0 take
        // inputs 4 / 3 = 1 and 8 / 3 = 2. inputFrames becomes 0, 1, 2, 4, 5, 6, 8 and anchors
        // becomes 0, 3, 6.
        std::vector<int> inputFrames, anchors;  // anchors: display orders of P and I pictures
        for (int k = 0; k < params.framesToBeEncoded; ++k) {
            // The first picture has no anchor before it, so k > 0 keeps it from getting B
            // pictures.
            for (int b = 1; k > 0 && b <= c.bFrames; ++b)
                inputFrames.push_back((k - 1) * period + b * period / (c.bFrames + 1));
            // Taken before the anchor's own input frame is pushed, so the size is the index that
            // frame is about to get, which is its display order.
            anchors.push_back(int(inputFrames.size()));
            inputFrames.push_back(k * period);
        }
        ASSERT_EQ(frames.size(), inputFrames.size());
        std::vector<uint8_t> coded;
        for (int frame : inputFrames) {
            // Picks the coded input frames out of the source, so that the reference file has one
            // frame for each picture in the stream and the psnr filter pairs them correctly.
            const auto* at = source.data() + size_t(frame) * kFrameBytes;
            coded.insert(coded.end(), at, at + kFrameBytes);
        }
        ostrel::test::WriteBytes(dir_.File("coded.yuv"), coded);
        const std::vector<uint8_t> decoded = FfmpegDecode(dir_, params.outputFile);
        const auto psnr = FfmpegPsnr(dir_, params.outputFile, dir_.File("coded.yuv"));
        ASSERT_EQ(decoded.size(), frames.size() * kFrameBytes);
        ASSERT_EQ(psnr.size(), frames.size());
        int bPictures = 0;
        for (const auto& [display, f] : frames) {
            SCOPED_TRACE(testing::Message() << "display order " << display);
            ASSERT_EQ(f.header.size(), 8u);
            // No tolerance: H.264 decoding is exact integer arithmetic, so the encoder's
            // reconstruction and a decoder's output must agree in every byte. A single difference
            // would spread through the pictures predicted from it.
            EXPECT_TRUE(std::equal(f.yuv.begin(), f.yuv.end(), decoded.begin() + size_t(display) * kFrameBytes));
            // The log rounds to two decimals, so the values can only be compared that closely.
            for (int p = 0; p < 3; ++p) EXPECT_NEAR(f.snr[p], psnr[display][p], 0.01);
            const int type = f.header[1];
            // The intra period counts P and I pictures.
            const auto anchor = std::find(anchors.begin(), anchors.end(), display);
            // For a B picture the search finds nothing and k equals anchors.size(). That value is
            // harmless because intraDue tests for a found anchor first.
            const int k = int(anchor - anchors.begin());
            EXPECT_EQ(type == 1, anchor == anchors.end());
            const bool intraDue = anchor != anchors.end() && (c.intraPeriod > 0 ? k % c.intraPeriod == 0 : k == 0);
            EXPECT_EQ(type == 2, intraDue);
            EXPECT_EQ(f.header[3], type == 2 ? 24 : type == 1 ? 31 : 28);
            EXPECT_GT(f.header[6], 0);
            if (type == 2) {
                EXPECT_EQ(f.header[7], (kWidth / 16) * (kHeight / 16));
            }
            bPictures += type == 1;
            if (c.bFrames == 0) {
                // Without B pictures nothing is reordered, so this field must equal the display
                // order.
                EXPECT_EQ(f.header[2], display);
            }
        }
        EXPECT_EQ(bPictures > 0, c.bFrames > 0);
    }
}

// Macroblock codes from libavcodec's debug drawing (kind, partition).
int MbCode(char kind, char partition) {
    // The order of the tests matters: the kinds below are settled by their letter alone, and the
    // partition mark is looked at only for what is left.
    if (kind == 'P') return 14;
    if (kind == 'i') return 9;
    if (kind == 'I' || kind == 'A') return 10;
    // These five letters share code 0 whatever their partition mark says.
    if (std::strchr("dDSgG", kind)) return 0;
    // The codes for predicted macroblocks: 8 for four parts, 2 for a horizontal split, 3 for a
    // vertical split and 1 for a whole macroblock. They match the values ldecod84 sends in MBTYPE.
    return partition == '+' ? 8 : partition == '-' ? 2 : partition == '|' ? 3 : 1;
}

// The histogram of the last `frames` grids of ffmpeg's "-debug mb_type"
// log (ffmpeg's stream probe decodes and logs a few frames first).
std::map<int, int> FfmpegMbTypeHistogram(const std::string& stream, size_t frames) {
    // One thread keeps the grids of different frames from being mixed in the log.
    const auto r = RunCommand("ffmpeg -nostdin -threads 1 -debug mb_type -i " + Quote(stream) + " -f null -");
    std::vector<std::map<int, int>> grids;
    std::istringstream in(r.output);
    bool grid = false;
    // Matches a log line made up entirely of cells three characters wide. The first character is
    // the kind, the second the partition mark, and the third is accepted but not used.
    static const std::regex row(R"(^\[h264 @ [^\]]*\] ((?:[PAiIdDgGS><X][+\-|? ][= ])+)$)");
    for (std::string line; std::getline(in, line);) {
        if (line.find("New frame, type:") != std::string::npos) {
            // A grid is added for each header line even if no rows follow, so the count of grids
            // is the count of frames decoded.
            grid = true;
            grids.emplace_back();
            continue;
        }
        std::smatch m;
        if (grid && std::regex_match(line, m, row)) {
            const std::string cells = m[1];
            // Steps cell by cell through the row; the bound makes sure a full cell is left before
            // its first two characters are read.
            for (size_t i = 0; i + 3 <= cells.size(); i += 3) ++grids.back()[MbCode(cells[i], cells[i + 1])];
        } else {
            // The first line that is not a row closes the grid, so a later line that happens to
            // look like one is not counted until the next header.
            grid = false;
        }
    }
    EXPECT_GE(grids.size(), frames);
    std::map<int, int> histogram;
    // Skips the frames logged by the stream probe: with 14 grids and 12 frames the sum starts at
    // grid 2. If there are too few grids it starts at 0, because the unsigned difference would
    // wrap around.
    for (size_t g = grids.size() >= frames ? grids.size() - frames : 0; g < grids.size(); ++g)
        for (const auto& [code, count] : grids[g]) histogram[code] += count;
    return histogram;
}

// libavcodec's exported vectors per output frame: (list, 4x4 block x, y) -> (x, y) in quarter pixels.
std::vector<std::map<std::tuple<int, int, int>, std::pair<int, int>>> ExportedVectors(const std::string& stream) {
    std::vector<std::map<std::tuple<int, int, int>, std::pair<int, int>>> frames;
    h264test::ForEachFrameVectors(stream, [&](const AVMotionVector* mv, size_t count) {
        // An entry is added even for a frame without vectors, so the position in the result stays
        // the display order.
        auto& vectors = frames.emplace_back();
        // libavcodec gives the centre of the predicted block, so the key names one 4x4 block
        // inside it: a 16x16 macroblock at the origin has its centre at (8, 8) and is stored under
        // block (2, 2). Multiplying by 4 before dividing by motion_scale gives quarter pixels
        // without losing fractions.
        for (size_t i = 0; i < count; ++i)
            vectors[{mv[i].source > 0 ? 1 : 0, mv[i].dst_x / 4, mv[i].dst_y / 4}] = {
                mv[i].motion_x * 4 / mv[i].motion_scale, mv[i].motion_y * 4 / mv[i].motion_scale};
    });
    return frames;
}

TEST_F(H264Oracle, DecoderPicturesTypesAndVectorsMatchLibavcodec) {
    struct Fixture {
        const char* name;
        const char* options;
        bool analysed;  // read by ldecod84's own syntax analyser
    };
    // This sequence is the source of both streams as well as the reference for the SNR, in the
    // decoder and in ffmpeg's filter alike.
    const std::string raw = dir_.File("src.yuv");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 12 "
                         "-pix_fmt yuv420p -threads 1 -f rawvideo " + Quote(raw)).status, 0);
    const std::vector<std::string> records = {"MBTYPE", "B8PDIR", "MV0X", "MV0Y", "MV1X", "MV1Y",
                                              "B8MODE", "I16MODE", "IMODE", "MBBITCOUNT"};
    for (const Fixture fx : {Fixture{"baseline", "-profile:v baseline -g 5", true},
                             Fixture{"main", "-profile:v main -bf 2 -g 8 -refs 2", true}}) {
        SCOPED_TRACE(fx.name);
        const std::string stream = dir_.File(std::string(fx.name) + ".264");
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f rawvideo -s 176x144 -pix_fmt yuv420p -i " + Quote(raw) +
                             " -threads 1 -c:v libx264 " + fx.options + " -f h264 " + Quote(stream)).status, 0);
        std::map<int, Frame> frames;
        std::string decoderLog;
        {
            // A frame count of -1 asks for the whole stream. The last argument names the reference
            // that the SNR record is computed against; nullptr leaves it out.
            CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), -1,
                                    raw.c_str());
            // The sequence header is ready as soon as the process object exists, before any frame
            // is collected.
            EXPECT_EQ(dec.SequenceHeader().GetIntItem(0), kWidth);
            EXPECT_EQ(dec.SequenceHeader().GetIntItem(1), kHeight);
            frames = Collect(dec, records);
            EXPECT_EQ(dec.ExitFailure(), "");
            dec.GetLog(decoderLog, true);
        }
        // Frames the analyser does not read keep its records at count 0, said once.
        const size_t said = decoderLog.find("the syntax analyser does not read CABAC");
        EXPECT_EQ(said != std::string::npos, !fx.analysed) << decoderLog;
        if (said != std::string::npos) {
            // The search starts behind the first hit, so it finds only a repetition of the
            // message.
            EXPECT_EQ(decoderLog.find("the syntax analyser does not read", said + 1), std::string::npos);
        }
        EXPECT_EQ(decoderLog.find("syntax analysis stopped"), std::string::npos) << decoderLog;
        const std::vector<uint8_t> decoded = FfmpegDecode(dir_, stream);
        const auto psnr = FfmpegPsnr(dir_, stream, raw);
        const auto vectors = ExportedVectors(stream);
        ASSERT_EQ(frames.size(), 12u);
        ASSERT_EQ(decoded.size(), 12u * kFrameBytes);
        ASSERT_EQ(vectors.size(), 12u);
        std::map<int, int> histogram;
        int movingVectors = 0;
        // For 176x144 there are 99 macroblocks and 44 blocks of 4x4 in a row. The vector and IMODE
        // records cover the picture row by row, 44 * 36 = 1584 values; B8PDIR and B8MODE have four
        // values for each macroblock, 396 in all.
        const int mbs = (kWidth / 16) * (kHeight / 16), w4 = kWidth / 4;
        for (const auto& [display, f] : frames) {
            SCOPED_TRACE(testing::Message() << "display order " << display);
            EXPECT_TRUE(std::equal(f.yuv.begin(), f.yuv.end(), decoded.begin() + size_t(display) * kFrameBytes));
            for (int p = 0; p < 3; ++p) EXPECT_NEAR(f.snr[p], psnr[display][p], 0.01);
            ASSERT_EQ(f.ints.at("MBTYPE").size(), size_t(mbs));
            ASSERT_EQ(f.ints.at("B8PDIR").size(), size_t(4 * mbs));
            if (fx.analysed) {
                EXPECT_EQ(f.ints.at("B8MODE").size(), size_t(4 * mbs));
                EXPECT_EQ(f.ints.at("I16MODE").size(), size_t(mbs));
                EXPECT_EQ(f.ints.at("MBBITCOUNT").size(), size_t(mbs));
                EXPECT_EQ(f.ints.at("IMODE").size(), size_t(w4 * (kHeight / 4)));
            } else {
                for (const char* none : {"B8MODE", "I16MODE", "IMODE", "MBBITCOUNT"}) EXPECT_TRUE(f.ints.at(none).empty());
            }
            int intra = 0;
            for (int t : f.ints.at("MBTYPE")) {
                ++histogram[t];
                // The three codes that MbCode gives to intra kinds; their number must agree with
                // the header's own count.
                intra += t == 9 || t == 10 || t == 14;
            }
            EXPECT_EQ(f.header[7], intra);
            if (f.header[1] == 2) {
                EXPECT_EQ(intra, mbs);
            }
            // Only the block under each exported vector is looked up. One block is enough for a
            // partition, since its blocks share one vector.
            for (const auto& [at, mv] : vectors[display]) {
                const auto [list, bx, by] = at;
                // Row by row over the picture: block (2, 2) is at 2 * 44 + 2 = 90.
                const size_t b = size_t(by) * w4 + bx;
                EXPECT_EQ(f.ints.at(list ? "MV1X" : "MV0X").at(b), mv.first);
                EXPECT_EQ(f.ints.at(list ? "MV1Y" : "MV0Y").at(b), mv.second);
                // Counts vectors that are not zero, so the check after the loop can show that the
                // comparison was not merely zeros against zeros.
                movingVectors += mv.first != 0 || mv.second != 0;
            }
        }
        // Compared as a total over the stream, because ffmpeg logs the grids in decoding order
        // while the frames here are keyed by display order.
        EXPECT_EQ(histogram, FfmpegMbTypeHistogram(stream, frames.size()));
        EXPECT_GT(movingVectors, 20);
        // The stream with B pictures must contain at least one direct, skipped or four-part
        // macroblock, or those codes would go untested.
        if (std::string(fx.name) == "main") {
            EXPECT_GT(histogram[0] + histogram[8], 0);
        }

        // One frame asked for: one frame delivered, and a clean end.
        CH264DecoderProcess first(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), 1,
                                  nullptr);
        // With a limit of one, the frame is ready without a call to ReadNextFrame, and stopping
        // early must not count as a failure of the process.
        EXPECT_EQ(first.FindRecord("FRM_HDR").GetIntItem(0), 0);
        EXPECT_FALSE(first.HasNextFrame());
        EXPECT_EQ(first.ExitFailure(), "");
        std::string log;
        first.GetLog(log, true);
        EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    }
}

// A w x h window from (x0, y0) of a plane `stride` values wide.
template <typename T>
std::vector<T> Cut(const std::vector<T>& plane, int stride, int x0, int y0, int w, int h) {
    // The window must lie inside the plane, since nothing is clipped. With a stride of 4, a 2 x 1
    // window from (1, 1) takes the values at 5 and 6. The offset is widened before the
    // multiplication, so a large plane cannot overflow an int.
    std::vector<T> out;
    for (int y = y0; y < y0 + h; ++y) {
        const auto row = plane.begin() + ptrdiff_t(y) * stride + x0;
        out.insert(out.end(), row, row + w);
    }
    return out;
}

// libx264 streams cropped on the left by columns that are no multiple of
// 64, which libavcodec's aligned cropping would keep: ldecod84 gives the
// picture the stream declares, equal to ffmpeg's exactly cropped decode,
// and its records on every frame. The same stream with its cropping taken
// out (ffmpeg's h264_metadata; the slices are untouched) decodes to the
// whole coded frame: the cropped run's pictures and records are windows of
// that run's, the records from the macroblock that holds the picture's
// top-left pixel, the residual to the pixel.
TEST_F(H264Oracle, DecoderRecordsEveryFrameAtAnyCrop) {
    struct Case {
        int width, height;  // coded
        int left, top, right, bottom;
        const char* options;  // ffmpeg's libx264 options
        const char* params;   // libx264's own, before the crop
        bool analysed;
    };
    // The crop values are all even, so they halve exactly for chroma. The left ones, 20 and 34,
    // also fall inside a macroblock, which separates the start of the picture from the start of
    // its records.
    const Case cases[] = {
        {352, 288, 20, 18, 6, 10, "-profile:v high -coder 0 -bf 2 -refs 2", "b-adapt=0:", true},
        {640, 480, 34, 2, 12, 30, "-profile:v baseline -refs 2", "", true},
        {352, 288, 20, 18, 6, 10, "-profile:v main -bf 2", "", true},  // CABAC
    };
    const std::vector<std::string> ints = {"MBTYPE", "B8MODE", "I16MODE", "B8PDIR", "IMODE",
                                           "MBBITCOUNT", "MV0X", "MV0Y", "MV1X", "MV1Y"};
    const std::vector<std::string> diffs = {"Y_DIFF", "U_DIFF", "V_DIFF"};
    constexpr int kFrames = 8;
    for (const Case& c : cases) {
        const std::string crop = std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                                 std::to_string(c.right) + "," + std::to_string(c.bottom);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cropped by " + crop);
        const std::string stream = dir_.File("cropped.264"), whole = dir_.File("whole.264");
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ":rate=25 -frames:v " + std::to_string(kFrames) +
                             " -pix_fmt yuv420p -threads 1 -c:v libx264 " + c.options + " -x264-params " + c.params +
                             "crop-rect=" + crop + " -f h264 " + Quote(stream)).status, 0);
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(stream) +
                             " -c copy -bsf:v h264_metadata=crop_left=0:crop_right=0:crop_top=0:crop_bottom=0 -f h264 " +
                             Quote(whole)).status, 0);
        // The first case leaves 352 - 20 - 6 = 326 by 288 - 18 - 10 = 260 pixels.
        const int w = c.width - c.left - c.right, h = c.height - c.top - c.bottom;
        // Runs one decode to its end and checks the declared size on the way, so the cropped
        // stream and the whole one pass through the same checks.
        auto decode = [&](const std::string& path, int width, int height, std::string* log) {
            CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), path.c_str(), -1,
                                    nullptr);
            EXPECT_EQ(dec.SequenceHeader().GetIntItem(0), width);
            EXPECT_EQ(dec.SequenceHeader().GetIntItem(1), height);
            std::map<int, Frame> frames = Collect(dec, ints, diffs);
            EXPECT_EQ(dec.ExitFailure(), "");
            dec.GetLog(*log, true);
            return frames;
        };
        std::string log, wholeLog;
        const auto frames = decode(stream, w, h, &log), wholeFrames = decode(whole, c.width, c.height, &wholeLog);
        EXPECT_EQ(log.find("syntax analysis stopped"), std::string::npos) << log;
        // The message must appear exactly when the case is marked as not analysed.
        EXPECT_EQ(log.find("does not read") == std::string::npos, c.analysed) << log;

        const std::string exact = dir_.File("exact.yuv");
        // The unaligned flag makes libavcodec crop to the exact column, so its output can serve as
        // the reference here.
        const auto r = RunCommand("ffmpeg -nostdin -v error -threads 1 -flags unaligned -y -i " + Quote(stream) +
                                  " -map 0:v:0 -f rawvideo -pix_fmt yuv420p " + Quote(exact));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<uint8_t> decoded = ReadBytes(exact);
        const size_t frameBytes = size_t(w) * h * 3 / 2;
        ASSERT_EQ(frames.size(), size_t(kFrames));
        ASSERT_EQ(wholeFrames.size(), size_t(kFrames));
        ASSERT_EQ(decoded.size(), kFrames * frameBytes);

        // Records start at the macroblock that holds the top-left pixel, and their extent follows
        // from the picture's size rounded up. For the first case that is column 20 / 16 = 1, row
        // 18 / 16 = 1 and 21 by 17 macroblocks.
        const int mbw = (w + 15) / 16, mbh = (h + 15) / 16, mx0 = c.left / 16, my0 = c.top / 16;
        const int codedMbw = c.width / 16;
        for (const auto& [display, f] : frames) {
            SCOPED_TRACE(testing::Message() << "display order " << display);
            const Frame& all = wholeFrames.at(display);
            ASSERT_EQ(f.yuv.size(), frameBytes);
            EXPECT_TRUE(std::equal(f.yuv.begin(), f.yuv.end(), decoded.begin() + ptrdiff_t(display * frameBytes)));
            const size_t lumaAll = size_t(c.width) * c.height, chromaAll = lumaAll / 4;
            ASSERT_EQ(all.yuv.size(), lumaAll + 2 * chromaAll);
            const std::vector<uint8_t> y(all.yuv.begin(), all.yuv.begin() + ptrdiff_t(lumaAll));
            const std::vector<uint8_t> u(all.yuv.begin() + ptrdiff_t(lumaAll), all.yuv.begin() + ptrdiff_t(lumaAll + chromaAll));
            const std::vector<uint8_t> v(all.yuv.begin() + ptrdiff_t(lumaAll + chromaAll), all.yuv.end());
            // The picture is cut to the pixel, unlike the macroblock records below; chroma uses
            // half of each offset and size.
            std::vector<uint8_t> cut = Cut(y, c.width, c.left, c.top, w, h);
            for (const auto* chroma : {&u, &v}) {
                const auto part = Cut(*chroma, c.width / 2, c.left / 2, c.top / 2, w / 2, h / 2);
                cut.insert(cut.end(), part.begin(), part.end());
            }
            EXPECT_TRUE(cut == f.yuv) << "the picture is not the whole frame's window";

            for (const std::string& name : ints) {
                SCOPED_TRACE(name);
                // The three layouts are one value for a macroblock, four values side by side for a
                // macroblock, and one value for each 4x4 block in picture order.
                const bool perMacroblock = name == "MBTYPE" || name == "I16MODE" || name == "MBBITCOUNT";
                const bool per8x8 = name == "B8MODE" || name == "B8PDIR";
                // These records can also be filled from what libavcodec exports, so they must be
                // present even when the analyser does not read the stream.
                const bool fromLibavcodec = name == "MBTYPE" || name == "B8PDIR" || name.rfind("MV", 0) == 0;
                const std::vector<int32_t>&got = f.ints.at(name), &plane = all.ints.at(name);
                EXPECT_EQ(got.empty(), !c.analysed && !fromLibavcodec);
                // Without analysis the whole run has no plane to cut from, so the cropped run must
                // have none either.
                if (plane.empty()) {
                    EXPECT_TRUE(got.empty());
                    continue;
                }
                // A row holds 22 values for a 352-pixel width when there is one for each
                // macroblock, and 88 otherwise. The 8x8 records keep a macroblock's four values
                // together, so they have height / 16 rows; the 4x4 records have height / 4.
                const int stride = perMacroblock ? codedMbw : 4 * codedMbw;
                ASSERT_EQ(plane.size(), size_t(stride) * (perMacroblock || per8x8 ? c.height / 16 : c.height / 4));
                // The window's units follow the layout: the 8x8 records scale only the horizontal
                // values by four, the 4x4 records scale both directions.
                if (perMacroblock) EXPECT_EQ(got, Cut(plane, stride, mx0, my0, mbw, mbh));
                else if (per8x8) EXPECT_EQ(got, Cut(plane, stride, 4 * mx0, my0, 4 * mbw, mbh));
                else EXPECT_EQ(got, Cut(plane, stride, 4 * mx0, 4 * my0, 4 * mbw, 4 * mbh));
            }
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE(diffs[size_t(p)]);
                const std::vector<uint8_t>&got = f.bytes.at(diffs[size_t(p)]), &plane = all.bytes.at(diffs[size_t(p)]);
                EXPECT_EQ(got.empty(), !c.analysed);
                if (plane.empty()) {
                    EXPECT_TRUE(got.empty());
                    continue;
                }
                // The residual has one value for each pixel, so its window starts at the crop
                // offset itself, halved for the two chroma planes.
                const int s = p ? 2 : 1;
                ASSERT_EQ(plane.size(), lumaAll / size_t(s * s));
                EXPECT_TRUE(got == Cut(plane, c.width / s, c.left / s, c.top / s, w / s, h / s));
            }
        }
    }
}

// lencod84's UVLC (CAVLC) stream through ldecod84: every frame gets the
// analyser's records; a stream with damaged slices gets count-0 records
// for the damaged frames, one log line each, and goes on decoding.
TEST_F(H264Oracle, DecoderAnalysesEncoderUvlcStreamsAndSurvivesDamage) {
    H264EncoderParams params;
    params.inputFile = source_;
    params.outputFile = dir_.File("uvlc.264");
    params.sourceWidth = kWidth, params.sourceHeight = kHeight;
    params.framesToBeEncoded = 5;  // and a B picture between each two: 9 frames
    params.intraPeriod = 3, params.numberBFrames = 1, params.frameSkip = 1, params.symbolMode = 0;
    params.qpFirstFrame = 24, params.qpRemainingFrame = 28, params.qpBPicture = 31;
    {
        CH264EncoderProcess enc(Program("lencod84").c_str(), Program("lencod84.cft").c_str(), &params);
        // The frames are not needed here; reading them to the end lets the encoder finish the
        // stream before its exit state is asked for.
        Collect(enc);
        EXPECT_EQ(enc.ExitFailure(), "");
    }
    const std::vector<std::string> records = {"MBTYPE", "B8MODE", "I16MODE", "IMODE", "MBBITCOUNT", "B8PDIR"};
    const int mbs = (kWidth / 16) * (kHeight / 16);
    // Shared by the intact and the damaged stream, so even with damage the decoder has to end
    // without a failure.
    auto decode = [&](const std::string& stream, std::string* log) {
        CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), -1,
                                nullptr);
        std::map<int, Frame> frames = Collect(dec, records);
        EXPECT_EQ(dec.ExitFailure(), "");
        dec.GetLog(*log, true);
        return frames;
    };
    std::string log;
    const auto frames = decode(params.outputFile, &log);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(log.find("syntax analysis stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("does not read"), std::string::npos) << log;
    int bPictures = 0;
    for (const auto& [display, f] : frames) {
        SCOPED_TRACE(testing::Message() << "display order " << display);
        ASSERT_EQ(f.ints.at("MBBITCOUNT").size(), size_t(mbs));
        int64_t bits = 0;
        for (int b : f.ints.at("MBBITCOUNT")) bits += b;
        EXPECT_GT(bits, 0);
        EXPECT_LT(bits, f.header[6]);  // the access unit's bits hold headers too
        EXPECT_EQ(f.ints.at("B8MODE").size(), size_t(4 * mbs));
        bPictures += f.header[1] == 1;
    }
    EXPECT_GT(bPictures, 0);

    // Seeded byte flips in the second half of the stream: damaged frames fall back, nothing crashes.
    std::vector<uint8_t> bytes = ReadBytes(params.outputFile);
    // A fixed seed gives the same damage on each run. The arithmetic is unsigned, so its overflow
    // wraps in a defined way.
    unsigned seed = 7;
    for (int k = 0; k < 6; ++k) {
        seed = seed * 1103515245u + 12345u;
        // The offset falls in the second half of the file, which leaves the parameter sets and the
        // first pictures intact, so some frames can still be analysed.
        const size_t at = bytes.size() / 2 + (seed >> 8) % (bytes.size() / 2);
        // The mask is between 1 and 255 and never 0, so each flip really changes its byte.
        bytes[at] ^= uint8_t(1 + (seed >> 4) % 255);
    }
    const std::string damaged = dir_.File("damaged.264");
    ostrel::test::WriteBytes(damaged, bytes);
    std::string damagedLog;
    const auto damagedFrames = decode(damaged, &damagedLog);
    ASSERT_FALSE(damagedFrames.empty());
    int fallback = 0;
    for (const auto& [display, f] : damagedFrames) {
        // An empty MBBITCOUNT marks a frame the analyser gave up on, as only the analyser fills
        // that record.
        fallback += f.ints.at("MBBITCOUNT").empty();
        // Fallback frames after analysed ones still get libavcodec's macroblock types.
        EXPECT_EQ(f.ints.at("MBTYPE").size(), size_t(mbs)) << "display order " << display;
        EXPECT_EQ(f.ints.at("B8PDIR").size(), size_t(4 * mbs)) << "display order " << display;
    }
    // Both kinds of frame must occur: with no fallback the damage tested nothing, and with only
    // fallback the recovery is not shown.
    EXPECT_GT(fallback, 0);
    EXPECT_LT(fallback, int(damagedFrames.size()));
    size_t lines = 0;
    // Moving one character past each hit keeps find from returning the same one again.
    for (size_t at = 0; (at = damagedLog.find("syntax analysis stopped", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, size_t(fallback)) << damagedLog;
}

// ffmpeg's decode of a stream as 8-bit 4:2:0, every frame it shows (none
// repeated or dropped for a frame rate).
std::vector<uint8_t> FfmpegEveryFrame(const TempDir& dir, const std::string& stream) {
    // The frame size is left as the stream has it, so callers divide by their own frame size.
    // Passthrough matters because a repeated or dropped frame would shift the later ones against
    // their display order.
    const std::string out = dir.File("every.yuv");
    const auto r = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -vsync passthrough -i " + Quote(stream) +
                              " -f rawvideo -pix_fmt yuv420p " + Quote(out));
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadBytes(out);
}

// libx264's 4:4:4 (from RGB frames), 4:2:2 and 10-bit streams: every frame
// comes out as 8-bit 4:2:0, luma within 1 of ffmpeg's conversion, with
// libavcodec's records and the SNR against a reference; one line names the
// stream's format (ldecod84 stopped at the first frame with "only 8-bit
// 4:2:0 streams are decoded").
TEST_F(H264Oracle, DecoderConvertsOtherChromaFormatsAndDepthsTo420) {
    constexpr int kFrames = 5;
    // PNG files hold RGB, so libx264 given no pixel format encodes them as 4:4:4, which is the
    // first case below.
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v " +
                         std::to_string(kFrames) + " " + Quote(dir_.File("frame%03d.png"))).status, 0);
    struct Case {
        const char* options;
        const char* format;  // as the log names it
    };
    const int mbs = (kWidth / 16) * (kHeight / 16);
    for (const Case c : {Case{"", "4:4:4, 8 bits"}, Case{"-pix_fmt yuv422p", "4:2:2, 8 bits"},
                         Case{"-pix_fmt yuv420p10le", "4:2:0, 10 bits"}}) {
        SCOPED_TRACE(c.format);
        const std::string stream = dir_.File("other.264");
        ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(dir_.File("frame%03d.png")) +
                             " -threads 1 -c:v libx264 -bf 2 " + c.options + " -f h264 " + Quote(stream)).status, 0);
        const std::vector<uint8_t> expected = FfmpegEveryFrame(dir_, stream);
        ASSERT_EQ(expected.size(), size_t(kFrames) * kFrameBytes);
        const std::string reference = dir_.File("reference.yuv");
        // ffmpeg's own conversion becomes the decoder's SNR reference, so the SNR record measures
        // the difference between the two conversions.
        ostrel::test::WriteBytes(reference, expected);
        std::map<int, Frame> frames;
        std::string log;
        {
            CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), -1,
                                    reference.c_str());
            frames = Collect(dec, {"MBTYPE", "B8PDIR", "MV0X"});
            EXPECT_EQ(dec.ExitFailure(), "");
            dec.GetLog(log, true);
        }
        const std::string said = "ldecod84: the stream's pictures are " + std::string(c.format) +
                                 ": each is converted to 8-bit 4:2:0, and its records are libavcodec's";
        const size_t at = log.find(said);
        EXPECT_NE(at, std::string::npos) << log;
        // Searching behind the first message shows that it is not repeated for later frames.
        EXPECT_EQ(log.find("converted to 8-bit", at + said.size()), std::string::npos) << "said once";
        ASSERT_EQ(frames.size(), size_t(kFrames)) << log;
        for (const auto& [display, f] : frames) {
            SCOPED_TRACE(testing::Message() << "display order " << display);
            ASSERT_EQ(f.yuv.size(), size_t(kFrameBytes));
            const uint8_t* want = expected.data() + size_t(display) * kFrameBytes;
            int worst = 0;
            // The samples are promoted to int before the subtraction, so a negative difference
            // does not wrap. Only luma is compared value by value; chroma is covered by the
            // frame's size alone.
            for (int i = 0; i < kWidth * kHeight; ++i) worst = std::max(worst, std::abs(f.yuv[i] - want[i]));
            EXPECT_LE(worst, 1);
            // If no sample is off by more than 1, the mean squared error is at most 1 and the PSNR
            // at least 10 * log10(255 * 255), about 48.13 dB.
            EXPECT_GT(f.snr[0], 48.0f);  // luma within 1 of the reference
            EXPECT_EQ(f.ints.at("MBTYPE").size(), size_t(mbs));
            EXPECT_EQ(f.ints.at("B8PDIR").size(), size_t(4 * mbs));
            EXPECT_EQ(f.ints.at("MV0X").size(), size_t(16 * mbs));
        }
    }
}

// Another encoder's stream: two IDR pictures with the same frame_num and
// picture order count, then B pictures. libavcodec guessed its reordering
// delay from the first pictures and dropped every B picture as too late:
// "2 frames decoded" and exit 0. Every frame ffmpeg shows comes out.
TEST_F(H264Oracle, DecoderSendsEveryFrameOfAStreamWithRepeatedIdrPictures) {
    const std::string stream = ostrel::test::SourceDir() + "/tests/modules/h264/data/whisper_640x320_cavlc_b.264";
    constexpr int kW = 640, kH = 320, kBytes = kW * kH * 3 / 2;
    // ffmpeg's output decides how many frames the stream shows; the decoder must deliver the same
    // nine.
    const std::vector<uint8_t> expected = FfmpegEveryFrame(dir_, stream);
    ASSERT_EQ(expected.size(), size_t(9) * kBytes);
    std::map<int, Frame> frames;
    std::string log;
    {
        CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), -1,
                                nullptr);
        frames = Collect(dec);
        EXPECT_EQ(dec.ExitFailure(), "");
        dec.GetLog(log, true);
    }
    EXPECT_NE(log.find("ldecod84: 9 frames decoded"), std::string::npos) << log;
    EXPECT_EQ(log.find("left out"), std::string::npos) << log;
    ASSERT_EQ(frames.size(), 9u);
    for (const auto& [display, f] : frames) {
        SCOPED_TRACE(testing::Message() << "display order " << display);
        // Stops the test before a display order beyond the reference could be used as an offset
        // into it.
        ASSERT_LT(display, 9);
        EXPECT_TRUE(f.yuv.size() == size_t(kBytes) &&
                    std::equal(f.yuv.begin(), f.yuv.end(), expected.begin() + size_t(display) * kBytes));
    }
}

// A frame taken from libavcodec (here every frame: the analyser switched
// off) gets its 8x8 blocks' prediction directions from the vectors
// libavcodec exports. It exports both lists for every partition of a
// macroblock that uses both somewhere, the list a partition does not use
// as a zero vector, and B8PDIR said "both lists" for all of them. On a
// CAVLC B stream read both ways, every block whose lists all move (and
// every block of an unpartitioned or skipped macroblock) has the
// analyser's exact direction; a block with a list that does not move
// cannot be told apart from one that does not use it.
TEST_F(H264Oracle, FallbackDirectionsAreTheAnalysersWhereTheVectorsTell) {
    const std::string raw = dir_.File("src.yuv");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 12 "
                         "-pix_fmt yuv420p -threads 1 -f rawvideo " + Quote(raw)).status, 0);
    const std::string stream = dir_.File("b.264");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f rawvideo -s 176x144 -pix_fmt yuv420p -i " + Quote(raw) +
                         " -threads 1 -c:v libx264 -profile:v main -coder 0 -bf 3 -b_strategy 0 -g 12 -refs 2 "
                         "-f h264 " + Quote(stream)).status, 0);
    const std::vector<std::string> records = {"MBTYPE", "B8PDIR", "MV0X", "MV0Y", "MV1X", "MV1Y"};
    auto decode = [&](bool analysed) {
        // The child inherits the environment when it is started, so the variable is set before the
        // process is created. It is removed again below so that later decoders run with the
        // analyser.
        if (!analysed) setenv("LDECOD84_NO_ANALYSIS", "1", 1);
        std::map<int, Frame> frames;
        {
            CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), -1,
                                    nullptr);
            frames = Collect(dec, records);
            EXPECT_EQ(dec.ExitFailure(), "");
        }
        unsetenv("LDECOD84_NO_ANALYSIS");
        return frames;
    };
    // The same stream is decoded twice, and the analyser's result is taken as the exact one.
    const auto exact = decode(true), fallback = decode(false);
    ASSERT_EQ(exact.size(), 12u);
    ASSERT_EQ(fallback.size(), 12u);
    const int mbw = kWidth / 16, w4 = kWidth / 4;
    int compared = 0, singleInBoth = 0;
    for (const auto& [display, e] : exact) {
        if (e.header[1] != 1) continue;  // B pictures
        SCOPED_TRACE(testing::Message() << "display order " << display);
        const Frame& f = fallback.at(display);
        const std::vector<int32_t>& dir = e.ints.at("B8PDIR");
        ASSERT_EQ(f.ints.at("B8PDIR").size(), dir.size());
        // Four consecutive entries belong to one macroblock: b / 4 is the macroblock and b % 4 the
        // 8x8 block in it.
        for (size_t b = 0; b < dir.size(); ++b) {
            const int mb = int(b / 4), type = e.ints.at("MBTYPE")[size_t(mb)];
            // The codes of macroblocks split into two or four parts; in the others one direction
            // holds for the whole macroblock.
            const bool partitioned = type == 2 || type == 3 || type == 8;
            // Whether each list the block uses has a nonzero vector over it.
            bool moves[2] = {false, false};
            // The block's top-left corner in 4x4 units. Entry 7 is block 3 of macroblock 1: x0 = 4
            // + 2 = 6 and y0 = 0 + 2 = 2.
            const int x0 = (mb % mbw) * 4 + int(b % 2) * 2, y0 = (mb / mbw) * 4 + int(b % 4 / 2) * 2;
            for (int y = y0; y < y0 + 2; ++y)
                for (int x = x0; x < x0 + 2; ++x)
                    for (int list = 0; list < 2; ++list) {
                        const size_t at = size_t(y * w4 + x);
                        moves[list] |= e.ints.at(list ? "MV1X" : "MV0X")[at] != 0 ||
                                       e.ints.at(list ? "MV1Y" : "MV0Y")[at] != 0;
                    }
            // A direction can be told when the block has none (a negative value), when its
            // macroblock is not split, or when each list it uses moves. A split block that uses
            // both lists, with list 1 at zero throughout, is left out of the comparison.
            const bool told = dir[b] < 0 || !partitioned || (dir[b] == 0 && moves[0]) ||
                              (dir[b] == 1 && moves[1]) || (dir[b] == 2 && moves[0] && moves[1]);
            if (!told) continue;
            ++compared;
            // Counts the blocks of split macroblocks that use a single list, where the unused list
            // could be mistaken for a used one.
            singleInBoth += partitioned && (dir[b] == 0 || dir[b] == 1);
            EXPECT_EQ(f.ints.at("B8PDIR")[b], dir[b]) << "block " << b % 4 << " of macroblock " << mb << ", type " << type;
        }
    }
    // These minimums keep the test from passing because nearly every block was skipped as
    // undecidable.
    EXPECT_GT(compared, 500);
    EXPECT_GT(singleInBoth, 20);  // the blocks the fault hit
}

// A stream whose picture size changes ends the run after the frames before
// it, the change named in the last line, with status 1.
TEST_F(H264Oracle, DecoderEndsWhereThePictureSizeChanges) {
    const std::string first = dir_.File("first.264"), second = dir_.File("second.264");
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 3 "
                         "-threads 1 -c:v libx264 -bf 2 -f h264 " + Quote(first)).status, 0);
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x128:rate=25 -frames:v 2 "
                         "-threads 1 -c:v libx264 -f h264 " + Quote(second)).status, 0);
    std::vector<uint8_t> both = ReadBytes(first);
    const std::vector<uint8_t> tail = ReadBytes(second);
    // Streams with start codes can be joined end to end: the second simply begins with its own
    // parameter sets and an IDR picture.
    both.insert(both.end(), tail.begin(), tail.end());
    const std::string stream = dir_.File("both.264");
    ostrel::test::WriteBytes(stream, both);
    std::string log;
    std::map<int, Frame> frames;
    {
        CH264DecoderProcess dec(Program("ldecod84").c_str(), Program("ldecod84.cft").c_str(), stream.c_str(), -1,
                                nullptr);
        frames = Collect(dec);
        dec.GetLog(log, true);
        // Only the presence of a failure is checked here; its cause is read from the log below.
        EXPECT_NE(dec.ExitFailure(), "");
    }
    // The first part has B pictures, so the decoder may still be holding frames back when the size
    // changes. They have to come out before it ends.
    EXPECT_EQ(frames.size(), 3u);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
    // The leading line break requires the message to begin its own line. With trailing line ends
    // removed above, the comparison takes just the tail of the log, and std::min keeps the start
    // from wrapping when the log is shorter than the message.
    const std::string last = "\nldecod84: the picture size changes inside the stream";
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), last.size())), last) << log;
}

}  // namespace
