// Raw YUV/Y sequences: header files, picture reading, 4:2:2 filtering, the
// YUV-to-RGB rule, the writer and the first picture of a sequence document.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "imaging/YUVWriter.h"
#include "platform/MessageRecorder.h"
#include "platform/ReplacingFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::platform::MessageRecorder;
using ostrel::test::ReadBytes;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;
using ostrel::test::YuvHeaderText;

namespace {

// Sample patterns that differ from picture to picture and from plane to plane.
uint8_t LumaAt(int picture, int r, int c) { return static_cast<uint8_t>(r * 7 + c * 3 + picture * 11); }
// The sums wrap at 256. One step in column, row or picture changes the value by a different amount
// in each plane, so a read that is off by a row, a column or a picture does not match: U at the
// top left is 63 in picture 1 and 76 in picture 2.
uint8_t UAt(int picture, int r, int c) { return static_cast<uint8_t>(r * 5 + c + picture * 13 + 50); }
uint8_t VAt(int picture, int r, int c) { return static_cast<uint8_t>(r + c * 9 + picture * 17 + 90); }

// One 4:2:0 picture as stored in a sequence file.
std::vector<uint8_t> Picture420(int picture, int rows, int cols) {
    // Planes follow each other without gaps, Y, then U, then V, and chroma has half the rows and
    // half the columns. A 34 x 40 picture takes 1360 + 340 + 340 = 2040 bytes.
    std::vector<uint8_t> bytes;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) bytes.push_back(LumaAt(picture, r, c));
    for (auto at : {UAt, VAt})
        for (int r = 0; r < rows / 2; ++r)
            for (int c = 0; c < cols / 2; ++c) bytes.push_back(at(picture, r, c));
    return bytes;
}

// The reader's 4:2:0 planes hold picture `picture` of Picture420, cut to the
// display size.
void ExpectPlanesHold(const uint8_t* y, const uint8_t* u, const uint8_t* v, int picture, int width, int height) {
    // The cut takes columns from the right and rows from the bottom, so the coordinates of the
    // pattern need no shift. The planes are packed at the display width, not at the width stored
    // in the file.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) ASSERT_EQ(y[r * width + c], LumaAt(picture, r, c)) << r << "," << c;
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            // The product is taken before the halving; width is a multiple of 16 here, so r *
            // width / 2 is exactly r rows of width / 2 samples.
            ASSERT_EQ(u[r * width / 2 + c], UAt(picture, r, c)) << r << "," << c;
            ASSERT_EQ(v[r * width / 2 + c], VAt(picture, r, c)) << r << "," << c;
        }
}

// A 4:2:0 sequence of `frames` pictures followed by `extra` bytes of 0xEE each.
void WriteSequence420(const std::string& path, int rows, int cols, int frames, int extra) {
    // Pictures are numbered from 1, as the reader numbers them, so the same n serves for the
    // pattern and for the request. The filler also follows the last picture.
    std::vector<uint8_t> bytes;
    for (int n = 1; n <= frames; ++n) {
        auto picture = Picture420(n, rows, cols);
        bytes.insert(bytes.end(), picture.begin(), picture.end());
        bytes.insert(bytes.end(), static_cast<size_t>(extra), 0xEE);
    }
    WriteBytes(path, bytes);
}

// The numbers default to 0 so that a refused case can end after its message; they are compared for
// accepted headers alone.
struct HeaderCase {
    const char* what;
    std::string text;
    const char* message;  // "" when the header is accepted
    int rows = 0, cols = 0, progressive = 0, chroma = 0, frames = 0, extra = 0, width = 0, height = 0;
};

TEST(YuvHeader, ValuesAndRefusals) {
    // Several cases fix the order or the limits of the checks. "288, -352" is both negative and
    // incomplete and must be called negative. Twenty digits of rows must end up out of range, not
    // wrapped to a plausible size. In the CRLF case the line after the sixth value is ignored, and
    // 100 x 180 is cut to 96 x 176.
    const HeaderCase cases[] = {
        {"comments, no sixth line", "/* a\n/* b\n288\n352\n1\n2\n10\n", "", 288, 352, 1, 2, 10, 0, 352, 288},
        {"CRLF, empty lines, text after values, extra bytes",
         "/* c\r\n\r\n\r\n  100  rows\r\n180 cols\r\n\r\n0\r\n1\r\n3\r\n64\r\n7\r\n", "", 100, 180, 0, 1, 3, 64, 176,
         96},
        {"smallest and largest sizes", YuvHeaderText(16, 16384, 1, 0, 1), "", 16, 16384, 1, 0, 1, 0, 16384, 16},
        {"four values", "/* x\n288\n352\n1\n2\n", "Header file is not complete"},
        {"negative rows", YuvHeaderText(-288, 352, 1, 2, 10), "Image dimensions are negative in header file"},
        {"negative cols, incomplete", "288\n-352\n", "Image dimensions are negative in header file"},
        {"rows below 16", YuvHeaderText(8, 352, 1, 2, 10),
         "Image dimensions in header file must be between 16 and 16384"},
        {"cols above 16384", YuvHeaderText(288, 16385, 1, 2, 10),
         "Image dimensions in header file must be between 16 and 16384"},
        {"a value line without a number uses up cols", "288\nabc\n352\n1\n2\n10\n",
         "Image dimensions in header file must be between 16 and 16384"},
        {"huge rows", "99999999999999999999\n352\n1\n2\n10\n",
         "Image dimensions in header file must be between 16 and 16384"},
        {"no pictures", YuvHeaderText(288, 352, 1, 2, 0), "Number of pictures in header file must be at least 1"},
        {"chroma format 4", YuvHeaderText(288, 352, 1, 4, 10), "Illegal chroma format in header file"},
        {"chroma format -1", YuvHeaderText(288, 352, 1, -1, 10), "Illegal chroma format in header file"},
        {"negative extra", YuvHeaderText(288, 352, 1, 2, 10, -1) + "-1\n",
         "Number of extra bytes per picture is negative in header file"},
    };
    TempDir dir;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        WriteText(dir.File("seq.hdr"), k.text);
        // A new recorder for each case keeps the messages of earlier cases out of the comparison.
        MessageRecorder messages;
        CYUVReader reader;
        const int result = reader.ReadYUVHeader(dir.File("seq.yuv"));
        // An empty message marks an accepted header. For a refusal the whole list of texts is
        // compared, so a second message would fail the case too.
        if (*k.message) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{k.message});
            // A refused header leaves the reader as it was.
            EXPECT_EQ(reader.rows, 0);
            EXPECT_EQ(reader.cols, 0);
            EXPECT_EQ(reader.frames, 0);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        EXPECT_EQ(reader.rows, k.rows);
        EXPECT_EQ(reader.cols, k.cols);
        EXPECT_EQ(reader.progressive, k.progressive);
        EXPECT_EQ(reader.chromaFormat, k.chroma);
        EXPECT_EQ(reader.frames, k.frames);
        EXPECT_EQ(reader.extra, k.extra);
        EXPECT_EQ(reader.width, k.width);
        EXPECT_EQ(reader.height, k.height);
        // This also holds for the case with chroma format 0: a luminance-only sequence keeps the
        // colour flag and is converted with its neutral chroma.
        EXPECT_EQ(reader.colour, 1);
    }
}

TEST(YuvHeader, FoundBesideTheSequenceWhateverTheCase) {
    // The folder's own ".y" or ".yuv" must survive, and "my.year.y" must lose its last ".y" rather
    // than be cut at ".year", which would give "my.hdr". In "clip.yuv.part" everything from ".yuv"
    // on goes.
    struct Case {
        const char* sequence;
        const char* header;
    } cases[] = {
        {"Foo.YUV", "Foo.hdr"},
        {"Clip.Y", "Clip.hdr"},
        {"dir.y/clip.yuv", "dir.y/clip.hdr"},
        {"dir.yuv/Noext", "dir.yuv/Noext.hdr"},
        {"my.year.y", "my.year.hdr"},
        {"clip.yuv.part", "clip.hdr"},
    };
    TempDir dir;
    std::filesystem::create_directories(dir.File("dir.y"));
    std::filesystem::create_directories(dir.File("dir.yuv"));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sequence);
        // The header is the one file written; no sequence exists here, so ReadYUVHeader has to
        // work without opening it.
        WriteText(dir.File(k.header), YuvHeaderText(32, 48, 1, 2, 3));
        const std::string path = dir.File(k.sequence);
        // The copy shows that working out the header's name leaves the caller's string alone.
        const std::string before = path;
        MessageRecorder messages;
        CYUVReader reader;
        EXPECT_EQ(reader.ReadYUVHeader(path), 0) << messages.Last();
        EXPECT_EQ(reader.cols, 48);
        EXPECT_EQ(path, before);
        // Removed so that a later case which looks for the wrong name cannot find this header and
        // pass.
        std::filesystem::remove(dir.File(k.header));
    }
    MessageRecorder messages;
    CYUVReader reader;
    EXPECT_EQ(reader.ReadYUVHeader(dir.File("missing.yuv")), 1);
    EXPECT_EQ(messages.Last(), "Header file for image sequence cannot be opened");
}

// A read of the header that fails refuses it with the file and the reason,
// never as a header that ends early: not when the sixth value lies in the
// block that fails (it would be taken for absent, and the pictures read
// misaligned), nor when the first read fails, nor for a folder. An
// interrupted read is tried again.
TEST(YuvHeader, AReadThatFailsRefusesTheHeaderWithTheFileAndTheReason) {
    // The test runs twice over: the parent starts this same test again under strace, and the child
    // enters here, reads the header once, prints what happened and returns. The child's own
    // assertions would not reach the parent, so everything is passed on in the printed line.
    if (const char* sequence = ostrel::test::InTracedChild()) {
        MessageRecorder messages;
        CYUVReader reader;
        const int result = reader.ReadYUVHeader(sequence);
        // The parent searches for this text, so its wording and spacing must agree with the
        // strings in "failed" and in the cases below.
        std::printf("result: %d extra: %d message: %s\n", result, reader.extra,
                    messages.Empty() ? "" : messages.Last().c_str());
        return;
    }
    TempDir dir;
    const std::string sequence = dir.File("seq.yuv"), header = dir.File("seq.hdr");
    WriteText(header, ostrel::test::YuvHeaderWithSixthInSecondBlock(dir.Path(), 32, 32, 1, 2, 3, 100));
    {
        // Read without faults first: the value 100 must be found in the second block, or the
        // injected failures below would prove nothing.
        CYUVReader whole;
        ASSERT_EQ(whole.ReadYUVHeader(sequence), 0);
        ASSERT_EQ(whole.extra, 100);
    }
    {
        // A folder can be opened for reading, and the error comes with the first read. This gives
        // a real read failure without strace.
        MessageRecorder messages;
        CYUVReader folder;
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.hdr")));
        EXPECT_EQ(folder.ReadYUVHeader(dir.File("folder.yuv")), 1);
        EXPECT_EQ(messages.Last(), "Header file " + dir.File("folder.hdr") + " cannot be read: Is a directory");
    }
    // Asked for this late so that the two checks above also run where tracing is not possible.
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const std::string failed = "result: 1 extra: 0 message: Header file " + header + " cannot be read: Input/output error\n";
    // strace counts the reads of the header: "when=2" fails the second, "when=1" the first, and
    // "when=1+2" the first, third, fifth and so on. With the last, each interrupted read is
    // followed by one that goes through, so a reader that tries again still finds all six values.
    const struct {
        const char* inject;
        std::string said;
    } cases[] = {
        {"error=EIO:when=2", failed},
        {"error=EIO:when=1", failed},
        {"error=EINTR:when=1+2", "result: 0 extra: 100 message: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        const auto run = ostrel::test::RunThisTestTraced(sequence, header, "read", c.inject);
        // Without this, a run in which no fault was injected could be mistaken for a reader that
        // copes with it.
        EXPECT_TRUE(run.injected) << run.result.output;
        EXPECT_NE(run.result.output.find(c.said), std::string::npos) << run.result.output;
    }
}

// Picture n of a sequence with extra bytes after every picture; numbers
// outside the sequence are clamped after a message, through either entry.
TEST(YuvReader, PictureNumbersAreClamped) {
    // "read" is the picture whose pattern must arrive: the requested one inside 1 to 10, otherwise
    // the nearer end.
    struct Case {
        int requested, read;
        const char* message;
    } cases[] = {
        {1, 1, ""},
        {10, 10, ""},
        {4, 4, ""},
        {0, 1, "Cannot read picture 0.\nReading picture 1 in sequence instead."},
        {-3, 1, "Cannot read picture -3.\nReading picture 1 in sequence instead."},
        {11, 10, "Cannot read picture 11. Reading last picture\n in sequence instead (number 10)."},
    };
    TempDir dir;
    const std::string path = dir.File("clip.yuv");
    // 34 x 40 is cut to 32 x 32, so both directions are cut while the filler is skipped. One
    // picture takes 2040 + 100 bytes, which puts picture 10 at byte 9 * 2140 = 19260.
    WriteText(dir.File("clip.hdr"), YuvHeaderText(34, 40, 1, 2, 10, 100));
    WriteSequence420(path, 34, 40, 10, 100);
    // The first pass reads into the planes the reader owns, the second into three blocks handed
    // over by the caller. Numbers must be clamped alike in both.
    for (bool ownPlanes : {true, false}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << "picture " << k.requested << (ownPlanes ? " own" : " caller's"));
            MessageRecorder messages;
            CYUVReader reader;  // fresh: the first read reads the header too
            // The blocks have room for the full stored size, yet the result is packed at the cut
            // width of 32, which is how ExpectPlanesHold indexes it.
            std::vector<uint8_t> y(34 * 40), u(34 * 40 / 4), v(34 * 40 / 4);
            uint8_t* frame[3] = {y.data(), u.data(), v.data()};
            int result;
            if (ownPlanes) {
                ASSERT_EQ(reader.ReadYUVHeader(path), 0);
                ASSERT_TRUE(reader.AllocateYuvFrame());
                result = reader.ReadPicture(path, k.requested);
            } else {
                result = reader.ReadYUV(path, k.requested, frame);
            }
            ASSERT_EQ(result, 0) << messages.Last();
            EXPECT_EQ(messages.Last(), k.message);
            EXPECT_EQ(messages.Count(), *k.message ? 1u : 0u);
            ASSERT_EQ(reader.width, 32);
            ASSERT_EQ(reader.height, 32);
            if (ownPlanes) ExpectPlanesHold(reader.Y, reader.U, reader.V, k.read, 32, 32);
            else ExpectPlanesHold(y.data(), u.data(), v.data(), k.read, 32, 32);
        }
    }
}

// No file is needed, since the offsets follow from the fields alone. One 4:2:0 picture of 176 x
// 144 takes 25344 * 3 / 2 + 100 = 38116 bytes, and picture 3 starts after two of them, at 76232.
// Both 4:2:2 layouts take two bytes per pixel, 50688.
TEST(YuvReader, PictureOffsetsFollowTheChromaFormat) {
    CYUVReader reader;
    reader.rows = 144;
    reader.cols = 176;
    reader.extra = 100;
    reader.chromaFormat = YUV_CHROMA_420_PLANAR;
    EXPECT_EQ(reader.PictureOffset(3), 76232);
    reader.extra = 0;
    reader.chromaFormat = YUV_CHROMA_Y_ONLY;
    EXPECT_EQ(reader.PictureStride(), 25344);
    reader.chromaFormat = YUV_CHROMA_422_PLANAR;
    EXPECT_EQ(reader.PictureStride(), 50688);
    reader.chromaFormat = YUV_CHROMA_422_PACKED;
    EXPECT_EQ(reader.PictureStride(), 50688);
}

TEST(YuvReader, LuminanceOnlyGivesNeutralChromaAndCutRows) {
    TempDir dir;
    const std::string path = dir.File("grey.y");
    // Chroma format 0: a picture is 20 * 40 = 800 bytes of luma, so picture 2 starts at byte 800.
    // A stride that allowed for chroma would miss it.
    WriteText(dir.File("grey.hdr"), YuvHeaderText(20, 40, 1, 0, 2));
    std::vector<uint8_t> bytes;
    for (int n = 1; n <= 2; ++n)
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 40; ++c) bytes.push_back(LumaAt(n, r, c));
    WriteBytes(path, bytes);
    MessageRecorder messages;
    CYUVReader reader;
    ASSERT_EQ(reader.ReadPicture(path, 2), 0) << messages.Last();
    ASSERT_EQ(reader.width, 32);
    ASSERT_EQ(reader.height, 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 32; ++c) ASSERT_EQ(reader.Y[r * 32 + c], LumaAt(2, r, c));
    // The file holds no chroma, so the reader has to fill the 16 x 8 samples of both planes
    // itself; 128 is the value that adds no colour in the conversion.
    for (int i = 0; i < 16 * 8; ++i) {
        ASSERT_EQ(reader.U[i], 128);
        ASSERT_EQ(reader.V[i], 128);
    }
}

TEST(YuvReader, FullReadKeepsEveryColumnAndRow) {
    TempDir dir;
    const std::string path = dir.File("odd.yuv");
    // 36 x 18 would be cut to 32 x 16 by the other reads; ReadFullYUV must hand over the four
    // extra columns and the two extra rows as well.
    WriteText(dir.File("odd.hdr"), YuvHeaderText(18, 36, 1, 2, 2));
    std::vector<uint8_t> bytes;
    for (int n = 1; n <= 2; ++n) {
        for (int r = 0; r < 18; ++r)
            for (int c = 0; c < 36; ++c) bytes.push_back(LumaAt(n, r, c));
        // The two chroma planes are 100 apart, so swapped planes show, and the period of 97 does
        // not fit the row length of 18, so a shift by whole rows shows too.
        for (int plane = 0; plane < 2; ++plane)
            for (int i = 0; i < 9 * 18; ++i) bytes.push_back(static_cast<uint8_t>(plane * 100 + i % 97 + n));
    }
    WriteBytes(path, bytes);
    MessageRecorder messages;
    CYUVReader reader;
    std::vector<uint8_t> y(36 * 18), u(18 * 9), v(18 * 9);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    ASSERT_EQ(reader.ReadFullYUV(path, 2, planes), 0) << messages.Last();
    // Size of one stored picture, 648 + 2 * 162 = 972 bytes, and therefore the start of picture 2.
    const size_t second = 36 * 18 + 2 * 18 * 9;
    EXPECT_TRUE(std::equal(y.begin(), y.end(), bytes.begin() + second));
    EXPECT_TRUE(std::equal(u.begin(), u.end(), bytes.begin() + second + 36 * 18));
    EXPECT_TRUE(std::equal(v.begin(), v.end(), bytes.begin() + second + 36 * 18 + 18 * 9));
    EXPECT_TRUE(messages.Empty());
}

TEST(YuvReader, FailedReadsAreReported) {
    TempDir dir;
    const std::string path = dir.File("short.yuv");
    // The header promises three pictures of 1536 bytes. The file ends at 3072 + 1000, inside the
    // luma of the third, so picture 2 can be read and picture 3 cannot.
    WriteText(dir.File("short.hdr"), YuvHeaderText(32, 32, 1, 2, 3));
    WriteSequence420(path, 32, 32, 2, 0);
    auto bytes = ReadBytes(path);
    auto third = Picture420(3, 32, 32);
    bytes.insert(bytes.end(), third.begin(), third.begin() + 1000);  // the file ends inside picture 3
    WriteBytes(path, bytes);

    MessageRecorder messages;
    CYUVReader reader;
    ASSERT_EQ(reader.ReadPicture(path, 2), 0);
    EXPECT_EQ(reader.ReadPicture(path, 3), 1);
    EXPECT_EQ(messages.Last(), "Cannot read picture 3: file " + path + " ends before the picture does");

    // Unclamped reads and the caller's planes are checked too.
    EXPECT_EQ(reader.ReadPicYUV(path, 4), 1);
    EXPECT_EQ(messages.Last(), "Cannot read picture 4 of " + path + ": the sequence has 3 pictures");
    // One missing plane out of three must be enough for a refusal before anything is written.
    uint8_t* frame[3] = {reader.Y, nullptr, reader.V};
    EXPECT_EQ(reader.ReadYUV(path, 1, frame), 1);
    EXPECT_EQ(messages.Last(), "ReadYUV-error, memory blocks named frame[] not allocated");

    // The header stays in place, so the complaint has to be about the sequence file itself.
    std::filesystem::remove(path);
    EXPECT_EQ(reader.ReadPicture(path, 1), 1);
    EXPECT_EQ(messages.Last(), "Cannot open file " + path);

    // A read that fails is named, not taken for a file that ends early: a
    // folder opens for reading, and reading it fails.
    const std::string folder = dir.File("folder.yuv");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteText(dir.File("folder.hdr"), YuvHeaderText(32, 32, 1, 2, 3));
    CYUVReader unreadable;
    ASSERT_EQ(unreadable.ReadYUVHeader(folder), 0);
    // ReadPicYUV is called directly here, so the header is read and the planes are allocated
    // beforehand.
    ASSERT_TRUE(unreadable.AllocateYuvFrame());
    EXPECT_EQ(unreadable.ReadPicYUV(folder, 1), 1);
    EXPECT_EQ(messages.Last(), "Cannot read picture 1 of " + folder + ": Is a directory");

    CYUVReader noHeader;
    EXPECT_EQ(noHeader.ReadPicture(dir.File("none.yuv"), 1), 1);
    // The recorder has gathered messages since the start of this test, hence the look at the last
    // entry instead of the whole list.
    EXPECT_EQ(messages.Texts().back(), "Problem with header file of " + dir.File("none.yuv"));
}

TEST(YuvReader, ReadPlanesGrowWithALargerHeader) {
    TempDir dir;
    WriteText(dir.File("small.hdr"), YuvHeaderText(16, 16, 1, 2, 1));
    WriteSequence420(dir.File("small.yuv"), 16, 16, 1, 0);
    WriteText(dir.File("large.hdr"), YuvHeaderText(48, 64, 1, 2, 1));
    WriteSequence420(dir.File("large.yuv"), 48, 64, 1, 0);
    MessageRecorder messages;
    CYUVReader reader;
    // The planes are first made for 16 x 16, 256 luma samples, while the second header needs 64 *
    // 48 = 3072. AllocateYuvFrame is not called again, so the reader must enlarge them itself;
    // otherwise the second read would run past their end.
    ASSERT_EQ(reader.ReadYUVHeader(dir.File("small.yuv")), 0);
    ASSERT_TRUE(reader.AllocateYuvFrame());
    ASSERT_EQ(reader.ReadPicture(dir.File("small.yuv"), 1), 0);
    ASSERT_EQ(reader.ReadYUVHeader(dir.File("large.yuv")), 0);
    ASSERT_EQ(reader.ReadPicture(dir.File("large.yuv"), 1), 0);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    ExpectPlanesHold(reader.Y, reader.U, reader.V, 1, 64, 48);
}

// The same 4:2:2 picture stored planar (format 1) and packed U, Y, V, Y
// (format 3) reads into the same 4:2:0 planes with either filter.
TEST(YuvReader, PackedAndPlanar422ReadAlike) {
    const int rows = 16, cols = 16;
    std::vector<uint8_t> planar, packed;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) planar.push_back(LumaAt(1, r, c));
    // Chroma in 4:2:2 has all the rows and half the columns. The factors 9 and 31 make
    // neighbouring samples differ strongly, so a filter that took a wrong row would change the
    // result.
    for (auto at : {UAt, VAt})
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols / 2; ++c) planar.push_back(at(1, r * 9, c * 31));
    // Each group of four bytes covers two pixels, which share one U and one V. Both layouts come
    // to 512 bytes, 16 * 16 * 2.
    for (int r = 0; r < rows; ++r)
        for (int g = 0; g < cols / 2; ++g) {
            packed.push_back(UAt(1, r * 9, g * 31));
            packed.push_back(LumaAt(1, r, 2 * g));
            packed.push_back(VAt(1, r * 9, g * 31));
            packed.push_back(LumaAt(1, r, 2 * g + 1));
        }
    TempDir dir;
    WriteBytes(dir.File("planar.yuv"), planar);
    WriteBytes(dir.File("packed.yuv"), packed);
    for (int progressive : {0, 1}) {
        SCOPED_TRACE(progressive);
        WriteText(dir.File("planar.hdr"), YuvHeaderText(rows, cols, progressive, 1, 1));
        WriteText(dir.File("packed.hdr"), YuvHeaderText(rows, cols, progressive, 3, 1));
        MessageRecorder messages;
        CYUVReader a, b;
        ASSERT_EQ(a.ReadPicture(dir.File("planar.yuv"), 1), 0) << messages.Last();
        ASSERT_EQ(b.ReadPicture(dir.File("packed.yuv"), 1), 0) << messages.Last();
        EXPECT_EQ(std::vector<uint8_t>(a.Y, a.Y + rows * cols), std::vector<uint8_t>(b.Y, b.Y + rows * cols));
        // The filtered chroma planes are 8 x 8. This test shows that the layouts agree with each
        // other; the filter's own numbers are checked in ImpulsesStepsAndConstants.
        EXPECT_EQ(std::vector<uint8_t>(a.U, a.U + 64), std::vector<uint8_t>(b.U, b.U + 64));
        EXPECT_EQ(std::vector<uint8_t>(a.V, a.V + 64), std::vector<uint8_t>(b.V, b.V + 64));
        // Luma passes through unfiltered, so it must equal the pattern exactly with either flag.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) ASSERT_EQ(a.Y[r * cols + c], LumaAt(1, r, c));
    }
}

// Filter outputs of one chroma column of 32 rows (16 outputs), worked out
// independently: impulses of 200 on a ground of 100 show every tap and the
// edge rules; a step of 255 over 0 overshoots both ends and must clamp.
TEST(YuvChromaFilter, ImpulsesStepsAndConstants) {
    // A single raised row brings out the weights it is given. Progressive, row 0: six of the
    // twelve taps for output 0 fall on row 0 or above and add up to 256 of 512, which gives 100 +
    // 100 * 256 / 512 = 150. In the interlaced cases a raised even row changes even outputs alone,
    // and an odd row odd ones.
    auto impulse = [](int row) {
        std::vector<int> x(32, 100);
        x[row] = 200;
        return x;
    };
    // The edge lies between rows 15 and 16. The negative weights push results beyond 0 and 255
    // near it, where a missing clamp would wrap around in a byte.
    std::vector<int> step(32, 0);
    std::fill(step.begin(), step.begin() + 16, 255);
    struct Case {
        const char* what;
        bool progressive;
        std::vector<int> column, expected;
    } cases[] = {
        {"impulse at 0", true, impulse(0), {150, 92, 103, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"impulse at 5", true, impulse(5), {102, 93, 145, 114, 96, 101, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"impulse at 31", true, impulse(31), {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 103, 92, 150}},
        {"step", true, step, {255, 255, 255, 255, 255, 253, 255, 241, 14, 0, 2, 0, 0, 0, 0, 0}},
        {"impulse at 0", false, impulse(0), {163, 100, 93, 100, 103, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"impulse at 1", false, impulse(1), {100, 138, 100, 93, 100, 103, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"impulse at 4", false, impulse(4), {107, 100, 147, 100, 96, 100, 101, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"impulse at 5", false, impulse(5), {100, 122, 100, 138, 100, 93, 100, 102, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"impulse at 31", false, impulse(31), {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 103, 100, 93, 100, 163}},
        {"step", false, step, {255, 255, 254, 251, 254, 255, 255, 216, 39, 0, 0, 1, 4, 1, 0, 0}},
    };
    // Chroma has half the width, so a width of 6 gives three columns; an odd count also shows
    // whether the code relies on even ones.
    const int width = 6, height = 32, cw = width / 2;  // three identical columns
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.what << (k.progressive ? " progressive" : " interlaced"));
        // 0xAB is 171, a value that no case expects, so an output left unwritten is noticed.
        std::vector<uint8_t> in(height * cw), out(height / 2 * cw, 0xAB);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < cw; ++c) in[r * cw + c] = static_cast<uint8_t>(k.column[r]);
        YuvChroma422To420(in.data(), out.data(), width, height, k.progressive);
        for (int c = 0; c < cw; ++c) {
            std::vector<int> column;
            for (int r = 0; r < height / 2; ++r) column.push_back(out[r * cw + c]);
            EXPECT_EQ(column, k.expected);
        }
    }
    // A flat area must keep its value exactly, at both ends of the range as well. That needs
    // weights that add up to the divisor and a rounding that stays below one step: 255 * 512 +
    // 256, shifted by 9, is still 255.
    for (bool progressive : {true, false})
        for (int value : {0, 1, 127, 254, 255}) {
            std::vector<uint8_t> in(height * cw, static_cast<uint8_t>(value)), out(height / 2 * cw);
            YuvChroma422To420(in.data(), out.data(), width, height, progressive);
            EXPECT_EQ(out, std::vector<uint8_t>(out.size(), static_cast<uint8_t>(value)))
                << value << (progressive ? " progressive" : " interlaced");
        }
}

// A 16 x 16 picture of one colour through ConvertYUVFrameDib.
std::vector<uint8_t> ConvertUniform(int y, int u, int v, int colour = 1) {
    // The fields are set by hand in place of a header. They come before AllocateYuvFrame, which
    // takes no arguments and must get the size of the planes from them.
    CYUVReader reader;
    reader.rows = reader.cols = reader.width = reader.height = 16;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(reader.AllocateYuvFrame());
    std::fill(reader.Y, reader.Y + 256, static_cast<uint8_t>(y));
    std::fill(reader.U, reader.U + 64, static_cast<uint8_t>(u));
    std::fill(reader.V, reader.V + 64, static_cast<uint8_t>(v));
    reader.colour = colour;
    // Sixteen rows of 16 * 3 = 48 bytes. 48 is a multiple of 4, so the rows have no padding and
    // the whole buffer is pixels.
    std::vector<uint8_t> bits(16 * 48, 0);
    reader.m_pData = bits.data();
    reader.ConvertYUVFrameDib();
    return bits;
}

// The third row, traced: U 90 and V 150 are -38 and 22 around 128. Blue is 120 + (-16834 >> 8) =
// 120 - 66 = 54, green 120 - (648 >> 8) = 118 and red 120 + (7722 >> 8) = 150. Division that
// rounds toward zero would give 55 for blue.
TEST(YuvToRgb, PairsWorkedByHand) {
    struct Case {
        int y, u, v, blue, green, red;
    } cases[] = {
        {128, 128, 128, 128, 128, 128},
        {100, 228, 128, 255, 67, 100},  // blue 273 clamps
        {120, 90, 150, 54, 118, 150},   // negative products shift toward minus infinity
        {50, 128, 0, 50, 139, 0},
        {0, 0, 255, 0, 0, 174},
        {255, 255, 255, 255, 125, 255},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "YUV " << k.y << " " << k.u << " " << k.v);
        const auto bits = ConvertUniform(k.y, k.u, k.v);
        // Pixels are stored blue, green, red. Every pixel is compared, so a conversion that misses
        // part of the picture fails too.
        for (size_t i = 0; i < bits.size(); i += 3) {
            ASSERT_EQ(bits[i], k.blue);
            ASSERT_EQ(bits[i + 1], k.green);
            ASSERT_EQ(bits[i + 2], k.red);
        }
    }
    // A colour flag other than 1 gives grey, whatever the chroma.
    const auto grey = ConvertUniform(90, 20, 240, 0);
    EXPECT_EQ(grey, std::vector<uint8_t>(grey.size(), 90));
}

TEST(YuvToRgb, TopLineLastAndChromaShared) {
    MessageRecorder messages;
    CYUVReader reader;
    reader.rows = reader.cols = reader.width = reader.height = 16;
    ASSERT_TRUE(reader.AllocateYuvFrame());
    std::fill(reader.Y, reader.Y + 256, 128);
    std::fill(reader.U, reader.U + 64, 128);
    std::fill(reader.V, reader.V + 64, 128);
    reader.colour = 1;
    reader.Y[0] = 10;   // top-left pixel
    reader.V[0] = 228;  // red boost for the top-left 2 x 2 block
    std::vector<uint8_t> bits(16 * 48, 0);
    // Called on purpose before m_pData is set: the reader must report it instead of writing.
    reader.ConvertYUVFrameDib();
    EXPECT_EQ(messages.Last(),
              "ConvertYUVFrameDib - Programming Error\nPointer m_pData MUST be set by calling routine\nChange your "
              "C-code");
    reader.m_pData = bits.data();
    reader.ConvertYUVFrameDib();
    auto pixel = [&](int rowFromTop, int c) {
        const uint8_t* p = bits.data() + (15 - rowFromTop) * 48 + 3 * c;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // V 228 is 100 above neutral and adds 35100 >> 8 = 137 to red and takes 17800 >> 8 = 69 from
    // green. Luma 10 gives red 147 and green clamped to 0; luma 128 gives green 59 and red 265,
    // clamped to 255. The pixels just right of and below the 2 x 2 block must stay grey.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{10, 0, 147}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{128, 59, 255}));
    EXPECT_EQ(pixel(1, 1), (std::vector<int>{128, 59, 255}));
    EXPECT_EQ(pixel(0, 2), (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(pixel(2, 0), (std::vector<int>{128, 128, 128}));
}

// The writer pads rows, cols and the number of frames with 23 blanks after the digits; the two
// flag lines between them are bare.
std::string HeaderValueLine(int v) { return std::to_string(v) + std::string(23, ' '); }

// Splits at line feeds and keeps carriage returns as part of the line. Text that ends in a line
// feed gives one empty string at the end, so nine full lines count as ten.
std::vector<std::string> Lines(const std::string& path) {
    auto bytes = ReadBytes(path);
    std::vector<std::string> lines(1);
    for (uint8_t b : bytes) {
        if (b == '\n') lines.emplace_back();
        else lines.back() += static_cast<char>(b);
    }
    return lines;
}

TEST(YuvWriter, TwentyFivePicturesReadBack) {
    TempDir dir;
    const std::string path = dir.File("out.yuv");
    const int rows = 144, cols = 176;
    {
        CYUVWriter writer(path);
        for (int n = 1; n <= 25; ++n) {
            auto picture = Picture420(n, rows, cols);
            // Pointers into the one stored picture: U starts after 25344 luma bytes, V a quarter
            // of that further on, at 31680.
            const uint8_t* planes[3] = {picture.data(), picture.data() + rows * cols,
                                        picture.data() + rows * cols * 5 / 4};
            // The result is the number of pictures saved so far, not a status.
            ASSERT_EQ(writer.SaveYUVFrame(rows, cols, planes), n);
        }
        EXPECT_TRUE(writer.Close());
        // The null planes are harmless because a closed writer returns its count before it looks
        // at them.
        EXPECT_EQ(writer.SaveYUVFrame(rows, cols, nullptr), 25);  // closed: nothing more
    }
    // 25 pictures of 38016 bytes each, with nothing before, between or after them.
    EXPECT_EQ(std::filesystem::file_size(path), 950400u);
    const auto lines = Lines(dir.File("out.hdr"));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "/* Header generated by Ostrel Mpeg Decoder Module");
    EXPECT_EQ(lines[1].substr(0, 2), "/*");
    EXPECT_EQ(lines[2], "/* Belongs to Raw YUV data file: " + path);
    EXPECT_EQ(lines[3], "/*");
    // The five values in the order the reader expects: rows, cols, progressive, chroma format and
    // number of pictures.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 9),
              (std::vector<std::string>{HeaderValueLine(144), HeaderValueLine(176), "1", "2", HeaderValueLine(25)}));

    MessageRecorder messages;
    CYUVReader reader;
    ASSERT_EQ(reader.ReadYUVHeader(path), 0);
    EXPECT_EQ(reader.rows, 144);
    EXPECT_EQ(reader.cols, 176);
    EXPECT_EQ(reader.progressive, 1);
    EXPECT_EQ(reader.chromaFormat, 2);
    EXPECT_EQ(reader.frames, 25);
    EXPECT_EQ(reader.extra, 0);
    ASSERT_TRUE(reader.AllocateYuvFrame());
    // First, middle and last picture: an error in the stride grows with the number, so the last
    // one shows it best.
    for (int n : {1, 13, 25}) {
        ASSERT_EQ(reader.ReadPicture(path, n), 0);
        ExpectPlanesHold(reader.Y, reader.U, reader.V, n, cols, rows);
    }
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST(YuvWriter, RefusesPicturesOfAnotherSize) {
    // The first saved picture, 16 x 48, fixes the size. Each case then changes one dimension, so
    // the message shows which of the two was checked.
    struct Case {
        int nrow, ncol;
        const char* message;
    } cases[] = {
        {32, 48, "(SaveYUVFrame) Frame dimensions (nrow) have been changed!\r\nFrame not saved"},
        {16, 32, "(SaveYUVFrame) Frame dimensions (ncol) have been changed!\r\nFrame not saved"},
    };
    TempDir dir;
    // Large enough for the refused sizes too, so the test itself stays within its memory whatever
    // the writer does.
    std::vector<uint8_t> plane(64 * 64, 7);
    const uint8_t* planes[3] = {plane.data(), plane.data(), plane.data()};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        MessageRecorder messages;
        const std::string path = dir.File("sized.yuv");
        {
            CYUVWriter writer(path);
            // Selects the other heading in the header file, which is checked below; it is set
            // before the first picture is saved.
            writer.decoder = 1;
            ASSERT_EQ(writer.SaveYUVFrame(16, 48, planes), 1);
            EXPECT_EQ(writer.SaveYUVFrame(k.nrow, k.ncol, planes), 1);
            EXPECT_EQ(messages.Last(), k.message);
            EXPECT_EQ(writer.GetFrames(), 1);
        }
        // The refused picture must leave no bytes behind: the file has exactly one picture of 1152
        // bytes, and the header counts one.
        EXPECT_EQ(std::filesystem::file_size(path), 16u * 48 * 3 / 2);
        const auto lines = Lines(dir.File("sized.hdr"));
        EXPECT_EQ(lines[0], "/* Header generated by Ostrel H.264 Decoder Module");
        EXPECT_EQ(lines[8], HeaderValueLine(1));
    }
}

TEST(YuvWriter, FailedWritesAreReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::vector<uint8_t> plane(32 * 32, 7);
    const uint8_t* planes[3] = {plane.data(), plane.data(), plane.data()};

    // The sequence on a full disk: the failure is reported once, the writer
    // stops, and no header is written for it.
    std::filesystem::create_symlink("/dev/full", dir.File("full.yuv"));
    {
        MessageRecorder messages;
        {
            CYUVWriter writer(dir.File("full.yuv"));
            EXPECT_EQ(writer.SaveYUVFrame(32, 32, planes), 0);
            // The second attempt must return the same count and add no message; the list compared
            // below holds the first failure alone.
            EXPECT_EQ(writer.SaveYUVFrame(32, 32, planes), 0);
            EXPECT_FALSE(writer.IsGood());
            EXPECT_FALSE(writer.Close());  // said once, also by the destructor
        }
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"(SaveYUVFrame) Writing frame 1 to " +
                                                             dir.File("full.yuv") + " failed\r\nSorry, Disk Full"});
        EXPECT_FALSE(std::filesystem::exists(dir.File("full.hdr")));
    }
    // The header on a full disk: the sequence does not go in place without it.
    std::filesystem::create_symlink("/dev/full", dir.File("seq.hdr"));
    {
        MessageRecorder messages;
        {
            CYUVWriter writer(dir.File("seq.yuv"));
            EXPECT_EQ(writer.SaveYUVFrame(32, 32, planes), 1);
            // The picture itself was saved, so the header's failure comes out here. Close keeps
            // returning false, and the second call and the destructor must not report it again.
            EXPECT_FALSE(writer.Close());
            EXPECT_FALSE(writer.Close());
        }
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"(CYUVWriter) Header file " + dir.File("seq.hdr") +
                                                             " could not be written\r\nSorry, Disk Full"});
        EXPECT_FALSE(std::filesystem::exists(dir.File("seq.yuv")));
    }
    // A sequence that cannot be created (no folder; a name that is its own
    // header): reported, nothing written, no header, an old file kept.
    WriteBytes(dir.File("own.hdr"), {'o', 'l', 'd'});
    // For "own.hdr" the name of the header equals that of the sequence, and writing either would
    // destroy the other.
    for (const char* name : {"no/such/folder/x.yuv", "own.hdr"}) {
        SCOPED_TRACE(name);
        MessageRecorder messages;
        const std::string path = dir.File(name);
        {
            CYUVWriter writer(path);
            EXPECT_EQ(writer.SaveYUVFrame(32, 32, planes), 0);
            EXPECT_FALSE(writer.Close());
        }
        EXPECT_EQ(messages.Count(), 1u);
        // rfind with position 0 asks whether the message starts with this text; the reason that
        // follows is left open, as it need not be the same for the two names.
        EXPECT_EQ(messages.Last().rfind("(CYUVWriter) Cannot create sequence file " + path, 0), 0u);
        EXPECT_FALSE(std::filesystem::exists(dir.File("no/such/folder/x.hdr")));
        EXPECT_EQ(ReadBytes(dir.File("own.hdr")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// A sequence and its header take the place of the old ones together, when
// the writer is closed (or destroyed); until then, and after a Discard or a
// failed write, the old ones stay as they were. No temporary is left.
TEST(YuvWriter, TheOldSequenceAndHeaderStayUntilTheNewOnesAreComplete) {
    TempDir dir;
    // 96 bytes are two 4:2:0 pictures of 8 x 4, which fits the old header below. The pair serves
    // for comparing bytes and is not read by CYUVReader.
    const std::vector<uint8_t> oldSequence(96, 0x33);
    const std::vector<uint8_t> oldHeader = {'4', '\n', '8', '\n', '1', '\n', '2', '\n', '2', '\n'};
    std::vector<uint8_t> plane(16 * 16, 7);
    const uint8_t* planes[3] = {plane.data(), plane.data(), plane.data()};
    // kDestroy and kFailedWrite take no step of their own at the end of the block: the destructor
    // has to finish the first and give up the second.
    enum End { kClose, kDestroy, kDiscard, kFailedWrite };
    for (const End end : {kClose, kDestroy, kDiscard, kFailedWrite}) {
        SCOPED_TRACE(end);
        WriteBytes(dir.File("seq.yuv"), oldSequence);
        WriteBytes(dir.File("seq.hdr"), oldHeader);
        MessageRecorder messages;
        {
            CYUVWriter writer(dir.File("seq.yuv"));
            // A real failed write: the process's files may not pass one and
            // a half pictures (EFBIG, the signal ignored).
            rlimit old {};
            getrlimit(RLIMIT_FSIZE, &old);
            // One picture takes 16 * 16 * 3 / 2 = 384 bytes. The first fits under 576, the second
            // would end at 768 and fails part way.
            const rlimit small{576, old.rlim_max};
            // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it
            // leaves the write to fail with EFBIG.
            const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
            if (end == kFailedWrite) setrlimit(RLIMIT_FSIZE, &small);
            EXPECT_EQ(writer.SaveYUVFrame(16, 16, planes), 1);
            EXPECT_EQ(writer.SaveYUVFrame(16, 16, planes), end == kFailedWrite ? 1 : 2);
            // The limit holds for the whole process, so it is lifted before the files are read
            // back and before other code writes anything.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
            EXPECT_EQ(messages.Count(), end == kFailedWrite ? 1u : 0u) << messages.Last();
            // Two pictures have been handed over by now, or one and a failure, and still neither
            // old file may have changed.
            EXPECT_EQ(ReadBytes(dir.File("seq.yuv")), oldSequence);
            EXPECT_EQ(ReadBytes(dir.File("seq.hdr")), oldHeader);
            if (end == kClose) {
                EXPECT_TRUE(writer.Close());
            } else if (end == kDiscard) {
                writer.Discard();
            }
        }
        // Closing and destroying must have the same effect; the other two ends must leave both old
        // files byte for byte.
        const bool replaced = end == kClose || end == kDestroy;
        if (replaced) {
            EXPECT_EQ(ReadBytes(dir.File("seq.yuv")).size(), 2u * 16 * 16 * 3 / 2);
            CYUVReader reader;
            ASSERT_EQ(reader.ReadYUVHeader(dir.File("seq.yuv")), 0);
            EXPECT_EQ(reader.frames, 2);
            EXPECT_EQ(reader.cols, 16);
        } else {
            EXPECT_EQ(ReadBytes(dir.File("seq.yuv")), oldSequence);
            EXPECT_EQ(ReadBytes(dir.File("seq.hdr")), oldHeader);
        }
        // The exact list of names shows that no temporary file is left after any of the four ends.
        EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"seq.hdr", "seq.yuv"}));
    }
}

// A header that cannot be made (its name is a folder's) refuses the save
// when the writer is made, before any picture: the message names the
// header and the reason, no picture is taken, and the old sequence stays
// with no temporary beside it.
TEST(YuvWriter, AHeaderThatCannotBeMadeRefusesTheSaveBeforeTheFirstPicture) {
    TempDir dir;
    const std::vector<uint8_t> oldSequence(96, 0x33);
    WriteBytes(dir.File("seq.yuv"), oldSequence);
    // A file cannot be put in the place of a folder, so the header is bound to fail however late
    // it is written.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("seq.hdr")));
    std::vector<uint8_t> plane(16 * 16, 7);
    const uint8_t* planes[3] = {plane.data(), plane.data(), plane.data()};
    MessageRecorder messages;
    {
        CYUVWriter writer(dir.File("seq.yuv"));
        // Checked straight after construction, before a picture is offered, because the refusal
        // must not wait until the pictures have been made.
        EXPECT_FALSE(writer.IsGood());
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"(CYUVWriter) Cannot create header file " +
                                                             dir.File("seq.hdr") + "\r\nIs a directory"});
        EXPECT_EQ(writer.SaveYUVFrame(16, 16, planes), 0);
        EXPECT_FALSE(writer.Close());
    }
    // Counted after the block, so a repeated message from SaveYUVFrame, Close or the destructor
    // would show.
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(ReadBytes(dir.File("seq.yuv")), oldSequence);
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"seq.hdr", "seq.yuv"}));
}

namespace {
// A hook returns the error number that a call shall fail with, or 0 to let it go ahead. Here
// removals fail and all other calls work as usual.
int RefuseRemoval(ostrel::platform::WriterCall call) {
    return call == ostrel::platform::WriterCall::kRemove ? EIO : 0;
}
}  // namespace

// The pair is put in place but the old sequence, kept aside meanwhile,
// cannot be removed: the save succeeded, and the message names the file
// the old sequence stays in.
TEST(YuvWriter, AnOldSequenceThatCannotBeRemovedIsNamed) {
    TempDir dir;
    const std::vector<uint8_t> oldSequence(96, 0x33);
    WriteBytes(dir.File("seq.yuv"), oldSequence);
    std::vector<uint8_t> plane(16 * 16, 7);
    const uint8_t* planes[3] = {plane.data(), plane.data(), plane.data()};
    MessageRecorder messages;
    CYUVWriter writer(dir.File("seq.yuv"));
    ASSERT_EQ(writer.SaveYUVFrame(16, 16, planes), 1);
    // The hook is set around Close alone. The result is kept in a variable and judged after the
    // hook is taken out again, so a failed assertion cannot leave it in force for later tests.
    ostrel::platform::SetWriterHookForTesting(RefuseRemoval);
    const bool closed = writer.Close();
    ostrel::platform::SetWriterHookForTesting(nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ReadBytes(dir.File("seq.yuv")).size(), 16u * 16 * 3 / 2);
    // The name of the file kept aside is not known in advance: what remains after the two known
    // names are taken away must be it. The count is asserted because left[0] is used next.
    std::vector<std::string> left = ostrel::test::FolderEntries(dir.Path());
    std::erase(left, "seq.yuv");
    std::erase(left, "seq.hdr");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadBytes(dir.File(left[0])), oldSequence);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"(CYUVWriter) the old " + dir.File("seq.yuv") +
                                                         " could not be removed: it stays as " + dir.File(left[0])});
}

// A sparse sequence whose last picture lies beyond 4 GiB: 64-bit offsets
// find it (32-bit ones would wrap or overflow).
TEST(YuvReader, PictureBeyondFourGiB) {
    TempDir dir;
    const std::string path = dir.File("big.yuv");
    // Each picture takes 152064 bytes, and 28246 of them lie before the last. Cut to 32 bits the
    // offset would be 232448, inside picture 2, which reads as zeros and so cannot match the
    // pattern.
    const int rows = 288, cols = 352, frames = 28247;  // picture 28247 starts at byte 4 295 199 744
    const auto picture = Picture420(5, rows, cols);
    // Widened before the multiplication, since the product does not fit in 32 bits.
    const off_t offset = static_cast<off_t>(frames - 1) * static_cast<off_t>(picture.size());
    ASSERT_GT(offset, off_t{1} << 32);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writing far beyond the end leaves a hole in front, so the file has its full length while
    // hardly any disk space is used.
    const bool written = ::pwrite(fd, picture.data(), picture.size(), offset) == static_cast<ssize_t>(picture.size());
    ::close(fd);
    if (!written) GTEST_SKIP() << "the temporary file system takes no sparse file this large";
    WriteText(dir.File("big.hdr"), YuvHeaderText(rows, cols, 1, 2, frames));

    MessageRecorder messages;
    CYUVReader reader;
    // The pattern was made with number 5, which says nothing about its place: it is stored as the
    // last picture of the sequence.
    ASSERT_EQ(reader.ReadPicture(path, frames), 0) << messages.Last();
    ExpectPlanesHold(reader.Y, reader.U, reader.V, 5, cols, rows);
    // Picture 2, inside the hole, reads as zeros.
    ASSERT_EQ(reader.ReadPicture(path, 2), 0);
    EXPECT_EQ(reader.Y[0], 0);
}

// A picture whose top line is (Y 200, neutral chroma) and whose remainder
// is one colour, in a 180 x 150 sequence.
void WriteColourSequence(const std::string& path, int frames) {
    // 180 x 150 is cut to 176 x 144. The light top line is 180 bytes long, so a reader that took
    // rows 176 bytes apart would start the second row with light samples, and the test of pixel
    // (1, 0) would fail.
    const int rows = 150, cols = 180;
    std::vector<uint8_t> picture(rows * cols, 120);
    std::fill(picture.begin(), picture.begin() + cols, 200);
    picture.insert(picture.end(), rows / 2 * (cols / 2), 90);
    picture.insert(picture.end(), rows / 2 * (cols / 2), 150);
    std::vector<uint8_t> bytes;
    for (int n = 0; n < frames; ++n) bytes.insert(bytes.end(), picture.begin(), picture.end());
    WriteBytes(path, bytes);
}

TEST(DibYuvSequence, FirstPictureOfASequence) {
    TempDir dir;
    const std::string path = dir.File("Foo.YUV");
    WriteText(dir.File("Foo.hdr"), YuvHeaderText(150, 180, 1, 2, 2));
    WriteColourSequence(path, 2);
    MessageRecorder messages;
    CDib dib;
    const int size = dib.PrepareDibforYUVFile(path);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    // The returned size is the 40 bytes of the bitmap's information header plus 144 rows of 528
    // bytes, which need no padding.
    ASSERT_EQ(size, 40 + 176 * 3 * 144);
    EXPECT_TRUE(dib.IsValid());
    EXPECT_EQ(dib.GetWidth(), 176);
    EXPECT_EQ(dib.GetHeight(), 144);
    EXPECT_EQ(dib.GetBitCount(), 24);
    EXPECT_EQ(dib.name, "Foo");
    EXPECT_EQ(dib.path, path);
    // Top line: Y 200 with the picture's chroma (Cb' -38, Cr' 22).
    auto colour = [&](int row, int c) {
        BgrPixel p = dib.GetPixelColor(row, c);
        return std::vector<int>{p.blue, p.green, p.red};
    };
    // The chroma adds -66 to blue, -2 to green and 30 to red. On luma 200 that gives 134, 198 and
    // 230, and on luma 120 it gives 54, 118 and 150. Row 0 is the top of the picture here,
    // although the bitmap stores it last.
    EXPECT_EQ(colour(0, 0), (std::vector<int>{134, 198, 230}));
    EXPECT_EQ(colour(0, 175), (std::vector<int>{134, 198, 230}));
    EXPECT_EQ(colour(1, 0), (std::vector<int>{54, 118, 150}));
    EXPECT_EQ(colour(143, 175), (std::vector<int>{54, 118, 150}));
}

TEST(DibYuvSequence, FailuresKeepThePicture) {
    TempDir dir;
    WriteText(dir.File("good.hdr"), YuvHeaderText(150, 180, 1, 2, 1));
    WriteColourSequence(dir.File("good.yuv"), 1);
    WriteText(dir.File("noheader.yuv"), "x");
    WriteText(dir.File("short.hdr"), YuvHeaderText(150, 180, 1, 2, 1));
    WriteText(dir.File("short.yuv"), std::string(1000, 'x'));
    // 96 bytes are a complete 8 x 8 picture in 4:2:0, so the size in the header is the one thing
    // to refuse.
    WriteText(dir.File("small.hdr"), YuvHeaderText(8, 8, 1, 2, 1));
    WriteText(dir.File("small.yuv"), std::string(96, 'x'));
    // A file that does not exist is refused with -1 and no message; the other three cases each
    // bring exactly one.
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.yuv", ""},
        {"noheader.yuv", "Header file for image sequence cannot be opened"},
        {"short.yuv", "ends before the picture does"},
        {"small.yuv", "Image dimensions in header file must be between 16 and 16384"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        MessageRecorder messages;
        CDib dib;
        // A good picture is loaded first in every case. The failed load must then leave its path,
        // size and pixels untouched, which calls for the new picture to be complete before the old
        // one is given up.
        ASSERT_GT(dib.PrepareDibforYUVFile(dir.File("good.yuv")), 0);
        const std::vector<uint8_t> before(dib.GetBits(), dib.GetBits() + dib.GetBitsSize());
        EXPECT_EQ(dib.PrepareDibforYUVFile(dir.File(k.file)), -1);
        if (*k.message) {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_NE(messages.Last().find(k.message), std::string::npos) << messages.Last();
        } else {
            EXPECT_TRUE(messages.Empty()) << messages.Last();
        }
        EXPECT_TRUE(dib.IsValid());
        EXPECT_EQ(dib.path, dir.File("good.yuv"));
        EXPECT_EQ(dib.GetWidth(), 176);
        EXPECT_EQ(std::vector<uint8_t>(dib.GetBits(), dib.GetBits() + dib.GetBitsSize()), before);
    }
}

}  // namespace
