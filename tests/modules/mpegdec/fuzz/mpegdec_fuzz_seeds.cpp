// Writes a seed corpus for the decoder's fuzz target: the tiny streams of
// the unit tests (both standards, fields, a system stream), two small
// streams ffmpeg codes where it is installed, and further stream files when
// given, each behind the byte that picks the options.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/modules/mpegdec/mpegdec_test_support.h"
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
    const std::string source = " -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 6 ";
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
    for (const auto& coded : FfmpegStreams(folder)) seeds.push_back(coded);
    int n = 0;
    for (auto& bytes : seeds) {
        bytes.insert(bytes.begin(), static_cast<uint8_t>(0x10 + n % 12));
        ostrel::test::WriteBytes(folder + "/seed" + std::to_string(n++), bytes);
    }
    return 0;
}
