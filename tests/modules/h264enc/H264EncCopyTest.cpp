// The 4:2:0 copy the encoder module makes of a sequence held otherwise:
// what it refuses before any work, how it follows the file's bytes rather
// than its header, and that no ending of a run leaves it behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/MessageRecorder.h"
#include "platform/ReplacingFile.h"
#include "tests/modules/h264enc/H264EncCopyFixture.h"

using ostrel::platform::MessageRecorder;
using ostrel::test::ReadBytes;
using ostrel::test::ReadText;

namespace {
// SIGKILL to every child of this process's threads.
void KillChildren() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::istringstream children(ReadText(task.path().string() + "/children"));
        for (pid_t pid = 0; children >> pid;) kill(pid, SIGKILL);
    }
}

long PeakRssKb() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

// A run that cannot be made as asked fails before lencod84 starts: the
// sequence, its header and the old stream stay as they were, and TMPDIR is
// left empty. The stream spelt as the sequence or its header (the encoder,
// handed the copy, no longer knows them: the sequence used to be replaced
// by the stream); a header that is refused, or gives another size than the
// one being coded, since the dialog read it (the raw 4:2:2 bytes used to be
// coded as 4:2:0, or the copy made at a size lencod84 was not told); a
// TMPDIR that does not exist (the copy used to go to /tmp unasked).
TEST_F(H264EncCopyTest, WhatCannotBeDoneIsRefusedBeforeTheWork) {
    std::filesystem::create_directory(dir_.File("sub"));
    ASSERT_EQ(symlink("held.yuv", dir_.File("link.yuv").c_str()), 0);
    ASSERT_EQ(symlink(dir_.Path().c_str(), dir_.File("linked").c_str()), 0);
    struct Case {
        const char* what;
        std::string output;
        std::function<void()> change;  // after the sequence is written
        std::string failure;           // the start of the run's failure
    };
    const std::string asSequence = "it is the sequence being coded", asHeader = "it is the header of the sequence being coded";
    const Case cases[] = {
        {"the sequence", dir_.File("held.yuv"), {}, asSequence},
        {"./", dir_.Path() + "/./held.yuv", {}, asSequence},
        {"//", dir_.Path() + "//held.yuv", {}, asSequence},
        {"../", dir_.File("sub/../held.yuv"), {}, asSequence},
        {"a link to it", dir_.File("link.yuv"), {}, asSequence},
        {"a linked folder", dir_.File("linked/held.yuv"), {}, asSequence},
        {"a hard link to it", dir_.File("hard.264"),
         [&] { ASSERT_EQ(link(sequence_.c_str(), dir_.File("hard.264").c_str()), 0); }, asSequence},
        {"the header", dir_.File("held.hdr"), {}, asHeader},
        {"the header through ./", dir_.Path() + "/./held.hdr", {}, asHeader},
        {"a refused header", dir_.File("Coded.264"),
         [&] { ostrel::test::WriteText(header_, "32\n32\n1\n7\n4\n"); }, "Can't code " + sequence_ + ": its header"},
        {"a header of another size", dir_.File("Coded.264"),
         [&] { ostrel::test::WriteText(header_, "32\n48\n1\n1\n4\n"); },
         "Can't code " + sequence_ + ": its header now gives pictures of 48x32, not 32x32"},
        {"a missing TMPDIR", dir_.File("Coded.264"), [&] { setenv("TMPDIR", dir_.File("gone").c_str(), 1); },
         "Can't create a 4:2:0 copy of " + sequence_ + " in " + dir_.File("gone") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSequence(4, 4 * kPicture422);
        if (c.change) c.change();
        const std::vector<uint8_t> sequence = ReadBytes(sequence_);
        const std::string header = ReadText(header_);
        ostrel::test::WriteText(stream_, "old");
        ostrel::h264::H264EncoderParams params = Params(4);
        params.outputFile = c.output;
        MessageRecorder messages;
        const auto run = Run(params, Hooks());
        EXPECT_EQ(run.status, ostrel::RunStatus::Failed);
        EXPECT_NE(run.figures.failure.find(c.failure), std::string::npos) << run.figures.failure;
        ASSERT_TRUE(run.report);
        EXPECT_EQ(run.report->find("Starting To Encode"), std::string::npos);
        EXPECT_EQ(ReadBytes(sequence_), sequence);
        EXPECT_EQ(ReadText(header_), header);
        EXPECT_EQ(ReadText(stream_), "old");
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
        setenv("TMPDIR", tmp_.c_str(), 1);
        std::filesystem::remove(dir_.File("hard.264"));
    }
}

// Only the whole pictures the file holds are copied, however many the
// header declares: a last partial picture is left out and lencod84 says how
// many it found (the run used to fail on it), a file without one whole
// picture fails the run, and a header of 16384 x 16384 over a few bytes
// costs no memory of that size (the copy's picture store used to be made
// first).
TEST_F(H264EncCopyTest, TheCopyFollowsTheFileNotItsHeader) {
    constexpr int kBig = 16384;
    struct Case {
        const char* what;
        int frames, side, chroma, extra;
        size_t bytes;
        int coded;  // -1: the run fails
        std::string said;
    };
    const size_t picture420 = size_t(kSide) * kSide * 3 / 2;
    const Case cases[] = {
        {"two and a half of four", 4, kSide, 1, 0, 5 * kPicture422 / 2, 2,
         "lencod84: the input holds 2 frames to encode, not 4"},
        {"the last without its extra bytes", 5, kSide, 2, 37, 3 * picture420 + 2 * 37, 3,
         "lencod84: the input holds 3 frames to encode, not 5"},
        {"half a picture", 4, kSide, 1, 0, kPicture422 / 2, -1,
         "Can't code " + sequence_ + ": it holds no whole picture of 32x32"},
        {"a huge header over a small file", 10, kBig, 3, 0, 3 * kPicture422, -1,
         "Can't code " + sequence_ + ": it holds no whole picture of 16384x16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSequence(c.frames, c.bytes, c.side, c.side, c.chroma, c.extra);
        ostrel::test::WriteText(stream_, "old");
        MessageRecorder messages;
        const long before = PeakRssKb();
        const auto run = Run(Params(c.frames, c.side), Hooks());
        EXPECT_LT(PeakRssKb() - before, 64 * 1024) << "kB more at the peak";
        ASSERT_TRUE(run.report);
        EXPECT_NE(run.report->find(c.said), std::string::npos) << *run.report;
        if (c.coded < 0) {
            EXPECT_EQ(run.status, ostrel::RunStatus::Failed);
            EXPECT_EQ(ReadText(stream_), "old");
        } else {
            EXPECT_EQ(run.figures.failure, "");
            EXPECT_EQ(run.figures.frames, c.coded);
            EXPECT_NE(ReadText(stream_), "old");
        }
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
    }
}

// A write of the copy that fails (the file-size limit here, EFBIG) fails the
// run with its reason before lencod84 starts; the old stream stays and the
// copy goes.
TEST_F(H264EncCopyTest, AFailedWriteOfTheCopyIsToldWithItsReason) {
    WriteSequence(10, 10 * kPicture422);
    ostrel::test::WriteText(stream_, "old");
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageRecorder messages;
    const auto run = Run(Params(10), Hooks());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(run.status, ostrel::RunStatus::Failed);
    EXPECT_EQ(run.figures.failure.rfind("Can't write the 4:2:0 copy of " + sequence_ + " to " + tmp_ + "/H264", 0), 0u)
        << run.figures.failure;
    EXPECT_TRUE(run.figures.failure.ends_with(": File too large")) << run.figures.failure;
    EXPECT_EQ(ReadText(stream_), "old");
    EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
}

// However a run ends, the copy (and the configuration beside it) is gone:
// coded, a failed encoder run, lencod84 killed mid-run, an exception from
// the start window, and in a process of its own the signals that end it
// and an exit.
TEST_F(H264EncCopyTest, NoEndingOfARunLeavesTheCopy) {
    WriteSequence(4, 4 * kPicture422);
    enum class Window { kShows, kThrows, kKillsEncoder };  // at the first frame
    struct Case {
        const char* what;
        std::string output;
        Window window;
        bool coded;
    };
    const Case cases[] = {{"coded", stream_, Window::kShows, true},
                          {"lencod84 fails", dir_.File("no/such.264"), Window::kShows, false},
                          {"lencod84 killed", stream_, Window::kKillsEncoder, false},
                          {"the window throws", stream_, Window::kThrows, false}};
    // lencod84 holds at its fourth picture, so that it is still there to be killed.
    setenv("LENCOD84_TEST_STALL_AFTER", "3", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ostrel::test::WriteText(stream_, "old");
        ostrel::h264::H264EncoderParams params = Params(c.coded ? 3 : 4);
        params.outputFile = c.output;
        ostrel::h264enc::H264EncHooks hooks = Hooks();
        bool copyThere = false;
        hooks.showFrame = [&](int, int, const std::string& type) {
            if (type.empty()) return;
            copyThere = copyThere || TmpEntries().size() == 2;  // the copy and the configuration
            if (c.window == Window::kThrows) throw std::runtime_error("the window is gone");
            if (c.window == Window::kKillsEncoder) KillChildren();
        };
        MessageRecorder messages;
        if (c.window == Window::kThrows) {
            EXPECT_THROW(Run(params, hooks), std::runtime_error);
        } else {
            const auto run = Run(params, hooks);
            EXPECT_EQ(run.Done(), c.coded) << run.figures.failure;
        }
        EXPECT_EQ(copyThere, c.output == stream_);
        EXPECT_EQ(ReadText(stream_) != "old", c.coded);
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
    }
    unsetenv("LENCOD84_TEST_STALL_AFTER");

    // The process ends by a signal or an exit while the copy is there.
    for (const int ending : {SIGTERM, SIGINT, 0}) {
        SCOPED_TRACE(ending);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ostrel::platform::RemoveTemporariesOnSignals();
            ostrel::h264enc::H264EncHooks hooks = Hooks();
            // At the run's last word lencod84 has ended and the copy is
            // still there.
            hooks.showReport = [&](const std::string& report) {
                if (!report.ends_with("Encoder Finished !")) return;
                if (TmpEntries().size() != 1) _exit(97);
                if (ending == 0) std::exit(3);
                raise(ending);
            };
            Run(Params(4), hooks);
            _exit(98);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (ending == 0) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        else EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << status;
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
    }
}
