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

// An MPEG-1 elementary stream and an interlaced 4:2:2 MPEG-2 system stream
// with B pictures, coded by ffmpeg beside the corpus; none without ffmpeg.
std::vector<std::vector<uint8_t>> FfmpegStreams(const std::string& corpus) {
    std::vector<std::vector<uint8_t>> streams;
    if (!ostrel::test::ToolAvailable("ffmpeg")) return streams;
    const std::string source = " -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 6 ";
    const std::string commands[][2] = {
        {"-c:v mpeg1video -bf 2", "a.m1v"},
        {"-c:v mpeg2video -bf 2 -flags +ilme+ildct -pix_fmt yuv422p -f mpeg", "b.mpg"},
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
