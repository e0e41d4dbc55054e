// ostrel_mpegenc_bench [repeats]: CPU time of the headless MPEG encoder
// (tools/ ostrel_mpeg_encode, MPEG-2, progressive frames, M 3, N 12) against
// `ffmpeg -threads 1 -c:v mpeg2video` with the same group structure and bit
// rate on the same 720x576 raw sequence, each a whole process (user plus
// system time of the child). Prints the medians, the spread and the ratio
// of medians (ours / ffmpeg's).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchTiming.h"

namespace {

// CPU seconds of one run of a program, or -1 when it failed.
double CpuSeconds(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<double> Times(const std::vector<std::string>& args, int repeats) {
    std::vector<double> t;
    for (int i = 0; i < repeats; ++i) {
        const double s = CpuSeconds(args);
        if (s < 0) return {};
        t.push_back(s);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    const int frames = 50;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrel_mpegenc_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string seq = (folder / "seq.yuv").string();
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " +
                             std::to_string(frames) + " -pix_fmt yuv420p -f rawvideo " + seq;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the sequence with ffmpeg\n");
        return 1;
    }
    if (std::FILE* h = std::fopen((folder / "seq.hdr").c_str(), "w")) {
        std::fprintf(h, "/* bench\n576\n720\n1\n2\n%d\n", frames);
        std::fclose(h);
    }
    const std::string out = (folder / "out.m2v").string();
    const auto ours = Times({OSTREL_MPEG_ENCODE, "--quiet", "--mpeg2", "--rate", "5.0", seq, out}, repeats + 1);
    const auto theirs = Times({"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-f", "rawvideo",
                               "-pix_fmt", "yuv420p", "-s", "720x576", "-r", "25", "-i", seq, "-c:v", "mpeg2video",
                               "-b:v", "5M", "-bf", "2", "-g", "12", "-f", "mpeg2video", out},
                              repeats + 1);
    std::filesystem::remove_all(folder);
    if (ours.size() < 2 || theirs.size() < 2) {
        std::fprintf(stderr, "an encoder failed\n");
        return 1;
    }
    // The first run of each warms the page cache and is left out.
    const std::vector<double> a(ours.begin() + 1, ours.end()), b(theirs.begin() + 1, theirs.end());
    const double ma = ostrel::bench::Median(a), mb = ostrel::bench::Median(b);
    std::printf("720x576, %d frames, 5 Mbit/s, IBB3(PBB); CPU seconds, median of %d runs\n", frames, repeats);
    std::printf("%-34s %8.3f (%.3f..%.3f)\n", "ostrel_mpeg_encode (stand-in ME)", ma, *std::min_element(a.begin(), a.end()),
                *std::max_element(a.begin(), a.end()));
    std::printf("%-34s %8.3f (%.3f..%.3f)\n", "ffmpeg -threads 1 mpeg2video", mb, *std::min_element(b.begin(), b.end()),
                *std::max_element(b.begin(), b.end()));
    std::printf("ratio (ours / ffmpeg) %.2f\n", ma / mb);
    return 0;
}
