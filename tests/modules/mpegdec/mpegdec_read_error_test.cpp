// A read of the stream that fails is a failure, never the end of the
// stream: the headless decoder under strace's fault injection, and the
// drivers and the module's run through the reader's test seam; reads that
// are interrupted or short are no error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegdec/MpgdecApply.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::mpegdec;
using namespace ostrel::test::mpegdec;
using ostrel::platform::MessageRecorder;
using ostrel::test::FolderEntries;
using ostrel::test::ReadBytes;
using ostrel::test::RunProgram;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;

namespace {

// Pictures of one macroblock with user data before each (ignored by the
// decoder), so that a few frames fill several 2048-byte reads.
std::vector<uint8_t> SpreadStream(int pictures) {
    std::vector<TinyPicture> list;
    for (int i = 0; i < pictures; ++i)
        list.push_back(i % 3 == 0 ? TinyPicture{'I', i % 4 - 2} : TinyPicture{'P', 0, 1});
    const std::vector<uint8_t> plain = TinyMpeg1Stream(list);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (i + 3 < plain.size() && plain[i] == 0 && plain[i + 1] == 0 && plain[i + 2] == 1 && plain[i + 3] == 0) {
            const uint8_t code[4] = {0, 0, 1, 0xB2};
            out.insert(out.end(), code, code + 4);
            out.insert(out.end(), 3000, 'u');
        }
        out.push_back(plain[i]);
    }
    return out;
}

// The reader's reads of a stream file, as the test wants them.
struct ReadPlan {
    int failFrom = 0;        // the read (from 1) from which every read fails; 0: none
    int error = EIO;
    bool interrupt = false;  // every other read interrupted (EINTR) or finding nothing yet (EAGAIN)
    size_t most = 0;         // at most this many bytes per read (0: as asked)
    int reads = 0;           // reads made
};
ReadPlan g_plan;

ssize_t PlannedRead(int fd, void* to, size_t size) {
    const int n = ++g_plan.reads;
    if (g_plan.interrupt && n % 2 == 1) {
        errno = n % 4 == 1 ? EINTR : EAGAIN;
        return -1;
    }
    if (g_plan.failFrom && n >= g_plan.failFrom) {
        errno = g_plan.error;
        return -1;
    }
    return ::read(fd, to, g_plan.most ? std::min(size, g_plan.most) : size);
}

class PlannedReads {
public:
    explicit PlannedReads(const ReadPlan& plan) {
        g_plan = plan;
        SetStreamReadForTesting(PlannedRead);
    }
    ~PlannedReads() { SetStreamReadForTesting(nullptr); }
    int Reads() const { return g_plan.reads; }
};

struct ModuleResult {
    ostrel::ModuleRun<MpgdecFigures> run;
    int shown = 0;
    std::vector<std::string> messages;
};

// Saves into `saveFile` unless it is empty.
ModuleResult RunModule(const std::string& stream, const std::string& saveFile) {
    CDib image;
    image.path = stream;
    MpgdecOptions options;
    options.saveRequest = saveFile.empty() ? 0 : 1;
    options.saveFile = saveFile;
    ModuleResult out;
    MpgdecHooks hooks;
    hooks.showFrame = [&](const std::string&, const std::string&) { ++out.shown; };
    MessageRecorder messages;
    out.run = MpgdecApply(image, options, hooks);
    out.messages = messages.Texts();
    return out;
}

const std::string kReadErrorLine =
    "Read error               : the stream could not be read to its end; Input/output error\r\n";

// The report's line after kReadErrorLine: the frames decoded before the
// error, and whether the save asked for was left out.
std::string SoFarLine(int frames, const std::string& saveFile) {
    std::string line = frames == 0   ? "No frame was decoded before it"
                       : frames == 1 ? "The 1 frame decoded before it is shown"
                                     : "The " + std::to_string(frames) + " frames decoded before it are shown";
    line += saveFile.empty() ? "." : "; the decoded sequence was not saved (" + saveFile + " is left as it was).";
    return line + "\r\n";
}

}  // namespace

// The module: a read that fails at the type probe, the first block, mid-
// stream or the read that would have found the end stops the run with a
// message and a report line; the frames shown so far stay, the save is
// discarded (the old sequence and header stay, no temporary), and no damage
// is claimed for the bytes never read.
TEST(MpegReadErrors, TheModuleSaysTheStreamCouldNotBeReadAndKeepsTheOldSave) {
    const std::vector<uint8_t> video = SpreadStream(6);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } streams[] = {{"clip.m1v", video}, {"clip.mpg", WrapSystem(video, false, 1500)}};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        const std::string stream = dir.File(s.name), out = dir.File("out.yuv");
        WriteBytes(stream, s.bytes);
        // The whole run first: its reads, frames and report.
        int reads = 0;
        ModuleResult whole;
        {
            PlannedReads plan({});
            whole = RunModule(stream, out);
            reads = plan.Reads();
        }
        ASSERT_TRUE(whole.run.Done()) << whole.run.report.value_or("");
        ASSERT_EQ(whole.run.figures.frames, 6);
        ASSERT_TRUE(whole.run.figures.saved);
        ASSERT_GE(reads, 10);
        const std::vector<uint8_t> oldSequence(77, 0x33), oldHeader = {'o', 'l', 'd', '\n'};
        WriteBytes(out, oldSequence);
        WriteBytes(dir.File("out.hdr"), oldHeader);
        for (const int failFrom : {1, 2, reads / 2, reads}) {
            SCOPED_TRACE("reads fail from the " + std::to_string(failFrom) + "th of " + std::to_string(reads));
            ModuleResult r;
            {
                PlannedReads plan({failFrom});
                r = RunModule(stream, out);
            }
            const std::string report = r.run.report.value_or("");
            EXPECT_FALSE(r.run.Done());
            EXPECT_EQ(r.run.figures.readError, EIO);
            EXPECT_FALSE(r.run.figures.saved);
            EXPECT_EQ(r.messages, std::vector<std::string>{"OnMpgdecApply: Mpeg file " + stream +
                                                           " could not be read to its end\r\nInput/output error"
                                                           "\r\nNothing was saved: " +
                                                           out + " stays as it was"});
            const std::string end = kReadErrorLine + SoFarLine(r.shown, out);
            ASSERT_GE(report.size(), end.size()) << report;
            EXPECT_EQ(report.substr(report.size() - end.size()), end);
            EXPECT_EQ(report.find("Stream errors"), std::string::npos) << report;
            EXPECT_EQ(report.find("System layer errors"), std::string::npos) << report;
            EXPECT_EQ(r.run.figures.frames, r.shown);
            EXPECT_LT(r.shown, 6);
            if (failFrom > 2) {
                EXPECT_GT(r.shown, 0);
                EXPECT_EQ(report.rfind("Frame dimensions", 0), 0u) << report;
            }
            EXPECT_EQ(ReadBytes(out), oldSequence);
            EXPECT_EQ(ReadBytes(dir.File("out.hdr")), oldHeader);
            std::vector<std::string> entries = {"out.hdr", "out.yuv", s.name};
            std::sort(entries.begin(), entries.end());
            EXPECT_EQ(FolderEntries(dir.Path()), entries);
        }
        // Without a save, the report names none.
        ModuleResult unsaved;
        {
            PlannedReads plan({reads / 2});
            unsaved = RunModule(stream, "");
        }
        const std::string report = unsaved.run.report.value_or("");
        const std::string end = kReadErrorLine + SoFarLine(unsaved.shown, "");
        ASSERT_GE(report.size(), end.size()) << report;
        EXPECT_EQ(report.substr(report.size() - end.size()), end);
    }
}

// A stream that is there but cannot be opened (a link that leads back to
// itself) is not "not found": the module names the reason and saves nothing;
// a stream that is not there keeps the module's own message.
TEST(MpegReadErrors, TheModuleNamesWhyAStreamCannotBeOpened) {
    TempDir dir;
    ASSERT_EQ(symlink("loop.mpg", dir.File("loop.mpg").c_str()), 0);
    const ModuleResult looped = RunModule(dir.File("loop.mpg"), dir.File("out.yuv"));
    EXPECT_FALSE(looped.run.Done());
    EXPECT_EQ(looped.run.figures.readError, ELOOP);
    EXPECT_EQ(looped.shown, 0);
    ASSERT_EQ(looped.messages.size(), 1u);
    EXPECT_NE(looped.messages[0].find(dir.File("loop.mpg")), std::string::npos) << looped.messages[0];
    EXPECT_NE(looped.messages[0].find(ostrel::platform::SystemReason(ELOOP)), std::string::npos) << looped.messages[0];
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"loop.mpg"});
    const ModuleResult missing = RunModule(dir.File("missing.mpg"), "");
    EXPECT_FALSE(missing.run.Done());
    EXPECT_EQ(missing.messages, std::vector<std::string>{"OnMpgdecApply: Mpeg file not found"});
}

// The drivers without a window: the headless driver gives -1 with the
// reason and no damage, the first-picture loader fails with a message.
TEST(MpegReadErrors, TheDriversFailOnAReadThatFails) {
    TempDir dir;
    const std::string stream = dir.File("clip.m1v");
    WriteBytes(stream, SpreadStream(6));
    for (const int failFrom : {1, 2, 5}) {
        SCOPED_TRACE(failFrom);
        PlannedReads plan({failFrom, EIO});
        MessageRecorder messages;
        CMpegDecoder decoder;
        FrameRecorder frames(&decoder);
        EXPECT_EQ(DecodeMpegFile(stream, frames, {}, &decoder), -1);
        EXPECT_EQ(decoder.read_error, EIO);
        EXPECT_EQ(DamageLines(decoder.damage), "");
        EXPECT_LT(frames.frames.size(), 6u);
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
    for (const int failFrom : {1, 2}) {
        SCOPED_TRACE(failFrom);
        PlannedReads plan({failFrom, EACCES});
        MessageRecorder messages;
        CDib image;
        EXPECT_EQ(LoadMpegFirstPictureInto(image, stream, false), -1);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"MpegDecoder - The Mpeg file " + stream +
                                                             " could not be read\r\nPermission denied"});
    }
    // A stream the loader cannot open (a link that leads back to itself) is
    // said with the reason, not called no MPEG file.
    ASSERT_EQ(symlink("loop.mpg", dir.File("loop.mpg").c_str()), 0);
    MessageRecorder messages;
    CDib image;
    EXPECT_EQ(LoadMpegFirstPictureInto(image, dir.File("loop.mpg"), false), -1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"MpegDecoder - The Mpeg file " + dir.File("loop.mpg") +
                                                         " could not be read\r\n" +
                                                         ostrel::platform::SystemReason(ELOOP)});
}

// Reads interrupted by a signal, that find nothing yet on a descriptor that
// does not wait, or shorter than asked (as a pipe gives them), are taken
// again: the same frames, report and saved sequence.
TEST(MpegReadErrors, InterruptedAndShortReadsAreNoError) {
    const std::vector<uint8_t> video = SpreadStream(6);
    for (const auto& bytes : {video, WrapSystem(video, false, 1500)}) {
        TempDir dir;
        const std::string stream = dir.File("clip.mpg");
        WriteBytes(stream, bytes);
        const ModuleResult whole = RunModule(stream, dir.File("whole.yuv"));
        ASSERT_TRUE(whole.run.Done());
        ReadPlan interrupted;
        interrupted.interrupt = true;
        interrupted.most = 3;
        PlannedReads plan(interrupted);
        const ModuleResult r = RunModule(stream, dir.File("again.yuv"));
        EXPECT_TRUE(r.run.Done());
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        EXPECT_EQ(r.run.report, whole.run.report);
        EXPECT_EQ(r.run.figures.frames, 6);
        EXPECT_EQ(ReadBytes(dir.File("again.yuv")), ReadBytes(dir.File("whole.yuv")));
        CMpegDecoder decoder;
        FrameRecorder frames(&decoder);
        EXPECT_EQ(DecodeMpegFile(stream, frames, {}, &decoder), 6);
        EXPECT_EQ(decoder.read_error, 0);
    }
}

// ---- the headless decoder, its reads failed by strace

namespace {

const std::string kDecoder = ostrel::test::BinaryDir() + "/tools/mpegdecode/ostrel_mpeg_decode";

// The leak checker of a sanitizer build cannot run under a tracer: off for
// the traced programs.
class NoLeakCheckWhileTraced {
public:
    NoLeakCheckWhileTraced() {
        const char* options = std::getenv("ASAN_OPTIONS");
        had_ = options != nullptr;
        if (had_) old_ = options;
        setenv("ASAN_OPTIONS", (old_.empty() ? "" : old_ + ":").append("detect_leaks=0").c_str(), 1);
    }
    ~NoLeakCheckWhileTraced() {
        if (had_) setenv("ASAN_OPTIONS", old_.c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
    }

private:
    bool had_ = false;
    std::string old_;
};

// The stream's reads of one whole run, counted by strace.
int CountReads(const TempDir& dir, const std::string& stream) {
    const std::string log = dir.File("reads.log");
    const auto r = RunProgram({"strace", "-o", log, "-P", stream, "-e", "trace=read", kDecoder, stream,
                               dir.File("count.yuv")});
    EXPECT_EQ(r.status, 0) << r.output;
    std::remove(dir.File("count.yuv").c_str());
    const std::string text = ostrel::test::ReadText(log);
    std::remove(log.c_str());
    int reads = 0;
    for (size_t at = 0; (at = text.find("read(", at)) != std::string::npos; ++at) ++reads;
    return reads;
}

}  // namespace

// A read of the stream that fails anywhere (its first four bytes, the first
// block, mid-stream, the read that would have found the end), or a stat or
// an open that fails, makes the run fail with the reason; OUT stays as it was and
// no temporary is left. Every other read interrupted changes nothing.
TEST(MpegReadErrors, TheHeadlessDecoderFailsAndKeepsOut) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const NoLeakCheckWhileTraced leaks;
    const std::vector<uint8_t> video = SpreadStream(9);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } streams[] = {{"in.m2v", video}, {"in.mpg", WrapSystem(video, false, 1500)}};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        const std::string stream = dir.File(s.name), out = dir.File("out.yuv");
        WriteBytes(stream, s.bytes);
        const auto whole = RunProgram({kDecoder, stream, dir.File("whole.yuv")});
        ASSERT_EQ(whole.status, 0) << whole.output;
        ASSERT_NE(whole.output.find("frames: 9\n"), std::string::npos) << whole.output;
        const int reads = CountReads(dir, stream);
        ASSERT_GE(reads, 10);
        struct Case {
            std::string name;
            std::vector<std::string> strace;  // what strace injects
            bool fails;
        };
        const Case cases[] = {
            {"first read", {"-e", "trace=read", "-e", "inject=read:error=EIO:when=1+"}, true},
            {"first block", {"-e", "trace=read", "-e", "inject=read:error=EIO:when=2+"}, true},
            {"mid-stream", {"-e", "trace=read", "-e", "inject=read:error=EIO:when=" + std::to_string(reads / 2) + "+"},
             true},
            {"the read at the end", {"-e", "trace=read", "-e", "inject=read:error=EIO:when=" + std::to_string(reads)},
             true},
            {"stat", {"-e", "trace=%stat,%lstat,%fstat", "-e", "inject=%stat,%lstat,%fstat:error=EIO"}, true},
            {"open", {"-e", "trace=openat", "-e", "inject=openat:error=EIO:when=1"}, true},
            {"every other read interrupted", {"-e", "trace=read", "-e", "inject=read:error=EINTR:when=1+2"}, false},
            {"open interrupted", {"-e", "trace=openat", "-e", "inject=openat:error=EINTR:when=1"}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            WriteBytes(out, {'o', 'l', 'd'});
            std::vector<std::string> argv = {"strace", "-o", "/dev/null", "-P", stream};
            argv.insert(argv.end(), c.strace.begin(), c.strace.end());
            argv.insert(argv.end(), {kDecoder, stream, out});
            const auto r = RunProgram(argv);
            if (c.fails) {
                EXPECT_EQ(r.status, 1) << r.output;
                EXPECT_NE(r.output.find("ostrel_mpeg_decode: cannot read " + stream + ": Input/output error"),
                          std::string::npos)
                    << r.output;
                EXPECT_EQ(r.output.find("not found"), std::string::npos) << r.output;
                EXPECT_EQ(r.output.find("Stream errors"), std::string::npos) << r.output;
                EXPECT_EQ(r.output.find("System layer errors"), std::string::npos) << r.output;
                EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
            } else {
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_EQ(ReadBytes(out), ReadBytes(dir.File("whole.yuv")));
            }
            EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{s.name, "out.yuv", "whole.yuv"}));
        }
    }
}
