// Codebook files: a saved codebook reads back with whole-number samples and
// its exact header; damaged files are refused with a message and the
// codebook in force stays in force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "modules/still/vq/VqCodec.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/vq/VqTestSupport.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::platform::MessageRecorder;
using ostrel::test::CodevectorsOf;
using ostrel::test::ConstantDesign;
using ostrel::test::FloatImage;
using ostrel::test::TempDir;

// Both sides divide evenly by the 2x2 vectors used below, so the blocks cover the picture exactly.
constexpr int kRows = 16, kCols = 16;

// Writes a codebook image of rows x cols with the given header and some
// codevector samples as a .cbk file.
void WriteCodebookImage(const std::string& path, std::vector<float> header, int rows, int cols) {
    // The samples are whole numbers from 0 to 255, so writing them to a file loses nothing. The
    // header then overwrites the first samples of row 0, and the bound on cols keeps this inside
    // the row when the image is narrower than a header. Nothing checks that header and size agree,
    // which lets the tests write books that contradict themselves.
    CImageHolder img;
    img.AllocImage(rows, cols);
    float* p = img.image->FloatPlane();
    for (int s = 0; s < rows * cols; ++s) p[s] = static_cast<float>((s * 37) % 256);
    for (size_t i = 0; i < header.size() && i < static_cast<size_t>(cols); ++i) p[i] = header[i];
    ASSERT_TRUE(VqSaveCodebook(img, path));
}

TEST(VqCodebookFile, SavedAndReloadedCodebookHasWholeSamplesAndItsHeader) {
    TempDir dir;
    auto picture = ostrel::test::TexturedSamples(kRows, kCols);
    CImageHolder designed;
    ASSERT_TRUE(VqCodebookDesign(FloatImage(picture, kRows, kCols), &designed, ConstantDesign(2, 2, 1, 5), nullptr));
    const std::string path = dir.File("book_2x2_min1_max5.cbk");
    ASSERT_TRUE(VqSaveCodebook(designed, path));

    CDib loadedPicture;
    CImageHolder loaded;
    ASSERT_TRUE(VqLoadCodebook(path, &loadedPicture, &loaded));
    // The title is built from the file name without folder and extension.
    EXPECT_EQ(loadedPicture.title, "CODEBOOK IMAGE: book_2x2_min1_max5");
    EXPECT_EQ(loadedPicture.GetBitCount(), 24);
    ASSERT_EQ(loaded.image->nrow, designed.image->nrow);
    ASSERT_EQ(loaded.image->ncol, designed.image->ncol);
    const float* d = designed.image->FloatPlane();
    const float* l = loaded.image->FloatPlane();
    // The header is the first four samples: vector width, vector height, smallest rate, largest
    // rate.
    EXPECT_EQ((std::vector<float>(l, l + 4)), (std::vector<float>{2, 2, 1, 5}));
    // The file keeps whole numbers and the fraction is cut off, not rounded: 99.7 comes back as
    // 99. The loop also covers the header, whose values are whole already.
    for (int s = 0; s < loaded.image->nrow * loaded.image->ncol; ++s) ASSERT_EQ(l[s], std::trunc(d[s])) << s;

    // The reloaded codebook codes with its whole-number codevectors.
    std::vector<float> out(picture.size());
    LumImage output = FloatImage(out, kRows, kCols);
    // Rate 3 spends 3 bits on a vector of 2 * 2 = 4 pixels, so 3 / 4 = 0.75 bits per pixel.
    EXPECT_DOUBLE_EQ(VqCodec(FloatImage(picture, kRows, kCols), *loaded.image, &output, 3, 0.0f), 0.75);
    for (float v : out) ASSERT_EQ(v, std::trunc(v));
}

TEST(VqCodebookFile, DamagedFilesAreRefusedAndThePreviousCodebookStays) {
    TempDir dir;
    const std::string good = dir.File("good.cbk");
    // A book is 4 + width * 2^max columns by height * (max - min + 1) rows. For {4, 4, 1, 3} that
    // is 4 + 4 * 8 = 36 columns and 4 * 3 = 12 rows.
    WriteCodebookImage(good, {4, 4, 1, 3}, 12, 36);
    CDib picture;
    CImageHolder book;
    ASSERT_TRUE(VqLoadCodebook(good, &picture, &book));
    // The address is kept to compare later: if a refused load had put another image in the holder,
    // even one with equal samples, the pointer would differ.
    const LumImage* inForce = book.image;

    const std::string damaged = "The selected Codebook file is damaged and can't be used:\r\n";
    const std::string again = "\r\n\r\nPlease Select another Codebook!";
    // Apart from short.cbk and narrow.cbk the images have the size of the good book, so the fault
    // lies in the header. The expected texts also fix an order of checks: rates 1..20 and width 0
    // would call for other image sizes too, but the message names the header value and not the
    // size. In narrow.cbk three columns can't hold four header values.
    const struct {
        const char* name;
        std::vector<float> header;
        int rows, cols;
        std::string message;
    } cases[] = {
        {"max20.cbk", {4, 4, 1, 20}, 12, 36,
         damaged + "Its rates 1..20 are not valid: they must lie within 1..12, smallest first." + again},
        {"short.cbk", {4, 4, 1, 3}, 12, 35,
         damaged + "A 4x4 Codebook for rates 1..3 is 36 x 12 pixels, but this one is 35 x 12." + again},
        {"h0.cbk", {0, 4, 1, 3}, 12, 36, damaged + "Its vector size 0x4 is not valid: both must be at least 1." + again},
        {"minmax.cbk", {4, 4, 3, 1}, 12, 36,
         damaged + "Its rates 3..1 are not valid: they must lie within 1..12, smallest first." + again},
        {"narrow.cbk", {4}, 1, 3, damaged + "The Codebook image is too small to hold its header." + again},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCodebookImage(dir.File(c.name), c.header, c.rows, c.cols);
        MessageRecorder messages;
        // The same picture and book go into each call, so a change made by one refused file would
        // still be visible at the end.
        EXPECT_FALSE(VqLoadCodebook(dir.File(c.name), &picture, &book));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
    }
    ostrel::test::WriteText(dir.File("text.cbk"), "not a bitmap at all");
    std::vector<uint8_t> cut = ostrel::test::ReadBytes(good);
    // The two headers of a bitmap take 54 bytes, so 60 bytes leave a file that begins properly but
    // has almost no pixels.
    cut.resize(60);
    ostrel::test::WriteBytes(dir.File("cut.cbk"), cut);
    for (const char* name : {"text.cbk", "cut.cbk", "missing.cbk"}) {
        SCOPED_TRACE(name);
        MessageRecorder messages;
        EXPECT_FALSE(VqLoadCodebook(dir.File(name), &picture, &book));
        EXPECT_EQ(messages.Count(), 1u);
    }

    // The codebook loaded first is still the one in force, and still codes.
    EXPECT_EQ(book.image, inForce);
    EXPECT_EQ(picture.title, "CODEBOOK IMAGE: good");
    std::vector<float> in(8 * 8, 100.0f), out(8 * 8, 0.0f);
    LumImage output = FloatImage(out, 8, 8);
    MessageRecorder quiet;
    // The book kept from the first load must still work: rate 2 over 4 * 4 = 16 pixels gives 0.125
    // bits per pixel, without a message.
    EXPECT_DOUBLE_EQ(VqCodec(FloatImage(in, 8, 8), *book.image, &output, 2, 0.0f), 2.0 / 16);
    EXPECT_TRUE(quiet.Empty());
}

// Only a codebook that is not there is "not found": one that is there but
// cannot be read (not to be read, EACCES as a folder that may not be
// searched gives it too, which root meets only through strace; a folder
// named like a codebook; a file where a folder should be) is said with its
// reason, and the codebook in force stays.
TEST(VqCodebookFile, ACodebookThatCannotBeReadIsSaidWithItsReason) {
    // Loads the good book, then tries the other path on the same objects, and returns the outcome
    // as one string. As plain text it can be compared here or printed by a child process. A load
    // that succeeds, or that changes image or title, adds a suffix, so the comparison fails even
    // when the message is right.
    auto load = [](const std::string& good, const std::string& path) {
        CDib picture;
        CImageHolder book;
        if (!VqLoadCodebook(good, &picture, &book)) return std::string("the good codebook did not load");
        const LumImage* inForce = book.image;
        MessageRecorder messages;
        const bool loaded = VqLoadCodebook(path, &picture, &book);
        std::string said = messages.Texts().size() == 1 ? messages.Last() : std::to_string(messages.Count()) + " messages";
        if (loaded || book.image != inForce || picture.title != "CODEBOOK IMAGE: good") said += " (and it changed)";
        return said;
    };
    const std::string again = "\r\n\r\nPlease Select another Codebook!";
    // The traced run below starts this same test again in a child process. The child takes this
    // branch, prints what the load said and returns, so it doesn't create the files anew or start
    // a further child.
    if (const char* folder = ostrel::test::InTracedChild()) {
        const std::string dir = folder;
        std::printf("said: %s\n", load(dir + "/good.cbk", dir + "/locked.cbk").c_str());
        return;
    }
    TempDir dir;
    const std::string good = dir.File("good.cbk");
    WriteCodebookImage(good, {4, 4, 1, 3}, 12, 36);
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.cbk")));
    const struct {
        std::string path, said;
    } cases[] = {
        {dir.File("missing.cbk"), "Sorry, File not Found"},
        {dir.File("folder.cbk"), "The selected Codebook file " + dir.File("folder.cbk") + " can't be read: it is a folder" + again},
        {good + "/x.cbk", "The selected Codebook file " + good + "/x.cbk can't be read: Not a directory" + again},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(load(good, c.path), c.said);
    }
    // Placed after the table, so the cases that need no tool have been checked by the time strace
    // is asked for.
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const std::string locked = dir.File("locked.cbk");
    std::filesystem::copy_file(good, locked);
    // The copy is a sound codebook, so the load in the child can fail just through the error
    // injected into openat. The injected flag tells whether that error really struck; without it a
    // wrong text could not be told from a trace that missed.
    const auto run = ostrel::test::RunThisTestTraced(dir.Path(), locked, "openat", "error=EACCES");
    EXPECT_TRUE(run.injected) << run.result.output;
    EXPECT_NE(run.result.output.find("said: The selected Codebook file " + locked + " can't be read: Permission denied\r\n"),
              std::string::npos)
        << run.result.output;
}

TEST(VqCodebookFile, FailedSaveIsReported) {
    TempDir dir;
    MessageRecorder messages;
    CImageHolder none;
    // The holder has no image, so there is nothing to write. The second save has an image, but its
    // path runs through folders that don't exist. Both return false, and together they give two
    // messages.
    EXPECT_FALSE(VqSaveCodebook(none, dir.File("none.cbk")));
    CImageHolder book;
    book.AllocImage(1, 8);
    std::fill_n(book.image->FloatPlane(), 8, 1.0f);
    EXPECT_FALSE(VqSaveCodebook(book, dir.File("no/such/folder.cbk")));
    EXPECT_EQ(messages.Count(), 2u);
}

}  // namespace
