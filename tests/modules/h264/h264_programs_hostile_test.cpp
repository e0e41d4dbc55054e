// lencod84 and ldecod84 run directly on hostile configurations, streams,
// outputs and standard outputs, inputs that change during the run and a
// low descriptor limit: the message, the exit status, untouched inputs and
// outputs, and the peak memory of the decoder (the child's maximum resident
// size, from wait4).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/h264/h264_program_config.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using ostrel::test::ReadBytes;
using ostrel::test::ReadText;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;

namespace {

const std::string kProgramDir = OSTREL_H264_PROGRAM_DIR;
constexpr int kWidth = 176, kHeight = 144, kFrameBytes = kWidth * kHeight * 3 / 2;
// The decoder's peak on the largest pictures: about 470 MB (libavcodec's
// frames, the analyser's picture in progress, the newest records); the
// address sanitizer adds its quarantine and red zones.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kDecoderPeakKb = 1536L << 10;
#else
constexpr long kDecoderPeakKb = 700L << 10;
#endif

struct Outcome {
    int status = -1;  // exit status, -1 when ended by a signal
    int signal = 0;
    std::string out, err;
    long maxRssKb = 0;
};

// Runs program <config> with stdout on `stdoutPath` (appended to, so an
// existing file keeps its bytes), or on a pipe whose reading end is closed
// when `stdoutPath` is empty; stderr goes to a file of `dir`. A
// `fileLimit` above 0 is the program's limit of open descriptors, with only
// 0, 1 and 2 open at its start. A `wrapper` (a command looked up on PATH
// and its arguments) runs the program.
Outcome RunProgram(const TempDir& dir, const std::string& program, const std::string& config,
                   const std::string& stdoutPath, int fileLimit = 0, const std::vector<std::string>& wrapper = {}) {
    const std::string errPath = dir.File("stderr.txt");
    int out = -1;
    if (stdoutPath.empty()) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        close(fds[0]);
        out = fds[1];
    } else {
        out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string exe = kProgramDir + "/" + program;
    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {exe, config});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (fileLimit > 0) {
            close_range(3, ~0U, 0);
            const rlimit limit{rlim_t(fileLimit), rlim_t(fileLimit)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    close(err);
    Outcome o;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    o.maxRssKb = usage.ru_maxrss;
    o.err = ReadText(errPath);
    if (!stdoutPath.empty() && stdoutPath.rfind("/dev/", 0) != 0) o.out = ReadText(stdoutPath);
    return o;
}

// How often `text` occurs in `s`.
size_t Occurrences(const std::string& s, const std::string& text) {
    size_t n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    return n;
}

// An encoder configuration for `frames` pictures of the 4-frame source,
// with `changes` over the defaults the module would write.
std::string EncoderConfig(const std::map<std::string, std::string>& changes) {
    return ostrel::test::H264EncoderConfig(kProgramDir, changes);
}

class H264ProgramsHostile : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> all = ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");
        ASSERT_GE(all.size(), size_t(4 * kFrameBytes));
        source_.assign(all.begin(), all.begin() + 4 * kFrameBytes);
        WriteBytes(dir_.File("in.yuv"), source_);
    }
    std::string Config(const std::string& name, const std::string& text) {
        WriteText(dir_.File(name), text);
        return dir_.File(name);
    }
    std::string Encoder(std::map<std::string, std::string> changes) {
        changes.emplace("InputFile", dir_.File("in.yuv"));
        changes.emplace("OutputFile", dir_.File("out.264"));
        changes.emplace("LeakyBucketParamFile", dir_.File("param.cfg"));
        return EncoderConfig(changes);
    }
    std::string Decoder(const std::string& stream, const std::string& frames = "-1") {
        return "InputFile = " + stream + "\nFramesToDecode = " + frames + "\nRefYUVFile = none\n";
    }

    TempDir dir_;
    std::vector<uint8_t> source_;
};

// Each case: the program, its configuration, where stdout goes, and what
// must come of it; the input is checked byte for byte after every run, and
// the encoder's output "out.264" must be as `output` says.
TEST_F(H264ProgramsHostile, FailuresAreReportedAndNoInputOrOutputIsDestroyed) {
    const std::string in = dir_.File("in.yuv"), out = dir_.File("out.264"), good = dir_.File("good.264");
    ASSERT_EQ(RunProgram(dir_, "lencod84", Config("good.cfg", Encoder({{"OutputFile", good}})), "/dev/null").status, 0);
    enum Output { kUntouched, kAbsent, kWritten };  // kUntouched: made beforehand and left as it was
    struct Case {
        const char* name;
        const char* program;
        std::string config;
        std::string stdoutPath;  // "": a closed pipe
        int status;
        std::string message;  // in stdout or stderr; "": stderr empty
        Output output;
    };
    const std::string log = dir_.File("log.txt"), full = "/dev/full";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string fifo = dir_.File("unread.fifo"), noFolder = dir_.File("none/param.cfg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<Case> cases = {
        {"encoder, stdout full", "lencod84", Encoder({}), full, 1,
         "lencod84: cannot write to standard output: No space left on device", kUntouched},
        {"encoder, closed pipe", "lencod84", Encoder({}), "", 1, "", kUntouched},
        {"encoder, output is the input", "lencod84", Encoder({{"OutputFile", dir_.Path() + "/./in.yuv"}}), log, 1,
         "cannot write " + dir_.Path() + "/./in.yuv: it is one of the inputs", kAbsent},
        {"encoder, parameter file is the input", "lencod84", Encoder({{"LeakyBucketParamFile", in}}), log, 1,
         "cannot write " + in + ": it is one of the inputs", kUntouched},
        {"encoder, parameter file is the output", "lencod84", Encoder({{"LeakyBucketParamFile", out}}), log, 1,
         "cannot write " + out + ": it is the OutputFile", kUntouched},
        {"encoder, missing input", "lencod84", Encoder({{"InputFile", dir_.File("none.yuv")}}), log, 1,
         "cannot open " + dir_.File("none.yuv") + ": No such file or directory", kUntouched},
        {"encoder, input is a folder", "lencod84", Encoder({{"InputFile", dir_.Path()}}), log, 1,
         "cannot read " + dir_.Path() + ": it is a folder", kUntouched},
        {"encoder, output on a full disk", "lencod84", Encoder({{"OutputFile", full}}), log, 1,
         "lencod84: cannot write /dev/full: No space left on device", kAbsent},
        // The stream is put in place only with its parameters.
        {"encoder, parameters on a full disk", "lencod84", Encoder({{"LeakyBucketParamFile", full}}), log, 1,
         "the leaky-bucket parameters: cannot write /dev/full: No space left on device", kUntouched},
        // Known before the first frame, not after the stream replaced the old one.
        {"encoder, parameters' folder missing", "lencod84", Encoder({{"LeakyBucketParamFile", noFolder}}), log, 1,
         "the leaky-bucket parameters: cannot write " + noFolder + ": No such file or directory", kUntouched},
        // Opening it would wait for a reader, out of a stop's reach.
        {"encoder, output a FIFO nobody reads", "lencod84", Encoder({{"OutputFile", fifo}}), log, 1,
         "lencod84: cannot write " + fifo + ": it is a pipe no program reads", kUntouched},
        {"encoder, parameters a FIFO nobody reads", "lencod84", Encoder({{"LeakyBucketParamFile", fifo}}), log, 1,
         "the leaky-bucket parameters: cannot write " + fifo + ": it is a pipe no program reads", kUntouched},
        {"encoder, skip beyond 32 bits", "lencod84", Encoder({{"FrameSkip", "4294967295"}}), log, 1,
         "FrameSkip = 4294967295 is out of range (0 to 2147483646)", kUntouched},
        {"encoder, skip of 2^32", "lencod84", Encoder({{"FrameSkip", "4294967296"}}), log, 1,
         "FrameSkip = 4294967296 is out of range", kUntouched},
        {"encoder, intra period of 2^31", "lencod84", Encoder({{"IntraPeriod", "2147483648"}}), log, 1,
         "IntraPeriod = 2147483648 is out of range (0 to 2147483647)", kUntouched},
        {"encoder, beyond long", "lencod84", Encoder({{"FramesToBeEncoded", "99999999999999999999"}}), log, 1,
         "FramesToBeEncoded = 99999999999999999999 is out of range", kUntouched},
        {"encoder, QP above 51", "lencod84", Encoder({{"QPBPicture", "52"}}), log, 1,
         "QPBPicture = 52 is out of range (0 to 51)", kUntouched},
        {"encoder, intra refresh beyond the picture", "lencod84", Encoder({{"RandomIntraMBRefresh", "100"}}), log, 1,
         "RandomIntraMBRefresh = 100 is out of range (0 to 99", kUntouched},
        {"encoder, not a number", "lencod84", Encoder({{"SymbolMode", "1x"}}), log, 1,
         "the configuration lacks a valid SymbolMode", kUntouched},
        {"encoder, byte-order mark", "lencod84", bom + Encoder({}), log, 0, "3 frames coded into " + out, kWritten},
        {"encoder, fewer frames than asked", "lencod84", Encoder({{"FramesToBeEncoded", "9"}}), log, 0,
         "lencod84: the input holds 4 frames to encode, not 9", kWritten},
        {"decoder, stdout full", "ldecod84", Decoder(good), full, 1,
         "ldecod84: cannot write to standard output: No space left on device", kAbsent},
        {"decoder, closed pipe", "ldecod84", Decoder(good), "", 1, "", kAbsent},
        {"decoder, stdout is the input", "ldecod84", Decoder(in), in, 1,
         "ldecod84: standard output is one of the inputs", kAbsent},
        {"decoder, missing input", "ldecod84", Decoder(dir_.File("none.264")), log, 1,
         "cannot open " + dir_.File("none.264") + ": No such file or directory", kAbsent},
        // It has no end: it used to be read for good.
        {"decoder, an endless device", "ldecod84", Decoder("/dev/zero"), log, 1,
         "ldecod84: /dev/zero is not a regular file or a pipe", kAbsent},
        {"decoder, frames out of range", "ldecod84", Decoder(in, "-2"), log, 1,
         "FramesToDecode = -2 is out of range (-1 to 2147483647)", kAbsent},
    };
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(log.c_str());
        unlink(dir_.File("param.cfg").c_str());
        if (c.output == kUntouched) WriteBytes(out, before);
        else unlink(out.c_str());
        const Outcome o = RunProgram(dir_, c.program, Config("run.cfg", c.config), c.stdoutPath);
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status);
        if (c.message.empty()) EXPECT_EQ(o.err, "");
        else EXPECT_NE((o.out + o.err).find(c.message), std::string::npos) << o.out << o.err;
        EXPECT_EQ(ReadBytes(in), source_);
        struct stat st {};
        if (c.output == kWritten) {
            EXPECT_GT(ReadBytes(out).size(), 100u);
        } else if (c.output == kUntouched) {
            EXPECT_EQ(ReadBytes(out), before);
        } else {
            EXPECT_NE(stat(out.c_str(), &st), 0) << "a failed run left an output";
        }
        // No temporary is left behind beside the outputs.
        for (const std::string& name : ostrel::test::FolderEntries(dir_.Path()))
            EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
    }
}

// Polls until `ready` holds while the program `pid` runs. When the program
// ends first, or two minutes pass (a bound for a wait that would never end,
// not a measure of speed), the program is killed and reaped and the failure
// names `what`.
testing::AssertionResult WaitWhileRunning(pid_t pid, const std::function<bool()>& ready, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        if (ready()) return testing::AssertionSuccess();
        siginfo_t info{};
        const bool ended = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        if (ended || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            if (ended)
                return testing::AssertionFailure()
                       << "the program ended (" << (info.si_code == CLD_EXITED ? "status " : "signal ")
                       << info.si_status << ") while waiting for " << what;
            return testing::AssertionFailure() << "still waiting for " << what << " after two minutes";
        }
        usleep(1000);
    }
}

// lencod84 on `config` with stdout on the pipe `fds` (whose writing end is
// closed here) and stderr on `errPath`. A `wrapper` (a command looked up on
// PATH and its arguments) runs the program in a process group of its own,
// whose id is the returned pid.
pid_t StartEncoder(const std::string& config, const int fds[2], const std::string& errPath = "/dev/null",
                   const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {kProgramDir + "/lencod84", config});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!wrapper.empty()) setpgid(0, 0);
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        const int null = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    return pid;
}

// A reader of the log that quits early (`lencod84 cfg | head -c 2000`)
// fails the run: the old stream stays, no temporary is left, exit 1, and
// nothing is said (nobody reads it). Only the stop signal keeps coded
// frames; a closed pipe used to be taken for one, and the frames coded by
// then replaced the old stream. The pipe holds one page, so the program is
// still writing when its reader goes.
TEST_F(H264ProgramsHostile, AReaderThatQuitsFailsTheRunAndTheOldStreamStays) {
    const std::string out = dir_.File("out.264"), param = dir_.File("param.cfg");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    const std::string config = Config("run.cfg", Encoder({{"FramesToBeEncoded", "4"}}));
    for (const size_t quitAfter : {size_t(200), size_t(2000), size_t(60000)}) {
        SCOPED_TRACE(testing::Message() << "the reader quits after " << quitAfter << " bytes");
        WriteBytes(out, old);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
        const pid_t pid = StartEncoder(config, fds, dir_.File("stderr.txt"));
        std::string seen;
        char buffer[512];
        for (ssize_t n; seen.size() < quitAfter && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_GE(seen.size(), quitAfter) << "the program ended before its reader quit";
        EXPECT_EQ(ReadBytes(out), old);
        EXPECT_FALSE(std::filesystem::exists(param));
        EXPECT_EQ(ReadText(dir_.File("stderr.txt")), "");
        EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()),
                  (std::vector<std::string>{"in.yuv", "out.264", "run.cfg", "stderr.txt"}));
    }
}

// The number of frames of an Annex B stream: slices that start a picture
// (first_mb_in_slice 0), and the offset where each begins with the
// parameter sets before it.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& s) {
    std::vector<size_t> starts;
    size_t unitStart = std::string::npos;  // the first NAL unit since the last picture
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const size_t at = i > 0 && s[i - 1] == 0 ? i - 1 : i;
        if (unitStart == std::string::npos) unitStart = at;
        const int type = s[i + 3] & 0x1f;
        if ((type == 1 || type == 5) && (s[i + 4] & 0x80)) {
            starts.push_back(unitStart);
            unitStart = std::string::npos;
        }
    }
    return starts;
}

// Whether the process has its handler for `sig` in place (/proc's SigCgt).
bool Catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// The module stops the encoder with SIGUSR1: at once, in the middle of a
// frame, the frames coded so far (whole frames, the same bytes an
// uninterrupted run writes) take the old stream's place and the run exits
// 1; before its first frame the old stream stays. No temporary is left.
TEST_F(H264ProgramsHostile, TheStopSignalKeepsTheWholeFramesCodedSoFar) {
    constexpr int w = 1280, h = 720, frames = 8;
    std::vector<uint8_t> yuv;
    uint32_t seed = 7;
    for (int i = 0; i < frames * w * h * 3 / 2; ++i) yuv.push_back(uint8_t((seed = seed * 1103515245u + 12345u) >> 24));
    WriteBytes(dir_.File("noise.yuv"), yuv);
    auto config = [&](const std::string& out) {
        return Config("stop.cfg", EncoderConfig({{"InputFile", dir_.File("noise.yuv")}, {"OutputFile", out},
                                                 {"LeakyBucketParamFile", dir_.File("param.cfg")},
                                                 {"SourceWidth", std::to_string(w)},
                                                 {"SourceHeight", std::to_string(h)},
                                                 {"FramesToBeEncoded", std::to_string(frames)},
                                                 {"NumberBFrames", "0"}}));
    };
    const Outcome uninterrupted = RunProgram(dir_, "lencod84", config(dir_.File("whole.264")), dir_.File("whole.txt"));
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err << uninterrupted.out.substr(uninterrupted.out.rfind("lencod84"));
    unlink(dir_.File("whole.txt").c_str());
    const std::vector<uint8_t> whole = ReadBytes(dir_.File("whole.264"));
    const std::vector<size_t> wholeStarts = FrameStarts(whole);
    ASSERT_EQ(wholeStarts.size(), size_t(frames));
    unlink(dir_.File("param.cfg").c_str());

    for (const bool beforeTheFirstFrame : {true, false}) {
        SCOPED_TRACE(beforeTheFirstFrame ? "before the first frame" : "after the second frame");
        const std::string out = dir_.File("out.264");
        WriteBytes(out, {'o', 'l', 'd'});
        const std::string cfg = config(out);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        if (beforeTheFirstFrame) {
            // A full pipe holds the program at its first line, after its
            // stream's temporary was made and before any frame is coded.
            fcntl(fds[1], F_SETFL, O_NONBLOCK);
            const std::vector<char> fill(4096, 'x');
            while (write(fds[1], fill.data(), fill.size()) > 0) {
            }
            fcntl(fds[1], F_SETFL, 0);
        }
        const pid_t pid = StartEncoder(cfg, fds);
        if (beforeTheFirstFrame) {
            ASSERT_TRUE(WaitWhileRunning(pid, [&] { return Catches(pid, SIGUSR1); }, "its handler of the stop signal"));
            kill(pid, SIGUSR1);
        } else {
            // Read on while the program codes: the stop comes while it codes
            // its third frame or a later one.
            std::string seen;
            char buffer[1 << 16];
            size_t headers = 0;
            for (ssize_t n; headers < 2 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
                seen.append(buffer, size_t(n));
                headers = Occurrences(seen, "DEBuf\nFRM_HDR\n");
            }
            kill(pid, SIGUSR1);
            while (read(fds[0], buffer, sizeof buffer) > 0) {
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(fds[0]);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::vector<uint8_t> kept = ReadBytes(out);
        if (beforeTheFirstFrame) {
            EXPECT_EQ(kept, (std::vector<uint8_t>{'o', 'l', 'd'}));
        } else {
            const size_t keptFrames = FrameStarts(kept).size();
            EXPECT_GE(keptFrames, 2u) << kept.size() << " bytes; whole frames start at " << testing::PrintToString(wholeStarts);
            EXPECT_LT(keptFrames, size_t(frames)) << "the stop waited for the run's end";
            // Whole frames: the uninterrupted stream up to a frame's start.
            ASSERT_LT(keptFrames, wholeStarts.size());
            EXPECT_EQ(kept.size(), wholeStarts[keptFrames]);
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin()));
        }
        EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()),
                  (std::vector<std::string>{"in.yuv", "noise.yuv", "out.264", "stderr.txt", "stop.cfg", "whole.264"}));
    }
}

// Reads the pipe until `text` has come (true) or the pipe ends; what was
// read is appended to `seen`.
bool ReadUntil(int fd, std::string& seen, const std::string& text) {
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
    }
    return true;
}

void ReadToEnd(int fd, std::string& seen) {
    char buffer[1 << 16];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(n));
}

// The input is opened once: moved away or removed while the run codes, it
// still gives every frame, and the stream is the one an undisturbed run
// writes; cut short meanwhile, the run fails and the old stream stays (the
// input used to be opened by name for every picture, and a failure to open
// it ended the run as the input's end, exit 0, with the frames so far in
// place of the old stream). The change comes while the program is held
// writing its first frame's records into a pipe of one page.
TEST_F(H264ProgramsHostile, AnInputMovedOrCutDuringTheRunGivesEveryFrameOrAFailure) {
    const std::vector<uint8_t> all = ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");
    ASSERT_EQ(all.size(), size_t(10) * kFrameBytes);
    const std::string in = dir_.File("moving.yuv"), out = dir_.File("out.264");
    const std::string config = Config("moving.cfg", EncoderConfig({{"InputFile", in}, {"OutputFile", out},
                                                                   {"LeakyBucketParamFile", dir_.File("param.cfg")},
                                                                   {"FramesToBeEncoded", "10"},
                                                                   {"NumberBFrames", "0"}}));
    WriteBytes(in, all);
    ASSERT_EQ(RunProgram(dir_, "lencod84", config, "/dev/null").status, 0);
    const std::vector<uint8_t> whole = ReadBytes(out);
    ASSERT_EQ(FrameStarts(whole).size(), 10u);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool everyFrame;  // else a failure
    };
    const Case cases[] = {
        {"moved", [&] { ASSERT_EQ(rename(in.c_str(), (in + ".moved").c_str()), 0); }, true},
        {"removed", [&] { ASSERT_EQ(unlink(in.c_str()), 0); }, true},
        {"cut to three frames", [&] { ASSERT_EQ(truncate(in.c_str(), 3 * kFrameBytes), 0); }, false},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(in, all);
        WriteBytes(out, old);
        unlink(dir_.File("param.cfg").c_str());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
        const pid_t pid = StartEncoder(config, fds);
        std::string seen;
        EXPECT_TRUE(ReadUntil(fds[0], seen, "DEBuf\nFRM_HDR\n"));
        c.change();
        ReadToEnd(fds[0], seen);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        if (c.everyFrame) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_NE(seen.find("lencod84: 10 frames coded into " + out), std::string::npos);
            EXPECT_TRUE(ReadBytes(out) == whole);
            EXPECT_GT(ReadBytes(dir_.File("param.cfg")).size(), 0u);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(seen.find("lencod84: cannot read input frame 3 of " + in + ": the file was cut short during the run"),
                      std::string::npos);
            EXPECT_EQ(ReadBytes(out), old);
            EXPECT_FALSE(std::filesystem::exists(dir_.File("param.cfg")));
        }
        for (const std::string& name : ostrel::test::FolderEntries(dir_.Path()))
            EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
        unlink((in + ".moved").c_str());
    }
}

#if !defined(__SANITIZE_ADDRESS__)  // its runtime needs descriptors of its own
// Under a low limit of open descriptors every run codes every frame or
// fails before its first one: the old stream stays, no temporary is left,
// never a cut stream in its place with exit 0 (which a failure to open the
// input again for a later picture used to give). How many descriptors the
// program needs depends on what the loader and the linked libraries open,
// so both ends are measured: the least limit under which the program
// starts (its own message comes), then every limit from there up until a
// run codes; each one below that must fail so, and the next limits above
// it code too.
TEST_F(H264ProgramsHostile, UnderADescriptorLimitEveryFrameIsCodedOrTheRunFails) {
    const std::string out = dir_.File("out.264"), param = dir_.File("param.cfg");
    const std::string config = Config("run.cfg", Encoder({{"FramesToBeEncoded", "4"}, {"NumberBFrames", "0"}}));
    ASSERT_EQ(RunProgram(dir_, "lencod84", config, "/dev/null").status, 0);
    const std::vector<uint8_t> whole = ReadBytes(out);
    ASSERT_EQ(FrameStarts(whole).size(), 4u);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // True when the run under `limit` coded every frame; a failed one must
    // have left everything as it was.
    auto codes = [&](int limit) {
        WriteBytes(out, old);
        unlink(param.c_str());
        const Outcome o = RunProgram(dir_, "lencod84", config, dir_.File("log.txt"), limit);
        unlink(dir_.File("log.txt").c_str());
        EXPECT_EQ(o.signal, 0);
        if (o.status == 0) {
            EXPECT_TRUE(ReadBytes(out) == whole);
            EXPECT_TRUE(std::filesystem::exists(param));
        } else {
            EXPECT_NE(o.out.find("Too many open files"), std::string::npos) << o.out << o.err;
            EXPECT_EQ(ReadBytes(out), old);
            EXPECT_FALSE(std::filesystem::exists(param));
        }
        for (const std::string& name : ostrel::test::FolderEntries(dir_.Path()))
            EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
        return o.status == 0;
    };
    constexpr int kMostTried = 1024;
    int starts = 3;
    for (; starts <= kMostTried; ++starts) {
        const Outcome o = RunProgram(dir_, "lencod84", dir_.File("none.cfg"), dir_.File("log.txt"), starts);
        unlink(dir_.File("log.txt").c_str());
        if (o.out.rfind("lencod84: ", 0) == 0) break;
    }
    ASSERT_LE(starts, kMostTried) << "the program did not start under any limit up to " << kMostTried;
    int least = starts;
    for (; least <= kMostTried; ++least) {
        SCOPED_TRACE(testing::Message() << "at most " << least << " descriptors");
        if (codes(least)) break;
    }
    ASSERT_LE(least, kMostTried) << "no limit up to " << kMostTried << " descriptors let the program code";
    EXPECT_GT(least, starts) << "the program coded with no descriptor beyond those it starts with";
    for (int limit = least + 1; limit <= least + 3; ++limit) {
        SCOPED_TRACE(testing::Message() << "at most " << limit << " descriptors, above the least");
        EXPECT_TRUE(codes(limit));
    }
}
#endif

// A stream into a FIFO goes at its reader's pace: a reader that reads
// nothing holds the program in a write, and the stop signal still ends it
// at once (a frame's write used to hold the signal, which then waited for
// good). Its first frame (at QP 0) is far larger than the FIFO's one page.
TEST_F(H264ProgramsHostile, TheStopSignalIsTakenWhileAFifoOutputIsNotRead) {
    const std::string fifo = dir_.File("stream.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const std::string config =
        Config("fifo.cfg", Encoder({{"OutputFile", fifo}, {"QPFirstFrame", "0"}, {"QPRemainingFrame", "0"}}));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = StartEncoder(config, fds);
    // The FIFO full: the program is in the middle of its first frame's write.
    const auto full = [&] {
        int held = 0;
        return ioctl(reader, FIONREAD, &held) != 0 || held >= capacity;
    };
    const testing::AssertionResult filled = WaitWhileRunning(pid, full, "the FIFO to fill");
    if (!filled) close(reader), close(fds[0]);
    ASSERT_TRUE(filled);
    kill(pid, SIGUSR1);
    std::string seen;
    ReadToEnd(fds[0], seen);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(reader);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(seen.find("DEBuf\nFRM_HDR\n"), std::string::npos) << "a frame was reported";
    EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()),
              (std::vector<std::string>{"fifo.cfg", "in.yuv", "stream.fifo"}));
}

// Exp-Golomb bits and NAL units for streams made to measure.
class BitWriter {
public:
    void U(int n, uint32_t v) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
    }
    void Ue(uint32_t v) {
        int n = 0;
        while ((uint64_t(v) + 1) >> (n + 1)) ++n;
        U(n, 0);
        U(n + 1, v + 1);
    }
    void Se(int v) { Ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }
    void Align() {
        while (bits_.size() % 8) bits_.push_back(0);
    }
    // The NAL unit with its start code, stop bit and emulation prevention.
    std::vector<uint8_t> Nal(int refIdc, int type) {
        bits_.push_back(1);
        while (bits_.size() % 8) bits_.push_back(0);
        std::vector<uint8_t> out = {0, 0, 0, 1, uint8_t(refIdc << 5 | type)};
        int zeros = 0;
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | bits_[i + k]);
            if (zeros >= 2 && byte <= 3) out.push_back(3), zeros = 0;
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        bits_.clear();
        return out;
    }

private:
    std::vector<int> bits_;
};

// Parameter sets of a CAVLC picture of mbWidth x mbHeight macroblocks,
// then `pictures` P pictures whose macroblocks are all skipped: with no IDR
// picture, libavcodec outputs none of them, while the analyser reads them
// all.
std::vector<uint8_t> SkippedPictures(int mbWidth, int mbHeight, int pictures) {
    BitWriter w;
    std::vector<uint8_t> stream;
    auto append = [&stream](const std::vector<uint8_t>& nal) { stream.insert(stream.end(), nal.begin(), nal.end()); };
    w.U(8, 66), w.U(8, 0), w.U(8, 62), w.Ue(0), w.Ue(0), w.Ue(2), w.Ue(1), w.U(1, 0);
    w.Ue(uint32_t(mbWidth - 1)), w.Ue(uint32_t(mbHeight - 1)), w.U(1, 1), w.U(1, 1), w.U(1, 0), w.U(1, 0);
    append(w.Nal(3, 7));
    w.Ue(0), w.Ue(0), w.U(1, 0), w.U(1, 0), w.Ue(0), w.Ue(0), w.Ue(0), w.U(1, 0), w.U(2, 0);
    w.Se(0), w.Se(0), w.Se(0), w.U(1, 1), w.U(1, 0), w.U(1, 0);
    append(w.Nal(3, 8));
    for (int i = 0; i < pictures; ++i) {
        w.Ue(0), w.Ue(5), w.Ue(0), w.U(4, uint32_t(i + 1) % 16), w.U(1, 0), w.U(1, 0), w.U(1, 0), w.Se(0), w.Ue(1);
        w.Ue(uint32_t(mbWidth * mbHeight));
        append(w.Nal(1, 1));
    }
    return stream;
}

// A 32 x 32 CAVLC stream that marks reference pictures as the analyser
// does not follow: an IDR picture of PCM macroblocks (marked long-term when
// asked), then P pictures of skipped macroblocks, each with its memory
// management operations ({operation, its number}) and, when `listPicNum`
// is not negative, a list modification naming that short-term picture.
struct MarkedPicture {
    std::vector<std::pair<int, int>> operations;
    int listPicNum = -1;
};
// The parameter sets of a 32 x 32 CAVLC stream and its IDR picture of PCM
// macroblocks, marked long-term when asked. Picture order type 2 (display
// order is decoding order), or with `pocLsbBits` type 0 and a sequence
// parameter set that says no picture is reordered.
std::vector<uint8_t> PcmIdrStream(BitWriter& w, bool longTermIdr, int pocLsbBits = 0) {
    std::vector<uint8_t> stream;
    auto append = [&stream](const std::vector<uint8_t>& nal) { stream.insert(stream.end(), nal.begin(), nal.end()); };
    w.U(8, 66), w.U(8, 0), w.U(8, 30), w.Ue(0), w.Ue(0);
    if (pocLsbBits > 0) w.Ue(0), w.Ue(uint32_t(pocLsbBits - 4));
    else w.Ue(2);
    w.Ue(2), w.U(1, 0), w.Ue(1), w.Ue(1), w.U(1, 1), w.U(1, 1), w.U(1, 0);
    w.U(1, pocLsbBits > 0 ? 1 : 0);
    if (pocLsbBits > 0) {
        // Nothing but the bitstream restriction: no picture reordered.
        for (int flag = 0; flag < 8; ++flag) w.U(1, 0);
        w.U(1, 1), w.U(1, 1), w.Ue(0), w.Ue(0), w.Ue(16), w.Ue(16), w.Ue(0), w.Ue(2);
    }
    append(w.Nal(3, 7));
    w.Ue(0), w.Ue(0), w.U(1, 0), w.U(1, 0), w.Ue(0), w.Ue(0), w.Ue(0), w.U(1, 0), w.U(2, 0);
    w.Se(0), w.Se(0), w.Se(0), w.U(1, 1), w.U(1, 0), w.U(1, 0);
    append(w.Nal(3, 8));
    w.Ue(0), w.Ue(7), w.Ue(0), w.U(4, 0), w.Ue(0);
    if (pocLsbBits > 0) w.U(pocLsbBits, 0);
    w.U(1, 0), w.U(1, longTermIdr ? 1 : 0), w.Se(0), w.Ue(1);
    for (int mb = 0; mb < 4; ++mb) {
        w.Ue(25);  // I_PCM, its samples byte-aligned
        w.Align();
        for (int i = 0; i < 384; ++i) w.U(8, uint32_t(64 + 16 * mb + i % 7));
    }
    append(w.Nal(3, 5));
    return stream;
}

std::vector<uint8_t> MarkingStream(bool longTermIdr, const std::vector<MarkedPicture>& pictures) {
    BitWriter w;
    std::vector<uint8_t> stream = PcmIdrStream(w, longTermIdr);
    auto append = [&stream](const std::vector<uint8_t>& nal) { stream.insert(stream.end(), nal.begin(), nal.end()); };
    int frameNum = 0;
    for (const MarkedPicture& p : pictures) {
        w.Ue(0), w.Ue(5), w.Ue(0), w.U(4, uint32_t(++frameNum)), w.U(1, 0);
        w.U(1, p.listPicNum >= 0 ? 1 : 0);
        if (p.listPicNum >= 0) w.Ue(0), w.Ue(uint32_t(frameNum - p.listPicNum - 1)), w.Ue(3);
        w.U(1, p.operations.empty() ? 0 : 1);
        if (!p.operations.empty()) {
            for (const auto& [op, number] : p.operations) {
                w.Ue(uint32_t(op));
                if (op != 5) w.Ue(uint32_t(number));
            }
            w.Ue(0);
        }
        w.Se(0), w.Ue(1), w.Ue(4);
        append(w.Nal(2, 1));
    }
    return stream;
}

// The analyser's reasons for leaving a picture to libavcodec are true on
// streams libavcodec decodes without a word: long-term marking and an
// operation on a long-term picture are named as such (an unmarking of one
// was filed under "memory management operations other than unmarking",
// the marking as "long-term reference pictures is not read"), and after an
// operation it does not follow its reference pictures are said to be
// unknown, not missing from the stream.
TEST_F(H264ProgramsHostile, DecoderNamesTheMarkingTheAnalyserDoesNotFollow) {
    struct Case {
        const char* what;
        bool longTermIdr;
        std::vector<MarkedPicture> pictures;
        std::vector<std::string> lines;
    };
    const std::string once = ": such frames send B8MODE, I16MODE, IMODE, MBBITCOUNT, Y_DIFF, U_DIFF, V_DIFF with count 0";
    const std::vector<Case> cases = {
        {"a long-term IDR picture unmarked",
         true,
         {{{{2, 0}}, -1}},
         {"ldecod84: the syntax analyser does not read long-term reference marking" + once,
          "ldecod84: frame 1: syntax analysis stopped (a memory management operation on long-term pictures is not "
          "read); its analyser records are sent with count 0"}},
        // The IDR picture unmarked, then every picture: the next frame_num 1
        // names the picture that made it.
        {"every picture unmarked",
         false,
         {{{{1, 0}, {5, 0}}, -1}, {{}, 0}},
         {"ldecod84: the syntax analyser does not read a memory management operation that unmarks every picture" + once,
          "ldecod84: frame 2: syntax analysis stopped (reference pictures unknown: the analyser lost them at a memory "
          "management operation that unmarks every picture, which it does not read); its analyser records are sent "
          "with count 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir_.File("marked.264"), MarkingStream(c.longTermIdr, c.pictures));
        unlink(dir_.File("marked.txt").c_str());
        const Outcome o =
            RunProgram(dir_, "ldecod84", Config("dec.cfg", Decoder(dir_.File("marked.264"))), dir_.File("marked.txt"));
        EXPECT_EQ(o.status, 0) << o.err;
        std::vector<std::string> lines;
        std::istringstream out(o.out);
        for (std::string line; std::getline(out, line);)
            if (line.rfind("ldecod84: ", 0) == 0 || line.rfind("libavcodec: ", 0) == 0) lines.push_back(line);
        std::vector<std::string> expected = c.lines;
        expected.push_back("ldecod84: " + std::to_string(c.pictures.size() + 1) + " frames decoded");
        EXPECT_EQ(lines, expected);
    }
}

// A stream whose sequence parameter set says no picture is reordered while
// its P pictures are (picture order 0, 8, 4): libavcodec drops the last as
// too late, and the run says so instead of ending with fewer frames than
// the stream holds without a word.
TEST_F(H264ProgramsHostile, DecoderSaysWhichPicturesLibavcodecLeftOut) {
    BitWriter w;
    std::vector<uint8_t> stream = PcmIdrStream(w, false, 8);
    int frameNum = 0;
    for (const int poc : {8, 4}) {
        w.Ue(0), w.Ue(5), w.Ue(0), w.U(4, uint32_t(++frameNum)), w.U(8, uint32_t(poc)), w.U(1, 0), w.U(1, 0),
            w.U(1, 0), w.Se(0), w.Ue(1), w.Ue(4);
        const std::vector<uint8_t> nal = w.Nal(2, 1);
        stream.insert(stream.end(), nal.begin(), nal.end());
    }
    WriteBytes(dir_.File("reordered.264"), stream);
    const Outcome o =
        RunProgram(dir_, "ldecod84", Config("dec.cfg", Decoder(dir_.File("reordered.264"))), dir_.File("reordered.txt"));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Occurrences(o.out, "DEBuf\nFRM_HDR\n"), 2u);
    EXPECT_NE(o.out.find("ldecod84: 2 frames decoded"), std::string::npos);
    EXPECT_EQ(o.err, "ldecod84: libavcodec left out 1 picture that came after a later one in display order\n");
}

// Records of pictures libavcodec never outputs are not kept: two streams of
// the largest size (8192 x 4352), of 263 bytes and 1.4 KB, end normally
// well under the gigabytes all their pictures' records would take.
TEST_F(H264ProgramsHostile, DecoderMemoryIsBoundedWhenNoFrameComesOut) {
    for (const int pictures : {20, 115}) {
        SCOPED_TRACE(testing::Message() << pictures << " pictures");
        const std::vector<uint8_t> stream = SkippedPictures(512, 272, pictures);
        WriteBytes(dir_.File("skipped.264"), stream);
        const Outcome o =
            RunProgram(dir_, "ldecod84", Config("dec.cfg", Decoder(dir_.File("skipped.264"))), dir_.File("skipped.txt"));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 1);  // no frame
        EXPECT_NE(o.out.find("ldecod84: 0 frames decoded"), std::string::npos) << o.err;
        EXPECT_LT(o.maxRssKb, kDecoderPeakKb) << "stream of " << stream.size() << " bytes";
        unlink(dir_.File("skipped.txt").c_str());
    }
}

// A packet larger than any picture of the declared size needs is not handed
// on: megabytes of access-unit delimiters in one access unit, before any
// sequence parameter set, after one of 11 x 9 macroblocks and after one of
// 8192 x 8192 (larger than the analyser takes, still sized for the limit).
TEST_F(H264ProgramsHostile, DecoderSkipsAccessUnitsNoPictureNeeds) {
    struct Case {
        int mbWidth, mbHeight;  // 0: no parameter set
        const char* needs;
    };
    for (const Case& c : {Case{0, 0, "any picture needs"}, Case{11, 9, "a picture of 99 macroblocks needs"},
                          Case{512, 512, "a picture of 262144 macroblocks needs"}}) {
        SCOPED_TRACE(c.needs);
        const bool declared = c.mbWidth > 0;
        std::vector<uint8_t> stream = declared ? SkippedPictures(c.mbWidth, c.mbHeight, 0) : std::vector<uint8_t>();
        const size_t head = stream.size();
        for (int i = 0; i < 300000; ++i) stream.insert(stream.end(), {0, 0, 0, 1, 0x09, 0xf0});
        WriteBytes(dir_.File("aud.264"), stream);
        const Outcome o =
            RunProgram(dir_, "ldecod84", Config("dec.cfg", Decoder(dir_.File("aud.264"))), dir_.File("aud.txt"));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 1);
        const std::string expected = "ldecod84: access unit 0 skipped: " + std::to_string(1800000 + head) + " bytes in " +
                                     std::to_string(declared ? 300002 : 300000) + " NAL units, more than " + c.needs;
        EXPECT_NE(o.out.find(expected), std::string::npos) << o.out;
        EXPECT_LT(o.maxRssKb, 200L << 10);
        unlink(dir_.File("aud.txt").c_str());
    }
}

// A real 720p CAVLC stream (made by lencod84) cut before its IDR picture:
// libavcodec outputs nothing, and the peak stays within twice the uncut
// stream's.
TEST_F(H264ProgramsHostile, DecoderPeakOfAStreamCutBeforeItsIdrStaysNearTheWholeOne) {
    constexpr int w = 1280, h = 720, frames = 24;
    std::vector<uint8_t> yuv;
    uint32_t seed = 1;
    std::vector<uint8_t> noise(w + 4096);
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < h; ++y) {
            const size_t at = size_t(y * 7 + f * 5) % 4096;
            yuv.insert(yuv.end(), noise.begin() + long(at), noise.begin() + long(at) + w);
        }
        yuv.insert(yuv.end(), size_t(w * h / 2), 128);
    }
    WriteBytes(dir_.File("hd.yuv"), yuv);
    const std::string config = EncoderConfig({{"InputFile", dir_.File("hd.yuv")}, {"OutputFile", dir_.File("hd.264")},
                                              {"LeakyBucketParamFile", dir_.File("param.cfg")},
                                              {"SourceWidth", std::to_string(w)}, {"SourceHeight", std::to_string(h)},
                                              {"FramesToBeEncoded", std::to_string(frames)},
                                              {"NumberBFrames", "0"}, {"SymbolMode", "0"}});
    ASSERT_EQ(RunProgram(dir_, "lencod84", Config("enc.cfg", config), "/dev/null").status, 0);
    const std::vector<uint8_t> whole = ReadBytes(dir_.File("hd.264"));
    // Every NAL unit but the IDR slices.
    std::vector<uint8_t> cut;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < whole.size(); ++i)
        if (whole[i] == 0 && whole[i + 1] == 0 && whole[i + 2] == 1) starts.push_back(i);
    starts.push_back(whole.size());
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        if ((whole[starts[k] + 3] & 0x1f) != 5) cut.insert(cut.end(), whole.begin() + long(starts[k]), whole.begin() + long(starts[k + 1]));
    ASSERT_LT(cut.size(), whole.size());
    WriteBytes(dir_.File("cut.264"), cut);
    const Outcome full = RunProgram(dir_, "ldecod84", Config("d1.cfg", Decoder(dir_.File("hd.264"))), "/dev/null");
    const Outcome part = RunProgram(dir_, "ldecod84", Config("d2.cfg", Decoder(dir_.File("cut.264"))), "/dev/null");
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(part.signal, 0);
    EXPECT_LT(part.maxRssKb, 2 * full.maxRssKb) << "whole " << full.maxRssKb << " KB";
}

// Zeros hold no start code, so the parser's access unit grows with every
// byte read: it is dropped when it passes what the largest picture can need
// (64 KiB and 600 bytes for each of 8192 x 8192's macroblocks), and the
// peak stays within twice that (1 GiB of zeros used to take 2.2 GB before
// the unit was refused). A stream after such zeros decodes whole, also
// when its first start code is split across two of the program's reads
// (64 KiB less libavcodec's padding each). The zeros are sparse: no disk.
TEST_F(H264ProgramsHostile, DecoderDropsAUnitLargerThanTheLargestPictureNeedsWhileReadingIt) {
    constexpr long kLargestUnitBytes = (64L << 10) + 512L * 512 * 600;
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kPeakKb = 6 * kLargestUnitBytes / 1024;  // its realloc copies, and it keeps freed blocks a while
#else
    constexpr long kPeakKb = 2 * kLargestUnitBytes / 1024;
#endif
    const std::string good = dir_.File("good.264");
    ASSERT_EQ(RunProgram(dir_, "lencod84", Config("enc.cfg", Encoder({{"OutputFile", good}})), "/dev/null").status, 0);
    const std::vector<uint8_t> stream = ReadBytes(good);
    ASSERT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    constexpr long kRead = (1L << 16) - 64;
    struct Case {
        const char* what;
        long zeros;
        bool streamAfter;
        const char* end;  // the last line
    };
    for (const Case& c : {Case{"1 GiB of zeros", 1L << 30, false, "ldecod84: 0 frames decoded\n"},
                          Case{"zeros, then a stream", (kLargestUnitBytes / kRead + 1) * kRead - 3, true,
                               "ldecod84: 3 frames decoded\n"}}) {
        SCOPED_TRACE(c.what);
        const std::string file = dir_.File("zeros.264");
        WriteBytes(file, {});
        ASSERT_EQ(truncate(file.c_str(), c.zeros), 0);
        if (c.streamAfter) {
            std::ofstream tail(file, std::ios::binary | std::ios::app);
            tail.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        }
        const Outcome o = RunProgram(dir_, "ldecod84", Config("dec.cfg", Decoder(file)), dir_.File("zeros.txt"));
        unlink(dir_.File("zeros.txt").c_str());
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.streamAfter ? 0 : 1);
        EXPECT_NE(o.out.find("ldecod84: access unit 0 skipped: more than " + std::to_string(kLargestUnitBytes) +
                             " bytes, more than the largest picture needs\n"),
                  std::string::npos)
            << o.out.substr(0, 2000);
        EXPECT_EQ(o.out.substr(o.out.size() - std::min(o.out.size(), std::strlen(c.end))), c.end);
        EXPECT_LT(o.maxRssKb, kPeakKb);
    }
}

// A read of the stream or the reference that fails ends ldecod84's run as a
// failure that names it: status 1, the frames sent so far and no more, and
// no "frames decoded" line (the end of the data read so far used to be
// taken for the stream's end: "81 frames decoded", exit 0). A read a signal
// interrupts is tried again, the configuration's too. strace makes every read of the file fail from
// the n-th on (the stream's reads are 64 KiB less libavcodec's padding).
TEST_F(H264ProgramsHostile, AFailedReadEndsTheDecoderAsAFailureNotAsTheStreamsEnd) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const std::vector<uint8_t> sample = ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.264");
    std::vector<uint8_t> stream;
    for (int copy = 0; copy < 100; ++copy) stream.insert(stream.end(), sample.begin(), sample.end());
    const std::string path = dir_.File("long.264");
    WriteBytes(path, stream);
    constexpr size_t kRead = (1 << 16) - 64;
    const int dataReads = int((stream.size() + kRead - 1) / kRead);
    ASSERT_GE(dataReads, 4);
    const std::string reference = dir_.File("in.yuv");  // 4 pictures
    const std::string streamPath = std::filesystem::canonical(path);
    const std::string referencePath = std::filesystem::canonical(reference);
    const std::string configPath = std::filesystem::weakly_canonical(dir_.File("dec.cfg"));
    struct Case {
        std::string what, call, error, file;
        int from;       // the first read that fails (counted from 1)
        bool once;      // only that read fails
        bool withReference;
        int status;
        std::string last;  // the last line
        int fewest, most;  // frames sent
    };
    const std::string streamFails = "ldecod84: cannot read " + path + ": Input/output error\n";
    const std::vector<Case> cases = {
        {"the first read", "read", "EIO", streamPath, 1, false, false, 1, streamFails, 0, 0},
        {"a read midway", "read", "EIO", streamPath, 3, false, false, 1, streamFails, 1, 499},
        {"the read that would find the end", "read", "EIO", streamPath, dataReads + 1, false, false, 1, streamFails, 1,
         499},
        {"a read interrupted once", "read", "EINTR", streamPath, 2, true, false, 0, "ldecod84: 500 frames decoded\n",
         500, 500},
        // Three reads a picture, one a plane.
        {"the reference's third picture", "pread64", "EIO", referencePath, 7, false, true, 1,
         "ldecod84: cannot read " + reference + ": Input/output error\n", 2, 2},
        // The configuration used to fail with "Interrupted system call".
        {"the configuration's read interrupted", "read", "EINTR", configPath, 1, true, false, 0,
         "ldecod84: 500 frames decoded\n", 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string inject =
            "inject=" + c.call + ":error=" + c.error + ":when=" + std::to_string(c.from) + (c.once ? "" : "+");
        const std::string config = "InputFile = " + path + "\nFramesToDecode = -1\nRefYUVFile = " +
                                   (c.withReference ? reference : std::string("none")) + "\n";
        const std::string log = dir_.File("log.txt");
        unlink(log.c_str());
        const Outcome o = RunProgram(dir_, "ldecod84", Config("dec.cfg", config), log, 0,
                                     ostrel::test::Strace({"-o", "/dev/null", "-P", c.file, "-e", "trace=" + c.call, "-e", inject}));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status) << o.err;
        const int frames = int(Occurrences(o.out, "DEBuf\nFRM_HDR\n"));
        EXPECT_GE(frames, c.fewest);
        EXPECT_LE(frames, c.most);
        EXPECT_EQ(o.out.substr(o.out.size() - std::min(o.out.size(), c.last.size())), c.last);
        if (c.status != 0) {
            EXPECT_EQ(o.out.find("frames decoded"), std::string::npos);
        }
    }
    EXPECT_EQ(ReadBytes(path), stream);
}

// Every line of an encoder run is written before its outputs are put in
// place, x264's closing statistics and "N frames coded into ..." included
// (they used to follow both commits, so a reader that quit before them
// left exit 1 with the new files in place). A reader of the log that quits
// after the last frame's record fails the run: the old stream and
// parameters stay and no temporary is left. A reader that takes everything
// has had every byte of the log before the first file is renamed into
// place. strace holds the program (SIGSTOP) at its first fsync, the first
// step of putting the outputs in place, until the reader has gone; then it
// records the order of the log's writes and the renames of a whole run.
TEST_F(H264ProgramsHostile, EveryLineOfTheEncoderIsWrittenBeforeItsOutputsAreInPlace) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir logs;  // strace's and the program's, away from the outputs' folder
    const std::string out = dir_.File("out.264"), param = dir_.File("param.cfg");
    const std::vector<uint8_t> oldStream = {'o', 'l', 'd'}, oldParam = {'o', 'l', 'd', '\n'};
    const std::string config = Config("run.cfg", Encoder({}));  // three frames
    WriteBytes(out, oldStream);
    WriteBytes(param, oldParam);
    {
        SCOPED_TRACE("a reader that quits after the last frame's record");
        const std::string trace = logs.File("held.log");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t group =
            StartEncoder(config, fds, logs.File("stderr.txt"),
                         ostrel::test::Strace({"-f", "-o", trace, "-e", "trace=fsync", "-e", "inject=fsync:signal=SIGSTOP:when=1"}));
        std::string seen;
        char buffer[4096];
        for (ssize_t n; Occurrences(seen, "~SNR\n~DEBuf\n") < 3 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, size_t(n));
        EXPECT_EQ(Occurrences(seen, "~SNR\n~DEBuf\n"), 3u) << "the log ended before the last frame's record";
        pid_t held = 0;  // strace's line on the stop begins with the program's pid
        const testing::AssertionResult stopped = WaitWhileRunning(
            group,
            [&] {
                const std::string log = ReadText(trace);
                const size_t at = log.find(" --- stopped by SIGSTOP ---");
                if (at == std::string::npos) return false;
                const size_t line = log.rfind('\n', at);
                held = pid_t(std::stol(log.substr(line == std::string::npos ? 0 : line + 1)));
                return true;
            },
            "the program held at its first fsync");
        close(fds[0]);
        if (!stopped) kill(-group, SIGKILL);  // the program, left stopped by its tracer
        ASSERT_TRUE(stopped);
        kill(held, SIGCONT);
        int status = 0;
        ASSERT_EQ(waitpid(group, &status, 0), group);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadBytes(out), oldStream);
        EXPECT_EQ(ReadBytes(param), oldParam);
        EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()),
                  (std::vector<std::string>{"in.yuv", "out.264", "param.cfg", "run.cfg"}));
    }
    {
        SCOPED_TRACE("a reader that takes everything");
        const std::string trace = logs.File("order.log");
        const Outcome o = RunProgram(logs, "lencod84", config, logs.File("stdout.txt"), 0,
                                     ostrel::test::Strace({"-f", "-o", trace, "-e", "trace=write,rename,renameat,renameat2"}));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 0) << o.err;
        const std::string last = "lencod84: 3 frames coded into " + out + "\n";
        EXPECT_EQ(o.out.substr(o.out.size() - std::min(o.out.size(), last.size())), last);
        EXPECT_NE(o.out.find("x264: kb/s:"), std::string::npos) << "no closing statistics";
        // The log's bytes written before the first rename: all of them.
        size_t written = 0;
        bool renamed = false;
        std::istringstream lines(ReadText(trace));
        for (std::string line; !renamed && std::getline(lines, line);) {
            renamed = line.find(" rename") != std::string::npos;
            if (!renamed && line.find(" write(1, ") != std::string::npos)
                written += size_t(std::stoull(line.substr(line.rfind("= ") + 2)));
        }
        EXPECT_TRUE(renamed);
        EXPECT_EQ(written, o.out.size()) << "bytes of the log written after an output was put in place";
        EXPECT_NE(ReadBytes(out), oldStream);
        EXPECT_NE(ReadBytes(param), oldParam);
    }
}

// The stream and its leaky-bucket parameters go in place as one pair (they
// were committed one after the other, so parameters that could not be
// written or put in place, or an ending signal between the two, left the
// new stream beside the old parameters). With the parameters' write,
// fsync, close or rename failing (ENOSPC, EIO, EFBIG, EXDEV) the run fails
// with the reason and both old files stay; with SIGTERM at any fsync of the
// run (the files', the folder's) both are old or both new. No temporary and
// no old file set aside is left. An old stream that cannot be removed once
// the pair is in place is named on stderr and the run succeeds. The calls
// come from strace's record of a whole run, by the files they name.
TEST_F(H264ProgramsHostile, TheStreamAndItsParametersStayAPair) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir logs;
    const std::string out = dir_.File("out.264"), param = dir_.File("param.cfg");
    const std::vector<uint8_t> oldStream = {'o', 'l', 'd'}, oldParam = {'o', 'l', 'd', '\n'};
    const std::string config = Config("run.cfg", Encoder({}));
    const std::vector<std::string> folder = {"in.yuv", "out.264", "param.cfg", "run.cfg"};
    WriteBytes(out, oldStream);
    WriteBytes(param, oldParam);
    const std::string calls = logs.File("calls.log");
    // Its log goes where the runs below write theirs, so that it is written
    // in as many calls.
    const std::string log = logs.File("log.txt");
    const Outcome whole = RunProgram(logs, "lencod84", config, log, 0,
                                     ostrel::test::Strace({"-f", "-y", "-o", calls, "-e",
                                                  "trace=write,fsync,close,rename,renameat,renameat2,unlink,unlinkat"}));
    unlink(log.c_str());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<uint8_t> newStream = ReadBytes(out), newParam = ReadBytes(param);
    // Per call name, how many a run makes and which of them (from 1) is the
    // first on the parameters' temporary, and the last on the stream's (the
    // removal of the old stream, which took the temporary's name).
    std::map<std::string, int> made, onParams, onStream;
    {
        std::istringstream lines(ReadText(calls));
        for (std::string line; std::getline(lines, line);) {
            // "PID  name(...": strace pads the pid to a width.
            const size_t from = line.find_first_not_of(' ', line.find(' ')), to = line.find('(', from);
            if (from == std::string::npos || to == std::string::npos) continue;
            const std::string name = line.substr(from, to - from);
            const int n = ++made[name];
            if (line.find("param.cfg.saving-") != std::string::npos) onParams.emplace(name, n);
            if (line.find("out.264.saving-") != std::string::npos) onStream[name] = n;
        }
    }
    const std::string rename = onParams.count("renameat2") ? "renameat2" : onParams.count("renameat") ? "renameat" : "rename";
    const std::pair<const char*, const char*> errors[] = {{"ENOSPC", "No space left on device"},
                                                          {"EIO", "Input/output error"},
                                                          {"EFBIG", "File too large"},
                                                          {"EXDEV", "Invalid cross-device link"}};
    for (const std::string& call : {std::string("write"), std::string("fsync"), std::string("close"), rename}) {
        ASSERT_TRUE(onParams.count(call)) << "no " << call << " of the parameters' temporary";
        for (const auto& [error, reason] : errors) {
            SCOPED_TRACE(call + " of the parameters fails with " + error);
            WriteBytes(out, oldStream);
            WriteBytes(param, oldParam);
            const std::string inject = call + ":error=" + error + ":when=" + std::to_string(onParams[call]);
            const Outcome o = RunProgram(logs, "lencod84", config, log, 0,
                                         ostrel::test::Strace({"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + inject}));
            unlink(log.c_str());
            EXPECT_EQ(o.signal, 0);
            EXPECT_EQ(o.status, 1);
            const std::string said = call == rename
                                         ? "lencod84: cannot put " + out + " and " + param + " in place: " + reason + "\n"
                                         : "lencod84: the leaky-bucket parameters: cannot write " + param + ": " + reason + "\n";
            EXPECT_NE(o.out.find(said), std::string::npos) << o.out.substr(o.out.rfind("x264"));
            EXPECT_EQ(ReadBytes(out), oldStream);
            EXPECT_EQ(ReadBytes(param), oldParam);
            EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()), folder);
        }
    }
    ASSERT_GE(made["fsync"], 3) << "the two files' and the folder's";
    for (int when = 1; when <= made["fsync"]; ++when) {
        SCOPED_TRACE(testing::Message() << "SIGTERM at fsync " << when);
        WriteBytes(out, oldStream);
        WriteBytes(param, oldParam);
        const Outcome o = RunProgram(logs, "lencod84", config, "/dev/null", 0,
                                     ostrel::test::Strace({"-f", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                                  "inject=fsync:signal=SIGTERM:when=" + std::to_string(when)}));
        EXPECT_EQ(o.signal, SIGTERM) << "status " << o.status;
        const std::vector<uint8_t> stream = ReadBytes(out), parameters = ReadBytes(param);
        EXPECT_TRUE((stream == oldStream && parameters == oldParam) || (stream == newStream && parameters == newParam))
            << "stream " << (stream == oldStream ? "old" : stream == newStream ? "new" : "other") << ", parameters "
            << (parameters == oldParam ? "old" : parameters == newParam ? "new" : "other");
        EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()), folder);
    }
    {
        SCOPED_TRACE("the old stream cannot be removed once the pair is in place");
        const std::string remove = onStream.count("unlinkat") ? "unlinkat" : "unlink";
        ASSERT_TRUE(onStream.count(remove)) << "the old stream was not removed";
        WriteBytes(out, oldStream);
        WriteBytes(param, oldParam);
        const Outcome o = RunProgram(logs, "lencod84", config, "/dev/null", 0,
                                     ostrel::test::Strace({"-f", "-o", "/dev/null", "-e", "trace=" + remove, "-e",
                                                  "inject=" + remove + ":error=EIO:when=" + std::to_string(onStream[remove])}));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(ReadBytes(out) == newStream);
        EXPECT_TRUE(ReadBytes(param) == newParam);
        std::vector<std::string> entries = ostrel::test::FolderEntries(dir_.Path());
        const auto left = std::find_if(entries.begin(), entries.end(),
                                       [](const std::string& name) { return name.rfind("out.264.saving-", 0) == 0; });
        ASSERT_NE(left, entries.end()) << "no old stream left";
        EXPECT_EQ(ReadBytes(dir_.File(*left)), oldStream);
        EXPECT_EQ(o.err, "lencod84: the old " + out + " could not be removed: it stays as " + dir_.File(*left) + "\n");
        unlink(dir_.File(*left).c_str());
        entries.erase(left);
        EXPECT_EQ(entries, folder);
    }
}

// A failed fstat of ldecod84's stream names its reason: the first tells a
// folder, the second a device from a file or a pipe (that one used to call
// the stream "not a regular file or a pipe").
TEST_F(H264ProgramsHostile, AFailedFstatOfTheDecodersStreamIsNamedWithItsReason) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const std::string stream = dir_.File("in.264");
    WriteBytes(stream, ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.264"));
    const std::string config = Config("dec.cfg", Decoder(stream));
    const std::string traced = std::filesystem::canonical(stream);
    for (const int when : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "fstat " << when);
        const std::string log = dir_.File("log.txt");
        unlink(log.c_str());
        const Outcome o = RunProgram(dir_, "ldecod84", config, log, 0,
                                     ostrel::test::Strace({"-o", "/dev/null", "-P", traced, "-e", "trace=%fstat", "-e",
                                                  "inject=%fstat:error=EIO:when=" + std::to_string(when)}));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "ldecod84: cannot read " + stream + ": Input/output error\n");
    }
}

}  // namespace
