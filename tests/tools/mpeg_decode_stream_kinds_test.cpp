// The headless MPEG decoder and the kinds of stream it is given: a transport
// stream (ffmpeg's "-f mpegts") is refused as such before anything is
// written, from a file or through a pipe, whole or cut in a packet; a
// stream that merely opens with the sync byte still decodes. A pipe whose
// read fails after its first bytes fails the run as a file's does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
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
