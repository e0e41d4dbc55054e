// The command-line programs against hostile inputs and standard outputs:
// devices and folders where files belong, headers that promise more than
// the file holds, names with blanks, numbers that are not numbers, standard
// output on a full disk or appended to an input. Each run is a child
// process; its status, signal and peak memory come from wait4, and every
// input must be byte for byte as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/modules/h264/h264_program_config.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::test::Quote;
using ostrel::test::ReadBytes;
using ostrel::test::ReadText;
using ostrel::test::RunCommand;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;

namespace {

// A refusal costs next to nothing; the 16000 x 16000 header used to take
// 3.85 GB and /dev/zero as a configuration 1.1 GB. The address sanitizer
// adds its shadow and quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKb = 400L << 10;
#else
constexpr long kPeakKb = 100L << 10;
#endif

struct Outcome {
    int status = -1;  // exit status, -1 after a signal
    int signal = 0;
    long peakKb = 0;
    std::string text;  // standard error, then standard output when it went to a file of ours
};

// Runs `args` in `folder` with stdin on /dev/null, stdout appended to
// `stdoutPath` and TMPDIR set to `tmp`.
Outcome RunChild(const std::vector<std::string>& args, const std::string& folder, const std::string& stdoutPath,
            const std::string& tmp) {
    const std::string errPath = folder + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(125);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome o;
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    o.peakKb = usage.ru_maxrss;
    o.text = ReadText(errPath);
    if (stdoutPath.rfind("/dev/", 0) != 0) o.text += ReadText(stdoutPath);
    return o;
}

const std::string kMpegDecode = OSTREL_MPEG_DECODE, kMpegEncode = OSTREL_MPEG_ENCODE;

// A 4:2:0 sequence of moving stripes with its header.
void WriteSequence(const std::string& yuv, int cols, int rows, int frames) {
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) bytes.push_back(uint8_t((x * 7 + y * 3 + f * 11) & 0xFF));
        bytes.insert(bytes.end(), size_t(cols / 2) * (rows / 2), uint8_t(100 + f));
        bytes.insert(bytes.end(), size_t(cols / 2) * (rows / 2), uint8_t(150 - f));
    }
    WriteBytes(yuv, bytes);
    WriteText(yuv.substr(0, yuv.size() - 4) + ".hdr", ostrel::test::YuvHeaderText(rows, cols, 1, 2, frames));
}

class ProgramInputs : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(tmp_);
        WriteSequence(dir_.File("seq.yuv"), 64, 48, 12);
        const auto made = RunCommand(Quote(kMpegEncode) + " --mpeg2 --quiet " + Quote(dir_.File("seq.yuv")) + " " +
                                     Quote(dir_.File("es.m2v")));
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // Runs one case's program; the inputs named must come out unchanged.
    Outcome RunKeeping(const std::vector<std::string>& args, const std::string& stdoutPath,
                       const std::vector<std::string>& inputs) {
        std::map<std::string, std::vector<uint8_t>> before;
        for (const std::string& input : inputs) before[input] = ReadBytes(input);
        const Outcome o = RunChild(args, dir_.Path(), stdoutPath, tmp_);
        for (const auto& [input, bytes] : before) EXPECT_TRUE(ReadBytes(input) == bytes) << input << " was changed";
        return o;
    }

    TempDir dir_;
    const std::string tmp_ = dir_.File("tmp");
};

// As the H.264 programs do, the MPEG programs fail when their figures
// cannot be written and leave OUT as it was (program_outputs_tests has the
// columns of every program); the header is an input of the encoder too.
TEST_F(ProgramInputs, MpegProgramsKeepTheirOutputWhenTheFiguresAreLost) {
    const std::string stream = dir_.File("es.m2v"), seq = dir_.File("seq.yuv"), hdr = dir_.File("seq.hdr");
    const std::string old = dir_.File("old.yuv"), full = "/dev/full";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string stdoutPath;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"decoder, full disk", {kMpegDecode, stream, old}, full, 1,
         "cannot write to standard output: No space left on device"},
        {"encoder, full disk", {kMpegEncode, seq, old}, full, 1, "cannot write to standard output"},
        {"encoder, appended to the header", {kMpegEncode, seq, old}, hdr, 2,
         "standard output is the input sequence or its header"},
        {"encoder help, full disk", {kMpegEncode, "--help"}, full, 1, "cannot write to standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(old, "old");
        const Outcome o = RunKeeping(c.args, c.stdoutPath, {stream, seq, hdr});
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status) << o.text;
        EXPECT_NE(o.text.find(c.message), std::string::npos) << o.text;
        EXPECT_EQ(ReadText(old), "old");
    }
}

// The stream is read once: through a pipe or a FIFO it decodes to the
// very bytes the file gives (the first bytes used to be read, dropped and
// the stream opened again). A device without an end is refused.
TEST_F(ProgramInputs, APipedStreamDecodesAsTheFile) {
    const std::string stream = dir_.File("es.m2v");
    const auto file = RunCommand(Quote(kMpegDecode) + " " + Quote(stream) + " " + Quote(dir_.File("file.yuv")));
    ASSERT_EQ(file.status, 0) << file.output;
    EXPECT_NE(file.output.find("frames: 12"), std::string::npos) << file.output;
    const std::vector<uint8_t> decoded = ReadBytes(dir_.File("file.yuv"));
    ASSERT_EQ(decoded.size(), size_t(12) * 64 * 48 * 3 / 2);

    const auto piped = RunCommand("cat " + Quote(stream) + " | " + Quote(kMpegDecode) + " /dev/stdin " +
                                  Quote(dir_.File("pipe.yuv")));
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_EQ(piped.output, file.output);
    EXPECT_TRUE(ReadBytes(dir_.File("pipe.yuv")) == decoded);

    ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    const auto fifo = RunCommand("cat " + Quote(stream) + " > " + Quote(dir_.File("fifo")) + " & " +
                                 Quote(kMpegDecode) + " " + Quote(dir_.File("fifo")) + " " +
                                 Quote(dir_.File("fifo.yuv")) + "; wait");
    EXPECT_EQ(fifo.status, 0) << fifo.output;
    EXPECT_TRUE(ReadBytes(dir_.File("fifo.yuv")) == decoded);

    WriteText(dir_.File("old.yuv"), "old");
    const Outcome zero = RunKeeping({kMpegDecode, "/dev/zero", dir_.File("old.yuv")}, dir_.File("out.txt"), {});
    EXPECT_EQ(zero.status, 2);
    EXPECT_NE(zero.text.find("/dev/zero is not a regular file or a pipe"), std::string::npos) << zero.text;
    EXPECT_EQ(ReadText(dir_.File("old.yuv")), "old");
}

// Inputs that promise more than they hold, or never end, are refused
// before their promise costs memory or time; numbers on the drivers'
// command lines are numbers in their range or refused.
TEST_F(ProgramInputs, HostileInputsAndArgumentsAreRefusedWithTheirReason) {
    WriteBytes(dir_.File("huge.yuv"), {});
    WriteText(dir_.File("huge.hdr"), ostrel::test::YuvHeaderText(16000, 16000, 1, 2, 10));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    std::vector<Case> cases = {
        {"MPEG encoder, 16000 x 16000 over an empty file",
         {kMpegEncode, "--mpeg2", dir_.File("huge.yuv"), dir_.File("old.m2v")},
         1,
         "Cannot read picture 1: file " + dir_.File("huge.yuv") + " ends before the picture does"},
#ifdef OSTREL_WIRELESS_BENCH
        {"wireless bench, negative size", {OSTREL_WIRELESS_BENCH, "-1"}, 2,
         "the size in GiB must be a number from"},
        {"wireless bench, not a number", {OSTREL_WIRELESS_BENCH, "abc"}, 2, "not \"abc\""},
        {"JPEG process bench, picture side", {OSTREL_JPEG_PROCESS_BENCH, "--write-pgm", "70000", dir_.File("x.pgm")}, 2,
         "the picture side must be a whole number from 1 to 16384, not \"70000\""},
        {"JPEG process bench, repeats abc", {OSTREL_JPEG_PROCESS_BENCH, "abc"}, 2,
         "the repeat count must be a whole number from 1 to 1000, not \"abc\""},
        {"JPEG process bench, repeats -5", {OSTREL_JPEG_PROCESS_BENCH, "-5"}, 2, "not \"-5\""},
        {"MPEG decoder bench, repeats 3x", {OSTREL_MPEGDEC_BENCH, "3x"}, 2, "not \"3x\""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir_.File("old.m2v"), "old");
        const Outcome o = RunKeeping(c.args, dir_.File("out.txt"), {dir_.File("huge.yuv"), dir_.File("huge.hdr")});
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status) << o.text;
        EXPECT_NE(o.text.find(c.message), std::string::npos) << o.text;
        EXPECT_LT(o.peakKb, kPeakKb);
        EXPECT_EQ(ReadText(dir_.File("old.m2v")), "old");
        EXPECT_FALSE(std::filesystem::exists(dir_.File("x.pgm")));
        // No scratch folder or temporary is left behind.
        EXPECT_TRUE(std::filesystem::is_empty(tmp_));
        unlink(dir_.File("out.txt").c_str());
    }
}

#ifdef OSTREL_JPEG_ENCODE
// Netpbm headers may carry comments wherever blanks may stand, up to the
// one blank before the samples.
TEST_F(ProgramInputs, PgmHeadersWithCommentsAreRead) {
    const std::vector<uint8_t> samples = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    const std::string plain = "P5\n4 4\n255\n";
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    WriteBytes(dir_.File("plain.pgm"), bytes);
    const Outcome reference = RunChild({OSTREL_JPEG_ENCODE, "-n", "plain.pgm"}, dir_.Path(), dir_.File("ref.txt"), tmp_);
    ASSERT_EQ(reference.status, 0) << reference.text;
    const std::vector<std::string> headers = {
        "P5\n# made by a scanner\n4 4\n255\n", "P5 # size follows\n4\n# rows\n4 255\n",
        "P5\n4 4\r\n# CRLF comment\r\n255\n",
        "P5\n4 4\n255# last comment\n",                                 // ends the header, as netpbm reads it
        "P5\n# " + std::string(6000, 'x') + "\n# another\n4 4\n255\n",  // longer than any first read
    };
    for (const std::string& header : headers) {
        SCOPED_TRACE(header.substr(0, 40));
        std::vector<uint8_t> b(header.begin(), header.end());
        b.insert(b.end(), samples.begin(), samples.end());
        WriteBytes(dir_.File("commented.pgm"), b);
        const Outcome o = RunChild({OSTREL_JPEG_ENCODE, "-n", "commented.pgm"}, dir_.Path(), dir_.File("c.txt"), tmp_);
        EXPECT_EQ(o.status, 0) << o.text;
        EXPECT_EQ(ReadText(dir_.File("c.txt")), ReadText(dir_.File("ref.txt")));
        unlink(dir_.File("c.txt").c_str());
    }
}
#endif

#if defined(OSTREL_LENCOD84) && defined(OSTREL_LDECOD84)
const std::string kProgramDir = OSTREL_H264_PROGRAM_DIR;
constexpr int kWidth = 176, kHeight = 144, kFrameBytes = kWidth * kHeight * 3 / 2;

class CodecProgramInputs : public ProgramInputs {
protected:
    void SetUp() override {
        ProgramInputs::SetUp();
        const std::vector<uint8_t> all = ReadBytes(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");
        ASSERT_GE(all.size(), size_t(2 * kFrameBytes));
        WriteBytes(dir_.File("in.yuv"), {all.begin(), all.begin() + 2 * kFrameBytes});
        WriteText(dir_.File("rates.cfg"), "# rates\n64000\n 128000.5 \n\n");
    }
    // Two P pictures with CAVLC, the rates and parameters in the test's folder.
    std::string Encoder(std::map<std::string, std::string> changes) const {
        const std::map<std::string, std::string> keys = {
            {"FramesToBeEncoded", "2"}, {"NumberBFrames", "0"}, {"SymbolMode", "0"},
            {"InputFile", dir_.File("in.yuv")}, {"OutputFile", dir_.File("out.264")},
            {"LeakyBucketRateFile", dir_.File("rates.cfg")}, {"LeakyBucketParamFile", dir_.File("param.cfg")}};
        changes.insert(keys.begin(), keys.end());  // the case's own keys first
        return ostrel::test::H264EncoderConfig(kProgramDir, changes);
    }
    // A configuration file of its own (cases are written before they run).
    std::string Config(const std::string& text) {
        const std::string path = dir_.File("run" + std::to_string(++configs_) + ".cfg");
        WriteText(path, text);
        return path;
    }
    int configs_ = 0;
};

// What lencod84 and ldecod84 read: a configuration that never ends, rates
// that are a folder, a device or words, a reference that is missing; and
// file names taken as written, a blank at their end included.
TEST_F(CodecProgramInputs, InputsAreReadAsWrittenOrRefusedWithTheirReason) {
    const std::string lencod = kProgramDir + "/lencod84", ldecod = kProgramDir + "/ldecod84";
    ASSERT_EQ(RunChild({lencod, Config(Encoder({{"OutputFile", dir_.File("s.264")}}))}, dir_.Path(),
                  "/dev/null", tmp_)
                  .status,
              0);
    unlink(dir_.File("param.cfg").c_str());
    WriteText(dir_.File("words.cfg"), "64000\nfast\n");
    const std::string decoder = "FramesToDecode = -1\nRefYUVFile = ";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
        const char* written;  // the one output the run must leave, or null for none
    };
    const std::vector<Case> cases = {
        {"encoder, configuration /dev/zero", {lencod, "/dev/zero"}, 1, "/dev/zero: it is larger than 1048576 bytes",
         nullptr},
        {"encoder, configuration a folder", {lencod, dir_.Path()}, 1, "it is a folder", nullptr},
        {"encoder, rates a folder", {lencod, Config(Encoder({{"LeakyBucketRateFile", dir_.Path()}}))}, 1,
         "LeakyBucketRateFile: cannot read " + dir_.Path() + ": it is a folder", nullptr},
        {"encoder, rates /dev/zero", {lencod, Config(Encoder({{"LeakyBucketRateFile", "/dev/zero"}}))}, 1,
         "LeakyBucketRateFile: cannot read /dev/zero: it is larger than 1048576 bytes", nullptr},
        {"encoder, rates in words",
         {lencod, Config(Encoder({{"LeakyBucketRateFile", dir_.File("words.cfg")}}))}, 1,
         "words.cfg, line 2: \"fast\" is not a rate in bit/s", nullptr},
        {"encoder, output name ending in a blank",
         {lencod, Config(Encoder({{"OutputFile", dir_.File("out.264 ")}}))}, 0,
         "frames coded into " + dir_.File("out.264 "), "out.264 "},
        {"encoder, quoted output name", {lencod, Config(Encoder({{"OutputFile", "\" out.264\""}}))}, 0,
         "frames coded into  out.264", " out.264"},
        {"decoder, reference missing",
         {ldecod, Config("InputFile = " + dir_.File("s.264") + "\n" + decoder + dir_.File("none.yuv"))}, 1,
         "RefYUVFile: cannot open " + dir_.File("none.yuv") + ": No such file or directory", nullptr},
        {"decoder, reference a folder",
         {ldecod, Config("InputFile = " + dir_.File("s.264") + "\n" + decoder + dir_.Path())}, 1,
         "RefYUVFile: cannot read " + dir_.Path() + ": it is a folder", nullptr},
        {"decoder, stream name ending in a blank",
         {ldecod, Config("InputFile = " + dir_.File("s.264") + " \n" + decoder + "none")}, 1,
         "cannot open " + dir_.File("s.264") + " : No such file or directory", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunKeeping(c.args, dir_.File("log.txt"),
                                     {dir_.File("in.yuv"), dir_.File("rates.cfg"), dir_.File("s.264")});
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status) << o.text;
        EXPECT_NE(o.text.find(c.message), std::string::npos) << o.text;
        EXPECT_LT(o.peakKb, kPeakKb);
        // Nothing but the named output (and the parameters beside it) is written.
        for (const char* name : {"out.264", "out.264 ", " out.264", "param.cfg"}) {
            const bool expected = c.written && (std::string(name) == c.written || std::string(name) == "param.cfg");
            EXPECT_EQ(std::filesystem::exists(dir_.File(name)), expected) << "\"" << name << "\"";
            unlink(dir_.File(name).c_str());
        }
        unlink(dir_.File("log.txt").c_str());
    }
}

// The parameters follow the rates as written, fractions included.
TEST_F(CodecProgramInputs, LeakyBucketParametersFollowTheRates) {
    const Outcome o = RunChild({kProgramDir + "/lencod84", Config(Encoder({}))}, dir_.Path(), "/dev/null", tmp_);
    ASSERT_EQ(o.status, 0) << o.text;
    const std::string params = ReadText(dir_.File("param.cfg"));
    EXPECT_EQ(params.rfind("# rate [bit/s]  buffer [bit]  initial fullness [bit]\n64000 ", 0), 0u) << params;
    EXPECT_NE(params.find("\n128000 "), std::string::npos) << params;  // 128000.5 rounds to even
}

// Every program reads a number one way: a rate, a count or a size written
// with a sign or with blanks around it is taken by all of them, and
// infinities, hexadecimal or a decimal comma by none.
TEST_F(CodecProgramInputs, ProgramsReadNumbersOneWay) {
    const std::string lencod = kProgramDir + "/lencod84", ldecod = kProgramDir + "/ldecod84";
    // The programs say what they refuse on standard output or error.
    auto run = [&](const std::vector<std::string>& args) {
        const Outcome o = RunChild(args, dir_.Path(), dir_.File("log.txt"), tmp_);
        unlink(dir_.File("log.txt").c_str());
        return o;
    };
    ASSERT_EQ(run({lencod, Config(Encoder({{"OutputFile", dir_.File("s.264")}}))}).status, 0);
    struct Case {
        std::string text;
        bool read;
    };
    struct Run {
        const char* name;
        Outcome outcome;
        const char* refusal;
    };
    auto check = [](const Case& c, const std::vector<Run>& runs) {
        for (const Run& r : runs) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(r.outcome.signal, 0);
            EXPECT_EQ(r.outcome.status == 0, c.read) << r.outcome.text;
            if (!c.read) {
                EXPECT_NE(r.outcome.text.find(r.refusal), std::string::npos) << r.outcome.text;
            }
        }
    };
    // Rates: a line of lencod84's rate file in bit/s, ostrel_mpeg_encode's
    // --rate in Mbit/s.
    const Case rates[] = {{"1", true},     {"+1", true},      {" 1.5\t", true}, {"1e0", true},
                          {"inf", false},  {"-inf", false},   {"nan", false},    {"0x1", false},
                          {"1,5", false},  {"1.5x", false},   {"+", false},      {"1 5", false}};
    for (const Case& c : rates) {
        SCOPED_TRACE("rate \"" + c.text + "\"");
        WriteText(dir_.File("r.cfg"), c.text + "\n");
        check(c, {{"lencod84 rate file",
                   run({lencod, Config(Encoder({{"LeakyBucketRateFile", dir_.File("r.cfg")}}))}),
                   "is not a rate in bit/s"},
                  {"ostrel_mpeg_encode --rate",
                   run({kMpegEncode, "--mpeg2", "--quiet", "--rate", c.text, "seq.yuv", "r.m2v"}),
                   "not a number"}});
    }
    // Counts and sizes: lencod84's FramesToBeEncoded, ldecod84's
    // FramesToDecode, ostrel_mpeg_encode's --m and a driver's picture side.
    const Case wholes[] = {{"2", true},     {"+2", true},     {" 2 ", true},    {"02", true},
                           {"2.0", false},  {"2e0", false},   {"0x2", false},   {"++2", false},
                           {"inf", false},  {"2x", false}};
    for (const Case& c : wholes) {
        SCOPED_TRACE("count \"" + c.text + "\"");
        std::vector<Run> runs = {
            {"lencod84 FramesToBeEncoded",
             run({lencod, Config(Encoder({{"FramesToBeEncoded", c.text}}))}),
             "is not a whole number"},
            {"ldecod84 FramesToDecode",
             run({ldecod, Config("InputFile = s.264\nRefYUVFile = none\nFramesToDecode = " + c.text + "\n")}),
             "is not a whole number"},
            {"ostrel_mpeg_encode --m",
             run({kMpegEncode, "--mpeg2", "--quiet", "--m", c.text, "seq.yuv", "r.m2v"}),
             "not a whole number"},
        };
#ifdef OSTREL_JPEG_PROCESS_BENCH
        runs.push_back({"JPEG process bench picture side",
                        run({OSTREL_JPEG_PROCESS_BENCH, "--write-pgm", c.text, "side.pgm"}),
                        "must be a whole number"});
#endif
        check(c, runs);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}
#endif

}  // namespace
