// The decoder against ffmpeg's own decode of streams that ffmpeg writes at
// test time: frame count and order, picture types, per-frame PSNR.
//
// Bounds: both decoders follow the standards bit for bit except in the
// inverse DCT, where each is IEEE 1180 accurate (peak error 1 per sample);
// the difference then drifts along a P/B chain by at most a few levels.
// Measured: Y PSNR 68..76 dB, peak error 2 (interlaced and 4:2:2 included).
// The checks ask for Y PSNR >= 50 dB and peak error <= 6 per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::mpegdec;
using ostrel::test::Quote;
using ostrel::test::RunCommand;

namespace {

constexpr double kMinPsnr = 50.0;
constexpr int kMaxError = 6;

// Frames handed on, reduced to 4:2:0 and cropped to the display size.
class DisplayFrames : public MpegFrameDisplay {
public:
    explicit DisplayFrames(const CMpegDecoder& d) : d_(d) {}
    void DisplayFrame(const YuvPlanes& planes, int, const char* typeText, int) override {
        YuvPlanes p = planes;
        Frame420 reduced, cropped;
        if (d_.chroma_format != kChroma420) {
            ReduceTo420(planes, d_.coded_width, d_.coded_height, d_.chroma_format, d_.progressive_sequence != 0,
                        reduced);
            p = reduced.Planes();
        }
        CropTo420(p, d_.coded_width, d_.coded_height, d_.horizontal_size, d_.vertical_size, cropped);
        frames.push_back(std::move(cropped));
        types += typeText[0];
    }
    std::vector<Frame420> frames;
    std::string types;

private:
    const CMpegDecoder& d_;
};

struct Fixture {
    const char* name;
    const char* source;   // lavfi source
    const char* options;  // encoder and muxer options
    int frames;
};

// The lavfi picture sources: ffmpeg's own test patterns.
const Fixture kFixtures[] = {
    {"mpeg1_ipb.m1v", "testsrc2=size=352x288:rate=25", "-c:v mpeg1video -bf 2 -g 12 -b:v 1150k", 30},
    {"mpeg1_ip_cbr.m1v", "testsrc=size=352x288:rate=25",
     "-c:v mpeg1video -bf 0 -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680", 20},
    {"mpeg1_vbr_180x144.m1v", "testsrc2=size=180x144:rate=25", "-c:v mpeg1video -bf 2 -q:v 5", 20},
    {"mpeg2_ipb.m2v", "testsrc2=size=352x288:rate=25", "-c:v mpeg2video -bf 2 -g 12 -b:v 2M", 30},
    {"mpeg2_interlaced.m2v", "testsrc2=size=720x576:rate=25",
     "-c:v mpeg2video -bf 2 -flags +ilme+ildct -top 1 -b:v 6M", 16},
    {"mpeg2_422.m2v", "testsrc2=size=352x288:rate=25", "-c:v mpeg2video -pix_fmt yuv422p -bf 2 -b:v 3M", 20},
    {"mpeg2_tools.m2v", "testsrc2=size=352x288:rate=25",
     "-c:v mpeg2video -non_linear_quant 1 -qmax 28 -alternate_scan 1 -intra_vlc 1 -bf 2 -b:v 2M", 20},
    {"mpeg2_matrices.m2v", "testsrc2=size=352x288:rate=25",
     "-c:v mpeg2video -bf 2 -b:v 2M -intra_matrix "
     "8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,22,26,27,29,"
     "32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,80 -inter_matrix "
     "16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,25,26,20,21,22,23,"
     "24,25,26,27,21,22,23,24,25,26,27,28,22,23,24,25,26,27,28,29,23,24,25,26,27,28,29,30",
     20},
    {"mpeg2_intra.m2v", "testsrc2=size=352x288:rate=25", "-c:v mpeg2video -g 1 -b:v 8M", 10},
    {"system_video.mpg", "testsrc2=size=352x288:rate=25", "-c:v mpeg1video -bf 2 -f mpeg", 25},
    {"system_audio.mpg", "testsrc2=size=352x288:rate=25", "AUDIO -c:v mpeg1video -c:a mp2 -bf 2 -f mpeg", 25},
    {"vcd.mpg", "testsrc2=size=352x288:rate=25", "AUDIO -c:v mpeg1video -c:a mp2 -f vcd", 25},
    {"dvd.vob", "testsrc2=size=720x576:rate=25", "AUDIO -c:v mpeg2video -c:a mp2 -bf 2 -f vob", 16},
    {"dvd.mpg", "testsrc2=size=720x576:rate=25", "AUDIO -c:v mpeg2video -c:a ac3 -bf 2 -f dvd", 16},
};

std::string MakeFixture(const ostrel::test::TempDir& dir, const Fixture& f) {
    std::string options = f.options;
    std::string inputs = "-f lavfi -i " + std::string(f.source);
    std::string maps;
    if (options.rfind("AUDIO ", 0) == 0) {
        options = options.substr(6);
        inputs += " -f lavfi -i sine=frequency=440:sample_rate=44100";
        maps = " -map 0:v -map 1:a -shortest";
    }
    const std::string path = dir.File(f.name);
    const auto r = RunCommand("ffmpeg -nostdin -v error -y " + inputs + " -frames:v " + std::to_string(f.frames) +
                              maps + " " + options + " " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

std::vector<uint8_t> FfmpegFrames(const std::string& path) {
    const std::string out = path + ".ref.yuv";
    const auto r = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -i " + Quote(path) +
                              " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + Quote(out));
    EXPECT_EQ(r.status, 0) << r.output;
    return ostrel::test::ReadBytes(out);
}

std::string ProbeTypes(const std::string& path) {
    const auto r = RunCommand("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 " +
                              Quote(path));
    std::string types;
    for (char c : r.output)
        if (c == 'I' || c == 'P' || c == 'B') types += c;
    return types;
}

int ProbeFrameCount(const std::string& path) {
    const auto r = RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                              "-of csv=p=0 " +
                              Quote(path));
    return std::atoi(r.output.c_str());
}

// The container ffmpeg writes a damaged copy into, by the fixture's type.
std::string NoiseFormat(const std::string& name) {
    if (name.find(".m1v") != std::string::npos) return "mpeg1video";
    if (name.find(".m2v") != std::string::npos) return "mpeg2video";
    if (name.find("dvd") != std::string::npos) return "vob";
    return "mpeg";
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n, int& peak) {
    double sq = 0;
    for (size_t i = 0; i < n; ++i) {
        const int e = a[i] - b[i];
        peak = std::max(peak, std::abs(e));
        sq += e * e;
    }
    return sq == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sq);
}

}  // namespace

class MpegOracle : public ::testing::TestWithParam<Fixture> {};

TEST_P(MpegOracle, MatchesFfmpegFrameForFrame) {
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, GetParam());
    ostrel::platform::MessageRecorder messages;
    CMpegDecoder decoder;
    DisplayFrames ours(decoder);
    const int count = DecodeMpegFile(path, ours, {}, &decoder);
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    const std::vector<uint8_t> reference = FfmpegFrames(path);
    EXPECT_EQ(count, ProbeFrameCount(path));
    ASSERT_EQ(static_cast<int>(ours.frames.size()), count);
    EXPECT_EQ(ours.types, ProbeTypes(path));
    ASSERT_FALSE(ours.frames.empty());
    const size_t luma = ours.frames[0].y.size(), chroma = ours.frames[0].u.size();
    const size_t frameBytes = luma + 2 * chroma;
    ASSERT_EQ(reference.size(), frameBytes * ours.frames.size());
    for (size_t i = 0; i < ours.frames.size(); ++i) {
        const uint8_t* ref = reference.data() + i * frameBytes;
        int peak = 0;
        const double psnr = Psnr(ours.frames[i].y.data(), ref, luma, peak);
        EXPECT_GE(psnr, kMinPsnr) << "frame " << i;
        EXPECT_LE(peak, kMaxError) << "frame " << i;
        if (decoder.chroma_format == kChroma420) {
            int chromaPeak = 0;
            EXPECT_GE(Psnr(ours.frames[i].u.data(), ref + luma, chroma, chromaPeak), kMinPsnr) << "frame " << i;
            EXPECT_GE(Psnr(ours.frames[i].v.data(), ref + luma + chroma, chroma, chromaPeak), kMinPsnr)
                << "frame " << i;
            EXPECT_LE(chromaPeak, kMaxError) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegOracle, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(MpegOracleTool, HeadlessDecoderWritesDisplayOrderFramesAndTypes) {
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, kFixtures[5]);  // 4:2:2: chroma reduced to 4:2:0
    const std::string out = dir.File("out.yuv");
    const auto r = RunCommand(Quote(ostrel::test::BinaryDir() + "/tools/mpegdecode/ostrel_mpeg_decode") + " " +
                              Quote(path) + " " + Quote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("frames: 20\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("types: " + ProbeTypes(path) + "\n"), std::string::npos) << r.output;
    const auto ours = ostrel::test::ReadBytes(out);
    const auto reference = FfmpegFrames(path);
    ASSERT_EQ(ours.size(), reference.size());
    const size_t luma = 352 * 288, frameBytes = luma * 3 / 2;
    for (size_t i = 0; i < 20; ++i) {
        int peak = 0;
        EXPECT_GE(Psnr(ours.data() + i * frameBytes, reference.data() + i * frameBytes, luma, peak), kMinPsnr);
    }
}

TEST(MpegOracleLoader, BitRateOfCbrAndVbrStreams) {
    ostrel::test::TempDir dir;
    for (const auto& [fixture, expected] : {std::pair{kFixtures[1], 1150}, std::pair{kFixtures[2], -1}}) {
        const std::string path = MakeFixture(dir, fixture);
        ostrel::platform::MessageRecorder messages;
        CDib image;
        ASSERT_GT(LoadMpegFirstPictureInto(image, path, false), 0);
        EXPECT_EQ(image.GetMpegBitrate(), expected) << fixture.name;
        EXPECT_TRUE(messages.Empty());
    }
}

TEST(MpegOracleDamage, NoisyAndTruncatedStreamsEndNormally) {
    // ffmpeg's noise filter flips bits inside the coded pictures; head cuts
    // the files anywhere. The run must return and end normally; the
    // sanitizer build checks that no byte outside the stores is touched.
    ostrel::test::TempDir dir;
    ostrel::platform::MessageRecorder messages;
    for (const Fixture& f : {kFixtures[0], kFixtures[4], kFixtures[10], kFixtures[13]}) {
        const std::string path = MakeFixture(dir, f);
        for (int amount : {10000, 1000, 100}) {
            const std::string noisy = dir.File("noisy_" + std::to_string(amount) + f.name);
            const auto r = RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(path) +
                                      " -map 0:v -map 0:a? -c copy -bsf:v noise=" + std::to_string(amount) + " -f " +
                                      NoiseFormat(f.name) + " " + Quote(noisy));
            ASSERT_EQ(r.status, 0) << r.output;
            CMpegDecoder decoder;
            DisplayFrames frames(decoder);
            const int count = DecodeMpegFile(noisy, frames, {}, &decoder);
            EXPECT_LE(static_cast<int>(frames.frames.size()), std::max(count, 0)) << noisy;
        }
        const auto bytes = ostrel::test::ReadBytes(path);
        for (size_t cut : {size_t{3}, size_t{40}, bytes.size() / 3, bytes.size() / 2 + 7, bytes.size() - 1}) {
            const std::string truncated = dir.File("cut.mpg");
            const auto r = RunCommand("head -c " + std::to_string(cut) + " " + Quote(path) + " > " + Quote(truncated));
            ASSERT_EQ(r.status, 0);
            CMpegDecoder decoder;
            DisplayFrames frames(decoder);
            const int count = DecodeMpegFile(truncated, frames, {}, &decoder);
            EXPECT_LE(static_cast<int>(frames.frames.size()), std::max(count, 0)) << cut;
        }
    }
}
