// The command-line encoder and decoder under hostile input: headers that
// declare far more than the file holds, a cut scan, options out of range,
// an output that names the input, folders, reads that fail (strace's fault
// injection) and progressive files. Each run is a child process: its exit
// status, any signal and its peak memory are taken from wait4.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::ReadBytes;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Synthetic;

struct ChildRun {
    int status = -1;  // exit status; -1 when a signal ended it
    int signal = 0;
    long peakKb = 0;  // the child's largest resident size
    std::string output;  // standard output and error together
};

// Runs args[0] with the arguments in `folder`; its output goes to `outputFile`.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& folder, const std::string& outputFile) {
    ChildRun result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) ::_exit(125);
        // The encoder's default output folder is the working folder.
        if (::chdir(folder.c_str()) != 0) ::_exit(125);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return result;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakKb = usage.ru_maxrss;
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class JpegDriverTest : public ::testing::Test {
protected:
    ostrel::platform::MessageRecorder messages;
    TempDir dir;
    std::vector<uint8_t> jpeg;  // a complete 64 x 48 file of our encoder

    void SetUp() override {
        Picture picture = Synthetic(48, 64);
        ASSERT_TRUE(ostrel::test::jpeg::WritePgm(dir.File("picture.pgm"), picture));
        ASSERT_GT(JpegEncoder(picture.Image(), 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0, dir.Path()), 0);
        jpeg = ReadBytes(dir.File(kJpegBitstreamFileName));
        ASSERT_GT(jpeg.size(), 200u);
        WriteBytes(dir.File("valid.jpg"), jpeg);
    }

    size_t MarkerOffset(int code) const {
        for (size_t i = 0; i + 1 < jpeg.size(); i++)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
        ADD_FAILURE() << "no marker " << code;
        return 0;
    }
};

TEST_F(JpegDriverTest, HostileInputsFailWithTheirReasonInLittleMemoryAndKeepTheOldOutput) {
    // 65535 x 65535 in the frame of a file of a few hundred bytes.
    std::vector<uint8_t> huge = jpeg;
    const size_t sof = MarkerOffset(0xC0);
    for (int i = 5; i < 9; i++) huge[sof + i] = 0xFF;
    WriteBytes(dir.File("huge.jpg"), huge);
    // Half of the scan's data, no EOI.
    const size_t sos = MarkerOffset(0xDA);
    WriteBytes(dir.File("half.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + (sos + jpeg.size()) / 2));
    // A PGM header of 19 bytes and 100 samples.
    std::vector<uint8_t> header = Bytes("P5 65535 65535 255\n");
    header.resize(119, 0);
    WriteBytes(dir.File("huge.pgm"), header);
    std::vector<uint8_t> header20k = Bytes("P5 20000 20000 255\n");
    header20k.resize(4096, 0);
    WriteBytes(dir.File("big.pgm"), header20k);

    // A 24-bit BMP header declaring 65535 x 65535, and no pixels.
    std::vector<uint8_t> bmp(54, 0);
    const uint32_t fields[][2] = {{2, 54}, {10, 54}, {14, 40}, {18, 65535}, {22, 65535}, {26, 1 | (24 << 16)}};
    bmp[0] = 'B';
    bmp[1] = 'M';
    for (const auto& f : fields)
        for (int i = 0; i < 4; i++) bmp[f[0] + i] = static_cast<uint8_t>(f[1] >> (8 * i));
    WriteBytes(dir.File("huge.bmp"), bmp);

    const std::string decode = OSTREL_JPEG_DECODE, encode = OSTREL_JPEG_ENCODE;
    const std::string out = dir.File("out.pgm"), coded = dir.File(kJpegBitstreamFileName);
    const std::string picture = dir.File("picture.pgm");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{decode, dir.File("huge.jpg"), out}, "65535 x 65535 frame needs at least"},
        {{decode, dir.File("half.jpg"), out}, "ends before its last block"},
        {{decode, dir.File("valid.jpg"), "/dev/full"}, "cannot write /dev/full"},
        {{decode, dir.File("missing.jpg"), out}, "cannot read " + dir.File("missing.jpg") + ": No such file"},
        {{decode, "/dev/zero", out}, "is not a regular file"},  // endless, and no marker ever
        {{decode, dir.Path(), out}, "cannot read " + dir.Path() + ": it is a folder"},
        {{encode, dir.Path()}, "cannot read " + dir.Path() + ": it is a folder"},
        {{encode, dir.File("huge.pgm")}, "the PGM file is truncated"},
        {{encode, dir.File("big.pgm")}, "the PGM file is truncated"},
        {{encode, dir.File("huge.bmp")}, "the BMP file is truncated"},
        {{encode, "-q", "0", picture}, "-q takes a whole number 1..100, not \"0\""},
        {{encode, "-q", "1000", picture}, "-q takes"},
        {{encode, "-q", "5x", picture}, "-q takes"},
        {{encode, "-q", "", picture}, "-q takes"},
        {{encode, "-H", "7", picture}, "-H takes a Huffman choice 0..2"},
        {{encode, "-t", "4", picture}, "-t takes a table number 0..3"},
        {{encode, "-b", "nan", picture}, "-b takes a bit rate"},
        {{encode, "-b", "0", picture}, "-b takes a bit rate"},
        {{encode, "-b", "inf", picture}, "-b takes a bit rate"},
        {{encode, "-r", "-1", picture}, "-r takes a whole number 0..65535"},
        {{encode, "-r", "65536", picture}, "-r takes"},
        {{encode, "-R", "99999999999999999999", picture}, "-R takes"},
        {{encode, "-q", picture}, "-q takes"},
        {{encode, "-o", dir.File("no-such-folder"), picture}, "cannot write " + dir.File("no-such-folder")},
    };
    for (const Case& c : cases) {
        std::string what;
        for (size_t i = 1; i < c.args.size(); i++) what += " " + c.args[i];
        SCOPED_TRACE(what);
        WriteBytes(out, Bytes("earlier output"));
        WriteBytes(coded, Bytes("earlier coded file"));
        const ChildRun run = RunChild(c.args, dir.Path(), dir.File("messages.txt"));
        EXPECT_EQ(run.signal, 0);
        EXPECT_GT(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_LT(run.peakKb, 100 * 1024);
        EXPECT_EQ(ReadBytes(out), Bytes("earlier output"));
        EXPECT_EQ(ReadBytes(coded), Bytes("earlier coded file"));
    }

    // The same files whole are coded and decoded.
    const ChildRun decoded = RunChild({decode, dir.File("valid.jpg"), out}, dir.Path(), dir.File("messages.txt"));
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    int rows = 0, cols = 0;
    EXPECT_EQ(ostrel::test::jpeg::ReadPgmSamples(out, &rows, &cols).size(), 48u * 64u);
    const ChildRun encoded = RunChild({encode, "-q", "50", "-H", "2", "-R", "1", "-o", dir.Path(), picture},
                                      dir.Path(), dir.File("messages.txt"));
    EXPECT_EQ(encoded.status, 0) << encoded.output;
    EXPECT_GT(ReadBytes(coded).size(), 200u);
}

TEST_F(JpegDriverTest, AnOutputThatIsItsOwnInputIsRefusedAndTheInputKept) {
    const std::string decode = OSTREL_JPEG_DECODE, encode = OSTREL_JPEG_ENCODE;
    ASSERT_EQ(::link(dir.File("valid.jpg").c_str(), dir.File("linked.pgm").c_str()), 0);
    // The encoder's output is the fixed name in its folder; a picture under
    // that name is its input.
    const std::vector<uint8_t> pgm = ReadBytes(dir.File("picture.pgm"));
    WriteBytes(dir.File(kJpegBitstreamFileName), pgm);
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const std::vector<Case> cases = {
        {{decode, dir.File("valid.jpg"), dir.File("valid.jpg")}, dir.File("valid.jpg")},
        {{decode, dir.File("valid.jpg"), dir.Path() + "/./valid.jpg"}, dir.File("valid.jpg")},
        {{decode, dir.File("valid.jpg"), dir.File("linked.pgm")}, dir.File("valid.jpg")},
        {{encode, "-o", dir.Path(), dir.File(kJpegBitstreamFileName)}, dir.File(kJpegBitstreamFileName)},
        {{encode, "-o", dir.Path() + "/.", dir.File(kJpegBitstreamFileName)}, dir.File(kJpegBitstreamFileName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const std::vector<uint8_t> before = ReadBytes(c.input);
        const ChildRun run = RunChild(c.args, dir.Path(), dir.File("messages.txt"));
        EXPECT_EQ(run.signal, 0);
        EXPECT_GT(run.status, 0);
        EXPECT_NE(run.output.find("is the input file; nothing was written"), std::string::npos) << run.output;
        EXPECT_EQ(ReadBytes(c.input), before);
    }
}

// A read of the input that fails (its first, its second, its last) is no
// end of the file: the run fails naming the file and the system's reason,
// never a cut or foreign file, and the old output stays with no temporary
// beside it. The same read interrupted (EINTR) is made again.
// A run of each program on an input of several reads: the JPEG decoder,
// the encoder on a PGM and on a BMP, the inputs in a folder of their own.
struct LargeInputRun {
    std::string input;
    std::vector<std::string> args;
};
std::vector<LargeInputRun> LargeInputRuns(const TempDir& inputs, const std::string& out, const std::string& folder) {
    Picture large = Synthetic(256, 320);
    EXPECT_TRUE(ostrel::test::jpeg::WritePgm(inputs.File("large.pgm"), large));
    EXPECT_GT(JpegEncoder(large.Image(), 95, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0, inputs.Path()), 0);
    WriteBytes(inputs.File("large.jpg"), ReadBytes(inputs.File(kJpegBitstreamFileName)));
    ostrel::test::BmpSpec bmp;
    bmp.width = 320;
    bmp.height = 256;
    for (float v : large.samples) bmp.pixels.push_back(static_cast<uint32_t>(v) * 0x010101u);
    WriteBytes(inputs.File("large.bmp"), ostrel::test::MakeBmp(bmp));
    const std::string decode = OSTREL_JPEG_DECODE, encode = OSTREL_JPEG_ENCODE;
    return {
        {inputs.File("large.jpg"), {decode, inputs.File("large.jpg"), out}},
        {inputs.File("large.pgm"), {encode, "-o", folder, inputs.File("large.pgm")}},
        {inputs.File("large.bmp"), {encode, "-o", folder, inputs.File("large.bmp")}},
    };
}

TEST_F(JpegDriverTest, AReadThatFailsIsNamedAndKeepsTheOldOutput) {
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir inputs;
    const std::string out = dir.File("out.pgm"), coded = dir.File(kJpegBitstreamFileName);
    for (const LargeInputRun& c : LargeInputRuns(inputs, out, dir.Path())) {
        SCOPED_TRACE(c.args[0] + " " + c.input);
        const int reads = ostrel::test::ReadsOf(c.input, c.args);
        ASSERT_GE(reads, 2);
        const auto plain = ostrel::test::RunProgram(c.args);
        ASSERT_EQ(plain.status, 0) << plain.output;
        const std::string made = c.args[0] == OSTREL_JPEG_DECODE ? out : coded;
        const std::vector<uint8_t> plainBytes = ReadBytes(made);
        for (const int from : std::set<int>{1, 2, reads}) {
            SCOPED_TRACE("reads fail from the " + std::to_string(from) + "th of " + std::to_string(reads));
            WriteBytes(out, Bytes("earlier output"));
            WriteBytes(coded, Bytes("earlier coded file"));
            const std::vector<std::string> before = ostrel::test::FolderEntries(dir.Path());
            const auto run = ostrel::test::RunProgram(ostrel::test::WithReadsFailingFrom(from, c.input, c.args));
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("cannot read " + c.input + ": Input/output error"), std::string::npos)
                << run.output;
            EXPECT_EQ(ReadBytes(out), Bytes("earlier output"));
            EXPECT_EQ(ReadBytes(coded), Bytes("earlier coded file"));
            EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), before) << "a temporary stayed";
            // That one read interrupted by a signal is made again: the run
            // does what a plain run does, to the byte.
            const std::string log = inputs.File("strace.log");
            const auto interrupted = ostrel::test::RunProgram(
                ostrel::test::UnderStrace(c.input, "error=EINTR:when=" + std::to_string(from), c.args, log));
            EXPECT_NE(ostrel::test::ReadText(log).find("INJECTED"), std::string::npos);
            EXPECT_EQ(interrupted.status, 0) << interrupted.output;
            EXPECT_EQ(ReadBytes(made), plainBytes);
        }
    }
}

// A write of the coded file that fails is told with its own reason, never
// as an I/O error it was not: a full disk (the file a link to /dev/full),
// a file-size limit (ulimit -f; the program lets SIGXFSZ pass), and an
// I/O error strace makes of the writes to /dev/full. The old file stays.
TEST_F(JpegDriverTest, AFailedWriteIsToldWithItsOwnReason) {
    const std::string encode = OSTREL_JPEG_ENCODE, picture = dir.File("picture.pgm");
    const std::string coded = dir.File(kJpegBitstreamFileName);
    TempDir full;
    const std::string onFull = full.File(kJpegBitstreamFileName);
    std::filesystem::create_symlink("/dev/full", onFull);
    const std::string limited = "ulimit -f 1; exec " + ostrel::test::Quote(encode) + " -q 100 -o " +
                                ostrel::test::Quote(dir.Path()) + " " + ostrel::test::Quote(picture);
    struct Case {
        std::vector<std::string> argv;
        std::string said;
    };
    std::vector<Case> cases = {
        {{encode, "-o", full.Path(), picture}, "cannot write " + onFull + ": No space left on device"},
        {{"sh", "-c", limited}, "cannot write " + coded + ": File too large"},
    };
    if (ostrel::test::StraceWorks())
        cases.push_back({ostrel::test::Strace({"-f", "-o", "/dev/null", "-P", "/dev/full", "-e", "trace=write", "-e",
                                               "inject=write:error=EIO", encode, "-o", full.Path(), picture}),
                         "cannot write " + onFull + ": Input/output error"});
    else if (ostrel::test::ToolsRequired())
        ADD_FAILURE() << "strace (allowed to trace) is needed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        WriteBytes(coded, Bytes("earlier coded file"));
        const std::vector<std::string> before = ostrel::test::FolderEntries(dir.Path());
        const auto run = ostrel::test::RunProgram(c.argv, dir.Path());
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("ostrel_jpeg_encode: " + c.said + "\n"), std::string::npos) << run.output;
        EXPECT_EQ(ReadBytes(coded), Bytes("earlier coded file"));
        EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), before) << "a temporary stayed";
    }
}

// A 12-bit JPEG (a copy of an 8-bit file with the frame's precision byte
// set to 12) is refused as what it is, not decoded into a picture of black
// and white: the old output stays.
TEST_F(JpegDriverTest, AFileOfAnotherPrecisionIsRefusedAsSuch) {
    const size_t sof = MarkerOffset(0xC0);
    const std::string out = dir.File("out.pgm");
    for (const int marker : {0xC1, 0xC0}) {
        std::vector<uint8_t> twelve = jpeg;
        twelve[sof + 1] = static_cast<uint8_t>(marker);
        twelve[sof + 4] = 12;
        const std::string input = dir.File("twelve.jpg");
        WriteBytes(input, twelve);
        WriteBytes(out, Bytes("earlier output"));
        const ChildRun run = RunChild({OSTREL_JPEG_DECODE, input, out}, dir.Path(), dir.File("messages.txt"));
        EXPECT_EQ(run.status, 1) << marker;
        EXPECT_EQ(run.output, "ostrel_jpeg_decode: " + input +
                                  " is a 12-bit JPEG: 12-bit precision is not supported, only 8-bit\n");
        EXPECT_EQ(ReadBytes(out), Bytes("earlier output"));
    }
}

// A progressive JPEG is refused as what it is: its headers are sound, this
// decoder reads sequential frames only.
TEST_F(JpegDriverTest, AProgressiveFileIsRefusedAsProgressive) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable(ostrel::test::kImageMagickConvert), "ImageMagick");
    const auto made = ostrel::test::RunProgram({ostrel::test::kImageMagickConvert, dir.File("picture.pgm"),
                                                "-interlace", "Plane", dir.File("progressive.jpg")});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string out = dir.File("out.pgm");
    WriteBytes(out, Bytes("earlier output"));
    const ChildRun run = RunChild({OSTREL_JPEG_DECODE, dir.File("progressive.jpg"), out}, dir.Path(),
                                  dir.File("messages.txt"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(dir.File("progressive.jpg") + " is a progressive JPEG: progressive coding is not "
                                                            "supported"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadBytes(out), Bytes("earlier output"));
}

}  // namespace
