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
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Dib.h"
#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegdec/MpgdecApply.h"
#include "modules/video/wireless/ChannelModel.h"
#include "modules/video/wireless/WirelessSimulation.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_headless_run.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using namespace ostrel::mpegdec;
using ostrel::test::mpegdec::HeadlessDecoder;
using ostrel::test::mpegdec::HeadlessRun;
using ostrel::test::mpegdec::RunHeadless;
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
        maps = " -map 0:v:0 -map 1:a:0 -shortest";
    }
    const std::string path = dir.File(f.name);
    // One encoder thread: the stream does not depend on the machine's cores.
    const auto r = RunCommand("ffmpeg -nostdin -v error -y " + inputs + " -frames:v " + std::to_string(f.frames) +
                              maps + " -threads 1 " + options + " " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// ffmpeg's decode of the first video stream. A damaged stream that ffmpeg
// itself cannot decode gives no frames.
std::vector<uint8_t> FfmpegFrames(const std::string& path, bool damaged = false) {
    const std::string out = path + ".ref.yuv";
    const auto r = RunCommand("ffmpeg -nostdin -v error -y -threads 1 -i " + Quote(path) +
                              " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + Quote(out));
    if (r.status != 0 && damaged) {
        std::printf("ffmpeg does not decode %s: %s\n", path.c_str(), r.output.c_str());
        return {};
    }
    EXPECT_EQ(r.status, 0) << r.output;
    return ostrel::test::ReadBytes(out);
}

std::string ProbeTypes(const std::string& path) {
    const auto r = RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                              Quote(path));
    std::string types;
    for (char c : r.output)
        if (c == 'I' || c == 'P' || c == 'B') types += c;
    return types;
}

int ProbeFrameCount(const std::string& path) {
    const auto r = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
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

// One Apply of the module with its default options on the stream at `path`.
struct ModuleDecode {
    ostrel::ModuleRun<MpgdecFigures> run;
    int width = 0, height = 0;
};

ModuleDecode RunModuleOn(const std::string& path) {
    ModuleDecode out;
    CDib image;
    image.path = path;
    out.run = MpgdecApply(image, {}, {});
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    return out;
}

bool FfmpegAvailable() {
    return ostrel::test::ToolAvailable("ffmpeg") && ostrel::test::ToolAvailable("ffprobe");
}

}  // namespace

class MpegOracle : public ::testing::TestWithParam<Fixture> {};

TEST_P(MpegOracle, MatchesFfmpegFrameForFrame) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, GetParam());
    ostrel::platform::MessageRecorder messages;
    CMpegDecoder decoder;
    DisplayFrames ours(decoder);
    const int count = DecodeMpegFile(path, ours, {}, &decoder);
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    const std::vector<uint8_t> reference = FfmpegFrames(path);
    EXPECT_EQ(DamageLines(decoder.damage), "");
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
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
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
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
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
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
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
                                      " -map 0:v:0 -map 0:a:0? -c copy -bsf:v noise=" + std::to_string(amount) + " -f " +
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

namespace {

// Offsets of the start codes 00 00 01 xx of a video elementary stream.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) at.push_back(i);
    return at;
}

bool IsSliceCode(uint8_t code) { return code >= 0x01 && code <= 0xAF; }


}  // namespace

TEST(MpegOracleDamage, SkippedMacroblocksInAnIPictureAreADamagedSlice) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // A flat picture at a fixed quantiser: ffmpeg codes every macroblock of
    // its one slice in 30 bits (increment 1, type intra, zero DC
    // differentials, end of block). Flipping the second macroblock's
    // increment bit reads increment 2: a macroblock skipped in an I
    // picture, which ffmpeg reports too ("skipped MB in I-frame").
    ostrel::test::TempDir dir;
    const std::string path = dir.File("flat.m1v");
    const auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=352x288:rate=25 "
                                 "-vf lutyuv=y=128:u=128:v=128 -frames:v 3 -threads 1 -c:v mpeg1video -q:v 4 -g 1 "
                                 "-f mpeg1video " +
                                 Quote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    auto bytes = ostrel::test::ReadBytes(path);
    const uint8_t sliceCode[] = {0, 0, 1, 1};
    const size_t slice = std::search(bytes.begin(), bytes.end(), sliceCode, sliceCode + 4) - bytes.begin() + 4;
    ASSERT_LT(slice + 9, bytes.size());
    auto bit = [&](size_t i) { return (bytes[slice + i / 8] >> (7 - i % 8)) & 1; };
    // Quantiser 4 and no extra information, then two macroblocks.
    const std::string macroblock = "11" "10010" "10010" "10010" "10010" "0010" "0010";
    const std::string expected = "00100" "0" + macroblock + macroblock;
    std::string bits;
    for (size_t i = 0; i < expected.size(); ++i) bits += static_cast<char>('0' + bit(i));
    ASSERT_EQ(bits, expected) << "ffmpeg coded the flat picture otherwise";
    const size_t increment = 6 + macroblock.size();
    bytes[slice + increment / 8] ^= static_cast<uint8_t>(0x80 >> (increment % 8));
    const std::string flipped = dir.File("flipped.m1v");
    ostrel::test::WriteBytes(flipped, bytes);

    ostrel::platform::MessageRecorder messages;
    const auto run = RunModuleOn(flipped).run;
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(run.figures.frames, 3);
    EXPECT_EQ(run.figures.damagedSlices, 1);
    EXPECT_EQ(run.figures.damagedPictures, 1);
    EXPECT_EQ(run.figures.missingMacroblocks, 22 * 18 - 1) << "the rest of the slice";
    EXPECT_NE(run.report.value_or("").find("first: macroblock_address_increment skips macroblocks in an I picture\r\n"),
              std::string::npos)
        << run.report.value_or("");
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST(MpegOracleDamage, PicturesWithoutSlicesReportMissingMacroblocks) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // The last six coded pictures of an elementary stream keep their
    // headers and lose their slices: every macroblock of each is missing,
    // in the module's report and on the headless decoder's standard error.
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, kFixtures[0]);  // MPEG-1 I/P/B, 352 x 288, 30 frames
    auto bytes = ostrel::test::ReadBytes(path);
    const std::vector<size_t> codes = StartCodes(bytes);
    std::vector<size_t> pictures;
    for (size_t k = 0; k < codes.size(); ++k)
        if (bytes[codes[k] + 3] == 0x00) pictures.push_back(k);
    ASSERT_EQ(pictures.size(), 30u);
    for (size_t n = pictures.size() - 6; n < pictures.size(); ++n) {
        ASSERT_TRUE(IsSliceCode(bytes[codes[pictures[n] + 1] + 3]));
        size_t end = pictures[n] + 1;
        while (end < codes.size() && IsSliceCode(bytes[codes[end] + 3])) ++end;
        // Zero bytes in their place (the stream keeps its size and offsets).
        const size_t to = end < codes.size() ? codes[end] : bytes.size();
        std::fill(bytes.begin() + static_cast<long>(codes[pictures[n] + 1]), bytes.begin() + static_cast<long>(to), 0);
    }
    const std::string emptied = dir.File("emptied.m1v");
    ostrel::test::WriteBytes(emptied, bytes);
    const std::string line =
        "Stream errors            : 2376 missing macroblocks in 6 pictures; first: 396 of 396 macroblocks of a "
        "picture decoded by no slice";

    ostrel::platform::MessageRecorder messages;
    const auto run = RunModuleOn(emptied).run;
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(run.figures.frames, 30);
    EXPECT_EQ(run.figures.damagedSlices, 0);
    EXPECT_EQ(run.figures.missingMacroblocks, 6 * 396);
    EXPECT_EQ(run.figures.missingPictures, 6);
    const std::string report = run.report.value_or("");
    EXPECT_EQ(report.size() - report.rfind(line + "\r\n"), line.size() + 2) << "the damage line closes the report";
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    // Standard error only: standard output goes to a file.
    auto standardError = [&](const std::string& stream) {
        std::string command = "(";
        command += Quote(HeadlessDecoder()) + " " + Quote(stream) + " " + Quote(dir.File("out.yuv"));
        command += " > " + Quote(dir.File("stdout.txt")) + ")";
        return RunCommand(command);
    };
    const auto r = standardError(emptied);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, line + "\n");
    // An undamaged stream: nothing on standard error.
    const auto clean = standardError(path);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.output, "");
}

// ---- the module's run on a 1920 x 1080 stream: coded 1088 rows, shown and
// saved 1080. Flat boxes on block boundaries moving by whole macroblocks
// give blocks whose inverse DCT is exact in both decoders, so the saved
// sequence equals ffmpeg's decode byte for byte; the bottom box lies in the
// last rows of the picture, above the coded padding.
namespace {

std::string MakeHdFixture(const ostrel::test::TempDir& dir, const char* name, const char* format) {
    const std::string path = dir.File(name);
    const auto r = RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i "
        "color=c=0x3366cc:size=1920x1080:rate=25,"
        "drawbox=x=320:y=1056:w=640:h=24:color=0xe0c020:t=fill,"
        "drawbox=x=t*400:y=400:w=256:h=128:color=red:t=fill "
        "-frames:v 6 -threads 1 -c:v mpeg2video -bf 2 -g 12 -b:v 8M -f " +
        std::string(format) + " " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// The first two numbers of a sequence header file: rows, then columns.
std::pair<int, int> HeaderSize(const std::string& path) {
    const auto bytes = ostrel::test::ReadBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<int> numbers;
    size_t at = 0;
    while (numbers.size() < 2 && at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind("/*", 0) != 0) numbers.push_back(std::atoi(line.c_str()));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return numbers.size() == 2 ? std::pair{numbers[0], numbers[1]} : std::pair{0, 0};
}

}  // namespace

TEST(MpegOracleModule, FullHdStreamIsShownAndSavedAtItsDisplaySize) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    ostrel::test::TempDir dir;
    const std::string path = MakeHdFixture(dir, "hd.m2v", "mpeg2video");
    ostrel::platform::MessageRecorder messages;
    CDib image;
    image.path = path;
    MpgdecOptions options;
    options.saveRequest = 1;
    options.saveFile = dir.File("hd(MpegDecoded).yuv");
    int shown = 0;
    MpgdecHooks hooks;
    hooks.showFrame = [&](const std::string&, const std::string&) {
        ++shown;
        EXPECT_EQ(image.GetWidth(), 1920);
        EXPECT_EQ(image.GetHeight(), 1080);
    };
    const auto run = MpgdecApply(image, options, hooks);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(run.report.value_or("").rfind("Frame dimensions      :  1080x1920\r\n", 0), 0u) << *run.report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    const auto saved = ostrel::test::ReadBytes(options.saveFile);
    const auto reference = FfmpegFrames(path);
    ASSERT_EQ(saved.size(), size_t{1920} * 1080 * 3 / 2 * 6);
    EXPECT_TRUE(saved == reference) << "the saved sequence differs from ffmpeg's decode";
    EXPECT_EQ(HeaderSize(dir.File("hd(MpegDecoded).hdr")), (std::pair{1080, 1920}));

    // The document opens at the display size too.
    CDib loaded;
    ASSERT_GT(LoadMpegFirstPictureInto(loaded, path, false), 0);
    EXPECT_EQ(loaded.GetHeight(), 1080);
}

TEST(MpegOracleModule, BitFlippedStreamReportsItsDamagedSlices) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // Fixed-seed bit flips in the slice data of an ffmpeg stream (headers
    // and start codes kept): the run ends normally and its report closes
    // with the damage line.
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, kFixtures[3]);  // MPEG-2 I/P/B, 352 x 288, 30 frames
    auto bytes = ostrel::test::ReadBytes(path);
    uint32_t state = 4242;
    int flips = 0;
    for (int n = 0; n < 2000 && flips < 40; ++n) {
        const size_t at = 400 + static_cast<size_t>(ostrel::crt::RandStep(state)) * 32768 +
                          static_cast<size_t>(ostrel::crt::RandStep(state));
        const size_t i = at % bytes.size();
        // Not within 4 bytes of a start-code prefix.
        bool nearCode = false;
        for (size_t k = i >= 4 ? i - 4 : 0; k + 2 < bytes.size() && k <= i + 2; ++k)
            nearCode |= bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1;
        if (nearCode || i < 400) continue;
        bytes[i] ^= static_cast<uint8_t>(1 << (ostrel::crt::RandStep(state) & 7));
        ++flips;
    }
    ASSERT_EQ(flips, 40);
    const std::string damaged = dir.File("flipped.m2v");
    ostrel::test::WriteBytes(damaged, bytes);
    ostrel::platform::MessageRecorder messages;
    CDib image;
    image.path = damaged;
    const auto run = MpgdecApply(image, {}, {});
    ASSERT_TRUE(run.Done());
    EXPECT_GT(run.figures.damagedSlices, 0);
    EXPECT_GE(run.figures.damagedSlices, run.figures.damagedPictures);
    EXPECT_GT(run.figures.damagedPictures, 0);
    const std::string report = run.report.value_or("");
    CMpegDecoder::StreamDamage counts;
    counts.slices = run.figures.damagedSlices;
    counts.pictures = run.figures.damagedPictures;
    counts.missingMacroblocks = run.figures.missingMacroblocks;
    counts.missingPictures = run.figures.missingPictures;
    const std::string line = DamageLine(counts);
    const size_t types = report.find("Sequence of decoded frame types:\r\n");
    const size_t at = report.find(line.substr(0, line.find("first:")));
    ASSERT_NE(types, std::string::npos) << report;
    EXPECT_NE(at, std::string::npos) << report;
    EXPECT_GT(at, types);
    EXPECT_EQ(report.find("\r\n", at), report.size() - 2) << "the damage line closes the report";
}

// ---- program streams with a damaged system layer, through the module's run.
namespace {

const Fixture kProgramStreams[] = {
    {"long.vob", "testsrc2=size=720x576:rate=25", "AUDIO -c:v mpeg2video -c:a mp2 -bf 2 -b:v 4M -f vob", 50},
    {"long_system.mpg", "testsrc2=size=352x288:rate=25", "AUDIO -c:v mpeg1video -c:a mp2 -bf 2 -f mpeg", 75},
};

// Frames of ffmpeg's decode of the damaged stream `path` (4:2:0 at width x
// height); 0 when ffmpeg cannot decode it.
int FfmpegFrameCount(const std::string& path, int width, int height) {
    return static_cast<int>(FfmpegFrames(path, true).size() / (static_cast<size_t>(width) * height * 3 / 2));
}

}  // namespace

TEST(MpegOracleSystemLayer, BrokenPacketPrefixesAreResynchronisedAndReported) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    ostrel::test::TempDir dir;
    for (const Fixture& f : kProgramStreams) {
        const std::string path = MakeFixture(dir, f);
        auto bytes = ostrel::test::ReadBytes(path);
        // One byte of the prefix of five pack, video or audio packet headers
        // spread over the file.
        std::vector<size_t> codes;
        for (size_t i = 0; i + 3 < bytes.size(); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 &&
                (bytes[i + 3] == 0xBA || bytes[i + 3] == 0xE0 || bytes[i + 3] == 0xC0))
                codes.push_back(i);
        ASSERT_GT(codes.size(), 30u) << f.name;
        constexpr int kBroken = 5;
        for (int k = 1; k <= kBroken; ++k) bytes[codes[codes.size() * k / (kBroken + 1)] + k % 3] ^= 0x24;
        const std::string damaged = dir.File(std::string("broken_") + f.name);
        ostrel::test::WriteBytes(damaged, bytes);

        ostrel::platform::MessageRecorder messages;
        const ModuleDecode ours = RunModuleOn(damaged);
        ASSERT_TRUE(ours.run.Done()) << f.name;
        const int reference = FfmpegFrameCount(damaged, ours.width, ours.height);
        std::printf("%s: %d frames of ffmpeg's %d, %d system-layer faults\n", f.name, ours.run.figures.frames,
                    reference, ours.run.figures.systemFaults);
        EXPECT_GE(ours.run.figures.frames * 10, reference * 8) << f.name;
        EXPECT_GE(ours.run.figures.systemFaults, 1) << f.name;
        EXPECT_LE(ours.run.figures.systemFaults, kBroken) << f.name;
        const std::string report = ours.run.report.value_or("");
        const int faults = ours.run.figures.systemFaults;
        EXPECT_NE(report.find("\r\nSystem layer errors      : " + std::to_string(faults) +
                              (faults == 1 ? " fault" : " faults") +
                              ", resynchronised at the next packet; first: Mpgdec_NextPacket: "),
                  std::string::npos)
            << report;
        EXPECT_EQ(messages.Count(), 1u) << f.name;  // the first fault; later ones go to standard error

        // The undamaged file: every frame, no fault.
        CMpegDecoder decoder;
        DisplayFrames frames(decoder);
        EXPECT_EQ(DecodeMpegFile(path, frames, {}, &decoder), f.frames) << f.name;
        EXPECT_EQ(decoder.damage.systemFaults, 0) << f.name;
    }
}

TEST(MpegOracleSystemLayer, StartCodeLookAlikeInAudioDataChangesNothing) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // The 14 bytes of a small video packet (00 00 01 E0 00 08 0F and 7 data
    // bytes) written into the data of an audio packet of an MPEG-1 system
    // stream: ffmpeg skips the audio packet by its length and decodes the
    // frames of the untouched stream; ours must too, without a fault.
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, kProgramStreams[1]);
    auto bytes = ostrel::test::ReadBytes(path);
    // The packets, walked by their lengths.
    std::vector<std::pair<size_t, size_t>> audio;  // offset and length of each audio packet
    for (size_t at = 0; at + 6 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1;) {
        const uint8_t code = bytes[at + 3];
        if (code == 0xB9) break;
        if (code == 0xBA) {
            at += 12;
            continue;
        }
        const size_t length = static_cast<size_t>(bytes[at + 4]) << 8 | bytes[at + 5];
        if (code == 0xC0) audio.emplace_back(at, length);
        at += 6 + length;
    }
    ASSERT_GT(audio.size(), 10u);
    const auto [packet, length] = audio[audio.size() / 2];
    ASSERT_GT(length, 1000u);
    const uint8_t lookAlike[] = {0, 0, 1, 0xE0, 0, 8, 0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    std::copy(lookAlike, lookAlike + sizeof lookAlike, bytes.begin() + static_cast<long>(packet + 6 + length / 2));
    const std::string damaged = dir.File("planted.mpg");
    ostrel::test::WriteBytes(damaged, bytes);
    ASSERT_TRUE(FfmpegFrames(damaged) == FfmpegFrames(path)) << "ffmpeg decodes the planted stream otherwise";

    ostrel::platform::MessageRecorder messages;
    CMpegDecoder clean, planted;
    DisplayFrames cleanFrames(clean), plantedFrames(planted);
    EXPECT_EQ(DecodeMpegFile(path, cleanFrames, {}, &clean), kProgramStreams[1].frames);
    EXPECT_EQ(DecodeMpegFile(damaged, plantedFrames, {}, &planted), kProgramStreams[1].frames);
    ASSERT_EQ(plantedFrames.frames.size(), cleanFrames.frames.size());
    for (size_t i = 0; i < cleanFrames.frames.size(); ++i) {
        EXPECT_TRUE(plantedFrames.frames[i].y == cleanFrames.frames[i].y) << "frame " << i;
        EXPECT_TRUE(plantedFrames.frames[i].u == cleanFrames.frames[i].u) << "frame " << i;
        EXPECT_TRUE(plantedFrames.frames[i].v == cleanFrames.frames[i].v) << "frame " << i;
    }
    EXPECT_EQ(DamageLines(planted.damage), "");
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST(MpegOracleSystemLayer, ProgramStreamDecodesToTheEndAfterTheWirelessChannel) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // Both protocols at the dialog's error rates (random and bursty), and
    // at twenty times its bit error rate on GPRS CS4, which corrects
    // nothing, so that system headers are hit too: the decode goes past
    // every damaged packet to the end of the stream.
    using namespace ostrel::wireless;
    ostrel::test::TempDir dir;
    const std::string path = MakeFixture(dir, kProgramStreams[0]);
    const ChannelSettings channels[] = {
        {.protocol = kProtocolGprs, .errorModel = kModelRandom},
        {.protocol = kProtocolGprs, .errorModel = kModelGilbertElliott},
        {.protocol = kProtocolHiperlan, .errorModel = kModelRandom, .bitRate = 4000},
        {.protocol = kProtocolHiperlan, .errorModel = kModelGilbertElliott, .bitRate = 4000},
        {.protocol = kProtocolGprs, .errorModel = kModelRandom, .codingScheme = 4, .pError = 0.0002},
    };
    int run = 0;
    int systemFaults = 0;
    for (const ChannelSettings& settings : channels) {
        const std::string received = dir.File("received" + std::to_string(++run) + ".vob");
        ostrel::crt::Srand(static_cast<uint32_t>(1000 + run));
        ChannelStats stats;
        ASSERT_TRUE(SimulateTransmission(settings, path, received, stats));
        ostrel::platform::MessageRecorder messages;
        CMpegDecoder decoder;
        DisplayFrames frames(decoder);
        const int count = DecodeMpegFile(received, frames, {}, &decoder);
        const int reference = FfmpegFrameCount(received, 720, 576);
        std::printf("protocol %d model %d P %g: %d/%d chunks damaged, %d frames of ffmpeg's %d, %d "
                    "system-layer faults, %d damaged slices\n",
                    settings.protocol, settings.errorModel, settings.pError,
                    stats.uncorrectable + stats.undetected + stats.lost, stats.packets, count, reference,
                    decoder.damage.systemFaults, decoder.damage.slices);
        EXPECT_GE(count * 10, reference * 8) << run;
        systemFaults += decoder.damage.systemFaults;
    }
    EXPECT_GT(systemFaults, 0) << "no system header was damaged";
}

// ---- frames coded as two field pictures, by the project's encoder.
namespace {

struct FieldStream {
    const char* name;
    const char* options;
};

const FieldStream kFieldStreams[] = {
    {"top first IBBPBB", "--gop IBBPBB"},
    {"bottom first IBBPBB", "--bottom-first --gop IBBPBB"},
    {"top first IPP", "--gop IPP"},
    {"bottom first IPP", "--bottom-first --gop IPP"},
};
constexpr int kFieldFrames = 12;
constexpr int kFieldCols = 176, kFieldRows = 144;

// The ffmpeg test picture, 176 x 144, as a raw interlaced sequence coded by
// ostrel_mpeg_encode with `options` into `name`.
std::string EncodeOwn(const ostrel::test::TempDir& dir, const std::string& options, const std::string& name) {
    const std::string source = dir.File("own_src.yuv");
    if (ostrel::test::ReadBytes(source).empty()) {
        const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v " +
                                  std::to_string(kFieldFrames) + " -pix_fmt yuv420p -threads 1 -f rawvideo " +
                                  Quote(source));
        EXPECT_EQ(r.status, 0) << r.output;
        ostrel::test::WriteText(dir.File("own_src.hdr"),
                                ostrel::test::YuvHeaderText(kFieldRows, kFieldCols, 0, 2, kFieldFrames));
    }
    const std::string path = dir.File(name);
    const auto r = RunCommand(Quote(ostrel::test::BinaryDir() + "/tools/mpegencode/ostrel_mpeg_encode") +
                              " --quiet " + options + " " + Quote(source) + " " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

std::string EncodeFields(const ostrel::test::TempDir& dir, const FieldStream& f, const std::string& name) {
    return EncodeOwn(dir, std::string("--mpeg2 --interlaced --field-pictures ") + f.options, name);
}

// Display-order types in decoding order: each reference before the B
// frames shown ahead of it.
std::string DecodingOrder(const std::string& display) {
    std::string order, pendingB;
    for (char c : display) {
        if (c == 'B') {
            pendingB += c;
            continue;
        }
        order += c + pendingB;
        pendingB.clear();
    }
    return order + pendingB;
}


}  // namespace

TEST(MpegOracleFields, FieldCodedFramesHaveTheTypesFfprobeReads) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    ostrel::test::TempDir dir;
    for (const FieldStream& f : kFieldStreams) {
        SCOPED_TRACE(f.name);
        const std::string path = EncodeFields(dir, f, "fields.m2v");
        const std::string types = ProbeTypes(path);
        ASSERT_EQ(types.size(), static_cast<size_t>(kFieldFrames));

        // The module: captions "5_P", the "Picture type" line, the report's list.
        CDib image;
        image.path = path;
        std::string captions, typeLines;
        MpgdecHooks hooks;
        hooks.showFrame = [&](const std::string& info, const std::string& label) {
            captions += label.substr(label.find('_') + 1, 1);
            const size_t at = info.rfind("Picture type\t\t: ");
            typeLines += at == std::string::npos ? "?" : info.substr(at + 16, 1);
        };
        ostrel::platform::MessageRecorder messages;
        const auto run = MpgdecApply(image, {}, hooks);
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(captions, types);
        EXPECT_EQ(typeLines, types);
        EXPECT_EQ(run.figures.frames, kFieldFrames);
        const std::string report = run.report.value_or("");
        const std::string list = "Sequence of decoded field types:\r\n";
        std::string listed = report.substr(std::min(report.find(list) + list.size(), report.size()));
        auto notAType = [](char c) { return c != 'I' && c != 'P' && c != 'B'; };
        listed.erase(std::remove_if(listed.begin(), listed.end(), notAType), listed.end());
        EXPECT_EQ(listed, DecodingOrder(types)) << report;
        EXPECT_TRUE(messages.Empty()) << messages.Last();

        // The headless decoder.
        const HeadlessRun h = RunHeadless(dir, path);
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.out, "frames: " + std::to_string(kFieldFrames) + "\ntypes: " + types + "\n");
        EXPECT_EQ(h.err, "");
    }
}

TEST(MpegOracleFields, CutFieldStreamHandsOnEveryCompleteFrame) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // The stream loses its last field picture: only that frame is left out,
    // and the count printed is the frames written.
    ostrel::test::TempDir dir;
    const size_t frameBytes = static_cast<size_t>(kFieldCols) * kFieldRows * 3 / 2;
    for (const FieldStream& f : {kFieldStreams[0], kFieldStreams[3]}) {
        SCOPED_TRACE(f.name);
        const std::string path = EncodeFields(dir, f, "whole.m2v");
        const HeadlessRun whole = RunHeadless(dir, path);
        ASSERT_EQ(whole.frames.size(), frameBytes * kFieldFrames);
        auto bytes = ostrel::test::ReadBytes(path);
        const uint8_t pictureCode[] = {0, 0, 1, 0};
        const auto last = std::find_end(bytes.begin(), bytes.end(), pictureCode, pictureCode + 4);
        ASSERT_NE(last, bytes.end());
        bytes.erase(last, bytes.end());
        const std::string cut = dir.File("cut.m2v");
        ostrel::test::WriteBytes(cut, bytes);

        const HeadlessRun h = RunHeadless(dir, cut);
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.out.rfind("frames: " + std::to_string(kFieldFrames - 1) + "\n", 0), 0u) << h.out;
        EXPECT_NE(h.err.find("MpegDecoder - Last frame incomplete, not displayed"), std::string::npos) << h.err;
        ASSERT_EQ(h.frames.size(), frameBytes * (kFieldFrames - 1));
        // The frames written are the whole stream's, one left out.
        size_t k = 0;
        for (size_t i = 0; i < kFieldFrames && k < kFieldFrames - 1; ++i)
            if (std::equal(h.frames.begin() + static_cast<long>(k * frameBytes),
                           h.frames.begin() + static_cast<long>((k + 1) * frameBytes),
                           whole.frames.begin() + static_cast<long>(i * frameBytes)))
                ++k;
        EXPECT_EQ(k, static_cast<size_t>(kFieldFrames - 1)) << "a frame written is not the whole stream's";

        // The module shows as many as it counts.
        CDib image;
        image.path = cut;
        int shown = 0;
        MpgdecHooks hooks;
        hooks.showFrame = [&](const std::string&, const std::string&) { ++shown; };
        ostrel::platform::MessageRecorder messages;
        const auto run = MpgdecApply(image, {}, hooks);
        EXPECT_EQ(shown, kFieldFrames - 1);
        EXPECT_EQ(run.figures.frames, shown);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"MpegDecoder - Last frame incomplete, not displayed\n"});
    }
}

// ---- end codes (00 00 01 B9, 00 00 01 B7) inside audio data of program streams.
namespace {

struct Packet {
    size_t at;      // offset of its start code
    uint8_t code;   // the byte after 00 00 01
    size_t length;  // its length field
};

// The packets of a program stream, walked by their lengths (MPEG-2 packs).
std::vector<Packet> Packets(const std::vector<uint8_t>& b) {
    std::vector<Packet> out;
    for (size_t at = 0; at + 14 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1;) {
        const uint8_t code = b[at + 3];
        if (code == 0xB9) break;
        if (code == 0xBA) {
            at += 14 + (b[at + 13] & 7);
            continue;
        }
        const size_t length = static_cast<size_t>(b[at + 4]) << 8 | b[at + 5];
        out.push_back({at, code, length});
        at += 6 + length;
    }
    return out;
}

void SetLength(std::vector<uint8_t>& b, const Packet& p, size_t length) {
    b[p.at + 4] = static_cast<uint8_t>(length >> 8);
    b[p.at + 5] = static_cast<uint8_t>(length);
}

void Plant(std::vector<uint8_t>& b, size_t at, uint8_t code) {
    const uint8_t bytes[] = {0, 0, 1, code};
    std::copy(bytes, bytes + 4, b.begin() + static_cast<long>(at));
}

}  // namespace

TEST(MpegOracleSystemLayer, EndCodesInAudioDataEndTheStreamOnlyWhenNothingFollows) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    ostrel::test::TempDir dir;
    const std::string mp2 = MakeFixture(dir, kProgramStreams[0]);  // DVD program stream, MP2 audio, 50 frames
    const Fixture lpcmFixture{"lpcm.vob", "testsrc2=size=720x576:rate=25",
                              "AUDIO -c:v mpeg2video -c:a pcm_s16be -bf 2 -b:v 4M -f vob", 50};
    const std::string lpcm = MakeFixture(dir, lpcmFixture);  // 16-bit LPCM in private stream 1

    enum class Damage { None, OneLengthLowered, EveryLengthLowered, EveryPacketEndsInACode };
    struct Case {
        const char* name;
        const std::string* stream;
        uint8_t audio;  // stream id of the audio packets
        Damage damage;
        uint8_t code;
    };
    const Case cases[] = {
        {"MP2, end codes in every payload", &mp2, 0xC0, Damage::None, 0xB9},
        {"LPCM, end codes in every payload", &lpcm, 0xBD, Damage::None, 0xB7},
        {"MP2, one length 1500 short, B9 in what follows", &mp2, 0xC0, Damage::OneLengthLowered, 0xB9},
        {"LPCM, every length 1000 short, B7 in what follows", &lpcm, 0xBD, Damage::EveryLengthLowered, 0xB7},
        {"LPCM, every length 4 short, ending in a B9", &lpcm, 0xBD, Damage::EveryPacketEndsInACode, 0xB9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = ostrel::test::ReadBytes(*c.stream);
        std::vector<Packet> audio;
        for (const Packet& p : Packets(bytes))
            if (p.code == c.audio && p.length > 1600) audio.push_back(p);
        ASSERT_GT(audio.size(), 10u);
        if (c.damage == Damage::OneLengthLowered) audio = {audio[audio.size() / 2]};
        for (const Packet& p : audio) {
            const size_t end = p.at + 6 + p.length;
            switch (c.damage) {
                case Damage::None: Plant(bytes, p.at + 6 + p.length / 2, c.code); break;
                case Damage::OneLengthLowered:
                case Damage::EveryLengthLowered: {
                    const size_t cut = c.damage == Damage::OneLengthLowered ? 1500 : 1000;
                    Plant(bytes, end - cut / 2, c.code);
                    SetLength(bytes, p, p.length - cut);
                    break;
                }
                case Damage::EveryPacketEndsInACode:
                    Plant(bytes, end - 4, c.code);
                    SetLength(bytes, p, p.length - 4);
                    break;
            }
        }
        const std::string planted = dir.File("planted.vob");
        ostrel::test::WriteBytes(planted, bytes);

        ostrel::platform::MessageRecorder messages;
        const ModuleDecode ours = RunModuleOn(planted);
        ASSERT_TRUE(ours.run.Done());
        const std::string report = ours.run.report.value_or("");
        if (c.damage == Damage::None) {
            // Decoded as the stream without them.
            CMpegDecoder clean, withCodes;
            DisplayFrames cleanFrames(clean), plantedFrames(withCodes);
            EXPECT_EQ(DecodeMpegFile(*c.stream, cleanFrames, {}, &clean), 50);
            EXPECT_EQ(DecodeMpegFile(planted, plantedFrames, {}, &withCodes), 50);
            ASSERT_EQ(plantedFrames.frames.size(), cleanFrames.frames.size());
            for (size_t i = 0; i < cleanFrames.frames.size(); ++i)
                EXPECT_TRUE(plantedFrames.frames[i].y == cleanFrames.frames[i].y) << "frame " << i;
            EXPECT_EQ(DamageLines(withCodes.damage), "");
            EXPECT_TRUE(messages.Empty()) << messages.Last();
            continue;
        }
        const int reference = FfmpegFrameCount(planted, 720, 576);
        std::printf("%s: %d frames of ffmpeg's %d\n", c.name, ours.run.figures.frames, reference);
        EXPECT_GE(reference, 45);
        EXPECT_GE(ours.run.figures.frames, reference - 1);
        if (ours.run.figures.systemFaults > 0) {
            EXPECT_NE(report.find(", resynchronised at the next packet; first: "), std::string::npos) << report;
        }
    }
}

// ---- slices whose bytes were repeated or dropped and still parse.
TEST(MpegOracleDamage, SlicesThatRunOverAreDamagedSlices) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // An MPEG-2 slice must end in the macroblock row it starts in; an
    // MPEG-1 slice may go on into the next rows, but not onto macroblocks
    // that a slice before it decoded. Each case parses without an invalid
    // code, so only those rules see it.
    ostrel::test::TempDir dir;
    const std::string svcd = dir.File("svcd.m2v");  // the video of an SVCD, 480 x 576
    const auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=480x576:rate=25 -frames:v 12 "
                                 "-threads 1 -c:v mpeg2video -f mpeg2video " +
                                 Quote(svcd));
    ASSERT_EQ(made.status, 0) << made.output;
    EncodeOwn(dir, "--gop IBBPBB", "own.m1v");  // MPEG-1, a slice per macroblock row

    struct Case {
        const char* stream;
        int picture;  // in decoding order
        int slice;    // of the picture
        size_t offset, length;
        bool repeat;  // else dropped
    };
    const Case cases[] = {
        {"svcd.m2v", 1, 13, 118, 46, true}, {"svcd.m2v", 3, 16, 30, 24, true},
        {"svcd.m2v", 3, 22, 521, 477, true}, {"own.m1v", 2, 3, 174, 7, true},
        {"own.m1v", 2, 2, 37, 69, true},     {"own.m1v", 3, 4, 767, 187, true},
        {"own.m1v", 3, 2, 746, 180, false},  {"own.m1v", 3, 0, 208, 167, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + " picture " + std::to_string(c.picture) + " slice " +
                     std::to_string(c.slice) + (c.repeat ? " repeated" : " dropped"));
        auto bytes = ostrel::test::ReadBytes(dir.File(c.stream));
        const std::vector<size_t> codes = StartCodes(bytes);
        std::vector<size_t> slices;  // the picture's slices, by index into codes
        int picture = -1;
        for (size_t k = 0; k < codes.size(); ++k) {
            const uint8_t code = bytes[codes[k] + 3];
            if (code == 0x00) ++picture;
            if (picture == c.picture && IsSliceCode(code)) slices.push_back(k);
        }
        ASSERT_LT(static_cast<size_t>(c.slice), slices.size());
        const size_t start = codes[slices[static_cast<size_t>(c.slice)]];
        const size_t end = codes[slices[static_cast<size_t>(c.slice)] + 1];
        ASSERT_LE(start + c.offset + c.length, end) << "the bytes lie inside the slice";
        const auto at = bytes.begin() + static_cast<long>(start + c.offset);
        if (c.repeat)
            bytes.insert(at + static_cast<long>(c.length), at, at + static_cast<long>(c.length));
        else
            bytes.erase(at, at + static_cast<long>(c.length));
        const std::string damaged = dir.File("damaged.mpg");
        ostrel::test::WriteBytes(damaged, bytes);

        CMpegDecoder decoder;
        DisplayFrames frames(decoder);
        EXPECT_EQ(DecodeMpegFile(damaged, frames, {}, &decoder), 12);
        EXPECT_GE(decoder.damage.slices, 1);
        const std::string line = DamageLine(decoder.damage);
        EXPECT_EQ(line.rfind("Stream errors            : ", 0), 0u) << line;
        const HeadlessRun h = RunHeadless(dir, damaged);
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.err, line.substr(0, line.size() - 2) + "\n");
    }
    // The streams as they were: nothing to report.
    for (const char* name : {"svcd.m2v", "own.m1v"}) {
        const HeadlessRun h = RunHeadless(dir, dir.File(name));
        EXPECT_EQ(h.status, 0) << name;
        EXPECT_EQ(h.err, "") << name;
    }
}

TEST(MpegOracleDamage, TheSliceAfterOneThatRanOnIsDecoded) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // An MPEG-1 slice that runs on into the next row is found out by the
    // next slice's start code: the slice that ran on is the damaged one and
    // the next slice decodes its own row, so the B picture differs from the
    // clean decode only in the rows the damaged slice owns.
    ostrel::test::TempDir dir;
    EncodeOwn(dir, "--gop IBBPBB", "own.m1v");  // a slice per macroblock row, 11 x 9 macroblocks
    auto bytes = ostrel::test::ReadBytes(dir.File("own.m1v"));
    const std::vector<size_t> codes = StartCodes(bytes);
    std::vector<size_t> slices;
    int picture = -1;
    for (size_t k = 0; k < codes.size(); ++k) {
        const uint8_t code = bytes[codes[k] + 3];
        if (code == 0x00) ++picture;
        if (picture == 2 && IsSliceCode(code)) slices.push_back(codes[k]);
    }
    ASSERT_GT(slices.size(), 4u);
    const auto at = bytes.begin() + static_cast<long>(slices[3] + 174);  // inside the slice of row 3
    bytes.insert(at + 7, at, at + 7);
    const std::string damaged = dir.File("damaged.m1v");
    ostrel::test::WriteBytes(damaged, bytes);

    CMpegDecoder clean, decoder;
    DisplayFrames cleanFrames(clean), frames(decoder);
    ASSERT_EQ(DecodeMpegFile(dir.File("own.m1v"), cleanFrames, {}, &clean), kFieldFrames);
    ASSERT_EQ(DecodeMpegFile(damaged, frames, {}, &decoder), kFieldFrames);
    EXPECT_EQ(decoder.damage.slices, 1);
    EXPECT_EQ(decoder.damage.missingMacroblocks, 0);
    // Decoding picture 2 is the first B picture, shown as frame 1.
    for (size_t f = 0; f < frames.frames.size(); ++f) {
        const Frame420& a = frames.frames[f];
        const Frame420& b = cleanFrames.frames[f];
        int firstRow = a.height, lastRow = -1;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.y[static_cast<size_t>(y * a.width + x)] != b.y[static_cast<size_t>(y * a.width + x)]) {
                    firstRow = std::min(firstRow, y);
                    lastRow = std::max(lastRow, y);
                }
        if (f != 1) {
            EXPECT_EQ(lastRow, -1) << "frame " << f;
        } else {
            EXPECT_GE(firstRow, 48) << "the rows above the damaged slice";
            EXPECT_LT(lastRow, 64) << "the rows below the damaged slice";
            EXPECT_GE(lastRow, 48) << "the damage shows";
        }
    }
}
