// The headless MPEG decoder and the kinds of stream it is given: a transport
// stream (ffmpeg's "-f mpegts") is refused as such before anything is
// written, from a file or through a pipe, whole or cut in a packet; a
// stream that merely opens with the sync byte still decodes, and one that
// opens with a start code is never refused, whatever its data holds. A pipe
// is relayed to the decoder: in small pieces, with interrupted calls, it
// decodes as the file, damage told in the file's order; a pipe whose read
// fails after its first bytes, or a relay that cannot be made or fed, fails
// the run as a file's read does; a signal in mid-relay leaves no temporary;
// a standard input that is no pipe is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using ostrel::test::FolderEntries;
using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::ReadText;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;

namespace {

const std::string kDecoder = OSTREL_MPEG_DECODE;

bool FfmpegAvailable() { return ostrel::test::ToolAvailable("ffmpeg"); }

// ffmpeg's test pattern at 64 x 48, `frames` frames of `codec` in ffmpeg's
// `format` (a program stream: "vob" or "mpeg"): "" when it was made, else
// what ffmpeg said.
std::string MakeClip(const std::string& path, int frames, const std::string& codec, const std::string& format) {
    const auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v " +
                                 std::to_string(frames) + " -c:v " + codec + " -f " + format + " " + Quote(path));
    return made.status == 0 ? "" : "ffmpeg failed: " + made.output;
}

std::string Sample(const std::string& name) { return ostrel::test::SourceDir() + "/data/samples/" + name; }

// `stream` with `inserted` put in front of its first start code that is one
// of `codes`.
std::vector<uint8_t> InsertedBefore(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& codes,
                                    const std::vector<uint8_t>& inserted) {
    size_t at = 0;
    while (at + 3 < stream.size() && !(stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1 &&
                                       std::count(codes.begin(), codes.end(), stream[at + 3]) > 0))
        ++at;
    std::vector<uint8_t> out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), inserted.begin(), inserted.end());
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
    return out;
}

// An elementary stream with user data of 1000 sync bytes after its sequence
// header (before its first group or picture): its first bytes hold the sync
// byte at every 188-byte step, and no picture.
std::vector<uint8_t> WithSyncBytesInUserData(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> user(4 + 1000, 0x47);
    std::copy_n(std::begin({0, 0, 1, 0xB2}), 4, user.begin());
    return InsertedBefore(stream, {0xB8, 0x00}, user);
}

// A program stream with a padding packet of 1000 sync bytes after its first
// pack header.
std::vector<uint8_t> WithSyncBytesInPadding(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> padding(6 + 1000, 0x47);
    std::copy_n(std::begin({0, 0, 1, 0xBE, 1000 >> 8, 1000 & 0xFF}), 6, padding.begin());
    return InsertedBefore(stream, {0xBB, 0xE0}, padding);
}

struct Ending {
    int status = -1;  // exit status, -1 after a signal
    int signal = 0;
    long peakKb = 0;  // the most memory it held
};

// Starts `argv` with standard input on `in` (closed when -1), standard
// output and error into files, SIGINT and SIGTERM at their defaults
// whatever the test was started with.
pid_t Start(const std::vector<std::string>& argv, int in, const std::string& out, const std::string& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) ::_exit(125);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        else ::close(STDIN_FILENO);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

Ending Wait(pid_t pid) {
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
            usage.ru_maxrss};
}

// Writes to a pipe whose reader may be gone fail (EPIPE) instead of ending
// the test.
class PipeSignalIgnored {
public:
    PipeSignalIgnored() : old_(::signal(SIGPIPE, SIG_IGN)) {}
    ~PipeSignalIgnored() { ::signal(SIGPIPE, old_); }

private:
    void (*old_)(int);
};

}  // namespace

TEST(MpegDecodeStreamKinds, ATransportStreamIsRefusedBeforeAnythingIsWritten) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg");
    TempDir dir;
    const std::string es = dir.File("clip.m2v"), ts = dir.File("clip.ts");
    // The transport stream first; its video taken out of it is the elementary stream.
    const auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 8 "
                                 "-c:v mpeg2video -g 4 -bf 1 -f mpegts " + Quote(ts) +
                                 " && ffmpeg -nostdin -v error -y -i " + Quote(ts) + " -c copy -f mpeg2video " +
                                 Quote(es));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<uint8_t> whole = ReadBytes(ts);
    ASSERT_GT(whole.size(), 188u * 8);
    ASSERT_EQ(whole[0], 0x47);

    // Cut 100 bytes into its first packet, and only its first three packets.
    WriteBytes(dir.File("cut.ts"), std::vector<uint8_t>(whole.begin() + 100, whole.end()));
    WriteBytes(dir.File("short.ts"), std::vector<uint8_t>(whole.begin(), whole.begin() + 3 * 188));
    // The elementary stream behind a lead-in that holds the sync byte only
    // twice in step: no transport stream, the decoder passes over it.
    std::vector<uint8_t> leadIn(2 * 188, 0xFF);
    leadIn[0] = leadIn[188] = 0x47;
    const std::vector<uint8_t> elementary = ReadBytes(es);
    leadIn.insert(leadIn.end(), elementary.begin(), elementary.end());
    WriteBytes(dir.File("lead-in.m2v"), leadIn);

    const std::string refusal = " is a transport stream: not read, only elementary and program streams are";
    struct Case {
        const char* name;
        std::string input;  // as the decoder is given it
        std::string feed;   // a shell command whose output is the decoder's standard input, or ""
        bool refused;
    };
    const std::vector<Case> cases = {
        {"file", ts, "", true},
        {"pipe", "/dev/stdin", "cat " + Quote(ts), true},
        {"cut in a packet", dir.File("cut.ts"), "", true},
        {"cut in a packet, piped", "/dev/stdin", "cat " + Quote(dir.File("cut.ts")), true},
        {"three packets", dir.File("short.ts"), "", true},
        {"lead-in", dir.File("lead-in.m2v"), "", false},
        {"lead-in, piped", "/dev/stdin", "cat " + Quote(dir.File("lead-in.m2v")), false},
    };
    TempDir other;  // standard output goes there, out of the folder watched
    const std::string out = dir.File("out.yuv"), figures = other.File("figures.txt");
    // The elementary stream as it decodes by itself.
    const auto plain = RunCommand(Quote(kDecoder) + " " + Quote(es) + " " + Quote(other.File("plain.yuv")));
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(plain.output.find("frames: 8\n"), 0u) << plain.output;
    const std::vector<uint8_t> frames = ReadBytes(other.File("plain.yuv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(out, "old");
        const std::vector<std::string> before = FolderEntries(dir.Path());
        // What the command gives back is standard error.
        const std::string run = Quote(kDecoder) + " " + Quote(c.input) + " " + Quote(out) + " > " + Quote(figures);
        const auto r = RunCommand("(" + (c.feed.empty() ? run : c.feed + " | " + run) + ")");
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find(c.input + refusal), std::string::npos) << r.output;
            // Not one line about damage: the packets were never decoded.
            EXPECT_EQ(r.output.find("Huffman"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("Stream errors"), std::string::npos) << r.output;
            EXPECT_EQ(ReadText(figures), "");
            EXPECT_EQ(ReadText(out), "old");
        } else {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output.find(refusal), std::string::npos) << r.output;
            EXPECT_EQ(ReadText(figures), plain.output);
            EXPECT_TRUE(ReadBytes(out) == frames);
        }
        EXPECT_EQ(FolderEntries(dir.Path()), before);  // no temporary left
    }
}

// The first bytes of a pipe are read to tell its kind, and the rest reaches
// the decoder through a relay: a failure of the relay's wait for the pipe
// (strace fails its poll) fails the run with the reason, OUT as it was.
TEST(MpegDecodeStreamKinds, APipeThatFailsAfterItsFirstBytesFailsTheRun) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg");
    TempDir dir, other;
    const std::string es = dir.File("clip.m2v"), fifo = dir.File("fifo"), out = dir.File("out.yuv");
    const auto made = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 8 "
                                 "-c:v mpeg2video " + Quote(es));
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteText(out, "old");
    const std::string log = other.File("strace.log");
    std::string traced;
    for (const std::string& word : ostrel::test::Strace({"-f", "-o", log, "-P", fifo, "-e", "trace=poll", "-e",
                                                         "inject=poll:error=EIO", kDecoder, fifo, out}))
        traced += Quote(word) + " ";
    const auto r = RunCommand("(cat " + Quote(es) + " > " + Quote(fifo) + " & " + traced + " > " +
                              Quote(other.File("figures.txt")) + "; status=$?; wait; exit $status)");
    ASSERT_NE(ReadText(log).find("INJECTED"), std::string::npos) << ReadText(log);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("ostrel_mpeg_decode: cannot read " + fifo + ": Input/output error"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Last frame incomplete"), std::string::npos) << r.output;
    EXPECT_EQ(ReadText(other.File("figures.txt")), "");
    EXPECT_EQ(ReadText(out), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"clip.m2v", "fifo", "out.yuv"}));
}

// Sync bytes in step may stand in any stream's data by chance; a stream
// that opens with a start code, as elementary and program streams do, is
// never taken for a transport stream. User data of sync bytes after a
// sequence header, or a padding packet of them after a pack header, were
// refused; they decode as the streams without them, from a file or a pipe.
TEST(MpegDecodeStreamKinds, StreamsThatOpenWithAStartCodeAreNeverTakenForTransportStreams) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg");
    TempDir dir, other;
    const std::string ps = dir.File("clip.mpg");
    ASSERT_EQ(MakeClip(ps, 8, "mpeg2video", "vob"), "");
    const std::string es = Sample("testsrc.mpg");
    WriteBytes(dir.File("filled.m2v"), WithSyncBytesInUserData(ReadBytes(es)));
    WriteBytes(dir.File("filled.mpg"), WithSyncBytesInPadding(ReadBytes(ps)));
    struct Case {
        const char* name;
        std::string plain, filled;
        bool piped;
    };
    const std::vector<Case> cases = {
        {"elementary stream", es, dir.File("filled.m2v"), false},
        {"elementary stream, piped", es, dir.File("filled.m2v"), true},
        {"program stream", ps, dir.File("filled.mpg"), false},
        {"program stream, piped", ps, dir.File("filled.mpg"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ReadBytes(c.filled)[3], c.plain == es ? 0xB3 : 0xBA);
        const auto plain = RunCommand(Quote(kDecoder) + " " + Quote(c.plain) + " " + Quote(other.File("plain.yuv")));
        ASSERT_EQ(plain.status, 0) << plain.output;
        const std::string decode = Quote(kDecoder) + " " + (c.piped ? "/dev/stdin" : Quote(c.filled)) + " " +
                                   Quote(other.File("filled.yuv"));
        const auto filled = RunCommand(c.piped ? "cat " + Quote(c.filled) + " | " + decode : decode);
        EXPECT_EQ(filled.status, 0) << filled.output;
        EXPECT_EQ(filled.output, plain.output);
        EXPECT_TRUE(ReadBytes(other.File("filled.yuv")) == ReadBytes(other.File("plain.yuv")));
    }
}

// A pipe that gives its bytes a few at a time, with pauses, and whose reads
// and waits are interrupted (strace fails every second call with EINTR)
// decodes to the bytes the file gives: the first bytes and the relay gather
// what each read brings and take every interrupted call again.
TEST(MpegDecodeStreamKinds, APipeInSmallPiecesWithInterruptedCallsDecodesAsTheFile) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir, other;
    const std::string stream = Sample("testsrc.mpg"), fifo = dir.File("fifo"), out = dir.File("out.yuv");
    const auto file = RunCommand(Quote(kDecoder) + " " + Quote(stream) + " " + Quote(other.File("file.yuv")));
    ASSERT_EQ(file.status, 0) << file.output;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string log = other.File("strace.log");
    const pid_t pid = Start(ostrel::test::Strace({"-f", "-o", log, "-P", fifo, "-e", "trace=read,poll", "-e",
                                                  "inject=read,poll:error=EINTR:when=2+2", kDecoder, fifo, out}),
                            -1, other.File("figures.txt"), other.File("stderr.txt"));
    ASSERT_GT(pid, 0);
    {
        const PipeSignalIgnored ignored;
        // Opened once the decoder has it open (no reader yet: ENXIO), unless
        // the decoder ended first.
        int writer = -1;
        for (siginfo_t ended{}; writer < 0 && ended.si_pid != pid;) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) {
                ASSERT_EQ(errno, ENXIO);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
            }
        }
        ASSERT_GE(writer, 0) << ReadText(other.File("stderr.txt"));
        ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);
        const std::vector<uint8_t> bytes = ReadBytes(stream);
        // Pieces of 1 to 13 bytes over the first bytes and well beyond them,
        // then the rest at once.
        size_t at = 0;
        for (size_t piece = 0; at < std::min<size_t>(bytes.size(), 6000); ++piece) {
            const size_t n = std::min(1 + piece % 13, bytes.size() - at);
            if (::write(writer, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
            at += n;
            if (piece % 64 == 63) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (at < bytes.size()) {
            const ssize_t n = ::write(writer, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::close(writer);
    }
    const Ending e = Wait(pid);
    EXPECT_NE(ReadText(log).find("= -1 EINTR"), std::string::npos) << ReadText(log);
    EXPECT_NE(ReadText(log).find("(INJECTED)"), std::string::npos);
    EXPECT_EQ(e.status, 0) << ReadText(other.File("stderr.txt"));
    EXPECT_EQ(ReadText(other.File("stderr.txt")) + ReadText(other.File("figures.txt")), file.output);
    EXPECT_TRUE(ReadBytes(out) == ReadBytes(other.File("file.yuv")));
}

// A piped stream far larger than the program may hold (256 MiB of user
// data in it) passes through the relay a piece at a time: it decodes as
// the file, its memory stays small, and no temporary file holds it.
TEST(MpegDecodeStreamKinds, AHugePipedStreamIsNeverHeldWhole) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kPeakKb = 200L << 10;  // the address sanitizer's shadow and quarantine
#else
    constexpr long kPeakKb = 32L << 10;
#endif
    TempDir dir, other;
    const std::string stream = Sample("testsrc.mpg"), out = dir.File("out.yuv");
    const auto file = RunCommand(Quote(kDecoder) + " " + Quote(stream) + " " + Quote(other.File("file.yuv")));
    ASSERT_EQ(file.status, 0) << file.output;
    const std::vector<uint8_t> bytes = ReadBytes(stream);
    const std::vector<uint8_t> user = {0, 0, 1, 0xB2}, gop = {0, 0, 1, 0xB8};
    const auto at = std::search(bytes.begin(), bytes.end(), gop.begin(), gop.end());
    ASSERT_NE(at, bytes.end());
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = Start({kDecoder, "/dev/stdin", out}, fds[0], other.File("figures.txt"), other.File("stderr.txt"));
    ASSERT_GT(pid, 0);
    ::close(fds[0]);
    {
        const PipeSignalIgnored ignored;
        const std::vector<uint8_t> filler(1 << 20, 0xFF);
        const auto put = [&](const uint8_t* data, size_t size) {
            for (ssize_t n = 0; size > 0 && (n = ::write(fds[1], data, size)) > 0; data += n, size -= size_t(n)) {
            }
        };
        put(bytes.data(), static_cast<size_t>(at - bytes.begin()));
        put(user.data(), user.size());
        for (int i = 0; i < 256; ++i) put(filler.data(), filler.size());
        put(&*at, static_cast<size_t>(bytes.end() - at));
        ::close(fds[1]);
    }
    const Ending e = Wait(pid);
    EXPECT_EQ(e.status, 0) << ReadText(other.File("stderr.txt"));
    EXPECT_EQ(ReadText(other.File("stderr.txt")) + ReadText(other.File("figures.txt")), file.output);
    EXPECT_TRUE(ReadBytes(out) == ReadBytes(other.File("file.yuv")));
    EXPECT_LT(e.peakKb, kPeakKb);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.yuv"});
}

// A damaged program stream (packet lengths that run into the next packet,
// damaged slices) through a pipe tells its damage as the file does, line for
// line and in the same order: the decoder's first message of each kind went
// out only after the decoding, behind the lines of later faults.
TEST(MpegDecodeStreamKinds, APipedStreamTellsItsDamageInTheFilesOrder) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg");
    TempDir dir, other;
    const std::string ps = dir.File("clip.mpg");
    ASSERT_EQ(MakeClip(ps, 24, "mpeg1video", "mpeg"), "");
    std::vector<uint8_t> bytes = ReadBytes(ps);
    std::vector<size_t> packets, slices;
    for (size_t at = 0; at + 6 < bytes.size(); ++at)
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1) {
            if (bytes[at + 3] == 0xE0) packets.push_back(at);
            if (bytes[at + 3] == 0x01) slices.push_back(at);
        }
    ASSERT_GE(packets.size(), 4u);
    ASSERT_GE(slices.size(), 8u);
    for (size_t i = 1; i < 4; ++i) {
        const size_t at = packets[i], length = (size_t(bytes[at + 4]) << 8 | bytes[at + 5]) + 40;
        bytes[at + 4] = uint8_t(length >> 8);
        bytes[at + 5] = uint8_t(length);
    }
    for (size_t i = slices.size() / 2; i < slices.size() / 2 + 3; ++i) bytes[slices[i] + 8] ^= 0xFF;
    WriteBytes(ps, bytes);

    const auto file = RunCommand(Quote(kDecoder) + " " + Quote(ps) + " " + Quote(other.File("file.yuv")));
    ASSERT_EQ(file.status, 0) << file.output;
    ASSERT_NE(file.output.find("Packet length runs into the next packet"), std::string::npos) << file.output;
    ASSERT_NE(file.output.find("invalid Huffman code"), std::string::npos) << file.output;
    const auto piped = RunCommand("cat " + Quote(ps) + " | " + Quote(kDecoder) + " /dev/stdin " +
                                  Quote(other.File("piped.yuv")));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, file.output);
    EXPECT_TRUE(ReadBytes(other.File("piped.yuv")) == ReadBytes(other.File("file.yuv")));
}

// The relay fails as a read of the stream does: its thread that cannot be
// started (strace fails the clone), or a write to it that fails while the
// decoder still reads (the relay's second write, the first after the first
// bytes; strace counts each thread's calls apart, and the other thread writes
// only the run's one line). The run fails with the reason, nothing written,
// OUT as it was; the stream cut short was no stream to the decoder ("not a
// valid Mpeg file"), and the missing thread was a crash.
TEST(MpegDecodeStreamKinds, ARelayThatCannotBeMadeOrFedFailsTheRun) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir, other;
    const std::string stream = other.File("filled.m2v"), out = dir.File("out.yuv");
    WriteBytes(stream, WithSyncBytesInUserData(ReadBytes(Sample("testsrc.mpg"))));
    struct Case {
        const char* name;
        std::string calls, inject, reason;
    };
    const std::vector<Case> cases = {
        {"no thread", "clone,clone3", "error=EAGAIN", "Resource temporarily unavailable"},
#if !defined(__SANITIZE_ADDRESS__)
        // The address sanitizer probes memory with writes of its own, which
        // strace counts with the program's, and stops when one fails.
        {"a write fails", "write", "error=EIO:when=2", "Input/output error"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(out, "old");
        const std::string log = other.File("strace.log");
        std::string traced;
        for (const std::string& word : ostrel::test::Strace({"-f", "-o", log, "-e", "trace=" + c.calls, "-e",
                                                             "inject=" + c.calls + ":" + c.inject, kDecoder,
                                                             "/dev/stdin", out}))
            traced += Quote(word) + " ";
        const auto r =
            RunCommand("(cat " + Quote(stream) + " | " + traced + " > " + Quote(other.File("figures.txt")) + ")");
        ASSERT_NE(ReadText(log).find("INJECTED"), std::string::npos) << ReadText(log);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output, kDecoder + ": cannot read /dev/stdin: " + c.reason + "\n");
        EXPECT_EQ(ReadText(other.File("figures.txt")), "");
        EXPECT_EQ(ReadText(out), "old");
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.yuv"});
    }
}

// SIGTERM or SIGINT while the decoder waits on a pipe that was never closed
// (its temporary made, the first frames decoded): it ends by the signal,
// its temporary removed, OUT as it was.
TEST(MpegDecodeStreamKinds, ASignalInMidRelayLeavesNoTemporary) {
    TempDir dir, other;
    const std::string fifo = other.File("fifo"), out = dir.File("out.yuv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> bytes = ReadBytes(Sample("testsrc.mpg"));
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        WriteText(out, "old");
        // Held open for reading and writing here, the pipe never ends; the
        // decoder has its first 12000 bytes.
        const int held = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::write(held, bytes.data(), 12000), 12000);
        const pid_t pid = Start({kDecoder, fifo, out}, -1, other.File("figures.txt"), other.File("stderr.txt"));
        ASSERT_GT(pid, 0);
        // Its temporary beside OUT stays while it waits for the rest: no race.
        bool made = false;
        for (int i = 0; i < 6000 && !(made = FolderEntries(dir.Path()).size() == 2); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(made);
        ::kill(pid, sig);
        const Ending e = Wait(pid);
        ::close(held);
        EXPECT_EQ(e.signal, sig) << "status " << e.status << ": " << ReadText(other.File("stderr.txt"));
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.yuv"});
        EXPECT_EQ(ReadText(out), "old");
    }
}

// Standard input closed (/dev/null to the program), a terminal, or
// /dev/null as the stream: no pipe, so refused before anything is written.
TEST(MpegDecodeStreamKinds, AStandardInputThatIsNoPipeIsRefused) {
    TempDir dir, other;
    const std::string out = dir.File("out.yuv");
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(side, 0);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    for (const auto& [name, in] : std::vector<std::pair<const char*, int>>{{"closed", -1}, {"a terminal", side},
                                                                           {"/dev/null", null}}) {
        SCOPED_TRACE(name);
        WriteText(out, "old");
        const Ending e = Wait(Start({kDecoder, "/dev/stdin", out}, in, other.File("figures.txt"),
                                    other.File("stderr.txt")));
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(ReadText(other.File("stderr.txt")),
                  kDecoder + ": /dev/stdin is not a regular file or a pipe; nothing written\n");
        EXPECT_EQ(ReadText(other.File("figures.txt")), "");
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.yuv"});
        EXPECT_EQ(ReadText(out), "old");
    }
    ::close(null);
    ::close(side);
    ::close(terminal);
}
