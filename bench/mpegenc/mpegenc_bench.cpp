// ostrel_mpegenc_bench [repeats]: the headless MPEG encoder (tools/
// ostrel_mpeg_encode: MPEG-2, progressive frames, N 12, M 3, motion range
// 15) against `ffmpeg -threads 1 -c:v mpeg2video` with the same group
// structure on the same 720x576 raw sequence of 200 frames (ffmpeg's
// testsrc2, made on each run), at equal bit rate: ffmpeg's target is moved
// until its file's rate is within 3 % of ours. Speed is frames per CPU
// second of each whole process (user plus system of the child; the median
// of `repeats` runs after one left out); quality is ffmpeg's psnr filter
// (luma, average) on each decode against the source. Prints both, the
// speed ratio (ours / ffmpeg's) and the PSNR difference (ours - ffmpeg's).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ChildCpu.h"

namespace {

constexpr int kFrames = 200;
constexpr double kFps = 25;

using ostrel::bench::ChildCpuSeconds;

// Median CPU seconds of `repeats` runs after one warming run; -1 on failure.
double MedianTime(const std::vector<std::string>& args, int repeats) {
    std::vector<double> t;
    for (int i = 0; i <= repeats; ++i) {
        const double s = ChildCpuSeconds(args);
        if (s < 0) return -1;
        if (i > 0) t.push_back(s);
    }
    return ostrel::bench::Median(t);
}

double RateOf(const std::string& path) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    return ec ? 0 : 8.0 * static_cast<double>(bytes) * kFps / kFrames;
}

std::vector<std::string> Ffmpeg(const std::string& seq, const std::string& out, double target) {
    return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
            "720x576", "-r", "25", "-i", seq, "-c:v", "mpeg2video", "-b:v", std::to_string(std::lround(target)),
            "-bf", "2", "-g", "12", "-f", "mpeg2video", out};
}

// Average luma PSNR of a stream's decode against the source, or NaN.
double Psnr(const std::string& stream, const std::string& seq) {
    const std::string said = stream + ".psnr.txt";  // ffmpeg's standard error
    if (!ostrel::bench::RunChild({"ffmpeg", "-nostdin", "-threads", "1", "-i", stream, "-f", "rawvideo", "-pix_fmt",
                                  "yuv420p", "-s", "720x576", "-r", "25", "-i", seq, "-lavfi",
                                  "[0:v:0]settb=1/25,setpts=N[a];[1:v]settb=1/25,setpts=N[b];[a][b]psnr", "-f",
                                  "null", "-"},
                                 "/dev/null", {}, said)
             .ok)
        return NAN;
    std::ifstream in(said);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t line = all.find("Parsed_psnr");
    const size_t at = line == std::string::npos ? line : all.find(" y:", line);
    return at == std::string::npos ? NAN : ostrel::bench::NumberAt(all, at + 3);
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 1, 1000)) : 3;
    const ostrel::bench::ScratchFolder scratch("ostrel_mpegenc_bench_");
    const std::filesystem::path& folder = scratch.Path();
    const std::string seq = (folder / "seq.yuv").string();
    if (!ostrel::bench::RunChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=720x576:rate=25", "-frames:v", std::to_string(kFrames), "-pix_fmt",
                                  "yuv420p", "-threads", "1", "-f", "rawvideo", seq})
             .ok) {
        std::fprintf(stderr, "cannot make the sequence with ffmpeg\n");
        return 1;
    }
    if (std::FILE* h = std::fopen((folder / "seq.hdr").c_str(), "w")) {
        std::fprintf(h, "/* bench\n576\n720\n1\n2\n%d\n", kFrames);
        std::fclose(h);
    }
    const std::string ours = (folder / "ours.m2v").string(), theirs = (folder / "theirs.m2v").string();
    const double oursTime =
        MedianTime({OSTREL_MPEG_ENCODE, "--quiet", "--mpeg2", "--rate", "5.0", "--motion", "15", seq, ours}, repeats);
    const double oursRate = RateOf(ours);
    // ffmpeg's target until its file's rate matches ours within 3 %.
    double target = 5e6, theirsRate = 0;
    for (int step = 0; step < 6; ++step) {
        if (ChildCpuSeconds(Ffmpeg(seq, theirs, target)) < 0) break;
        theirsRate = RateOf(theirs);
        if (theirsRate > 0 && std::fabs(theirsRate / oursRate - 1) <= 0.03) break;
        target *= oursRate / std::max(theirsRate, 1.0);
    }
    const double theirsTime = MedianTime(Ffmpeg(seq, theirs, target), repeats);
    theirsRate = RateOf(theirs);
    const double oursPsnr = Psnr(ours, seq), theirsPsnr = Psnr(theirs, seq);
    if (oursTime <= 0 || theirsTime <= 0 || oursRate <= 0 || theirsRate <= 0) {
        std::fprintf(stderr, "an encoder failed\n");
        return 1;
    }
    std::printf("720x576, %d frames, MPEG-2, N 12, M 3, range 15, progressive; CPU time, median of %d runs\n", kFrames,
                repeats);
    std::printf("%-30s target %.2f Mbit/s, file %.3f Mbit/s, %6.2f fps, Y PSNR %.2f dB\n", "ostrel_mpeg_encode", 5.0,
                oursRate / 1e6, kFrames / oursTime, oursPsnr);
    std::printf("%-30s target %.2f Mbit/s, file %.3f Mbit/s, %6.2f fps, Y PSNR %.2f dB\n", "ffmpeg -threads 1 mpeg2video",
                target / 1e6, theirsRate / 1e6, kFrames / theirsTime, theirsPsnr);
    std::printf("speed ratio (ours / ffmpeg) %.3f; PSNR difference (ours - ffmpeg) %+.2f dB\n", theirsTime / oursTime,
                oursPsnr - theirsPsnr);
    return 0;
}
