// Independent checks: a numpy transcription of the design passes, scipy's
// nearest-codevector assignment, and PIL reading a saved codebook file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookDesign.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "modules/still/vq/VqCodec.h"
#include "tests/modules/vq/VqTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::FloatImage;

// Checks the codebook design, the coder's search and the saved file against Python libraries that
// share no code with the module. Pictures and codebooks travel to the scripts as comma-separated
// arguments, and the answers come back as printed text that is parsed and compared in the same
// order. A script that exits with an error fails its test with the script's output as the message.
// The scripts drop the empty piece after the last comma, so the lists may end with one.
std::string Joined(const std::vector<float>& values) {
    std::ostringstream out;
    // The stream's default six significant digits are enough here because the callers pass whole
    // grey values of 0..255. Fractional samples would be rounded, which is why the codebook
    // further down is written with more digits.
    for (float v : values) out << v << ",";
    return out.str();
}

// The passes of one rate with a Constant start, transcribed: nearest
// codevector (first on ties), MSE per sample, means, empty cells respread.
const char* kDesignScript = R"(
import sys, numpy as np
rows, cols, h, v, rate, passes = (int(a) for a in sys.argv[1:7])
pic = np.array([float(s) for s in sys.argv[7].split(',') if s], dtype=np.float32).reshape(rows, cols)
x = np.array([pic[by*v:(by+1)*v, bx*h:(bx+1)*h].reshape(-1)
              for by in range(rows // v) for bx in range(cols // h)], dtype=np.float64)
K = 2 ** rate
c = np.array([[np.float32(np.float32(255.0 / K) * np.float32(k + 0.5))] * (h * v) for k in range(K)], dtype=np.float32)
for n in range(passes + 1):
    d = ((x[:, None, :] - c[None, :, :].astype(np.float64)) ** 2).sum(axis=2)
    idx = d.argmin(axis=1)
    print('%.6f' % (d[np.arange(len(x)), idx].sum() / x.size))
    counts = np.bincount(idx, minlength=K)
    E = int((counts == 0).sum()); j = 0
    for k in range(K):
        if counts[k]:
            c[k] = (x[idx == k].sum(axis=0) / counts[k]).astype(np.float32)
        else:
            c[k] = np.float32(np.float32(255.0 / E) * np.float32(j + 0.5)); j += 1
)";

TEST(VqOracle, DesignPassesAgreeWithNumpy) {
    // Vectors of 4x2 give 96 blocks, against at most 32 codevectors at rate 5. The script prints
    // an error before each update and once after the last, so 6 passes make 7 numbers.
    const int rows = 24, cols = 32, passes = 6;
    const auto picture = ostrel::test::TexturedSamples(rows, cols, 5);
    for (int rate : {1, 3, 5}) {
        SCOPED_TRACE(rate);
        CImageHolder book;
        std::string text;
        // Minimum and maximum rate are equal, so the report covers one rate. Each progress call
        // replaces the text, so the last one must still carry the error lines of the earlier
        // passes.
        ASSERT_TRUE(VqCodebookDesign(FloatImage(const_cast<std::vector<float>&>(picture), rows, cols), &book,
                                     ostrel::test::ConstantDesign(4, 2, rate, rate, passes, -1.0f),
                                     [&](const std::string& t) { text = t; }));
        std::vector<double> ours;
        // The search label is 19 characters long, so at + 19 is the position just behind its
        // colon.
        for (size_t at = text.find("Mean Square Error :"); at != std::string::npos;
             at = text.find("Mean Square Error :", at + 1))
            ours.push_back(ostrel::test::NumberAt(text, at + 19));
        const auto result = ostrel::test::RunPython(
            kDesignScript, {std::to_string(rows), std::to_string(cols), "4", "2", std::to_string(rate),
                            std::to_string(passes), Joined(picture)});
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream in(result.output);
        std::vector<double> theirs;
        for (double v; in >> v;) theirs.push_back(v);
        // Equal counts come first, both to index the two lists together and to show that the
        // design did not stop early under the threshold of -1.
        ASSERT_EQ(ours.size(), theirs.size());
        // Ours are printed with two decimals.
        for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 5e-3 + 1e-3) << "pass " << i;
    }
}

// Prints one index per block, counted from 0 in the order of the book's rows, so it can be
// compared with positions in the list from CodevectorsOf.
const char* kAssignScript = R"(
import sys, numpy as np
from scipy.cluster.vq import vq
dim = int(sys.argv[1])
book = np.array([float(s) for s in sys.argv[2].split(',') if s]).reshape(-1, dim)
blocks = np.array([float(s) for s in sys.argv[3].split(',') if s]).reshape(-1, dim)
codes, _ = vq(blocks, book)
print(' '.join(str(int(c)) for c in codes))
)";

TEST(VqOracle, FullSearchAgreesWithScipy) {
    const int rows = 32, cols = 32, h = 2, v = 4, rate = 5;
    auto picture = ostrel::test::TexturedSamples(rows, cols, 9);
    CImageHolder book;
    ASSERT_TRUE(VqCodebookDesign(FloatImage(picture, rows, cols), &book, ostrel::test::ConstantDesign(h, v, 1, rate),
                                 nullptr));
    std::vector<float> out(picture.size());
    // The image is a view onto the vector, so the coder's samples can be read back through it
    // block by block.
    LumImage output = FloatImage(out, rows, cols);
    ASSERT_GT(VqCodec(FloatImage(picture, rows, cols), *book.image, &output, rate, 0.0f), 0.0);

    const auto codevectors = ostrel::test::CodevectorsOf(*book.image, rate);
    std::vector<float> flatBook, flatBlocks;
    for (const auto& cv : codevectors) flatBook.insert(flatBook.end(), cv.begin(), cv.end());
    std::vector<size_t> ours;
    for (int by = 0; by < rows / v; ++by)
        for (int bx = 0; bx < cols / h; ++bx) {
            const auto block = ostrel::test::BlockOf(FloatImage(picture, rows, cols), h, v, by, bx);
            flatBlocks.insert(flatBlocks.end(), block.begin(), block.end());
            const auto coded = ostrel::test::BlockOf(output, h, v, by, bx);
            // The coder's output holds samples, not indices, so the index is found by looking for
            // the codevector that equals the coded block exactly. Without a match k ends at 32, an
            // index scipy cannot return for 32 codevectors, and the comparison fails.
            size_t k = 0;
            while (k < codevectors.size() && codevectors[k] != coded) ++k;
            ours.push_back(k);
        }
    std::ostringstream bookText, blockText;
    // Nine significant digits carry a float through text unchanged. Codevectors are means with
    // fractions, and rounding them could tip a close choice to another index.
    bookText.precision(9);
    for (float s : flatBook) bookText << s << ",";
    const auto result =
        ostrel::test::RunPython(kAssignScript, {std::to_string(h * v), bookText.str(), Joined(flatBlocks)});
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream in(result.output);
    std::vector<size_t> theirs;
    for (size_t c; in >> c;) theirs.push_back(c);
    EXPECT_EQ(ours, theirs);
}

TEST(VqOracle, PilReadsTheHeaderOfASavedCodebook) {
    ostrel::test::TempDir dir;
    auto picture = ostrel::test::TexturedSamples(20, 30);
    CImageHolder book;
    // The picture has only 30 blocks of 10x2, so at rate 7 at least 98 of the 128 cells stay empty
    // and the design must still succeed.
    ASSERT_TRUE(VqCodebookDesign(FloatImage(picture, 20, 30), &book, ostrel::test::ConstantDesign(10, 2, 2, 7), nullptr));
    const std::string path = dir.File("pic_10x2_min2_max7.cbk");
    ASSERT_TRUE(VqSaveCodebook(book, path));
    // The first four pixels of the top row carry vector width, height, lowest and highest rate, as
    // equal red, green and blue values.
    const auto result = ostrel::test::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.format, im.mode, im.size[0], im.size[1], *[im.getpixel((x, 0)) for x in range(4)])
)", {path});
    ASSERT_EQ(result.status, 0) << result.output;
    // Wide layout: 64 * 10 + 4 columns; bands 1 + 1 + 1 + 1 + 1 + 2 = 7 of 2 rows.
    EXPECT_EQ(result.output, "BMP RGB 644 14 (10, 10, 10) (2, 2, 2) (2, 2, 2) (7, 7, 7)\n");
}

}  // namespace
