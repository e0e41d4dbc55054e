// The record reader on plain bytes, the templates and the codec paths.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/video/h264/ConfigTemplate.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/RecordStream.h"
#include "platform/ReplacingFile.h"
#include "platform/Settings.h"
#include "tests/modules/h264/h264_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::h264;
using namespace h264test;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

// The bytes as a readable descriptor positioned at their start.
class Bytes {
public:
    // The write leaves the descriptor's offset at the end of the data. An empty string skips the
    // write, which gives a stream that is at its end from the start.
    explicit Bytes(const std::string& bytes) : fd_(memfd_create("records", 0)) {
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        // Without this rewind the first read would meet the end of the file instead of the bytes.
        lseek(fd_, 0, SEEK_SET);
    }
    // The object owns the descriptor, so it has to outlive every read made through fd().
    ~Bytes() { close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Gives the text of the H264Error that f throws, or "" when it throws nothing. Exceptions of other
// types pass through and fail the test.
std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const H264Error& e) {
        return e.what();
    }
    return "";
}

TEST(H264RecordStream, LinesDropCarriageReturnsAndPayloadFollowsAMarkerDirectly) {
    // The first line loses both carriage returns, the one in the middle as well as the one before
    // the line feed. An empty line still counts as Line, so only the result tells it from the end.
    // "last" has no line feed: it comes back with End, and its text is still delivered.
    Bytes in("a\rb\r\n\nlast");
    std::string line;
    EXPECT_EQ(ReadLine(in.fd(), line), LineRead::Line);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(ReadLine(in.fd(), line), LineRead::Line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(ReadLine(in.fd(), line), LineRead::End);
    EXPECT_EQ(line, "last");

    // The text after the record shows where Read stops. Had it taken more than the closing lines,
    // the ReadLine further down would not find "next".
    Bytes record(IntRecord("MV0X", {-1, 7}) + "next\n");
    DEBuf r;
    ASSERT_TRUE(r.Read(record.fd(), false));
    EXPECT_EQ(r.GetName(), "MV0X");
    EXPECT_EQ(r.GetCount(), 2u);
    EXPECT_EQ(r.GetIntItem(0), -1);
    EXPECT_EQ(r.GetIntItem(1), 7);
    DEBuf shared = r;  // copies share the payload
    EXPECT_EQ(shared.GetIntBuffer(), r.GetIntBuffer());
    // Clearing one copy gives up only its own hold on the payload; the other still reads 7.
    r.Clear();
    EXPECT_EQ(shared.GetIntItem(1), 7);
    EXPECT_EQ(r.GetName(), "");
    EXPECT_EQ(ReadLine(record.fd(), line), LineRead::Line);
    EXPECT_EQ(line, "next");

    uint8_t buffer[4];
    // Starts at a value no read here can give, so a count left unwritten would show.
    uint32_t got = 99;
    Bytes two("ab");
    // Asking for no bytes succeeds and consumes nothing. The next call therefore still finds both
    // bytes, fails because it wants four, and reports the two it got.
    EXPECT_TRUE(ReadExact(two.fd(), buffer, 0, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(ReadExact(two.fd(), buffer, 4, &got));
    EXPECT_EQ(got, 2u);
}

TEST(H264RecordStream, AFailedReadLeavesTheRecordEmpty) {
    // In turn: a marker with one letter in the wrong case; three bytes announced but two present;
    // a count whose product with 4 does not fit 32 bits, with no payload behind it; and a complete
    // record whose element size is 2, so that only this size can be the reason to refuse it.
    for (const std::string& bytes : {std::string("DEBuF\nY\n"), "DEBuf\nY\n" + U32(3) + U32(1) + "ab",
                                     "DEBuf\nY\n" + U32(0xFFFFFFFF) + U32(4), RawRecord("Y", 1, 2, "ab")}) {
        Bytes in(bytes);
        DEBuf r;
        EXPECT_FALSE(r.Read(in.fd(), false));
        EXPECT_EQ(r.GetName(), "");
        EXPECT_EQ(r.GetCount(), 0u);
        EXPECT_EQ(r.GetSize(), 0u);
    }
}

TEST(H264RecordStream, AccessorsCheckTheIndexThenTheElementSize) {
    // Two records back to back on one descriptor: the second Read succeeds only if the first
    // stopped right behind its own closing line.
    Bytes in(IntRecord("SNR", {1, 2}) + ByteRecord("Y", "abc"));
    DEBuf ints, bytes;
    ASSERT_TRUE(ints.Read(in.fd(), false));
    ASSERT_TRUE(bytes.Read(in.fd(), false));
    EXPECT_EQ(Raised([&] { ints.GetIntItem(2); }), "Buffer size doesn't fit in GetIntItem");
    EXPECT_EQ(Raised([&] { ints.GetIntItem(-1); }), "Buffer size doesn't fit in GetIntItem");
    EXPECT_EQ(Raised([&] { ints.GetByteBuffer(); }), "Buffer type doesn't fit in GetByteBuffer");
    EXPECT_EQ(Raised([&] { bytes.GetIntBuffer(); }), "Buffer type doesn't fit in GetIntBuffer");
    EXPECT_EQ(Raised([&] { bytes.GetFloatBuffer(); }), "Buffer type doesn't fit in GetByteBuffer");
    // Index 0 is in range, so the element size is what fails. The message names GetIntBuffer
    // although GetIntItem was called.
    EXPECT_EQ(Raised([&] { bytes.GetIntItem(0); }), "Buffer type doesn't fit in GetIntBuffer");
    // Index 3 is past the end and the elements are single bytes, so both checks would fail. The
    // size message shows that the index is looked at first.
    EXPECT_EQ(Raised([&] { bytes.GetIntItem(3); }), "Buffer size doesn't fit in GetIntItem");
    // A record that was never read has count 0, so even index 0 is out of range.
    EXPECT_EQ(Raised([&] { DEBuf().GetIntItem(0); }), "Buffer size doesn't fit in GetIntItem");
    // Ints and floats are both four bytes wide, and only the width is checked, so an int record
    // can be taken as floats.
    EXPECT_NE(ints.GetFloatBuffer(), nullptr);
}

TEST(H264ConfigTemplate, ReplacesEveryOccurrenceAndLeavesTheRest) {
    TempDir dir;
    const std::string path = dir.File("t.cft");
    // %A% stands alone and twice without a gap, and %C% is never replaced, so it has to survive as
    // it is.
    WriteText(path, "a=%A% b=%B% again=%A% %A%%A% absent=%C%\n");
    CConfigTemplate t(path.c_str(), dir.Path().c_str());
    t.ReplaceString("%A%", "x%A%");  // inserted text is not searched again
    t.ReplaceInt("%B%", -12);
    // A placeholder the template does not hold is no error and changes nothing.
    t.ReplaceString("%D%", "never");
    EXPECT_EQ(t.Text(), "a=x%A% b=-12 again=x%A% x%A%x%A% absent=%C%\n");
    EXPECT_EQ(t.GetTempFilePath(), "");
    t.WriteTempFile();
    const std::string file = t.GetTempFilePath();
    // rfind with start 0 can match only at the beginning, so this checks a prefix: the rest of the
    // name is left open.
    EXPECT_EQ(file.rfind(dir.Path() + "/H264", 0), 0u);
    EXPECT_EQ(ostrel::test::ReadBytes(file).size(), t.Text().size());

    // The template itself loads; the missing folder matters only once the temporary file is to be
    // created.
    CConfigTemplate nowhere(path.c_str(), dir.File("no/such/folder").c_str());
    EXPECT_EQ(Raised([&] { nowhere.WriteTempFile(); }), "Can't create temporary file");
}

// A template that cannot be opened or read is said with its path and the
// reason after the codec layer's text: one that is there but may not be
// opened (EACCES, which root meets only through strace) is no missing one,
// and a read interrupted by a signal is made again.
TEST(H264ConfigTemplate, AFailedOpenOrReadSaysThePathAndTheReason) {
    // The first construction catches the error, the second fetches the text. "read: " keeps a
    // loaded text apart from an error message.
    auto load = [](const std::string& path) {
        const std::string raised = Raised([&] { CConfigTemplate(path.c_str(), nullptr); });
        return raised.empty() ? "read: " + CConfigTemplate(path.c_str(), nullptr).Text() : raised;
    };
    // This test starts itself again under strace. The child only prints what load gives and
    // returns here, before it could start further children; the parent compares the output.
    if (const char* path = ostrel::test::InTracedChild()) {
        ostrel::test::PrintMessageLines({load(path)});
        return;
    }
    TempDir dir;
    const std::string path = dir.File("t.cft");
    WriteText(path, "Key = %Value%\n");
    const std::string cantOpen = "Can't open configuration template.\r\n", cantRead = "Can't read from the configuration file.\r\n";
    EXPECT_EQ(load(dir.File("none")), cantOpen + dir.File("none") + ": No such file or directory");
    // On Linux a folder can be opened for reading and fails only at the read, hence the read
    // message and not the open one.
    EXPECT_EQ(load(dir.Path()), cantRead + dir.Path() + ": it is a folder");
    EXPECT_EQ(load(path), "read: Key = %Value%\n");

    // The cases above need no tracing, so they stand before this check.
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const struct {
        const char* calls;
        const char* inject;
        std::string said;
    } cases[] = {
        {"openat", "error=EACCES", cantOpen + path + ": Permission denied"},
        {"read", "error=EIO", cantRead + path + ": Input/output error"},
        {"read", "error=EINTR:when=1", "read: Key = %Value%\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        const auto run = ostrel::test::RunThisTestTraced(path, path, c.calls, c.inject);
        // Without this the EINTR case would pass even if no read had been interrupted, since it
        // expects the ordinary text.
        EXPECT_TRUE(run.injected) << run.result.output;
        // As PrintMessageLines words it: each line end a '|'.
        std::string said = "message: " + c.said;
        // A "\r\n" pair becomes one '|', and so does a lone "\r" or "\n": "template.\r\n/x" turns
        // into "template.|/x". The loop ends because the replacement holds no line end.
        for (size_t at; (at = said.find_first_of("\r\n")) != std::string::npos;)
            said.replace(at, said.compare(at, 2, "\r\n") == 0 ? 2 : 1, "|");
        // The added line feed demands that the message ends there, so a longer one does not match.
        EXPECT_NE(run.result.output.find(said + "\n"), std::string::npos) << run.result.output;
    }
}

// The configuration file is the program's own temporary: SIGTERM, SIGINT
// and SIGHUP remove it as they remove the outputs' temporaries.
TEST(H264ConfigTemplate, TheConfigurationFileGoesWithTheSignalsThatEndTheProgram) {
    TempDir dir;
    const std::string path = dir.File("t.cft");
    WriteText(path, "InputFile = %IN%\n");
    // The temporaries get a folder of their own, so that the template beside it is not counted.
    ASSERT_EQ(::mkdir(dir.File("tmp").c_str(), 0700), 0);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Each signal ends a process, so a child takes it. It leaves through _exit, which runs no
        // destructors and no code of the test framework.
        const pid_t pid = fork();
        if (pid == 0) {
            ostrel::platform::RemoveTemporariesOnSignals();
            CConfigTemplate t(path.c_str(), dir.File("tmp").c_str());
            t.WriteTempFile();
            // The file must exist before the signal, or the empty folder found later would prove
            // nothing. 98 marks this failure, 97 a signal that did not end the child.
            if (ostrel::test::FolderEntries(dir.File("tmp")).size() != 1) _exit(98);
            raise(sig);
            _exit(97);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child must die by the signal itself; cleaning up and then exiting normally does not
        // pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(ostrel::test::FolderEntries(dir.File("tmp")), std::vector<std::string>{});
    }
}

// A path goes into the configuration so that the programs read it back as
// it stands; a line break would end its line and add keys of its own.
TEST(H264ConfigTemplate, PathsAreWrittenToBeReadBackAsTheyStand) {
    TempDir dir;
    WriteText(dir.File("t.cft"), "OutputFile = %OutputFile%\n");
    struct Case {
        std::string path;
        std::string written;  // "" when refused
    };
    // Only a blank or a quote at the start brings quotes around the path, and a quote inside is
    // not escaped: "q".264 gets one more quote at each end. Blanks further in or at the end stay
    // bare.
    const Case cases[] = {
        {"/out/s p.264", "OutputFile = /out/s p.264\n"},
        {"/out/sp.264 ", "OutputFile = /out/sp.264 \n"},  // the programs keep blanks at the end
        {" lead.264", "OutputFile = \" lead.264\"\n"},
        {"\"q\".264", "OutputFile = \"\"q\".264\"\n"},
        {"/out/a.264\nFramesToBeEncoded = 1", ""},
        {"/out/a.264\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CConfigTemplate t(dir.File("t.cft").c_str(), nullptr);
        if (c.written.empty()) {
            EXPECT_NE(Raised([&] { t.ReplacePath("%OutputFile%", c.path); }).find("holds a line break"),
                      std::string::npos);
        } else {
            t.ReplacePath("%OutputFile%", c.path);
            EXPECT_EQ(t.Text(), c.written);
        }
    }
    H264EncoderParams p;
    p.outputFile = "/out/x\n.264";
    CConfigTemplate t(dir.File("t.cft").c_str(), nullptr);
    // The same refusal reached through the encoder parameters. The message shows the break as a
    // backslash and an n, so it stays on one line itself.
    EXPECT_EQ(Raised([&] { FillEncoderTemplate(t, p, "/prog"); }),
              "The file name \"/out/x\\n.264\" holds a line break, which the codec configuration cannot carry.");
}

TEST(H264ConfigTemplate, TheEncoderTemplateGetsAllThirtyPlaceholders) {
    const char* names[] = {"InputFile", "FramesToBeEncoded", "SourceWidth", "SourceHeight", "OutputFile",
                           "IntraPeriod", "QPFirstFrame", "QPRemainingFrame", "FrameSkip", "UseHadamard",
                           "SearchRange", "NumberReferenceFrames", "RandomIntraMBRefresh", "InterSearch16x16",
                           "InterSearch16x8", "InterSearch8x16", "InterSearch8x8", "InterSearch8x4",
                           "InterSearch4x8", "InterSearch4x4", "NumberBFrames", "QPBPicture", "DirectModeType",
                           "SPPicturePeriodicity", "QPSPPicture", "QPSP2Picture", "SymbolMode",
                           "UseConstrainedIntraPred", "LeakyBucketRateFile", "LeakyBucketParamFile"};
    TempDir dir;
    std::string text;
    // Each line is name=%name%, so a placeholder that is not filled stays visible in the compared
    // text.
    for (const char* n : names) text += std::string(n) + "=%" + n + "%\n";
    WriteText(dir.File("enc.cft"), text);
    H264EncoderParams p;
    p.inputFile = "/in put/seq.yuv";
    p.outputFile = "/out/s.264";
    p.framesToBeEncoded = 9, p.sourceWidth = 176, p.sourceHeight = 144, p.intraPeriod = 4, p.qpFirstFrame = 20;
    p.qpRemainingFrame = 26, p.frameSkip = 2, p.useHadamard = 0, p.searchRange = 8, p.numberReferenceFrames = 3;
    p.randomIntraMBRefresh = 5, p.numberBFrames = 2, p.qpBPicture = 31, p.directModeType = 0, p.symbolMode = 0;
    p.useConstrainedIntraPred = 1;
    // Gives 0, 1, 0, 1, 0, 1, 0 from 16x16 down to 4x4, so that an entry shifted by one place
    // shows.
    for (int i = 0; i < 7; ++i) p.interSearch[i] = uint8_t(i % 2);
    CConfigTemplate t(dir.File("enc.cft").c_str(), nullptr);
    FillEncoderTemplate(t, p, "/prog");
    // The three SP values are not set above, so 0, 28 and 27 are what the code gives by default.
    // The two LeakyBucket paths come from the folder passed in, not from the parameters.
    EXPECT_EQ(t.Text(),
              "InputFile=/in put/seq.yuv\nFramesToBeEncoded=9\nSourceWidth=176\nSourceHeight=144\n"
              "OutputFile=/out/s.264\nIntraPeriod=4\nQPFirstFrame=20\nQPRemainingFrame=26\nFrameSkip=2\n"
              "UseHadamard=0\nSearchRange=8\nNumberReferenceFrames=3\nRandomIntraMBRefresh=5\nInterSearch16x16=0\n"
              "InterSearch16x8=1\nInterSearch8x16=0\nInterSearch8x8=1\nInterSearch8x4=0\nInterSearch4x8=1\n"
              "InterSearch4x4=0\nNumberBFrames=2\nQPBPicture=31\nDirectModeType=0\nSPPicturePeriodicity=0\n"
              "QPSPPicture=28\nQPSP2Picture=27\nSymbolMode=0\nUseConstrainedIntraPred=1\n"
              "LeakyBucketRateFile=/prog/leakybucketrate.cfg\nLeakyBucketParamFile=/prog/leakybucketparam.cfg\n");
}

TEST(H264CodecPaths, DefaultsAndAskingAgainForAMissingFile) {
    TempDir dir;
    SetProgramDirForTesting(dir.Path());
    // Settings are shared by the whole process, so a copy is kept and put back at the end.
    ostrel::UserSettings saved = ostrel::Settings();
    // An empty setting stands for the default name in the program folder, which is why that folder
    // is set first.
    ostrel::Settings().h264DecExePath.clear();
    ostrel::Settings().h264EncCftPath.clear();
    EXPECT_EQ(GetProfileCodecPath(Codec::Decoder, CodecFileKind::Executable), dir.File("ldecod84"));
    EXPECT_EQ(GetProfileCodecPath(Codec::Encoder, CodecFileKind::Template), dir.File("lencod84.cft"));

    std::vector<std::pair<CodecFileKind, std::string>> asked;
    std::string answer;
    // Notes each question with its preset path and returns the current answer. As answer starts
    // empty, the first question counts as cancelled.
    const CodecFileBrowser browse = [&](CodecFileKind kind, const std::string& initial) {
        asked.emplace_back(kind, initial);
        return answer;
    };
    const std::string exe = dir.File("mydec");
    WriteText(exe, "");
    WriteProfileCodecPath(Codec::Decoder, CodecFileKind::Executable, exe);
    EXPECT_EQ(GetCodecPath(Codec::Decoder, CodecFileKind::Executable, browse), exe);
    EXPECT_TRUE(asked.empty());

    std::remove(exe.c_str());  // a deleted file: asked again with the old path preset; Cancel gives ""
    EXPECT_EQ(GetCodecPath(Codec::Decoder, CodecFileKind::Executable, browse), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, CodecFileKind::Executable);
    EXPECT_EQ(asked[0].second, exe);
    // Cancel leaves the stored path as it was.
    EXPECT_EQ(ostrel::Settings().h264DecExePath, exe);

    // A file that is there but cannot be examined (a loop of links here; a
    // folder on the way that may not be searched) is used, not asked for again.
    const std::string loop = dir.File("loop");
    // The link points to itself, so following it fails with ELOOP, which is a different error from
    // a missing file.
    ASSERT_EQ(symlink("loop", loop.c_str()), 0);
    WriteProfileCodecPath(Codec::Decoder, CodecFileKind::Executable, loop);
    EXPECT_EQ(GetCodecPath(Codec::Decoder, CodecFileKind::Executable, browse), loop);
    EXPECT_EQ(asked.size(), 1u);

    answer = dir.File("other.cft");  // a choice is written to the profile
    WriteText(answer, "");
    EXPECT_EQ(GetCodecPath(Codec::Encoder, CodecFileKind::Template, browse), answer);
    // The setting is empty and the folder has no such file, so the default path is what the
    // question presets.
    EXPECT_EQ(asked.back().second, dir.File("lencod84.cft"));
    EXPECT_EQ(ostrel::Settings().h264EncCftPath, answer);

    ostrel::Settings() = saved;
    SetProgramDirForTesting("");
}

}  // namespace
