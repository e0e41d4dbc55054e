// The headless encoder against ffmpeg/ffprobe over the module's settings:
// ffmpeg decodes every stream silently with its strict checks and as many
// frames as the source; its decode matches our reconstruction (both inverse
// DCTs are IEEE 1180 accurate, so >= 50 dB rather than bit-exact); its psnr
// filter agrees with the PSNR we report; ffprobe reads the picture types,
// profile and level, bit rate and field order we set. Our own decoder (the
// same inverse DCT) reproduces the reconstruction byte for byte.
//
// Two ffmpeg habits shape the strict decode: its parser puts the sequence
// end code into the last picture's packet and both fields of a frame into
// one packet, and its +bitstream check then reads what follows the last
// slice as garbage; and its error-resilience count of macroblocks decoded
// treats a slice of a field picture as covering two frame rows, so that
// +explode fails field pictures of some sizes for no fault in the stream.
// The strict decode therefore gets the stream without its closing code, and
// field-coded streams are checked with +crccheck+buffer only (the decode
// still has to be silent and match our reconstruction).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageRecorder.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::test::NumberAt;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;

namespace {

constexpr int kFrames = 14;

struct Row {
    const char* name;
    int cols, rows;
    const char* options;  // encoder options
    bool mpeg2, interlaced, fields, bottomFirst;
    int N, M;
    double mbit;
};

const Row kRows[] = {
    {"mpeg1 I only 0.128", 176, 144, "--gop 'I only' --rate 0.128", false, false, false, false, 1, 1, 0.128},
    {"mpeg1 IBB 0.384", 176, 144, "--gop IBB --rate 0.384 --motion 5", false, false, false, false, 3, 3, 0.384},
    {"mpeg1 I 11(P) 0.768 CIF", 352, 288, "--gop 'I 11(P)' --rate 0.768 --motion 31", false, false, false, false, 12, 1,
     0.768},
    {"mpeg1 IPP 1.15 180x144", 180, 144, "--gop IPP --rate 1.15 --motion 1", false, false, false, false, 3, 1, 1.15},
    {"mpeg1 IBBPBB 2.0", 176, 144, "--gop IBBPBB --rate 2.0 --motion 20", false, false, false, false, 6, 3, 2.0},
    {"mpeg1 IBB3(PBB) 3.0 CIF", 352, 288, "--rate 3.0", false, false, false, false, 12, 3, 3.0},
    {"mpeg2 IBB3(PBB) 5.0 CIF", 352, 288, "--mpeg2 --rate 5.0", true, false, false, false, 12, 3, 5.0},
    {"mpeg2 IPP 8.0 180x144", 180, 144, "--mpeg2 --gop IPP --rate 8.0 --motion 10", true, false, false, false, 3, 1,
     8.0},
    {"mpeg2 interlaced IBB3(PBB) 1.15 CIF", 352, 288, "--mpeg2 --interlaced --frame-dct 000", true, true, false, false,
     12, 3, 1.15},
    {"mpeg2 interlaced bottom first IBBPBB 2.0", 176, 144, "--mpeg2 --interlaced --bottom-first --gop IBBPBB --rate 2.0",
     true, true, false, true, 6, 3, 2.0},
    {"mpeg2 interlaced I 11(P) frame-DCT PB", 176, 144, "--mpeg2 --interlaced --gop 'I 11(P)' --frame-dct 011 --rate 0.768",
     true, true, false, false, 12, 1, 0.768},
    {"mpeg2 interlaced IPP dual prime", 176, 144, "--mpeg2 --interlaced --gop IPP --frame-dct 000 --rate 1.15", true,
     true, false, false, 3, 1, 1.15},
    {"mpeg2 fields IBB3(PBB) 1.15 CIF", 352, 288, "--mpeg2 --interlaced --field-pictures", true, true, true, false, 12,
     3, 1.15},
    {"mpeg2 fields bottom first IPP 3.0", 176, 144,
     "--mpeg2 --interlaced --field-pictures --bottom-first --gop IPP --rate 3.0", true, true, true, true, 3, 1, 3.0},
    {"mpeg2 fields IBB 0.384 180x144", 180, 144, "--mpeg2 --interlaced --field-pictures --gop IBB --rate 0.384", true,
     true, true, false, 3, 3, 0.384},
};

// Picture types in display order for the encoder's group structure.
std::string ExpectedTypes(int frames, int N, int M) {
    std::string types(frames, '?');
    for (int i = 0; i < frames; ++i) {
        const int f0 = std::max(0, N * ((i + (M - 1)) / N) - (M - 1));
        if (i == 0 || (i - 1) % M == 0) {
            const int f = std::min(i == 0 ? 0 : i + M - 1, frames - 1);
            types[f] = i == f0 ? 'I' : 'P';
        } else {
            types[i - 1] = 'B';
        }
    }
    return types;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sq = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sq += d * d;
    }
    return sq == 0 ? 99.0 : 10.0 * std::log10(65025.0 / (sq / n));
}

std::string Probe(const std::string& entries, const std::string& path) {
    return RunCommand("ffprobe -v error -select_streams v " + entries + " -of default=nw=1 " + Quote(path)).output;
}

class MpegEncoderOracle : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffprobe"), "ffprobe");
    }
    // The ffmpeg test picture as a raw sequence with its header.
    std::string Source(int cols, int rows, int frames, bool interlaced) {
        const std::string key = std::to_string(cols) + "x" + std::to_string(rows) + "_" + std::to_string(frames);
        const std::string path = dir_.File("src" + key + (interlaced ? "i" : "p") + ".yuv");
        if (ReadBytes(path).empty()) {
            const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(cols) +
                                      "x" + std::to_string(rows) + ":rate=25 -frames:v " + std::to_string(frames) +
                                      " -pix_fmt yuv420p -threads 1 -f rawvideo " + Quote(path));
            EXPECT_EQ(r.status, 0) << r.output;
            std::string hdr = path.substr(0, path.size() - 4) + ".hdr";
            ostrel::test::WriteText(hdr, ostrel::test::YuvHeaderText(rows, cols, interlaced ? 0 : 1, 2, frames));
        }
        return path;
    }
    std::string Encoder() const { return ostrel::test::BinaryDir() + "/tools/mpegencode/ostrel_mpeg_encode"; }
    std::string Decoder() const { return ostrel::test::BinaryDir() + "/tools/mpegdecode/ostrel_mpeg_decode"; }
    TempDir dir_;
};

TEST_F(MpegEncoderOracle, SettingsRows) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string src = Source(row.cols, row.rows, kFrames, row.interlaced);
        const std::string stream = dir_.File(row.mpeg2 ? "out.m2v" : "out.m1v");
        const std::string recon = dir_.File("recon.yuv");
        const auto enc = RunCommand(Quote(Encoder()) + " " + row.options + " --recon " + Quote(recon) + " " + Quote(src) + " " +
                                    Quote(stream));
        ASSERT_EQ(enc.status, 0) << enc.output;
        std::map<int, double> ourPsnr;
        double ourAverage = 0;
        {
            std::istringstream lines(enc.output);
            for (std::string line; std::getline(lines, line);) {
                int n;
                const size_t y = line.find(" Y PSNR ");
                if (std::sscanf(line.c_str(), "frame %d Y PSNR", &n) == 1 && y != std::string::npos)
                    ourPsnr[n] = NumberAt(line, y + 8);
                if (line.rfind("average Y PSNR ", 0) == 0) ourAverage = NumberAt(line, 15);
            }
        }
        EXPECT_EQ(ourPsnr.size(), static_cast<size_t>(kFrames)) << enc.output;

        // Strict decode, silent, every frame.
        std::vector<uint8_t> bytes = ReadBytes(stream);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
        bytes.erase(bytes.end() - 4, bytes.end());
        const std::string open = dir_.File(row.mpeg2 ? "open.m2v" : "open.m1v");
        ostrel::test::WriteBytes(open, bytes);
        const std::string flags = row.fields ? "+crccheck+buffer" : "+crccheck+bitstream+buffer+explode";
        const std::string decoded = dir_.File("ffmpeg.yuv");
        const auto dec = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -err_detect " + flags + " -i " + Quote(open) +
                                    " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + Quote(decoded));
        EXPECT_EQ(dec.status, 0);
        EXPECT_EQ(dec.output, "");
        const auto whole = RunCommand("ffmpeg -nostdin -v error -threads 1 -i " + Quote(stream) + " -f null -");
        EXPECT_EQ(whole.output, "");

        const std::vector<uint8_t> ours = ReadBytes(recon);
        const std::vector<uint8_t> theirs = ReadBytes(decoded);
        const size_t frameBytes = static_cast<size_t>(row.cols) * row.rows * 3 / 2;
        ASSERT_EQ(ours.size(), frameBytes * kFrames);
        ASSERT_EQ(theirs.size(), ours.size());
        for (int f = 0; f < kFrames; ++f)
            EXPECT_GE(Psnr(ours.data() + f * frameBytes, theirs.data() + f * frameBytes,
                           static_cast<size_t>(row.cols) * row.rows),
                      50.0)
                << "frame " << f + 1;

        // Our decoder: the same inverse DCT, the same pictures.
        const std::string ourDecode = dir_.File("ours.yuv");
        const auto od = RunCommand(Quote(Decoder()) + " " + Quote(stream) + " " + Quote(ourDecode));
        EXPECT_EQ(od.status, 0) << od.output;
        EXPECT_TRUE(ReadBytes(ourDecode) == ours);

        // ffmpeg's PSNR of its decode against the source, per frame and on average.
        // Run in the folder: the filter names its file without the folder's
        // path, which the filter syntax could not take as it stands.
        const auto psnr = ostrel::test::RunProgram(
            {"ffmpeg", "-nostdin", "-v", "info", "-threads", "1", "-i", stream, "-f", "rawvideo", "-pix_fmt", "yuv420p",
             "-s", std::to_string(row.cols) + "x" + std::to_string(row.rows), "-i", src, "-lavfi",
             "[0:v:0]settb=1/25,setpts=N[a];[1:v]settb=1/25,setpts=N[b];[a][b]psnr=stats_file=psnr.txt", "-f", "null",
             "-"},
            dir_.Path());
        const size_t line = psnr.output.find("Parsed_psnr");
        const size_t at = psnr.output.find(" y:", line);
        ASSERT_NE(line, std::string::npos) << psnr.output;
        ASSERT_NE(at, std::string::npos) << psnr.output;
        EXPECT_NEAR(NumberAt(psnr.output, at + 3), ourAverage, 0.1) << psnr.output;
        {
            const std::vector<uint8_t> stats = ReadBytes(dir_.File("psnr.txt"));
            std::istringstream lines(std::string(stats.begin(), stats.end()));
            int checked = 0;
            for (std::string line; std::getline(lines, line);) {
                int n = 0;
                const size_t y = line.find("psnr_y:");
                if (std::sscanf(line.c_str(), "n:%d", &n) != 1 || y == std::string::npos) continue;
                const double theirsY = NumberAt(line, y + 7);
                if (ourPsnr.count(n) && theirsY < 90) {
                    // Above 50 dB the coding error is as small as the inverse
                    // DCTs' difference (mse about 0.01), which then shows.
                    EXPECT_NEAR(theirsY, ourPsnr[n], ourPsnr[n] < 50 ? 0.1 : 0.3) << "frame " << n;
                    ++checked;
                }
            }
            EXPECT_EQ(checked, kFrames);
        }

        // What ffprobe reads.
        std::string types;
        for (char c : Probe("-show_entries frame=pict_type", stream))
            if (c == 'I' || c == 'P' || c == 'B') types += c;
        EXPECT_EQ(types, ExpectedTypes(kFrames, row.N, row.M));
        const long rate = std::lround(std::ceil(row.mbit * 1e6 / 400) * 400);
        if (row.mpeg2) {
            const std::string stream_ = Probe("-show_entries stream=profile,level,field_order", stream);
            EXPECT_NE(stream_.find("profile=Main"), std::string::npos) << stream_;
            EXPECT_NE(stream_.find("level=8"), std::string::npos) << stream_;
            const std::string side = RunCommand("ffprobe -v error -show_streams " + Quote(stream)).output;
            EXPECT_NE(side.find("max_bitrate=" + std::to_string(rate)), std::string::npos) << side;
            if (!row.interlaced) {
                EXPECT_NE(stream_.find("field_order=progressive"), std::string::npos) << stream_;
            } else if (!row.fields) {
                EXPECT_NE(stream_.find(row.bottomFirst ? "field_order=bb" : "field_order=tt"), std::string::npos)
                    << stream_;
            } else {
                // Field pictures: the order of the fields, as each frame reports it.
                const std::string frames = Probe("-show_entries frame=top_field_first -read_intervals %+#2", stream);
                EXPECT_NE(frames.find(row.bottomFirst ? "top_field_first=0" : "top_field_first=1"), std::string::npos)
                    << frames;
            }
        } else {
            const std::string s = Probe("-show_entries stream=bit_rate", stream);
            EXPECT_NE(s.find("bit_rate=" + std::to_string(rate)), std::string::npos) << s;
        }
    }
}

TEST_F(MpegEncoderOracle, TallPicturesUseTheSliceExtension) {
    const std::string src = Source(64, 2848, 3, false);
    const std::string stream = dir_.File("tall.m2v");
    const std::string recon = dir_.File("tall.yuv");
    const auto enc = RunCommand(Quote(Encoder()) + " --mpeg2 --gop IPP --recon " + Quote(recon) + " " + Quote(src) + " " +
                                Quote(stream) + " 2>&1");
    ASSERT_EQ(enc.status, 0) << enc.output;
    EXPECT_NE(enc.output.find("MpegEncoder: Vertical size is greater than permitted in specified Level"),
              std::string::npos);
    // Slice 129 of a picture: start code 0x00000101 + (128 & 127), then 3 bits 001.
    const std::vector<uint8_t> bytes = ReadBytes(stream);
    int extended = 0;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0x01 && (bytes[i + 4] >> 5) == 1)
            ++extended;
    EXPECT_EQ(extended, 3);
    std::vector<uint8_t> open(bytes.begin(), bytes.end() - 4);
    ostrel::test::WriteBytes(dir_.File("tall_open.m2v"), open);
    const std::string decoded = dir_.File("tall_ffmpeg.yuv");
    const auto dec = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -err_detect +crccheck+bitstream+buffer+explode -i " +
                                Quote(dir_.File("tall_open.m2v")) + " -f rawvideo -pix_fmt yuv420p " + Quote(decoded));
    EXPECT_EQ(dec.output, "");
    const auto ours = ReadBytes(recon), theirs = ReadBytes(decoded);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_GE(Psnr(ours.data(), theirs.data(), ours.size()), 50.0);
}

// Interlaced pictures of 2785 lines and more are coded as 176 macroblock
// rows: from 2785 to 2800 lines the rows past 175 need the slice extension
// although vertical_size does not pass 2800.
TEST_F(MpegEncoderOracle, InterlacedPicturesOf176RowsUseTheSliceExtension) {
    for (int rows : {2800, 2816}) {
        SCOPED_TRACE(rows);
        const std::string src = Source(32, rows, 2, true);
        const std::string stream = dir_.File("tall_i.m2v"), recon = dir_.File("tall_i.yuv");
        const auto enc = RunCommand(Quote(Encoder()) + " --quiet --mpeg2 --interlaced --gop IPP --recon " + Quote(recon) +
                                    " " + Quote(src) + " " + Quote(stream) + " 2>&1");
        ASSERT_EQ(enc.status, 0) << enc.output;
        std::vector<uint8_t> open = ReadBytes(stream);
        open.resize(open.size() - 4);
        ostrel::test::WriteBytes(dir_.File("tall_i_open.m2v"), open);
        const std::string decoded = dir_.File("tall_i_ffmpeg.yuv");
        const auto dec =
            RunCommand("ffmpeg -nostdin -v error -y -threads 1 -err_detect +crccheck+bitstream+buffer+explode -i " +
                       Quote(dir_.File("tall_i_open.m2v")) + " -f rawvideo -pix_fmt yuv420p " + Quote(decoded));
        EXPECT_EQ(dec.output, "");
        const auto ours = ReadBytes(recon), theirs = ReadBytes(decoded);
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_GE(Psnr(ours.data(), theirs.data(), ours.size()), 50.0);
        // Our own decoder reads the extension by the same rule.
        const std::string back = dir_.File("tall_i_ours.yuv");
        const auto own = RunCommand(Quote(Decoder()) + " " + Quote(stream) + " " + Quote(back) + " 2>&1");
        ASSERT_EQ(own.status, 0) << own.output;
        EXPECT_EQ(own.output.find("rror"), std::string::npos) << own.output;
        const auto again = ReadBytes(back);
        ASSERT_EQ(again.size(), ours.size());
        EXPECT_GE(Psnr(ours.data(), again.data(), ours.size()), 50.0);
    }
}

TEST_F(MpegEncoderOracle, NoAfterTheFirstFrameLeavesOneDecodableFrame) {
    const std::string src = Source(176, 144, 6, false);
    const std::string stream = dir_.File("stopped.m1v");
    ostrel::platform::MessageRecorder messages;
    messages.QueueAnswer(ostrel::platform::Answer::No);
    const auto run = ostrel::test::mpegenc::Encode(src, ostrel::test::mpegenc::Settings(stream, 1, 12, 3),
                                                   [] { return true; });
    ASSERT_TRUE(run.ok);
    const auto dec = RunCommand("ffmpeg -nostdin -v error -threads 1 -i " + Quote(stream) + " -map 0:v:0 -f null -");
    EXPECT_EQ(dec.output, "");
    const auto r = RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                              "-of csv=p=0 " + Quote(stream));
    EXPECT_EQ(std::atoi(r.output.c_str()), 1) << r.output;
}

}  // namespace
