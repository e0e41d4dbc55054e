// The headless encoder and decoder at their edges: options refused with a
// message and a failing status, outputs that name the input, and runs that
// fail after the output was opened. None of them may change a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::ReadText;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;
using ostrel::test::mpegenc::FolderEntries;
using ostrel::test::mpegenc::WriteSequence;

namespace {

std::string Encoder() { return ostrel::test::BinaryDir() + "/tools/mpegencode/ostrel_mpeg_encode"; }
std::string Decoder() { return ostrel::test::BinaryDir() + "/tools/mpegdecode/ostrel_mpeg_decode"; }

// `command` under strace, the calls named in `calls` that touch `path` (its
// descriptors included) failing with EIO as `when` says; strace's log goes
// to `log`. The leak checker of a sanitizer build cannot work under a
// tracer, and would end the program its own way.
std::string FailingCalls(const std::string& path, const std::string& calls, const std::string& when,
                         const std::string& log, const std::string& command) {
    return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o " + Quote(log) + " -P " + Quote(std::filesystem::canonical(path).string()) + " -e trace=" +
           calls + " -e inject=" + calls + ":error=EIO" + (when.empty() ? "" : ":when=" + when) + " " + command;
}

class MpegTools : public ::testing::Test {
protected:
    void SetUp() override {
        seq_ = WriteSequence(dir_.Path(), "seq", 32, 32, 4);
        sequence_ = ReadBytes(seq_);
        header_ = ReadBytes(dir_.File("seq.hdr"));
        ostrel::test::WriteText(dir_.File("old.m1v"), "old");
    }
    // The folder, the sequence, its header and the old output as they were.
    void ExpectUntouched(const std::vector<std::string>& before) {
        EXPECT_EQ(FolderEntries(dir_.Path()), before);
        EXPECT_EQ(ReadBytes(seq_), sequence_);
        EXPECT_EQ(ReadBytes(dir_.File("seq.hdr")), header_);
        EXPECT_EQ(ReadBytes(dir_.File("old.m1v")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    TempDir dir_;
    std::string seq_;
    std::vector<uint8_t> sequence_, header_;
};

TEST_F(MpegTools, BadOptionsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"--rate abc", "--rate abc: not a number"},
        {"--rate 1000 --mpeg2", "--rate 1000: must be between 0.128 and 8 Mbit/s"},
        {"--rate 0.1", "--rate 0.1: must be between 0.128 and 8 Mbit/s"},
        {"--n abc", "--n abc: not a whole number"},
        {"--n 13", "--n 13: must be between 1 and 12"},
        {"--m 4", "--m 4: must be between 1 and 3"},
        {"--m 2x", "--m 2x: not a whole number"},
        {"--motion 99999999999", "--motion 99999999999: must be between 1 and 31"},
        {"--motion 100000", "--motion 100000: must be between 1 and 31"},
        {"--motion 0", "--motion 0: must be between 1 and 31"},
    };
    const auto before = FolderEntries(dir_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto r = RunCommand(Quote(Encoder()) + " " + c.options + " " + Quote(seq_) + " " + Quote(dir_.File("old.m1v")) +
                                  " 2>&1");
        EXPECT_NE(r.status, 0);
        // One line: the option's own message, nothing from the encoder.
        EXPECT_EQ(r.output, Encoder() + ": " + c.message + "\n");
        ExpectUntouched(before);
    }
}

TEST_F(MpegTools, HelpSaysWhatTheHeaderHolds) {
    const auto r = RunCommand(Quote(Encoder()) + " --help");
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"rows", "cols", "progressive", "chroma format", "frames", "extra bytes", "/*"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
}

// A read of the sequence's header that fails, in the block that holds its
// sixth value (the bytes after each picture) or at its first read, fails
// the run with the header's name and the reason: never a header without
// that value, whose pictures would be read misaligned. OUT stays.
TEST_F(MpegTools, AFailedReadOfTheHeaderIsNamedAndFailsTheRun) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace");
    // The fixture's pictures with 100 bytes after each.
    const size_t picture = 32 * 32 * 3 / 2;
    std::vector<uint8_t> spaced;
    for (size_t at = 0; at < sequence_.size(); at += picture) {
        spaced.insert(spaced.end(), sequence_.begin() + at, sequence_.begin() + at + picture);
        spaced.insert(spaced.end(), 100, 0xEE);
    }
    const std::string seq = dir_.File("spaced.yuv"), header = dir_.File("spaced.hdr");
    ostrel::test::WriteBytes(seq, spaced);
    ostrel::test::WriteText(header, ostrel::test::YuvHeaderWithSixthInSecondBlock(dir_.Path(), 32, 32, 1, 2, 4, 100));
    TempDir logs;
    // Read whole, the header gives the stream of the pictures alone.
    for (const std::string& input : {seq_, seq}) {
        const auto r = RunCommand(Quote(Encoder()) + " --quiet " + Quote(input) + " " +
                                  Quote(logs.File(ostrel::platform::FileName(input) + ".m1v")) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
    }
    ASSERT_EQ(ReadBytes(logs.File("spaced.yuv.m1v")), ReadBytes(logs.File("seq.yuv.m1v")));
    const auto before = FolderEntries(dir_.Path());
    for (const char* when : {"2", "1"}) {
        SCOPED_TRACE(std::string("the header's read ") + when + " fails");
        const std::string log = logs.File("strace.log");
        const auto r = RunCommand(FailingCalls(header, "read", when, log,
                                               Quote(Encoder()) + " --quiet " + Quote(seq) + " " +
                                                   Quote(dir_.File("old.m1v"))) +
                                  " 2>&1");
        ASSERT_NE(ReadText(log).find("INJECTED"), std::string::npos) << "no read failed\n" << ReadText(log);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("Header file " + header + " cannot be read: Input/output error"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("no stream written"), std::string::npos) << r.output;
        EXPECT_EQ(FolderEntries(dir_.Path()), before);
        EXPECT_EQ(ReadBytes(dir_.File("old.m1v")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

TEST_F(MpegTools, OutputsNamingTheInputAreRefused) {
    ASSERT_EQ(::link(seq_.c_str(), dir_.File("linked.yuv").c_str()), 0);
    const std::string stream = dir_.File("old.m1v");
    struct Case {
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {Quote(Encoder()) + " " + Quote(seq_) + " " + Quote(seq_), "OUT " + seq_ + " is the input"},
        {Quote(Encoder()) + " " + Quote(seq_) + " " + Quote(dir_.File("seq.hdr")),
         "OUT " + dir_.File("seq.hdr") + " is the input"},
        {Quote(Encoder()) + " " + Quote(seq_) + " " + Quote(dir_.Path() + "/./linked.yuv"), "is the input"},
        {Quote(Encoder()) + " --recon " + Quote(seq_) + " " + Quote(seq_) + " " + Quote(dir_.File("new.m1v")),
         "--recon " + seq_ + " is the input"},
        {Quote(Encoder()) + " --recon " + Quote(dir_.File("seq.hdr")) + " " + Quote(seq_) + " " + Quote(dir_.File("new.m1v")),
         "--recon " + dir_.File("seq.hdr") + " is the input"},
        {Quote(Encoder()) + " --recon " + Quote(stream) + " " + Quote(seq_) + " " + Quote(stream), "is OUT as well"},
        {Quote(Decoder()) + " " + Quote(stream) + " " + Quote(stream), "is the stream itself"},
        {Quote(Decoder()) + " " + Quote(stream) + " " + Quote(dir_.Path() + "/../" + ostrel::platform::FileName(dir_.Path()) +
                                                       "/old.m1v"),
         "is the stream itself"},
    };
    const auto before = FolderEntries(dir_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = RunCommand(c.command + " 2>&1");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        ExpectUntouched(before);
    }
}

// A cut sequence, a header promising more pictures than the file holds and
// a header without its sequence: the run fails after the outputs were
// opened, and neither the stream nor the reconstruction is left.
TEST_F(MpegTools, FailedRunsLeaveNoStreamAndNoReconstruction) {
    const size_t picture = 32 * 32 * 3 / 2;
    ostrel::test::WriteBytes(dir_.File("cut.yuv"), {sequence_.begin(), sequence_.begin() + 2 * picture + 7});
    ostrel::test::WriteBytes(dir_.File("cut.hdr"), header_);
    ostrel::test::WriteBytes(dir_.File("lie.yuv"), sequence_);
    ostrel::test::WriteText(dir_.File("lie.hdr"), ostrel::test::YuvHeaderText(32, 32, 1, 2, 6));
    ostrel::test::WriteBytes(dir_.File("gone.hdr"), header_);
    const auto before = FolderEntries(dir_.Path());
    for (const char* input : {"cut.yuv", "lie.yuv", "gone.yuv"}) {
        for (const char* output : {"old.m1v", "new.m1v"}) {
            SCOPED_TRACE(std::string(input) + " -> " + output);
            const auto r = RunCommand(Quote(Encoder()) + " --quiet --recon " + Quote(dir_.File("rec.yuv")) + " " +
                                      Quote(dir_.File(input)) + " " + Quote(dir_.File(output)) + " 2>&1");
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find("no stream written"), std::string::npos) << r.output;
            ExpectUntouched(before);
        }
    }
    // The same run on the whole sequence puts both in place.
    const auto r = RunCommand(Quote(Encoder()) + " --quiet --recon " + Quote(dir_.File("rec.yuv")) + " " + Quote(seq_) + " " +
                              Quote(dir_.File("old.m1v")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir_.File("rec.yuv")).size(), sequence_.size());
    const auto stream = ReadBytes(dir_.File("old.m1v"));
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(stream.end() - 4, stream.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
}

// REC.yuv cannot take its place at the last step (its rename fails): the
// run fails and the stream does not stay new beside the old reconstruction.
// REC.yuv has a folder of its own, by which strace finds its renames.
TEST_F(MpegTools, AReconstructionThatCannotBePutInPlaceLeavesBothOutputs) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace");
    const std::string recFolder = dir_.File("rec");
    ASSERT_EQ(::mkdir(recFolder.c_str(), 0755), 0);
    const std::string rec = recFolder + "/rec.yuv";
    TempDir logs;
    for (const bool oldRec : {true, false}) {
        if (oldRec) ostrel::test::WriteText(rec, "old rec");
        else std::filesystem::remove(rec);
        for (const char* output : {"old.m1v", "new.m1v"}) {
            SCOPED_TRACE(std::string(oldRec ? "old" : "no") + " REC.yuv, " + output);
            const auto before = FolderEntries(dir_.Path()), recBefore = FolderEntries(recFolder);
            const std::string log = logs.File("strace.log");
            const auto r = RunCommand(FailingCalls(recFolder, "renameat,renameat2", "", log,
                                                   Quote(Encoder()) + " --quiet --recon " + Quote(rec) + " " +
                                                       Quote(seq_) + " " + Quote(dir_.File(output))) +
                                      " 2>&1");
            ASSERT_NE(ReadText(log).find("INJECTED"), std::string::npos) << "REC.yuv's rename was not refused\n"
                                                                           << ReadText(log);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find("Input/output error"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("no stream written"), std::string::npos) << r.output;
            ExpectUntouched(before);
            EXPECT_EQ(FolderEntries(recFolder), recBefore);
            if (oldRec) {
                EXPECT_EQ(ReadText(rec), "old rec");
            }
        }
    }
}

// OUT's old file cannot be removed once OUT and REC.yuv are in place
// (strace's EIO at the removal), in a folder that exchanges two names and
// in one that cannot (the exchange refused as FAT refuses it): the run
// succeeded and says so, naming the file that still holds the old OUT.
TEST_F(MpegTools, AnOldStreamThatCannotBeRemovedIsNamed) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace");
    const std::string out = dir_.File("old.m1v"), rec = dir_.File("rec.yuv");
    TempDir logs;
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "no exchange");
        ostrel::test::WriteText(out, "old");
        ostrel::test::WriteText(rec, "old rec");
        auto entries = FolderEntries(dir_.Path());
        const std::string log = logs.File("strace.log");
        const auto r = RunCommand(
            "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o " + Quote(log) + " -P " +
            Quote(std::filesystem::canonical(dir_.Path()).string()) + " -e trace=unlinkat,renameat2" +
            " -e inject=unlinkat:error=EIO:when=1" + (exchange ? "" : " -e inject=renameat2:error=EINVAL:when=1") +
            " " + Quote(Encoder()) + " --quiet --recon " + Quote(rec) + " " + Quote(seq_) + " " + Quote(out));
        // (strace words the error in the locale's language.)
        const std::string traced = ReadText(log);
        const size_t refused = traced.find("unlinkat(");
        ASSERT_TRUE(refused != std::string::npos &&
                    traced.substr(refused, traced.find('\n', refused) - refused).find("= -1 EIO (") != std::string::npos &&
                    traced.find("(INJECTED)", refused) != std::string::npos)
            << "no removal was refused\n" << traced;
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string said = "MpegEncoder: the old " + out + " could not be removed: it stays as ";
        const size_t at = r.output.find(said);
        ASSERT_NE(at, std::string::npos) << r.output;
        const std::string left = r.output.substr(at + said.size(), r.output.find('\n', at) - at - said.size());
        EXPECT_EQ(left.rfind(out + (exchange ? ".saving-" : ".old-"), 0), 0u) << left;
        EXPECT_EQ(ReadText(left), "old");
        // OUT and REC.yuv are the new pair; nothing else was left.
        const auto stream = ReadBytes(out);
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(stream.end() - 4, stream.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
        EXPECT_EQ(ReadBytes(rec).size(), sequence_.size());
        entries.push_back(ostrel::platform::FileName(left));
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(FolderEntries(dir_.Path()), entries);
        std::filesystem::remove(left);
    }
}

// A pair's commit that fails twice: OUT (not there before) takes its place,
// REC.yuv cannot follow (its rename fails) and the new OUT cannot be
// removed again (its removal fails). The run fails, names the new OUT it
// left and does not claim that no stream was written; the old REC.yuv
// stays and nothing else is left.
TEST_F(MpegTools, ANewStreamThatCannotBeTakenAwayAfterAFailedCommitIsNamed) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace");
    const std::string out = dir_.File("new.m1v"), rec = dir_.File("rec.yuv");
    ostrel::test::WriteText(rec, "old rec");
    auto entries = FolderEntries(dir_.Path());
    TempDir logs;
    const std::string log = logs.File("strace.log");
    const auto r = RunCommand(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o " + Quote(log) + " -P " +
        Quote(std::filesystem::canonical(dir_.Path()).string()) + " -e trace=renameat,unlinkat" +
        " -e inject=renameat:error=EIO:when=2 -e inject=unlinkat:error=EIO:when=1 " + Quote(Encoder()) +
        " --quiet --recon " + Quote(rec) + " " + Quote(seq_) + " " + Quote(out) + " 2>&1");
    {
        const std::string traced = ReadText(log);
        const size_t first = traced.find("(INJECTED)");
        ASSERT_TRUE(first != std::string::npos && traced.find("(INJECTED)", first + 1) != std::string::npos)
            << "the rename and the removal were not both refused\n" << traced;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("MpegEncoder: Could not put " + out + " and " + rec + " in place: Input/output error; the new " +
                            out + " could not be removed: it stays as " + out + "\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("no stream written"), std::string::npos) << r.output;
    EXPECT_EQ(ReadText(rec), "old rec");
    entries.push_back("new.m1v");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(FolderEntries(dir_.Path()), entries);
}

// A read of the sequence that fails, at the first picture or later, fails
// the run with the system's reason, never as a file that ends early and
// never as the sequence's end; neither output is written.
TEST_F(MpegTools, AFailedReadOfTheSequenceIsNamedAndFailsTheRun) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace");
    TempDir logs;
    const auto before = FolderEntries(dir_.Path());
    for (const char* when : {"1", "3+"}) {
        SCOPED_TRACE(std::string("reads failing: ") + when);
        const std::string log = logs.File("strace.log");
        const auto r = RunCommand(FailingCalls(seq_, "read", when, log,
                                               Quote(Encoder()) + " --quiet --recon " + Quote(dir_.File("rec.yuv")) +
                                                   " " + Quote(seq_) + " " + Quote(dir_.File("old.m1v"))) +
                                  " 2>&1");
        ASSERT_NE(ReadText(log).find("INJECTED"), std::string::npos) << "no read failed\n" << ReadText(log);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("Cannot read picture"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(seq_ + ": Input/output error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ends before"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("no stream written"), std::string::npos) << r.output;
        ExpectUntouched(before);
    }
}

}  // namespace
