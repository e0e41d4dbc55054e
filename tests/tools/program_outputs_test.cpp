// Every program that writes files, in one table: each row says how to run
// one program on inputs it makes and on outputs a column names; each
// column is one test that runs every row (outputs named twice, through a
// link, on long paths, after a missing input, standard output full,
// appended to an input or a closed pipe, closed standard descriptors, a
// file-size limit, another user's set-id outputs, names alike but for
// case, a sticky folder, an input renamed mid-run, SIGTERM). After every
// run the folder is compared with what it held before: inputs byte for
// byte, outputs as the column expects, and no file more (no temporary).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::test::FolderEntries;
using ostrel::test::ReadBytes;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;

namespace {

using Bytes = std::vector<uint8_t>;

std::string Sample(const std::string& name) { return ostrel::test::SourceDir() + "/data/samples/" + name; }

Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& v : b) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return b;
}

// A grey PGM of w x h: shading with some texture, so coding it takes work.
[[maybe_unused]] Bytes Pgm(int w, int h) {  // the JPEG rows, built with the benchmarks
    const std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    const Bytes noise = Noise(size_t(w) * h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.push_back(uint8_t(100 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03) + (noise[size_t(y) * w + x] & 15)));
    return b;
}

struct Ending {
    int status = -1;  // the exit status, -1 when ended by a signal
    int signal = 0;
};

// How a program is started besides its arguments.
struct Launch {
    int out = -1;  // its standard output (-1: /dev/null)
    // A write that would take a file past this many bytes fails (EFBIG),
    // as on a full disk; with `sizeSignal` as under `ulimit -f`, where the
    // write raises SIGXFSZ first.
    rlim_t fileLimit = RLIM_INFINITY;
    bool sizeSignal = false;
    std::vector<int> closed;  // standard descriptors it starts without
    uid_t runAs = 0;          // a user it runs as (0: the test's), in its folder from the start
};

// Under a file-size limit the log of standard error is a file too, and a
// message longer than the limit (a long path to the program) would be cut:
// the program then writes into a pipe that this process, not under the
// limit, copies into `err`. It ends as the program ended, so that waiting
// for it waits for the whole log.
[[noreturn]] void RelayStandardErrorOf(pid_t program, int from, int err) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(from, chunk, sizeof chunk);
        if (n > 0) {
            if (write(err, chunk, size_t(n)) != n) _exit(124);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (waitpid(program, &status, 0) < 0)
        if (errno != EINTR) _exit(124);
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
}

// A program started in `folder` with `args` as `how` says; its stderr goes
// into `log`.
pid_t Start(const std::string& exe, const std::vector<std::string>& args, const std::string& folder,
            const std::string& log, const Launch& how) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it
        signal(SIGXFSZ, how.sizeSignal ? SIG_DFL : SIG_IGN);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(how.out >= 0 ? how.out : null, STDOUT_FILENO);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (how.fileLimit != RLIM_INFINITY) {
            int relay[2];
            if (pipe(relay) != 0) _exit(126);
            const pid_t program = fork();
            if (program < 0) _exit(126);
            if (program > 0) {
                close(relay[1]);
                RelayStandardErrorOf(program, relay[0], err);
            }
            close(relay[0]);
            close(err);
            dup2(relay[1], STDERR_FILENO);
            close(relay[1]);
            const rlimit limit{how.fileLimit, how.fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        } else {
            dup2(err, STDERR_FILENO);
        }
        for (const int fd : how.closed) close(fd);
        if (how.runAs && (setgroups(0, nullptr) != 0 || setgid(how.runAs) != 0 || setuid(how.runAs) != 0)) _exit(125);
        std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// A program started in `folder` with `args`; its stdout goes to `out` (a
// descriptor; -1: /dev/null), its stderr into `log`. With `fileLimit`, a
// write that would take a file past that many bytes fails (EFBIG), as on a
// full disk.
pid_t Start(const std::string& exe, const std::vector<std::string>& args, const std::string& folder,
            const std::string& log, int out = -1, rlim_t fileLimit = RLIM_INFINITY) {
    Launch how;
    how.out = out;
    how.fileLimit = fileLimit;
    return Start(exe, args, folder, log, how);
}

Ending Wait(pid_t pid) {
    int status = 0;
    Ending e;
    if (waitpid(pid, &status, 0) != pid) return e;
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

// What a folder holds: every name, with what files hold and where links
// point; "sub/" entries too.
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const std::string& dir) {
    Snapshot s;
    for (const std::string& folder : {std::string(), std::string("sub/")}) {
        for (const std::string& name : FolderEntries(dir + "/" + folder)) {
            const std::string path = dir + "/" + folder + name;
            struct stat st {};
            lstat(path.c_str(), &st);
            std::string what;
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = readlink(path.c_str(), target, sizeof target);
                what = "link to " + std::string(target, size_t(std::max<ssize_t>(n, 0)));
            } else if (S_ISREG(st.st_mode)) {
                // Short files as they are, long ones by size and hash.
                const Bytes b = ReadBytes(path);
                uint64_t hash = 14695981039346656037ull;
                for (uint8_t v : b) hash = (hash ^ v) * 1099511628211ull;
                what = b.size() <= 64 ? std::string(b.begin(), b.end())
                                      : std::to_string(b.size()) + " bytes, hash " + std::to_string(hash);
            } else {
                what = "folder";
            }
            s[folder + name] = what;
        }
    }
    return s;
}

// Names of the temporaries a program left (or is writing).
std::vector<std::string> Temporaries(const Snapshot& s) {
    std::vector<std::string> names;
    for (const auto& [name, what] : s)
        if (name.find(".saving-") != std::string::npos) names.push_back(name);
    return names;
}

// One program. Its inputs and outputs are names in the folder it runs in.
struct Program {
    std::string name, exe;
    int outputs = 0;         // the file outputs it writes: 0, 1 or 2
    std::string outputName;  // an output whose name the program chooses ("": any)
    bool silent = false;     // writes nothing on standard output
    // Opens its input by name only after its first temporary is made (the
    // MPEG coders), so an input renamed then may be gone when it looks.
    bool opensInputLate = false;
    // Writes the inputs into `dir` (large enough to take a while when
    // `longRun`) and returns the main one's name.
    std::function<std::string(const std::string& dir, bool longRun)> makeInputs;
    // The arguments for `input` and `outputs` (as many as the program
    // writes); may write a configuration file into `dir`, which counts as
    // an input.
    std::function<std::vector<std::string>(const std::string& dir, const std::string& input,
                                           const std::vector<std::string>& outputs, bool longRun)>
        arguments;
};

Program Row(const std::string& name, const std::string& exe, int outputs, const std::string& outputName) {
    Program p;
    p.name = name;
    p.exe = exe;
    p.outputs = outputs;
    p.outputName = outputName;
    return p;
}

std::vector<Program> Programs() {
    std::vector<Program> rows;
#ifdef OSTREL_LENCOD84
    {
        Program p = Row("lencod84", OSTREL_LENCOD84, 2, "");
        p.makeInputs = [](const std::string& dir, bool longRun) {
            if (longRun) {
                WriteBytes(dir + "/in.yuv", Noise(size_t(1280) * 720 * 3 / 2 * 6, 5));
            } else {
                const Bytes all = ReadBytes(Sample("testsrc.yuv"));
                WriteBytes(dir + "/in.yuv", Bytes(all.begin(), all.begin() + 176 * 144 * 3 / 2 * 3));
            }
            return std::string("in.yuv");
        };
        p.arguments = [](const std::string& dir, const std::string& input, const std::vector<std::string>& out,
                         bool longRun) {
            std::ifstream cft(std::string(OSTREL_H264_PROGRAM_DIR) + "/lencod84.cft");
            std::map<std::string, std::string> keys = {
                {"InputFile", input}, {"OutputFile", out[0]}, {"LeakyBucketParamFile", out[1]},
                {"LeakyBucketRateFile", std::string(OSTREL_H264_PROGRAM_DIR) + "/leakybucketrate.cfg"},
                {"FramesToBeEncoded", longRun ? "6" : "3"}, {"SourceWidth", longRun ? "1280" : "176"},
                {"SourceHeight", longRun ? "720" : "144"}, {"IntraPeriod", "0"}, {"QPFirstFrame", "28"},
                {"QPRemainingFrame", "28"}, {"FrameSkip", "0"}, {"UseHadamard", "1"}, {"SearchRange", "16"},
                {"NumberReferenceFrames", "1"}, {"RandomIntraMBRefresh", "0"}, {"InterSearch16x16", "1"},
                {"InterSearch16x8", "1"}, {"InterSearch8x16", "1"}, {"InterSearch8x8", "1"},
                {"InterSearch8x4", "1"}, {"InterSearch4x8", "1"}, {"InterSearch4x4", "1"},
                {"NumberBFrames", "0"}, {"QPBPicture", "30"}, {"DirectModeType", "1"},
                {"SPPicturePeriodicity", "0"}, {"QPSPPicture", "28"}, {"QPSP2Picture", "27"},
                {"SymbolMode", "1"}, {"UseConstrainedIntraPred", "0"}};
            std::string text;
            for (const auto& [k, v] : keys) text += k + " = " + v + "\n";
            WriteText(dir + "/enc.cfg", text);
            return std::vector<std::string>{"enc.cfg"};
        };
        rows.push_back(p);
    }
#endif
#ifdef OSTREL_LDECOD84
    {
        Program p = Row("ldecod84", OSTREL_LDECOD84, 0, "");
        p.makeInputs = [](const std::string& dir, bool) {
            WriteBytes(dir + "/in.264", ReadBytes(Sample("testsrc.264")));
            return std::string("in.264");
        };
        p.arguments = [](const std::string& dir, const std::string& input, const std::vector<std::string>&, bool) {
            WriteText(dir + "/dec.cfg", "InputFile = " + input + "\nFramesToDecode = -1\nRefYUVFile = none\n");
            return std::vector<std::string>{"dec.cfg"};
        };
        rows.push_back(p);
    }
#endif
    {
        Program p = Row("ostrel_mpeg_encode", OSTREL_MPEG_ENCODE, 2, "");
        p.opensInputLate = true;  // each picture is read by the sequence's name
        p.makeInputs = [](const std::string& dir, bool longRun) {
            if (longRun) {
                WriteBytes(dir + "/in.yuv", Noise(size_t(352) * 288 * 3 / 2 * 30, 9));
                WriteText(dir + "/in.hdr", ostrel::test::YuvHeaderText(288, 352, 1, 2, 30));
            } else {
                const Bytes all = ReadBytes(Sample("testsrc.yuv"));
                WriteBytes(dir + "/in.yuv", Bytes(all.begin(), all.begin() + 176 * 144 * 3 / 2 * 3));
                WriteText(dir + "/in.hdr", ostrel::test::YuvHeaderText(144, 176, 1, 2, 3));
            }
            return std::string("in.yuv");
        };
        p.arguments = [](const std::string&, const std::string& input, const std::vector<std::string>& out, bool) {
            return std::vector<std::string>{"--quiet", "--recon", out[1], input, out[0]};
        };
        rows.push_back(p);
    }
    {
        Program p = Row("ostrel_mpeg_decode", OSTREL_MPEG_DECODE, 1, "");
        p.opensInputLate = true;
        p.makeInputs = [](const std::string& dir, bool longRun) {
            // A long stream: the sample's pictures again and again, with
            // one sequence end at the end.
            Bytes one = ReadBytes(Sample("testsrc.mpg"));
            one.erase(one.end() - std::min<std::ptrdiff_t>(4, std::ssize(one)), one.end());  // its sequence end
            Bytes stream;
            for (int i = 0; i < (longRun ? 150 : 1); ++i) stream.insert(stream.end(), one.begin(), one.end());
            stream.insert(stream.end(), {0, 0, 1, 0xB7});
            WriteBytes(dir + "/in.m2v", stream);
            return std::string("in.m2v");
        };
        p.arguments = [](const std::string&, const std::string& input, const std::vector<std::string>& out, bool) {
            return std::vector<std::string>{input, out[0]};
        };
        rows.push_back(p);
    }
#ifdef OSTREL_JPEG_ENCODE
    {
        // The output is JpegCodedImageBitStream.jpg in the -o folder.
        Program p = Row("ostrel_jpeg_encode", OSTREL_JPEG_ENCODE, 1, "JpegCodedImageBitStream.jpg");
        p.makeInputs = [](const std::string& dir, bool longRun) {
            WriteBytes(dir + "/in.pgm", longRun ? Pgm(4096, 4096) : Pgm(64, 48));
            return std::string("in.pgm");
        };
        p.arguments = [](const std::string&, const std::string& input, const std::vector<std::string>& out, bool) {
            const size_t slash = out[0].rfind('/');
            return std::vector<std::string>{"-o", slash == std::string::npos ? "." : out[0].substr(0, slash), input};
        };
        rows.push_back(p);
    }
    {
        Program p = Row("ostrel_jpeg_decode", OSTREL_JPEG_DECODE, 1, "");
        p.silent = true;
        p.makeInputs = [](const std::string& dir, bool longRun) {
            TempDir scratch;
            WriteBytes(scratch.File("in.pgm"), longRun ? Pgm(4096, 4096) : Pgm(64, 48));
            const Ending made = Wait(Start(OSTREL_JPEG_ENCODE, {"-q", "95", "in.pgm"}, scratch.Path(), "/dev/null"));
            EXPECT_EQ(made.status, 0);
            WriteBytes(dir + "/in.jpg", ReadBytes(scratch.File("JpegCodedImageBitStream.jpg")));
            return std::string("in.jpg");
        };
        p.arguments = [](const std::string&, const std::string& input, const std::vector<std::string>& out, bool) {
            return std::vector<std::string>{input, out[0]};
        };
        rows.push_back(p);
    }
#endif
#ifdef OSTREL_PROBE
    {
        Program p = Row("ostrel_probe copy", OSTREL_PROBE, 1, "");
        p.silent = true;
        p.opensInputLate = true;  // the picture core loads the picture by its name
        p.makeInputs = [](const std::string& dir, bool longRun) {
            ostrel::test::BmpSpec spec;
            spec.width = longRun ? 3000 : 64;
            spec.height = longRun ? 3000 : 48;
            const Bytes noise = Noise(size_t(spec.width) * size_t(spec.height), 11);
            for (uint8_t v : noise) spec.pixels.push_back(v * 0x010203u);
            WriteBytes(dir + "/in.bmp", ostrel::test::MakeBmp(spec));
            return std::string("in.bmp");
        };
        p.arguments = [](const std::string&, const std::string& input, const std::vector<std::string>& out, bool) {
            return std::vector<std::string>{"copy", input, out[0]};
        };
        rows.push_back(p);
    }
#endif
#ifdef OSTREL_WIRELESS_BENCH
    {
        Program p = Row("ostrel_wireless_memory_bench --simulate", OSTREL_WIRELESS_BENCH, 1, "");
        p.makeInputs = [](const std::string& dir, bool longRun) {
            const Bytes stream = ReadBytes(Sample("testsrc.mpg"));
            Bytes in;
            for (int i = 0; i < (longRun ? 200 : 1); ++i) in.insert(in.end(), stream.begin(), stream.end());
            WriteBytes(dir + "/in.mpg", in);
            return std::string("in.mpg");
        };
        p.arguments = [](const std::string&, const std::string& input, const std::vector<std::string>& out, bool) {
            return std::vector<std::string>{"--simulate", input, out[0]};
        };
        rows.push_back(p);
    }
#endif
    return rows;
}

// The output names a column uses: the program's own name where it
// chooses one, else out1.bin and out2.bin.
std::vector<std::string> OutputNames(const Program& p, const std::string& folder = "") {
    std::vector<std::string> names;
    for (int i = 0; i < p.outputs; ++i)
        names.push_back(folder + (i == 0 && !p.outputName.empty() ? p.outputName : "out" + std::to_string(i + 1) + ".bin"));
    return names;
}

class ProgramOutputs : public testing::Test {
protected:
    // Runs `p` in the test's folder and waits for it.
    Ending Run(const Program& p, const std::vector<std::string>& args, const Launch& how = {}) {
        return Wait(Start(p.exe, args, dir_.Path(), logs_.File("stderr.txt"), how));
    }
    std::string Log() {
        const Bytes b = ReadBytes(logs_.File("stderr.txt"));
        return std::string(b.begin(), b.end());
    }
    std::string Path(const std::string& name) const { return dir_.File(name); }
    // Runs `p` over existing outputs, on a missing input or with writes
    // failing past `fileLimit` bytes (raising SIGXFSZ with `sizeSignal`): it
    // fails and the folder stays as it was.
    void ExpectAFailedRunLeavesTheFolder(const Program& p, bool missingInput, rlim_t fileLimit,
                                         bool sizeSignal = false) {
        SCOPED_TRACE(p.name);
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> outputs = OutputNames(p);
        for (const std::string& o : outputs) WriteText(Path(o), "old");
        const std::vector<std::string> args =
            p.arguments(dir_.Path(), missingInput ? "missing.bin" : input, outputs, false);
        const Snapshot before = Take(dir_.Path());
        Launch how;
        how.fileLimit = fileLimit;
        how.sizeSignal = sizeSignal;
        const Ending e = Run(p, args, how);
        EXPECT_NE(e.status, 0) << Log();
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(Take(dir_.Path()), before);
        for (const std::string& name : FolderEntries(dir_.Path())) unlink(Path(name).c_str());
    }

    // The outputs of a plain run of `p` (on its long inputs with
    // `longRun`), by name.
    std::map<std::string, std::string> PlainOutputs(const Program& p, bool longRun = false) {
        TempDir plain;
        const std::string input = p.makeInputs(plain.Path(), longRun);
        const std::vector<std::string> outputs = OutputNames(p);
        const Ending e = Wait(Start(p.exe, p.arguments(plain.Path(), input, outputs, longRun), plain.Path(),
                                    logs_.File("plain.txt")));
        EXPECT_EQ(e.status, 0) << "the plain run failed";
        Snapshot all = Take(plain.Path());
        std::map<std::string, std::string> written;
        for (const std::string& o : outputs) written[o] = all[o];
        return written;
    }
    void Clear() {
        for (const std::string& name : FolderEntries(dir_.Path())) unlink(Path(name).c_str());
    }

    TempDir dir_, logs_;
};

// Waits for the program to make its first temporary in the watched folder
// and stops it there (SIGSTOP): true, or false when it ended first (then
// it is not reaped).
bool StopAtItsFirstTemporary(pid_t pid, int watch) {
    alignas(inotify_event) char events[4096];
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            const ssize_t n = read(watch, events, sizeof events);
            for (char* at = events; n > 0 && at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && std::string(event->name).find(".saving-") != std::string::npos) {
                    kill(pid, SIGSTOP);
                    int status = 0;
                    return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
                }
                at += sizeof(inotify_event) + event->len;
            }
        } else {
            siginfo_t info{};
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return false;
        }
    }
}

// Two outputs naming one new file under two spellings ("./" before the
// name, as in `--recon ./r.yuv in.yuv r.yuv`), or a program's one output
// naming its input through a linked folder: refused, nothing written.
TEST_F(ProgramOutputs, AFileNamedTwiceIsRefusedAndNothingIsWritten) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", Path("linked").c_str()), 0);
    for (const Program& p : Programs()) {
        if (p.outputs == 0) continue;
        SCOPED_TRACE(p.name);
        std::string input = p.makeInputs(dir_.Path(), false);
        std::vector<std::string> outputs = OutputNames(p);
        if (p.outputs == 2) {
            outputs[1] = "./" + outputs[0];
        } else {
            // The input under the output's name, reached back through the link.
            if (!p.outputName.empty()) {
                ASSERT_EQ(rename(Path(input).c_str(), Path(p.outputName).c_str()), 0);
                input = p.outputName;
            }
            outputs[0] = "linked/../" + input;
        }
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, false);
        const Snapshot before = Take(dir_.Path());
        const Ending e = Run(p, args);
        EXPECT_NE(e.status, 0) << Log();
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(Take(dir_.Path()), before) << "a file was written or changed";
        for (const std::string& name : FolderEntries(dir_.Path()))
            if (name != "sub" && name != "linked") unlink(Path(name).c_str());
    }
}

// The name with the case of its letters turned.
std::string TurnedCase(std::string name) {
    for (char& c : name) c = char(std::isupper(uint8_t(c)) ? std::tolower(uint8_t(c)) : std::toupper(uint8_t(c)));
    return name;
}

// On a folder that tells case apart, names alike but for case are two
// files, also when both are there: an output named as the input or as the
// other output but for case is written, and its twin stays as it was.
// Every name in the folder has its twin, whichever the folder lists first.
TEST_F(ProgramOutputs, NamesAlikeButForCaseAreTwoFilesOnACaseSensitiveFolder) {
    WriteText(Path("case"), "lower");
    WriteText(Path("CASE"), "upper");
    if (ReadBytes(Path("case")) != Bytes{'l', 'o', 'w', 'e', 'r'})
        GTEST_SKIP() << "the test's folder does not tell case apart";
    Clear();
    struct Case {
        std::string program;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {"ostrel_mpeg_decode", {"IN.M2V"}},            // the stream's twin
        {"ostrel_mpeg_encode", {"IN.YUV", "rec.yuv"}},  // the sequence's twin
        {"ostrel_mpeg_encode", {"out.m2v", "OUT.M2V"}},  // --recon as OUT's twin
        {"lencod84", {"s.264", "S.264"}},               // the parameters as the stream's twin
    };
    int ran = 0;
    for (const Program& p : Programs()) {
        for (const Case& c : cases) {
            if (c.program != p.name) continue;
            SCOPED_TRACE(p.name + " writing " + c.outputs[0] + " and " + c.outputs.back());
            ++ran;
            const std::map<std::string, std::string> plain = PlainOutputs(p);
            const std::string input = p.makeInputs(dir_.Path(), false);
            const std::vector<std::string> args = p.arguments(dir_.Path(), input, c.outputs, false);
            const auto there = [&](const std::string& name) { return access(Path(name).c_str(), F_OK) == 0; };
            for (const std::string& o : c.outputs)
                if (!there(o)) WriteText(Path(o), "old " + o);
            for (const std::string& name : FolderEntries(dir_.Path()))
                if (!there(TurnedCase(name))) WriteText(Path(TurnedCase(name)), "twin of " + name);
            Snapshot before = Take(dir_.Path());
            const Ending e = Run(p, args);
            EXPECT_EQ(e.status, 0) << Log();
            EXPECT_EQ(e.signal, 0);
            Snapshot after = Take(dir_.Path());
            for (size_t i = 0; i < c.outputs.size(); ++i) {
                EXPECT_EQ(after[c.outputs[i]], plain.at(OutputNames(p)[i])) << c.outputs[i];
                before.erase(c.outputs[i]), after.erase(c.outputs[i]);
            }
            EXPECT_EQ(after, before) << "a twin or an input changed";
            Clear();
        }
    }
#ifdef OSTREL_LENCOD84
    EXPECT_EQ(ran, 4) << "a case names no program";
#else
    EXPECT_EQ(ran, 3) << "a case names no program";
#endif
}

// An output that is a link: the link stays, its target is replaced.
TEST_F(ProgramOutputs, AnOutputThroughALinkReplacesTheLinksTarget) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    for (const Program& p : Programs()) {
        if (p.outputs == 0) continue;
        SCOPED_TRACE(p.name);
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> outputs = OutputNames(p);
        const std::string target = "sub/" + outputs[0];
        WriteText(Path(target), "old");
        ASSERT_EQ(symlink(target.c_str(), Path(outputs[0]).c_str()), 0);
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, false);
        Snapshot expected = Take(dir_.Path());
        const Ending e = Run(p, args);
        EXPECT_EQ(e.status, 0) << Log();
        Snapshot after = Take(dir_.Path());
        EXPECT_EQ(after[outputs[0]], "link to " + target);
        EXPECT_NE(after[target], "old") << "the link's target was not replaced";
        // Everything else as it was, the second output written, no temporary.
        expected.erase(target);
        after.erase(target);
        if (p.outputs == 2) {
            EXPECT_NE(after[outputs[1]], "");
            after.erase(outputs[1]);
        }
        EXPECT_EQ(after, expected);
        for (const std::string& name : FolderEntries(dir_.Path()))
            if (name != "sub") unlink(Path(name).c_str());
        unlink(Path(target).c_str());
    }
}

// A missing input: the run fails and existing outputs stay as they were.
TEST_F(ProgramOutputs, AMissingInputLeavesExistingOutputs) {
    for (const Program& p : Programs()) ExpectAFailedRunLeavesTheFolder(p, true, RLIM_INFINITY);
}

// A write that fails (the disk full): the run fails and the old outputs
// stay, with no temporary beside them.
TEST_F(ProgramOutputs, AFailedWriteLeavesTheOldOutputs) {
    for (const Program& p : Programs())
        if (p.outputs > 0) ExpectAFailedRunLeavesTheFolder(p, false, 100);
}

// Standard output on a full disk: a program whose figures are lost fails
// and leaves its old outputs as they were (its figures are printed before
// its outputs take the old ones' place); one that prints nothing has
// nothing to lose and writes its outputs. Its inputs stay as they were and
// no temporary is left.
TEST_F(ProgramOutputs, StandardOutputOnAFullDiskFailsTheRun) {
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        const std::map<std::string, std::string> plain = p.silent ? PlainOutputs(p) : std::map<std::string, std::string>{};
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> outputs = OutputNames(p);
        for (const std::string& o : outputs) WriteText(Path(o), "old");
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, false);
        Snapshot expected = Take(dir_.Path());
        const int full = open("/dev/full", O_WRONLY);
        const Ending e = Wait(Start(p.exe, args, dir_.Path(), logs_.File("stderr.txt"), full));
        close(full);
        EXPECT_EQ(e.signal, 0);
        if (p.silent) {
            EXPECT_EQ(e.status, 0) << Log();
            for (const std::string& o : outputs) expected[o] = plain.at(o);
        } else {
            EXPECT_NE(e.status, 0) << Log();
        }
        EXPECT_EQ(Take(dir_.Path()), expected);
        Clear();
    }
}

// Standard output appended to the program's input (`prog in out >> in`):
// refused before anything is read or written, the input unchanged.
TEST_F(ProgramOutputs, StandardOutputAppendedToAnInputIsRefused) {
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, OutputNames(p), false);
        const Snapshot before = Take(dir_.Path());
        const int appended = open(Path(input).c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(appended, 0);
        const Ending e = Wait(Start(p.exe, args, dir_.Path(), logs_.File("stderr.txt"), appended));
        close(appended);
        EXPECT_NE(e.status, 0) << Log();
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(Take(dir_.Path()), before) << "a file was written or changed";
        for (const std::string& name : FolderEntries(dir_.Path())) unlink(Path(name).c_str());
    }
}

// SIGTERM while the program writes (stopped the moment its temporary
// appears; a program without file outputs while it waits on a full
// standard output): it ends by the signal, removes its temporaries and
// leaves the old outputs and the inputs as they were.
TEST_F(ProgramOutputs, SigtermInMidRunLeavesNoTemporaryAndTheOldOutputs) {
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        const std::string input = p.makeInputs(dir_.Path(), true);
        const std::vector<std::string> outputs = OutputNames(p);
        for (const std::string& o : outputs) WriteText(Path(o), "old");
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, true);
        const Snapshot before = Take(dir_.Path());
        bool caught = false;
        // The program may finish between its temporary's appearance and
        // our stopping it; then it runs again.
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            if (p.outputs == 0) {
                // Its first line waits on a pipe already full.
                fcntl(fds[1], F_SETFL, O_NONBLOCK);
                const std::string fill(4096, 'x');
                while (write(fds[1], fill.data(), fill.size()) > 0) {
                }
                fcntl(fds[1], F_SETFL, 0);
            }
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(watch, dir_.Path().c_str(), IN_CREATE), 0);
            const pid_t pid = Start(p.exe, args, dir_.Path(), logs_.File("stderr.txt"), p.outputs ? -1 : fds[1]);
            close(fds[1]);
            if (p.outputs == 0) {
                caught = true;  // held at its first line
            } else {
                // The moment a temporary appears the program is stopped; a
                // run that ends first is tried again.
                bool created = false, ended = false;
                alignas(inotify_event) char events[4096];
                while (!created && !ended) {
                    pollfd ready{watch, POLLIN, 0};
                    if (poll(&ready, 1, 100) > 0) {
                        const ssize_t n = read(watch, events, sizeof events);
                        for (char* at = events; n > 0 && at < events + n;) {
                            const auto* event = reinterpret_cast<const inotify_event*>(at);
                            if (event->len && std::string(event->name).find(".saving-") != std::string::npos)
                                created = true;
                            at += sizeof(inotify_event) + event->len;
                        }
                    } else {
                        siginfo_t info{};
                        ended = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                info.si_pid == pid;
                    }
                }
                if (created) {
                    kill(pid, SIGSTOP);
                    int status = 0;
                    waitpid(pid, &status, WUNTRACED);
                    if (!WIFSTOPPED(status)) {  // it ended before the stop
                        close(watch);
                        close(fds[0]);
                        for (const std::string& o : outputs) WriteText(Path(o), "old");
                        continue;
                    }
                    caught = !Temporaries(Take(dir_.Path())).empty();
                }
            }
            close(watch);
            kill(pid, caught ? SIGTERM : SIGCONT);
            kill(pid, SIGCONT);
            const Ending e = Wait(pid);
            close(fds[0]);
            if (!caught) {
                for (const std::string& o : outputs) WriteText(Path(o), "old");
                continue;
            }
            EXPECT_EQ(e.signal, SIGTERM) << "status " << e.status << "\n" << Log();
            EXPECT_EQ(Take(dir_.Path()), before);
        }
        EXPECT_TRUE(caught) << "every run ended before its temporary could be seen";
        for (const std::string& name : FolderEntries(dir_.Path())) unlink(Path(name).c_str());
    }
}

// Started with standard input and output closed, or standard error: the
// files the program opens never take those numbers, so no figure or
// warning lands in an output. The run succeeds (a closed descriptor is
// /dev/null to it), the outputs are those of a plain run and no temporary
// stays.
TEST_F(ProgramOutputs, ClosedStandardDescriptorsLeaveTheOutputsPlain) {
    const std::vector<std::vector<int>> closings = {{STDIN_FILENO, STDOUT_FILENO}, {STDERR_FILENO}};
    for (const Program& p : Programs()) {
        if (p.outputs == 0) continue;
        SCOPED_TRACE(p.name);
        const std::map<std::string, std::string> plain = PlainOutputs(p);
        for (const std::vector<int>& closed : closings) {
            SCOPED_TRACE(closed.size() == 2 ? "stdin and stdout closed" : "stderr closed");
            const std::string input = p.makeInputs(dir_.Path(), false);
            const std::vector<std::string> outputs = OutputNames(p);
            for (const std::string& o : outputs) WriteText(Path(o), "old");
            Launch how;
            how.closed = closed;
            const Ending e = Run(p, p.arguments(dir_.Path(), input, outputs, false), how);
            EXPECT_EQ(e.signal, 0);
            EXPECT_EQ(e.status, 0) << Log();
            Snapshot after = Take(dir_.Path());
            for (const std::string& o : outputs) EXPECT_EQ(after[o], plain.at(o)) << o;
            EXPECT_EQ(Temporaries(after), std::vector<std::string>{});
            Clear();
        }
    }
}

// Standard output a pipe nobody reads (`prog ... | head -c0`): no program
// dies of SIGPIPE midway; one whose figures are lost fails. As with a full
// standard output, each output is the old one or a whole new one, and no
// temporary stays.
TEST_F(ProgramOutputs, StandardOutputToAClosedPipeFailsTheRunWithoutATemporary) {
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        const std::map<std::string, std::string> plain = PlainOutputs(p);
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> outputs = OutputNames(p);
        for (const std::string& o : outputs) WriteText(Path(o), "old");
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, false);
        Snapshot before = Take(dir_.Path());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        Launch how;
        how.out = fds[1];
        const Ending e = Run(p, args, how);
        close(fds[1]);
        EXPECT_EQ(e.signal, 0) << Log();
        Snapshot after = Take(dir_.Path());
        if (p.silent) {
            EXPECT_EQ(e.status, 0) << Log();
        } else {
            EXPECT_NE(e.status, 0) << Log();
        }
        for (const std::string& o : outputs) {
            EXPECT_TRUE(after[o] == "old" || after[o] == plain.at(o)) << o << " is cut";
            before.erase(o), after.erase(o);
        }
        EXPECT_EQ(after, before);
        Clear();
    }
}

// A write that fails is told with its own reason, never as an I/O error:
// one output a link to /dev/full (ENOSPC), or the outputs under a
// file-size limit with SIGXFSZ ignored (EFBIG); the programs that save
// through the application's save texts say "Sorry, Disk Full" for both.
// The run fails, the links and the old outputs stay as they were and no
// temporary is left.
TEST_F(ProgramOutputs, AFullDiskAndAFileSizeLimitAreToldAsThemselves) {
    for (const Program& p : Programs()) {
        // -1: past the file-size limit; otherwise the output on /dev/full.
        for (int onFull = -1; onFull < p.outputs; ++onFull) {
            SCOPED_TRACE(p.name + (onFull < 0 ? " past the file-size limit"
                                              : " with output " + std::to_string(onFull + 1) + " on a full disk"));
            const std::string input = p.makeInputs(dir_.Path(), false);
            const std::vector<std::string> outputs = OutputNames(p);
            for (int i = 0; i < p.outputs; ++i) {
                if (i == onFull) ASSERT_EQ(symlink("/dev/full", Path(outputs[size_t(i)]).c_str()), 0);
                else WriteText(Path(outputs[size_t(i)]), "old");
            }
            const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, false);
            const Snapshot before = Take(dir_.Path());
            Launch how;
            if (onFull < 0) how.fileLimit = 100;
            // Some programs say their failures on standard output.
            const int out = open(logs_.File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            how.out = out;
            const Ending e = Run(p, args, how);
            close(out);
            const Bytes printed = ReadBytes(logs_.File("stdout.txt"));
            const std::string said = Log() + std::string(printed.begin(), printed.end());
            EXPECT_NE(e.status, 0) << said;
            EXPECT_EQ(e.signal, 0);
            const bool told = said.find(onFull < 0 ? "File too large" : "No space left on device") != std::string::npos ||
                              said.find("Sorry, Disk Full") != std::string::npos;
            EXPECT_TRUE(told) << said;
            EXPECT_EQ(said.find("Input/output error"), std::string::npos) << said;
            EXPECT_EQ(Take(dir_.Path()), before);
            Clear();
        }
    }
}

// Under `ulimit -f` a write past the limit raises SIGXFSZ: the program is
// not killed by it but fails as on a full disk, the old outputs stay and no
// temporary is left.
TEST_F(ProgramOutputs, AFileSizeLimitFailsTheRunWithoutATemporary) {
    for (const Program& p : Programs())
        if (p.outputs > 0) ExpectAFailedRunLeavesTheFolder(p, false, 100, true);
}

// Run as root over outputs of another user's with set-id bits (a lab's
// admin, a script under sudo): each output keeps its owner and group or
// loses its set-id bits, and never becomes a set-id file of root's.
TEST_F(ProgramOutputs, AnotherUsersSetIdOutputKeepsItsOwnerOrLosesTheBits) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the outputs to another user needs root";
    const uid_t nobody = 65534;
    for (const Program& p : Programs()) {
        if (p.outputs == 0) continue;
        SCOPED_TRACE(p.name);
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> outputs = OutputNames(p);
        for (const std::string& o : outputs) {
            WriteText(Path(o), "old");
            ASSERT_EQ(chown(Path(o).c_str(), nobody, nobody), 0);
            ASSERT_EQ(chmod(Path(o).c_str(), 06755), 0);
        }
        const Ending e = Run(p, p.arguments(dir_.Path(), input, outputs, false));
        EXPECT_EQ(e.status, 0) << Log();
        for (const std::string& o : outputs) {
            SCOPED_TRACE(o);
            struct stat st {};
            ASSERT_EQ(stat(Path(o).c_str(), &st), 0);
            EXPECT_NE(ReadBytes(Path(o)), Bytes({'o', 'l', 'd'})) << "not replaced";
            const bool ownerKept = st.st_uid == nobody && st.st_gid == nobody;
            EXPECT_TRUE(ownerKept || (st.st_mode & (S_ISUID | S_ISGID)) == 0)
                << "owner " << st.st_uid << ":" << st.st_gid << " mode " << std::oct << (st.st_mode & 07777);
        }
        Clear();
    }
}

// A sticky folder (mode 1777, as /tmp) holding an output of another
// user's that the program's user may write but not replace: refused before
// any coding with the folder as the reason, the folder as it was. Run in
// the folder, so the user needs no way through the folders above it; only
// the program itself must be reachable.
TEST_F(ProgramOutputs, AStickyFolderRefusesAnotherUsersOutputBeforeCoding) {
    if (geteuid() != 0) GTEST_SKIP() << "running the programs as another user needs root";
    const uid_t nobody = 65534;
    ASSERT_EQ(chmod(dir_.Path().c_str(), 01777), 0);
    std::vector<std::string> names = {"ostrel_mpeg_decode"};
#ifdef OSTREL_LENCOD84
    names.push_back("lencod84");
#endif
#ifdef OSTREL_JPEG_ENCODE
    names.insert(names.end(), {"ostrel_jpeg_encode", "ostrel_jpeg_decode"});
#endif
#ifdef OSTREL_PROBE
    names.push_back("ostrel_probe copy");
#endif
    size_t ran = 0;
    for (const Program& p : Programs()) {
        if (std::find(names.begin(), names.end(), p.name) == names.end()) continue;
        SCOPED_TRACE(p.name);
        ++ran;
        const std::string input = p.makeInputs(dir_.Path(), false);
        const std::vector<std::string> outputs = OutputNames(p);
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, false);
        for (const std::string& name : FolderEntries(dir_.Path())) ASSERT_EQ(chmod(Path(name).c_str(), 0644), 0);
        for (const std::string& o : outputs) {
            WriteText(Path(o), "old");
            ASSERT_EQ(chmod(Path(o).c_str(), 0666), 0);
        }
        const Snapshot before = Take(dir_.Path());
        Launch how;
        how.runAs = nobody;
        how.out = open(logs_.File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(how.out, 0);
        const Ending e = Run(p, args, how);
        close(how.out);
        if (e.status == 125 || e.status == 127) GTEST_SKIP() << "nobody cannot run " << p.exe;
        EXPECT_EQ(e.signal, 0);
        EXPECT_NE(e.status, 0);
        // Its one line (on standard output for lencod84, whose log that is)
        // is the refusal: no figure of a coded frame before it.
        const std::string said = ostrel::test::ReadText(logs_.File("stdout.txt")) + Log();
        EXPECT_NE(said.find("the folder does not let the file be replaced"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(Take(dir_.Path()), before);
        Clear();
    }
    EXPECT_EQ(ran, names.size()) << "a program's name is wrong";
}

// The input renamed while the program runs (stopped the moment its first
// temporary appears, renamed, let go). A program that has its input open
// or read by then has no reason to fail: every frame coded, the outputs
// those of a plain run. One that opens it by name later may find it gone,
// and then it fails and leaves the old outputs.
TEST_F(ProgramOutputs, AnInputRenamedMidRunIsCodedWholeOrFails) {
    for (const Program& p : Programs()) {
        if (p.outputs == 0) continue;
        SCOPED_TRACE(p.name);
        const std::map<std::string, std::string> plain = PlainOutputs(p, true);
        const std::string input = p.makeInputs(dir_.Path(), true);
        const std::vector<std::string> outputs = OutputNames(p);
        const std::vector<std::string> args = p.arguments(dir_.Path(), input, outputs, true);
        // A run that ends before it can be stopped (a loaded machine) is
        // run again.
        bool stopped = false;
        for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
            for (const std::string& o : outputs) WriteText(Path(o), "old");
            Snapshot expected = Take(dir_.Path());
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(watch, dir_.Path().c_str(), IN_CREATE), 0);
            const pid_t pid = Start(p.exe, args, dir_.Path(), logs_.File("stderr.txt"));
            stopped = StopAtItsFirstTemporary(pid, watch);
            close(watch);
            if (stopped) {
                ASSERT_EQ(rename(Path(input).c_str(), Path("moved-" + input).c_str()), 0);
                kill(pid, SIGCONT);
            }
            const Ending e = Wait(pid);
            EXPECT_EQ(e.signal, 0);
            if (!stopped) continue;
            expected["moved-" + input] = expected[input];
            expected.erase(input);
            if (!p.opensInputLate || e.status == 0) {
                EXPECT_EQ(e.status, 0) << Log();
                for (const std::string& o : outputs) expected[o] = plain.at(o);
            }
            EXPECT_EQ(Take(dir_.Path()), expected);
        }
        EXPECT_TRUE(stopped) << "every run ended before its temporary could be seen";
        Clear();
    }
}

// Outputs whose paths pass 256 characters: in a folder of a long name,
// or named by a short link to a file deep in long folders. Every program
// writes them; no name buffer of a fixed size stands in the way.
TEST_F(ProgramOutputs, OutputsOnLongPathsAreWritten) {
    const std::string longFolder = std::string(250, 'f');
    const std::string deep = "deep/" + std::string(200, 'b') + "/" + std::string(200, 'c');
    ASSERT_EQ(mkdir(Path(longFolder).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("deep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("deep/" + std::string(200, 'b')).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path(deep).c_str(), 0755), 0);
    for (const Program& p : Programs()) {
        if (p.outputs == 0) continue;
        SCOPED_TRACE(p.name);
        for (const bool throughLinks : {false, true}) {
            SCOPED_TRACE(throughLinks ? "short links to long paths" : "in a folder of a long name");
            const std::string input = p.makeInputs(dir_.Path(), false);
            std::vector<std::string> outputs = OutputNames(p, throughLinks ? "" : longFolder + "/");
            std::vector<std::string> written = outputs;
            if (throughLinks) {
                for (size_t i = 0; i < outputs.size(); ++i) {
                    written[i] = deep + "/" + outputs[i];
                    ASSERT_EQ(symlink(written[i].c_str(), Path(outputs[i]).c_str()), 0);
                }
            }
            const Ending e = Run(p, p.arguments(dir_.Path(), input, outputs, false));
            EXPECT_EQ(e.status, 0) << Log();
            for (const std::string& w : written) {
                EXPECT_FALSE(ReadBytes(Path(w)).empty()) << w.size() << " characters";
                unlink(Path(w).c_str());
            }
            for (const std::string& folder : {longFolder, deep})
                EXPECT_EQ(FolderEntries(Path(folder)), std::vector<std::string>{}) << "a temporary stayed";
            for (const std::string& name : FolderEntries(dir_.Path()))
                if (name != longFolder && name != "deep") unlink(Path(name).c_str());
        }
    }
}

}  // namespace
