// The codec-process layer against a scripted child that replays a byte
// script and then exits with a chosen status or never exits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"
#include "platform/Paths.h"
#include "tests/modules/h264/h264_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::h264;
using namespace h264test;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

const std::string kFakeChild = OSTREL_H264_FAKE_CHILD;
// The raised text is the log followed directly by this, so a case without log text starts with the
// two line feeds.
const std::string kErrorReading = "\n\nReadNextFrame: Error reading buffer.";

// Children of this process that have ended but were not waited for.
int Zombies() {
    // Walks the process folders in /proc and counts those whose parent is this process and whose
    // state is Z. Tests compare the result with a count taken beforehand, so a child left over
    // from elsewhere does not disturb them.
    int count = 0;
    DIR* proc = opendir("/proc");
    // A folder that could not be opened gives a null entry at once, and the count stays 0.
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        // Entries that are not processes, or processes that ended since the listing, have no
        // readable stat and are skipped. The entry "." does open /proc/stat, but its first line
        // has no closing parenthesis and drops out below.
        if (!std::getline(stat, text)) continue;
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last closing one: the state letter comes first, then the
        // parent's id.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z') ++count;
    }
    if (proc) closedir(proc);
    return count;
}

class H264ProcessTest : public ::testing::Test {
protected:
    // Writes the mode as the first line and the raw bytes after it, then returns the argument list
    // that runs the fake child on that file. Element 1 is the script's path, which the teardown
    // tests extend to find the child's marks.
    std::vector<std::string> Script(const std::string& mode, const std::string& bytes) {
        const std::string path = dir_.File("script" + std::to_string(++scripts_));
        WriteText(path, mode + "\n" + bytes);
        return {kFakeChild, path};
    }
    // The text Start raises, or "" when it raised nothing.
    std::string StartFailure(const std::string& bytes) {
        // Only H264Error is turned into text; another exception type leaves the helper and fails
        // the test. The object lives inside the call, so its teardown is over before the caller
        // compares the text.
        CH264Process p;
        try {
            p.Start(Script("exit 0", bytes));
        } catch (const H264Error& e) {
            return e.what();
        }
        return "";
    }
    TempDir dir_;
    // Shared with the derived fixture's templates, so two files written by one test do not get the
    // same number.
    int scripts_ = 0;
};

TEST_F(H264ProcessTest, ReadsFramesRecordsAndLogInOrder) {
    // Two frames with log lines between the records. Frame 0 has Y and an empty MBTYPE, frame 1
    // has Y twice and no MBTYPE, and the last text lacks its line feed. One line ends in CR LF to
    // show that the log does not double the CR.
    const std::string stream = "start\n" + SeqHdr(32, 16) + "between\n" + FrmHdr(0) + ByteRecord("Y", "abc") +
                               IntRecord("MBTYPE", {}) + "inside\r\n" + FrmHdr(1, 0) + ByteRecord("Y", "x") +
                               ByteRecord("Y", "yz") + "after\n" + "tail without line feed";
    CH264Process p;
    p.Start(Script("exit 0", stream));
    EXPECT_EQ(p.SequenceHeader().GetIntItem(0), 32);
    EXPECT_EQ(p.SequenceHeader().GetIntItem(1), 16);
    EXPECT_EQ(p.FindRecord("FRM_HDR").GetIntItem(0), 0);
    EXPECT_EQ(p.GetPictureTypeText(), "I");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.FindRecord("Y").GetByteBuffer()), 3), "abc");
    // A record of count 0 is a valid record without payload.
    EXPECT_EQ(p.FindRecord("MBTYPE").GetCount(), 0u);
    EXPECT_EQ(p.FindRecord("MBTYPE").GetIntBuffer(), nullptr);
    // Start has already read on to the second FRM_HDR, which marks the end of the first frame and
    // is held back for ReadNextFrame.
    ASSERT_TRUE(p.HasNextFrame());
    std::string log;
    // The log reaches "inside" because that line precedes the held header; "after" belongs to the
    // next frame. Passing false leaves the text in place, so the later call returns these lines
    // again.
    EXPECT_EQ(p.GetLog(log, false), "\r\nstart\r\nbetween\r\ninside");

    p.ReadNextFrame();
    EXPECT_EQ(p.FindRecord("FRM_HDR").GetIntItem(0), 1);
    EXPECT_EQ(p.GetPictureTypeText(), "P");
    ASSERT_EQ(p.FindRecord("Y").GetCount(), 2u);  // the later of two wins
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.FindRecord("Y").GetByteBuffer()), 2), "yz");
    try {
        // Records of the previous frame do not carry over. A missing record raises when its buffer
        // is asked for, unlike the one of count 0 above, which gives a null buffer.
        p.FindRecord("MBTYPE").GetIntBuffer();  // not in this frame
        ADD_FAILURE() << "a missing record gave a buffer";
    } catch (const H264Error& e) {
        EXPECT_STREQ(e.what(), "Buffer type doesn't fit in GetIntBuffer");
    }
    EXPECT_FALSE(p.HasNextFrame());
    EXPECT_EQ(p.GetLog(log, false), "\r\nstart\r\nbetween\r\ninside\r\nafter\r\ntail without line feed");
    try {
        // Reading past the end raises the collected log in front of the reason.
        p.ReadNextFrame();
        ADD_FAILURE() << "read past the last frame";
    } catch (const H264Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\r\nstart\r\nbetween\r\ninside\r\nafter\r\ntail without line feed\n\nReadNextFrame: We are at the last frame.");
    }
    EXPECT_EQ(p.GetLog(log, false), "");  // taken by the raised text
    EXPECT_EQ(p.ExitFailure(), "");
}

TEST_F(H264ProcessTest, StartAndFrameFailuresRaiseTheLogAndTheirText) {
    // Each row gives the bytes the child writes and the exact text Start must raise, log lines
    // first, each with CR LF in front.
    struct Case {
        const char* what;
        std::string bytes;
        std::string raised;
    };
    // Both headers are valid here, so a row built on this fails while Start collects the first
    // frame's records, not at the headers.
    const std::string good = SeqHdr() + FrmHdr(0);
    // The row with count 0x40000001 and size 4 guards the size calculation: the product is
    // 0x100000004, which wraps to 4 in 32 bits and would match the four bytes "abcd" that follow.
    // It has to be refused rather than read as a tiny record.
    const Case cases[] = {
        {"no records", "hello\nworld\n", "\r\nhello\r\nworld\n\nCan't get SeqHdr"},
        {"nothing at all", "", "\n\nCan't get SeqHdr"},
        {"first record not SEQ_HDR", FrmHdr(0), "\n\nCan't get SeqHdr"},
        {"second record not FRM_HDR", SeqHdr() + ByteRecord("Y", "ab"), "\n\nCan't get FrmHdr"},
        {"SEQ_HDR alone", "a\n" + SeqHdr(), "\r\na\n\nCan't get FrmHdr"},
        {"bad closing name line", good + RawRecord("Y", 2, 1, "ab", "~X"), kErrorReading},
        {"bad closing marker", good + "DEBuf\nY\n" + U32(1) + U32(1) + "a~Y\n~DEBUF\n", kErrorReading},
        {"short payload", good + "DEBuf\nY\n" + U32(10) + U32(1) + "abc", kErrorReading},
        {"short count and size", good + "DEBuf\nY\n" + U32(1), kErrorReading},
        {"count 0x40000001 of size 4", good + "DEBuf\nY\n" + U32(0x40000001) + U32(4) + "abcd", kErrorReading},
        {"element size 3", good + RawRecord("Y", 1, 3, "abc"), kErrorReading},
        {"element size 0", good + RawRecord("Y", 5, 0, ""), kErrorReading},
        {"line over the limit", good + std::string(70000, 'a') + "\n", kErrorReading},
        {"log before a broken record", "note\n" + good + "mid\n" + RawRecord("Y", 2, 1, "ab", "~Z"),
         "\r\nnote\r\nmid" + kErrorReading},
    };
    for (const Case& c : cases) EXPECT_EQ(StartFailure(c.bytes), c.raised) << c.what;
}

TEST_F(H264ProcessTest, CarriageReturnsInNamesAndAPendingHeaderOfCountZero) {
    CH264Process p;
    // The first record is spelled out by hand to put CR LF after its names: count 2, element size
    // 4, then the two values 8 and 8. The names must compare equal without the CR.
    p.Start(Script("exit 0", "DEBuf\r\nSEQ_HDR\r\n" + U32(2) + U32(4) + U32(8) + U32(8) + "~SEQ_HDR\r\n~DEBuf\r\n" +
                                 FrmHdr(0) + ByteRecord("Y", "a") + RawRecord("FRM_HDR", 0, 4, "") + "late\n"));
    EXPECT_EQ(p.SequenceHeader().GetName(), "SEQ_HDR");
    EXPECT_EQ(p.SequenceHeader().GetIntItem(1), 8);
    EXPECT_EQ(p.FindRecord("Y").GetCount(), 1u);
    EXPECT_FALSE(p.HasNextFrame());  // an FRM_HDR of count 0 ends the stream
    // The unread "late" line after the end does not count as a failure of the program.
    EXPECT_EQ(p.ExitFailure(), "");
}

TEST_F(H264ProcessTest, AChildThatFailsIsReported) {
    CH264Process p;
    p.Start(Script("exit 3", SeqHdr() + FrmHdr(0) + ByteRecord("Y", "a")));
    // The frame itself is complete and readable; the bad exit status shows only when ExitFailure
    // is asked after the last frame.
    EXPECT_FALSE(p.HasNextFrame());
    EXPECT_EQ(p.ExitFailure(), "\r\nThe codec program failed: exit status 3.");

    try {
        CH264Process missing;
        // A program that cannot be run raises from Start with no log in front, since nothing was
        // written.
        missing.Start({dir_.File("no-such-program"), dir_.File("x")});
        ADD_FAILURE() << "a missing program started";
    } catch (const H264Error& e) {
        EXPECT_STREQ(e.what(), "Can't run decoder");
    }
}

// The teardown stops the program and waits for its own end: a program that
// takes half a second to finish gets it. A run that ended by the user's stop
// asks it to keep its work (the stop signal), any other to discard it
// (SIGTERM). One that never ends is stopped all the same, and always reaped.
TEST_F(H264ProcessTest, TheTeardownStopsTheChildAndWaitsForItsOwnEnd) {
    // The baseline for the checks below: a child that was stopped but not waited for would raise
    // the count by one.
    const int before = Zombies();
    struct Case {
        const char* mode;
        bool userStop;
        const char* mark;  // "": none
    };
    for (const Case& c : {Case{"hang", false, ""}, Case{"slow-stop", false, ".discarded"},
                          Case{"slow-stop", true, ".committed"}}) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.userStop ? ", the user's stop" : ""));
        // The second FRM_HDR keeps a frame pending, so the object is destroyed in the middle of a
        // stream and not after a finished run.
        const std::vector<std::string> argv = Script(c.mode, SeqHdr() + FrmHdr(0) + ByteRecord("Y", "a") + FrmHdr(1));
        {
            // The block ends the object's life before the marks are looked for, because its
            // destructor does the stopping and waiting.
            CH264Process p;
            p.Start(argv);
            EXPECT_TRUE(p.HasNextFrame());
            if (c.userStop) p.KeepOnStop();
        }
        // Both marks are checked in each case, so the wrong one, or one where none is expected,
        // fails as well as a missing one.
        for (const char* mark : {".committed", ".discarded"})
            EXPECT_EQ(ostrel::platform::FileExists(argv[1] + mark), std::string(mark) == c.mark) << mark;
        EXPECT_EQ(Zombies(), before);
    }

    CH264Process p;  // asked for its end while it still holds a frame back
    p.Start(Script("hang", SeqHdr() + FrmHdr(0) + FrmHdr(1)));
    // The hanging child has to be killed to get an answer, and the text says that the signal came
    // from this side.
    EXPECT_EQ(p.ExitFailure(), "\r\nThe codec program failed: ended by signal 9 (stopped by us).");
    EXPECT_EQ(Zombies(), before);

    CRedirectedChildProcessGUI child;
    ASSERT_TRUE(child.StartChildProcess(Script("hang", "")));
    try {
        // The refused second start must leave the first child running and under control, which the
        // successful stop below confirms.
        child.StartChildProcess(Script("hang", ""));
        ADD_FAILURE() << "a second child started";
    } catch (const H264Error& e) {
        EXPECT_STREQ(e.what(), "Child Process alreayd running for this instance of CRedirectedChildProcessGUI");
    }
    EXPECT_TRUE(child.StopChildProcess(ostrel::platform::StopRequest::Discard));
    EXPECT_EQ(child.OutputHandle(), -1);
    EXPECT_EQ(Zombies(), before);
}

// A program that stops writing without closing its output: the interrupt is
// asked while it keeps silent, between records and inside a payload, and
// ends the wait as the user's stop, with the log; the teardown stops the
// program as the user's stop does, asking it to keep its work.
TEST_F(H264ProcessTest, AStalledChildIsGivenUpWhenTheInterruptSaysSo) {
    const int before = Zombies();
    // The first stall is silence after a complete header. The second announces 100 payload bytes
    // but is cut to 30 in all, so the reader waits inside the payload.
    for (const std::string& stall : {std::string(), RawRecord("Y", 100, 1, "only ten b").substr(0, 30)}) {
        int asked = 0;
        std::string raised, log;
        const std::vector<std::string> argv = Script("slow-stop", "hello\n" + SeqHdr() + FrmHdr(0) + stall);
        {
            CH264Process p;
            // Counted once the program has spoken (its start may take a while).
            p.SetInterrupt([&] {
                // Reading with false keeps the log, which the raised exception must still contain.
                std::string said;
                // The && skips the counter while the log is empty. Calls one and two then answer
                // no and the third answers yes, so a final count of 3 also shows that the question
                // is not put again during the teardown.
                return !p.GetLog(said, false).empty() && ++asked == 3;
            });
            try {
                p.Start(argv);
            } catch (const H264Stopped& e) {  // a stop, told apart from failures
                // The exception carries the log twice: in front of the reason in what(), and alone
                // in Log().
                raised = e.what();
                log = e.Log();
            }
        }
        EXPECT_EQ(log, "\r\nhello");
        EXPECT_EQ(raised, std::string("\r\nhello") + kStoppedWhileWaiting);
        EXPECT_EQ(asked, 3);
        // KeepOnStop is not called here; the interrupt alone makes the teardown ask the program to
        // keep its work.
        EXPECT_TRUE(ostrel::platform::FileExists(argv[1] + ".committed"));
        EXPECT_EQ(Zombies(), before);
    }
}

// The decoder's configuration file: placeholders filled, a file "H264..." in
// the temporary folder while the run lasts and never after it.
class H264DecoderProcessTest : public H264ProcessTest {
protected:
    // Points TMPDIR at a folder separate from the scripts and streams, so a configuration file
    // left behind is easy to find.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag beside it tells an unset variable from an empty one, so that TearDown can restore
        // either.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", tmp_.Path().c_str(), 1);
        stream_ = dir_.File("in.264");
        WriteText(stream_, "x");
    }
    // Runs before the members are destroyed, so TMPDIR is restored while the folder it named still
    // exists.
    void TearDown() override {
        if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    std::vector<std::string> ConfigFiles() const {
        std::vector<std::string> names;
        DIR* d = opendir(tmp_.Path().c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name).rfind("H264", 0) == 0) names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
    // The filled template is what the fake child gets as its script, so a template has the same
    // form: the mode line, then bytes to replay. Its text lines come back in the log, where the
    // tests read the filled values.
    std::string Template(const std::string& mode, const std::string& bytes) {
        const std::string path = dir_.File("t" + std::to_string(++scripts_) + ".cft");
        WriteText(path, mode + "\n" + bytes);
        return path;
    }
    TempDir tmp_;
    std::string stream_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(H264DecoderProcessTest, FillsTheTemplateAndDeletesTheFileAfterTheRun) {
    // %Path% appears twice to show that repeats are filled too, and %Absent% is an unknown name
    // that must pass through unchanged.
    const std::string cft = Template("exit 0", SeqHdr() + FrmHdr(0) +
                                                   "cfg %Path% %FramesToDecode% %InRefYUV% %Path% %Absent%\n");
    {
        // The constructor already starts the child and reads the first frame, so the log is
        // complete without a further call.
        CH264DecoderProcess p(kFakeChild.c_str(), cft.c_str(), stream_.c_str(), 1, "");
        std::string log;
        EXPECT_EQ(p.GetLog(log, false), "\r\ncfg " + stream_ + " 1 none " + stream_ + " %Absent%");
        const std::string file = p.Config().GetTempFilePath();
        EXPECT_EQ(ostrel::platform::FolderOf(file), tmp_.Path() + "/");
        EXPECT_EQ(ostrel::platform::FileName(file).rfind("H264", 0), 0u);
        // The file must still be there while the object lives; the check after the block shows
        // that the destructor removes it.
        EXPECT_TRUE(ostrel::platform::FileExists(file));
    }
    EXPECT_TRUE(ConfigFiles().empty());

    const std::string reference = dir_.File("ref.yuv");
    WriteText(reference, "r");
    // The same template is used again, which shows that filling it does not alter it. The count -1
    // is written as given, and the reference path takes the place of "none".
    CH264DecoderProcess withReference(kFakeChild.c_str(), cft.c_str(), stream_.c_str(), -1, reference.c_str());
    std::string log;
    EXPECT_EQ(withReference.GetLog(log, false), "\r\ncfg " + stream_ + " -1 " + reference + " " + stream_ + " %Absent%");
}

TEST_F(H264DecoderProcessTest, FailuresLeaveNoFileAndNoChild) {
    const int before = Zombies();
    struct Case {
        const char* what;
        std::string executable, templatePath, stream, reference, raised;
    };
    const std::string good = Template("exit 0", SeqHdr() + FrmHdr(0));
    const std::string loop = dir_.File("loop.264");
    // The link's target is its own name, resolved in its own folder, so following it ends in the
    // loop error instead of a missing file.
    ASSERT_EQ(symlink("loop.264", loop.c_str()), 0);
    const Case cases[] = {
        {"no records", kFakeChild, Template("exit 0", "only text\n"), stream_, "", "\r\nonly text\n\nCan't get SeqHdr"},
        {"missing program", dir_.File("none"), good, stream_, "", "Can't run decoder"},
        {"missing template", kFakeChild, dir_.File("none.cft"), stream_, "",
         "Can't open configuration template.\r\n" + dir_.File("none.cft") + ": No such file or directory"},
        {"missing stream", kFakeChild, good, dir_.File("none.264"), "",
         "Can't get short name of input file\r\n" + dir_.File("none.264") + ": No such file or directory"},
        {"missing reference", kFakeChild, good, stream_, dir_.File("none.yuv"),
         "Can't get short name of input file\r\n" + dir_.File("none.yuv") + ": No such file or directory"},
        // There, but not to be examined: no missing file.
        {"a loop of links", kFakeChild, good, loop, "",
         "Can't get short name of input file\r\n" + loop + ": Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        try {
            // When a constructor throws, the object's own destructor does not run. The file and
            // the child must therefore be cleared by its members or by the constructor itself,
            // which the checks below test.
            CH264DecoderProcess p(c.executable.c_str(), c.templatePath.c_str(), c.stream.c_str(), -1, c.reference.c_str());
            ADD_FAILURE() << c.what << ": nothing raised";
        } catch (const H264Error& e) {
            EXPECT_EQ(std::string(e.what()), c.raised) << c.what;
        }
        // Checked inside the loop so that a leftover is reported under the case that caused it.
        EXPECT_TRUE(ConfigFiles().empty()) << c.what;
        EXPECT_EQ(Zombies(), before) << c.what;
    }
}

}  // namespace
