// ostrel_wireless_memory_bench [GiB]: the peak memory of the wireless
// channel simulation for a 1 MiB and a 1 GiB program stream (or the given
// number of GiB), each run as a child process under /usr/bin/time -v. The
// streams are made on each run: ffmpeg writes a program stream of a few
// MiB, which is cut to 1 MiB or repeated up to the large size (the
// simulation only looks for start codes). The simulation reads and writes
// in chunks, so the two peaks should differ by a few MiB at most.
//
// ostrel_wireless_memory_bench --simulate IN OUT: one GPRS CS4 simulation
// (the child process that is measured); prints its bit counts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/jpeg/bench_timing.h"
#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/ChildCpu.h"
#include "modules/video/wireless/ChannelModel.h"
#include "modules/video/wireless/WirelessSimulation.h"
#include "platform/CRuntime.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"

namespace {

using ostrel::wireless::ChannelSettings;
using ostrel::wireless::ChannelStats;
using ostrel::wireless::kProtocolGprs;

int Simulate(const char* in, const char* out) {
    // The damaged stream never replaces the stream it comes from, and a
    // stream that cannot be read leaves an existing OUT as it was.
    if (ostrel::platform::SameDestination(in, out)) {
        std::fprintf(stderr, "ostrel_wireless_memory_bench: OUT %s is the input stream; nothing written\n", out);
        return 1;
    }
    struct stat st {};
    const char* unreadable = ::stat(in, &st) != 0 || ::access(in, R_OK) != 0 ? std::strerror(errno)
                             : S_ISDIR(st.st_mode)                           ? "it is a folder"
                                                                             : nullptr;
    if (unreadable) {
        std::fprintf(stderr, "ostrel_wireless_memory_bench: cannot read %s: %s\n", in, unreadable);
        return 1;
    }
    if (ostrel::platform::StandardOutputIsOneOf(std::vector<std::string>{in})) {
        std::fprintf(stderr, "ostrel_wireless_memory_bench: standard output is the stream %s; nothing written\n", in);
        return 1;
    }
    ChannelSettings settings;
    settings.protocol = kProtocolGprs;
    settings.codingScheme = 4;
    settings.pError = 0.002;
    ostrel::crt::Srand(1);
    ChannelStats stats;
    // The counts are the run's result as much as OUT: they are printed
    // before OUT takes its place, and a standard output that cannot take
    // them leaves the old OUT.
    const bool ok = ostrel::wireless::SimulateTransmission(settings, in, out, stats, [](const ChannelStats& s) {
        std::printf("bits %lld erroneous %lld packets %d\n", static_cast<long long>(s.bits),
                    static_cast<long long>(s.erroneousBits), s.packets);
        return ostrel::platform::FinishStandardOutput("ostrel_wireless_memory_bench");
    });
    return ok ? 0 : 1;
}

// Writes `size` bytes of `seed` repeated.
bool WriteRepeated(const std::string& path, const std::vector<char>& seed, uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    for (uint64_t written = 0; written < size && out;) {
        const uint64_t n = std::min<uint64_t>(seed.size(), size - written);
        out.write(seed.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    return static_cast<bool>(out);
}

// Peak resident set of one simulation, in KiB, from /usr/bin/time -v.
long PeakKiB(const std::string& self, const std::string& in, const std::string& out, std::string& counts) {
    const std::string report = out + ".time";
    if (!ostrel::bench::RunChild({"/usr/bin/time", "-v", self, "--simulate", in, out}, out + ".counts", {}, report).ok)
        return -1;
    std::ifstream text(report);
    std::string line;
    long kib = -1;
    const std::string key = "Maximum resident set size (kbytes): ";
    while (std::getline(text, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos) kib = std::atol(line.c_str() + at + key.size());
    }
    std::ifstream c(out + ".counts");
    std::getline(c, counts);
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    ostrel::platform::RemoveTemporariesOnSignals();
    if (argc == 4 && std::string(argv[1]) == "--simulate") return Simulate(argv[2], argv[3]);
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [GiB] | --simulate IN OUT\n", argv[0]);
        return 2;
    }
    // About 1 MiB to 64 GiB: the large stream is written to the scratch folder.
    const double gib = argc > 1 ? ostrel::bench::RealArgument(argv[0], "the size in GiB", argv[1], 0.001, 64) : 1.0;
    const ostrel::bench::ScratchFolder scratch("ostrel_wireless_memory_bench_");
    const std::filesystem::path& folder = scratch.Path();
    const std::string seedPath = (folder / "seed.mpg").string();
    if (!ostrel::bench::RunChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=720x576:rate=25", "-frames:v", "100", "-threads", "1", "-c:v",
                                  "mpeg2video", "-b:v", "8M", "-f", "vob", seedPath})
             .ok) {
        std::fprintf(stderr, "cannot make the stream with ffmpeg\n");
        return 1;
    }
    std::ifstream seedFile(seedPath, std::ios::binary);
    const std::vector<char> seed((std::istreambuf_iterator<char>(seedFile)), std::istreambuf_iterator<char>());
    const char* self = "/proc/self/exe";
    char exe[4096];
    const ssize_t len = readlink(self, exe, sizeof exe - 1);
    if (len <= 0 || seed.empty()) return 1;
    exe[len] = 0;

    std::printf("%-10s %14s %16s  %s\n", "stream", "bytes", "peak RSS (KiB)", "simulation");
    for (const uint64_t size : {uint64_t{1} << 20, static_cast<uint64_t>(gib * (uint64_t{1} << 30))}) {
        const std::string in = (folder / "in.mpg").string();
        const std::string out = (folder / "out.mpg").string();
        if (!WriteRepeated(in, seed, size)) return 1;
        std::string counts;
        const long kib = PeakKiB(exe, in, out, counts);
        std::printf("%-10s %14llu %16ld  %s\n", size == (uint64_t{1} << 20) ? "1 MiB" : "large",
                    static_cast<unsigned long long>(size), kib, counts.c_str());
        std::fflush(stdout);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    }
    return ostrel::platform::FinishStandardOutput(argv[0]) ? 0 : 1;
}
