// Writes a seed corpus for the decoder's fuzz target: the tiny streams of
// the unit tests (both standards, fields, a system stream), small streams
// of our own encoder (dual prime, 16x8 prediction in field pictures,
// 4:2:2 and 4:4:4 with motion, sizes that are not whole macroblocks),
// small streams ffmpeg codes where it is installed, and further stream
// files when given, each behind the byte that picks the options.
#include <cstdio>
#include <string>
#include <vector>

#include "modules/video/mpegenc/MpegEncoder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test::mpegdec;

namespace {

// An intra matrix of the encoder's choice, so that the loading of matrices
// is reached (ffmpeg writes it in the sequence header).
std::string IntraMatrix() {
    std::string m;
    for (int i = 0; i < 64; ++i) {
        if (i) m += ',';
        m += std::to_string(8 + (i * 7) % 40);
    }
    return m;
}

// Small streams ffmpeg codes beside the corpus, each for the syntax it
// brings (B pictures, interlaced 4:2:2, program and system streams, the
// MPEG-2 picture options, loaded matrices); none without ffmpeg.
std::vector<std::vector<uint8_t>> FfmpegStreams(const std::string& corpus) {
    std::vector<std::vector<uint8_t>> streams;
    if (!ostrel::test::ToolAvailable("ffmpeg")) return streams;
    const std::string source = " -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 6 -threads 1 ";
    const std::string commands[][2] = {
        {"-c:v mpeg1video -bf 2", "a.m1v"},
        {"-c:v mpeg2video -bf 2 -flags +ilme+ildct -pix_fmt yuv422p -f mpeg", "b.mpg"},
        {"-c:v mpeg2video -bf 2 -intra_vlc 1 -alternate_scan 1 -non_linear_quant 1 -qmax 28 -dc 10 -f mpeg2video", "c.m2v"},
        {"-c:v mpeg2video -g 3 -bf 1 -flags +ilme+ildct -top 0 -pix_fmt yuv422p -q:v 2 -f mpeg2video", "d.m2v"},
        {"-c:v mpeg1video -bf 1 -f mpeg", "e.mpg"},
        {"-c:v mpeg1video -g 2 -intra_matrix " + IntraMatrix() + " -f mpeg1video", "f.m1v"},
        {"-c:v mpeg2video -bf 2 -flags +ilme+ildct -seq_disp_ext 1 -video_format pal -b:v 200k -f vob", "g.vob"},
        {"-c:v mpeg2video -g 1 -q:v 1 -f mpeg2video", "h.m2v"},
    };
    for (const auto& [options, name] : commands) {
        const std::string path = corpus + "/../" + name;
        if (ostrel::test::RunCommand("ffmpeg" + source + options + " " + ostrel::test::Quote(path)).status == 0)
            streams.push_back(ostrel::test::ReadBytes(path));
    }
    return streams;
}

// A few frames of a tiny moving sequence through our encoder, each case
// for the prediction it brings. The encoder takes 4:2:0 sources and keeps
// 4:2:2 and 4:4:4 when set between its settings and its start, as the
// profile checks allow them.
struct EncoderCase {
    const char* name;
    int cols, rows, frames, N, M, progressive, fieldPictures, chromaFormat;
    const char* frameDct;  // frame_pred_frame_dct of I, P and B
};

std::vector<std::vector<uint8_t>> EncoderStreams(const std::string& corpus) {
    using namespace ostrel::mpegenc;
    const EncoderCase cases[] = {
        {"dual-prime-frames", 32, 32, 4, 4, 1, 0, 0, 1, "000"},
        {"dual-prime-fields", 32, 32, 3, 3, 1, 0, 1, 1, "000"},
        {"fields-16x8", 32, 64, 4, 4, 2, 0, 1, 1, "000"},
        {"field-motion-b", 32, 32, 4, 4, 2, 0, 0, 1, "000"},
        {"chroma-422-motion", 32, 32, 4, 4, 2, 1, 0, 2, "011"},
        {"chroma-422-fields", 32, 32, 3, 3, 1, 0, 1, 2, "000"},
        {"chroma-444-motion", 32, 32, 4, 4, 2, 1, 0, 3, "000"},
        {"chroma-444-interlaced", 32, 32, 3, 3, 1, 0, 0, 3, "000"},
        {"odd-size", 40, 24, 3, 3, 3, 1, 0, 1, "111"},
        {"mpeg1-tiny", 16, 16, 4, 4, 2, 1, 0, 1, "111"},
    };
    std::vector<std::vector<uint8_t>> streams;
    for (const EncoderCase& c : cases) {
        const std::string sequence = ostrel::test::mpegenc::WriteSequence(corpus + "/..", c.name, c.cols, c.rows,
                                                                          c.frames, c.progressive);
        const std::string out = corpus + "/../" + c.name + ".m2v";
        MpegEncoderSettings s = ostrel::test::mpegenc::Settings(out, std::string(c.name) == "mpeg1-tiny", c.N, c.M);
        s.progressive = c.progressive;
        s.fieldPictures = c.fieldPictures;
        s.bitRate = 400000.0f;
        for (int t = 0; t < 3; ++t) s.framePredFrameDct[t] = c.frameDct[t] - '0';
        MpegEncoder e;
        e.sequencePath = sequence;
        bool ok = e.SetParameters(s);
        e.chroma_format = c.chromaFormat;
        e.LoadQuantMatrices();
        ok = e.init() && ok;
        ok = e.EncodeSequence() && ok;
        ok = e.Close() && ok;
        if (ok) streams.push_back(ostrel::test::ReadBytes(out));
        else std::fprintf(stderr, "no seed %s\n", c.name);
    }
    return streams;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder [stream ...]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8_t>> seeds = {
        TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}}),
        TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, -2}, {'P', 3, 1}, {'B', 3, 0}}),
        WrapSystem(TinyMpeg1Stream({{'I', 2}, {'P'}}), false, 30),
        WrapSystem(TinyMpeg1Stream({{'I', 1}, {'B'}, {'P'}}), true, 50),
        // 4:2:2 and 4:4:4, as frames and as fields, and in a program stream.
        TinyMpeg2Stream({{'I', 3, 2}, {'I', 3, -1}}, {.chromaFormat = 2}),
        TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, -2}, {'P', 1, 1}, {'P', 2, 0}}, {.chromaFormat = 2}),
        TinyMpeg2Stream({{'I', 3, 1}, {'I', 3, 2}}, {.chromaFormat = 3}),
        WrapSystem(TinyMpeg2Stream({{'I', 2, 3}, {'I', 1, -3}}, {.chromaFormat = 3}), true, 40),
        // The scalable extensions the decoder refuses or skips.
        TinyMpeg2Stream({{'I', 3, 1}}, {.scalableMode = 0}),
        TinyMpeg2Stream({{'I', 3, 1}}, {.scalableMode = 1, .pictureSpatialExtension = true}),
        TinyMpeg2Stream({{'I', 3, 1}}, {.scalableMode = 3, .pictureTemporalExtension = true}),
        // A stream that ends after a first field.
        TinyMpeg2Stream({{'I', 1, 2}}),
    };
    for (int i = 2; i < argc; ++i) seeds.push_back(ostrel::test::ReadBytes(argv[i]));
    for (const auto& coded : EncoderStreams(folder)) seeds.push_back(coded);
    for (const auto& coded : FfmpegStreams(folder)) seeds.push_back(coded);
    int n = 0;
    for (auto& bytes : seeds) {
        bytes.insert(bytes.begin(), static_cast<uint8_t>(0x10 + n % 12));
        ostrel::test::WriteBytes(folder + "/seed" + std::to_string(n++), bytes);
    }
    return 0;
}
