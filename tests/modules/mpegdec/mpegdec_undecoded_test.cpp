// What the decoder could not decode as the stream coded it is said, on the
// module's report and on the headless decoder's standard error, and what is
// no damage is not: streams of ffmpeg (one encoder thread, the same on every
// machine) and of the project's encoder, changed as a user meets them (a
// picture start code lost, a stream cut at an open GOP or before its first
// sequence header, a program stream's first video packet lost, a field's
// parity changed, streams joined, an end code written into slice data, a
// note or padding appended after an end code).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/video/mpegdec/MpgdecApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_headless_run.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using namespace ostrel::mpegdec;
using ostrel::test::mpegdec::HeadlessDecoder;
using ostrel::test::mpegdec::HeadlessRun;
using ostrel::test::mpegdec::RunHeadless;
using ostrel::test::Quote;
using ostrel::test::RunCommand;

namespace {

bool FfmpegAvailable() {
    return ostrel::test::ToolAvailable("ffmpeg") && ostrel::test::ToolAvailable("ffprobe");
}

std::string Ffmpeg(const ostrel::test::TempDir& dir, const std::string& name, const std::string& arguments) {
    const std::string path = dir.File(name);
    const auto r = RunCommand("ffmpeg -nostdin -v error -y " + arguments + " -threads 1 " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// Two GOPs of 12 pictures (IBBP..., the second open), a sequence header
// before each.
std::string TwoGops(const ostrel::test::TempDir& dir) {
    return Ffmpeg(dir, "gop.m2v",
                  "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 24 -c:v mpeg2video -bf 2 -g 12 -q:v 8");
}

// The ffmpeg test picture, 176 x 144, 12 frames, coded by the project's
// encoder with `options` (its streams end with a sequence end code).
std::string EncodeOwn(const ostrel::test::TempDir& dir, const std::string& options, const std::string& name) {
    const std::string source = dir.File("source.yuv");
    if (ostrel::test::ReadBytes(source).empty()) {
        Ffmpeg(dir, "source.yuv",
               "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 12 -pix_fmt yuv420p -f rawvideo");
        ostrel::test::WriteText(dir.File("source.hdr"), ostrel::test::YuvHeaderText(144, 176, 0, 2, 12));
    }
    const std::string path = dir.File(name);
    const auto r = RunCommand(Quote(ostrel::test::BinaryDir() + "/tools/mpegencode/ostrel_mpeg_encode") +
                              " --quiet " + options + " " + Quote(source) + " " + Quote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// Offsets of the start codes 00 00 01 `code`.
std::vector<size_t> Codes(const std::vector<uint8_t>& b, uint8_t code) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code) at.push_back(i);
    return at;
}

std::vector<uint8_t> Joined(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}


std::string FramesLine(int frames) { return "frames: " + std::to_string(frames) + "\n"; }

// The report line as the headless decoder prints it.
std::string ErrorLine(const std::string& reportLine) { return reportLine + "\n"; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(MpegUndecoded, AnEndCodeFollowedByANoteEndsAProgramStreamQuietly) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // ffmpeg writes no end code; a program stream closed by one and a note
    // after it is the stream as it was: no pack or packet follows the end
    // code, so it is the stream's end, no fault.
    ostrel::test::TempDir dir;
    const std::string path =
        Ffmpeg(dir, "clip.vob",
               "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
               "-map 0:v:0 -map 1:a:0 -shortest -frames:v 10 -c:v mpeg2video -c:a mp2 -bf 2 -f vob");
    const std::string note = "\nRecorded at the open day, second take.\n";
    std::vector<uint8_t> bytes = ostrel::test::ReadBytes(path);
    const uint8_t endCode[] = {0x00, 0x00, 0x01, 0xB9};
    bytes.insert(bytes.end(), endCode, endCode + 4);
    bytes.insert(bytes.end(), note.begin(), note.end());
    const std::string noted = dir.File("noted.vob");
    ostrel::test::WriteBytes(noted, bytes);

    const HeadlessRun clean = RunHeadless(dir, path);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_EQ(clean.out.rfind(FramesLine(10), 0), 0u) << clean.out;
    const HeadlessRun h = RunHeadless(dir, noted);
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.err, "");
    EXPECT_EQ(h.out, clean.out);
    EXPECT_TRUE(h.frames == clean.frames) << "the frames differ from the stream's without the note";

    ostrel::platform::MessageRecorder messages;
    CDib image;
    image.path = noted;
    const auto run = MpgdecApply(image, {}, {});
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(run.figures.frames, 10);
    EXPECT_EQ(run.figures.systemFaults, 0);
    EXPECT_EQ(run.report.value_or("").find("errors"), std::string::npos) << run.report.value_or("");
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST(MpegUndecoded, PicturesNotDecodedAsCodedAreSaid) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    ostrel::test::TempDir dir;
    struct Case {
        const char* name;
        std::string intact;       // the stream before the change
        std::vector<uint8_t> changed;
        int frames;               // as decoded before these were said
        std::string line;
    };
    std::vector<Case> cases;
    {
        // I and 19 P pictures a GOP, 9 slices a picture: the first picture
        // header lost, its slices are passed over and the P pictures of
        // the GOP are predicted from the empty store.
        const std::string ipp = Ffmpeg(dir, "ipp.m2v",
                                       "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 40 -c:v mpeg2video "
                                       "-bf 0 -g 20 -q:v 8");
        std::vector<uint8_t> b = ostrel::test::ReadBytes(ipp);
        const std::vector<size_t> pictures = Codes(b, 0x00);
        EXPECT_EQ(pictures.size(), 40u);
        if (!pictures.empty()) b[pictures[0] + 2] ^= 0x02;  // 00 00 03 00: no start code
        cases.push_back({"first picture start code lost", ipp, b, 39,
                         "Stream errors            : 9 slices before any picture header, 19 pictures predicted "
                         "from a missing reference; first: slice before any picture header"});
    }
    {
        // Cut at the second sequence header: the GOP there is open, and its
        // two leading B pictures refer back to a picture before the cut.
        const std::string gop = TwoGops(dir);
        const std::vector<uint8_t> b = ostrel::test::ReadBytes(gop);
        const std::vector<size_t> sequences = Codes(b, 0xB3);
        const std::vector<size_t> groups = Codes(b, 0xB8);
        EXPECT_GE(sequences.size(), 2u);
        EXPECT_GE(groups.size(), 2u);
        if (groups.size() >= 2) {
            EXPECT_EQ(b[groups[1] + 7] & 0x40, 0) << "closed_gop is set";
        }
        const size_t cut = sequences.size() >= 2 ? sequences[1] : 0;
        cases.push_back({"stream starting at an open GOP", gop,
                         std::vector<uint8_t>(b.begin() + static_cast<long>(cut), b.end()), 14,
                         "Stream errors            : 2 pictures predicted from a missing reference; first: picture "
                         "predicted from a reference the stream did not give"});
    }
    {
        // The second field of the fourth frame says the first field's parity.
        const std::string fields = EncodeOwn(dir, "--mpeg2 --interlaced --field-pictures --gop IPP", "fields.m2v");
        std::vector<uint8_t> b = ostrel::test::ReadBytes(fields);
        std::vector<size_t> codingExtensions;
        for (size_t at : Codes(b, 0xB5))
            if (b[at + 4] >> 4 == 8) codingExtensions.push_back(at);
        EXPECT_EQ(codingExtensions.size(), 24u);
        if (codingExtensions.size() == 24u) {
            // picture_structure: the low two bits of the extension's third byte.
            uint8_t& second = b[codingExtensions[7] + 6];
            EXPECT_EQ((second & 3) ^ (b[codingExtensions[6] + 6] & 3), 3) << "a pair of opposite fields";
            second = static_cast<uint8_t>((second & ~3) | (b[codingExtensions[6] + 6] & 3));
        }
        cases.push_back({"second field of its first field's parity", fields, b, 12,
                         "Stream errors            : 1 second field with its first field's parity; first: "
                         "second field with the parity of its first field"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeadlessRun intact = RunHeadless(dir, c.intact);
        EXPECT_EQ(intact.status, 0);
        EXPECT_EQ(intact.err, "");
        const std::string changed = dir.File("changed.m2v");
        ostrel::test::WriteBytes(changed, c.changed);

        const HeadlessRun h = RunHeadless(dir, changed);
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.out.rfind(FramesLine(c.frames), 0), 0u) << h.out;
        EXPECT_EQ(h.err, ErrorLine(c.line));

        ostrel::platform::MessageRecorder messages;
        CDib image;
        image.path = changed;
        const auto run = MpgdecApply(image, {}, {});
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(run.figures.frames, c.frames);
        EXPECT_TRUE(EndsWith(run.report.value_or(""), "\r\n" + c.line + "\r\n")) << run.report.value_or("");
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
}

TEST(MpegUndecoded, VideoAfterTheSequenceEndCodeIsCounted) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // Decoding ends at the first sequence end code; what follows it is said
    // with the bytes not decoded when a start code other than an end code
    // comes in it: padding or a note appended to the file is no stream.
    ostrel::test::TempDir dir;
    const std::string own = EncodeOwn(dir, "--gop IBBPBB", "own.m1v");  // MPEG-1, ends with 00 00 01 B7
    const std::vector<uint8_t> es = ostrel::test::ReadBytes(own);
    ASSERT_GT(es.size(), 4u);
    ASSERT_EQ(Codes(es, 0xB7), std::vector<size_t>{es.size() - 4});
    const std::string program = Ffmpeg(dir, "own.mpg", "-i " + Quote(own) + " -c copy -f mpeg");
    const std::vector<uint8_t> ps = ostrel::test::ReadBytes(program);

    // An end code written over four bytes of a slice of the fifth picture.
    std::vector<uint8_t> written = es;
    const std::vector<size_t> pictures = Codes(es, 0x00);
    const std::vector<size_t> slices = Codes(es, 0x04);  // a slice per macroblock row: the fourth row's
    ASSERT_GT(pictures.size(), 5u);
    const auto slice = std::find_if(slices.begin(), slices.end(), [&](size_t s) { return s > pictures[4]; });
    ASSERT_NE(slice, slices.end());
    const size_t at = *slice + 40;
    const std::vector<size_t> nextRow = Codes(es, 0x05);
    const auto next = std::find_if(nextRow.begin(), nextRow.end(), [&](size_t s) { return s > at; });
    ASSERT_NE(next, nextRow.end());
    ASSERT_LT(at + 4, std::min(*next, pictures[5])) << "inside the slice";
    const uint8_t endCode[] = {0x00, 0x00, 0x01, 0xB7};
    std::copy(endCode, endCode + 4, written.begin() + static_cast<long>(at));

    std::vector<uint8_t> padded = es;
    padded.resize(es.size() + 3000, 0);
    padded.insert(padded.end(), endCode, endCode + 4);

    // A note appended to the file, or padding: no start code follows.
    const std::string note = "encoded by the lab\n";
    std::vector<uint8_t> noted = es;
    noted.insert(noted.end(), note.begin(), note.end());
    std::vector<uint8_t> ffPadded = es;
    ffPadded.resize(es.size() + 4, 0xFF);

    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        int frames;
        size_t notDecoded;  // 0: nothing said
    };
    const Case cases[] = {
        {"two elementary streams joined", "joined.m1v", Joined(es, es), 12, es.size()},
        {"two program streams joined", "joined.mpg", Joined(ps, ps), 12, es.size()},
        {"an end code in slice data", "written.m1v", written, 5, es.size() - at - 4},
        {"zero bytes and an end code after the end code", "padded.m1v", padded, 12, 0},
        {"a note after the end code", "noted.m1v", noted, 12, 0},
        {"FF bytes after the end code", "ff.m1v", ffPadded, 12, 0},
        {"a note, then a stream", "noted-joined.m1v", Joined(noted, es), 12, note.size() + es.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.file);
        ostrel::test::WriteBytes(path, c.bytes);
        const std::string line =
            c.notDecoded ? "Stream end               : the stream goes on after its sequence end code; " +
                               std::to_string(c.notDecoded) + " bytes not decoded"
                         : "";

        const HeadlessRun h = RunHeadless(dir, path);
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.out.rfind(FramesLine(c.frames), 0), 0u) << h.out;
        if (c.notDecoded) {
            EXPECT_TRUE(EndsWith(h.err, ErrorLine(line))) << h.err;
        } else {
            EXPECT_EQ(h.err, "");
        }

        ostrel::platform::MessageRecorder messages;
        CDib image;
        image.path = path;
        const auto run = MpgdecApply(image, {}, {});
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(run.figures.frames, c.frames);
        const std::string report = run.report.value_or("");
        if (c.notDecoded) {
            EXPECT_TRUE(EndsWith(report, "\r\n" + line + "\r\n")) << report;
        } else {
            EXPECT_EQ(report.find("Stream e"), std::string::npos) << report;  // errors, end
        }
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
}

TEST(MpegUndecoded, PicturesBeforeTheFirstSequenceHeaderAreSaid) {
    OSTREL_NEEDS_TOOL(FfmpegAvailable(), "ffmpeg and ffprobe");
    // Decoding begins at the first sequence header; the pictures before it
    // are passed over, and the bytes they took are said.
    ostrel::test::TempDir dir;
    const std::vector<uint8_t> es = ostrel::test::ReadBytes(TwoGops(dir));
    const std::vector<size_t> sequences = Codes(es, 0xB3);
    const std::vector<size_t> groups = Codes(es, 0xB8);
    ASSERT_GE(sequences.size(), 2u);
    ASSERT_GE(groups.size(), 2u);
    ASSERT_LT(groups[0], sequences[1]);
    auto from = [](const std::vector<uint8_t>& b, size_t at) {
        return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.end());
    };
    // What decoding from the second sequence header gives.
    const std::string fromSecond = dir.File("second.m2v");
    ostrel::test::WriteBytes(fromSecond, from(es, sequences[1]));
    const HeadlessRun reference = RunHeadless(dir, fromSecond);
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.out.rfind(FramesLine(14), 0), 0u) << reference.out;

    // A program stream of packets of 2000 bytes of video, its first pack
    // (and the one video packet in it) lost.
    constexpr size_t kPacket = 2000;
    ASSERT_GT(sequences[1], kPacket);
    const std::vector<uint8_t> program = ostrel::test::mpegdec::WrapSystem(es, true, static_cast<int>(kPacket));
    const std::vector<size_t> packs = Codes(program, 0xBA);
    ASSERT_GE(packs.size(), 2u);

    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        size_t notDecoded;
    };
    const Case cases[] = {
        {"cut at its first GOP header", "cut.m2v", from(es, groups[0]), sequences[1] - groups[0]},
        {"first video packet lost", "lost.mpg", from(program, packs[1]), sequences[1] - kPacket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.file);
        ostrel::test::WriteBytes(path, c.bytes);
        const std::string line = "Stream start             : " + std::to_string(c.notDecoded) +
                                 " bytes before the first sequence header not decoded";

        const HeadlessRun h = RunHeadless(dir, path);
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_EQ(h.out, reference.out);
        EXPECT_TRUE(h.frames == reference.frames) << "decoding did not begin at the first sequence header";
        EXPECT_EQ(h.err.rfind(ErrorLine(line), 0), 0u) << h.err;

        // Every pass says it (the report tells the last one).
        ostrel::platform::MessageRecorder messages;
        CDib image;
        image.path = path;
        MpgdecOptions options;
        options.loops = 2;
        const auto run = MpgdecApply(image, options, {});
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(run.figures.frames, 14);
        const std::string report = run.report.value_or("");
        EXPECT_NE(report.find("\r\n" + line + "\r\n"), std::string::npos) << report;
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
}
