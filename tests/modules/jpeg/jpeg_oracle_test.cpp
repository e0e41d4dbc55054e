// Our files against libjpeg-turbo's djpeg and cjpeg and PIL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "modules/still/jpeg/JpegEncoder.h"
#include "tests/modules/jpeg/jpeg_oracle_fixture.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::Quote;
using ostrel::test::RunCommand;
using ostrel::test::jpeg::kCjpeg;
using ostrel::test::jpeg::kDjpeg;
using ostrel::test::jpeg::OracleFixture;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Psnr;
using ostrel::test::jpeg::ReadPgmSamples;
using ostrel::test::jpeg::Synthetic;

// Holds the encode, decode and check steps that the tests below chain. The order matters: EncodeAs
// leaves `x.jpg`, DecodeAllWithDjpeg writes `x.pgm` beside it, and CheckAllWithPil then opens
// both. Run without the djpeg step, the PIL check would report every file, as its reference would
// not be there.
class JpegOracleTest : public OracleFixture {
protected:
    JpegOracleTest() : OracleFixture({kDjpeg, kCjpeg, ostrel::test::kDebianPython}) {}

    // Encodes into the folder and moves the file to `name`; true on success.
    bool EncodeAs(const std::string& name, Picture& p, int quality, int table, int huffman, int restartValue,
                  int restartKind) {
        // The encoder writes to one fixed file name in the folder, so each result has to be
        // renamed before the next call. The rename is tried only after a positive return, and it
        // replaces an earlier file called `name`, which Compare relies on when it reuses
        // `ours.jpg`.
        float bpp = JpegEncoder(p.Image(), quality, table, huffman, restartValue, restartKind, 0, dir.Path());
        return bpp > 0 && std::rename(dir.File(kJpegBitstreamFileName).c_str(), dir.File(name).c_str()) == 0;
    }

    // djpeg decodes every .jpg of the folder to a .pgm beside it; returns
    // what it complained about (nothing when every file is clean).
    std::string DecodeAllWithDjpeg() {
        // For `q007.jpg` this gives `q007.pgm` and `q007.jpg.err`. A non-empty .err file is echoed
        // even when djpeg exits with 0, so a mere warning also fails the callers, who expect empty
        // output. The pattern takes .jpg only, which keeps cjpeg's `.jpeg` references out of the
        // run.
        std::string script = "cd " + Quote(dir.Path()) +
                             " && for f in *.jpg; do djpeg -pnm -outfile \"${f%.jpg}.pgm\" \"$f\" 2>\"$f.err\" "
                             "|| echo \"$f: exit status $?\"; if [ -s \"$f.err\" ]; then echo \"$f: $(cat \"$f.err\")\"; fi; "
                             "done";
        return RunCommand(script).output;
    }

    // PIL opens every .jpg without a warning and decodes the same pixels as djpeg.
    std::string CheckAllWithPil() {
        // Image.open reads only the header, so load() is called inside the block where warnings
        // become exceptions; otherwise a damaged scan would surface later or not at all. The
        // script prints the number of files, so a folder with no .jpg gives `checked 0` and cannot
        // pass for a full run.
        const char* script = R"(
import glob, os, sys, warnings
import numpy as np
from PIL import Image
bad, n = [], 0
for f in sorted(glob.glob(os.path.join(sys.argv[1], '*.jpg'))):
    n += 1
    try:
        with warnings.catch_warnings():
            warnings.simplefilter('error')
            im = Image.open(f)
            im.load()
        if im.mode != 'L':
            bad.append(f + ': mode ' + im.mode)
            continue
        ref = np.asarray(Image.open(f[:-4] + '.pgm'))
        if not np.array_equal(np.asarray(im), ref):
            bad.append(f + ': pixels differ from djpeg')
    except Exception as e:
        bad.append(f + ': ' + repr(e))
print('\n'.join(bad) if bad else 'checked %d' % n)
)";
        return ostrel::test::RunPython(script, {dir.Path()}).output;
    }
};

// Eight picture, table and quality combinations (4 + 2 + 2) times three Huffman kinds and four
// restart settings make 96 files. All are encoded first, then decoded in one djpeg run and one PIL
// run.
TEST_F(JpegOracleTest, DecodersReadEveryConfigurationAlike) {
    struct Shape {
        const char* name;
        Picture picture;
        std::vector<int> tables, qualities;
    };
    // Every table on a picture of whole blocks; odd sizes with coarse
    // (16-bit, SOF1) and ordinary tables.
    std::vector<Shape> shapes = {{"p40x48", Synthetic(40, 48), {0, 1, 2, 3}, {75}},
                                 {"p9x17", Synthetic(9, 17), {0}, {75, 5}},
                                 {"p1x1", Picture(1, 1, 77), {0}, {75, 5}}};
    // Pairs of restart value and kind, picked by the index r that also goes into the file name.
    // Entry 0 has no restarts and serves as the reference for the pixel comparison. The loops
    // count to 4, so a new entry needs their bounds changed too.
    const int restarts[][2] = {{0, 0}, {1, kJpegRestartBlocks}, {1, kJpegRestartRows}, {10, kJpegRestartRows}};
    // Names are built in two halves because the second pass looks the files up again: stem gives
    // `p9x17_t0_q5`, variant adds `_h2_r3`. Both passes must use the same helpers.
    auto stem = [&](const Shape& s, int table, int quality) {
        return std::string(s.name) + "_t" + std::to_string(table) + "_q" + std::to_string(quality);
    };
    auto variant = [](int huffman, int r) { return "_h" + std::to_string(huffman) + "_r" + std::to_string(r); };
    int files = 0;
    for (auto& shape : shapes)
        for (int table : shape.tables)
            for (int quality : shape.qualities)
                for (int huffman = 0; huffman < 3; huffman++)
                    for (int r = 0; r < 4; r++) {
                        std::string name = stem(shape, table, quality) + variant(huffman, r) + ".jpg";
                        // A failed encoding ends the test here, with the encoder's last message,
                        // since the file count and the later reads need every file.
                        ASSERT_TRUE(EncodeAs(name, shape.picture, quality, table, huffman, restarts[r][0], restarts[r][1]))
                            << name << " " << messages.Last();
                        files++;
                    }
    EXPECT_EQ(DecodeAllWithDjpeg(), "");
    EXPECT_EQ(CheckAllWithPil(), "checked " + std::to_string(files) + "\n");

    // Entropy coding is lossless: every Huffman kind and restart setting
    // decodes to the same pixels, and they lie near the picture.
    for (auto& shape : shapes)
        for (int table : shape.tables)
            for (int quality : shape.qualities) {
                std::string base = dir.File(stem(shape, table, quality));
                std::vector<uint8_t> first = ReadPgmSamples(base + variant(0, 0) + ".pgm");
                // ReadPgmSamples returns an empty vector for an unreadable file. Without this
                // check, a set of files that all failed to decode would compare equal below.
                ASSERT_EQ(first.size(), shape.picture.samples.size()) << base;
                for (int huffman = 0; huffman < 3; huffman++)
                    for (int r = 0; r < 4; r++)
                        EXPECT_EQ(ReadPgmSamples(base + variant(huffman, r) + ".pgm"), first) << base << variant(huffman, r);
                // Only quality 75 has a floor; the coarse quality 5 files are held to equal pixels
                // alone.
                if (quality == 75) {
                    EXPECT_GT(Psnr(shape.picture, first), 25.0) << base;
                }
            }
}

// Every quality: djpeg and PIL read our file cleanly; at every third one
// size and PSNR track cjpeg's.
TEST_F(JpegOracleTest, EveryQualityDecodesCleanlyAndTracksCjpeg) {
    Picture p = Synthetic(48, 64);
    // This one file is both cjpeg's input and the original from which the script below measures
    // PSNR.
    ASSERT_TRUE(ostrel::test::jpeg::WritePgm(dir.File("input.pgm"), p));
    for (int quality = 1; quality <= 100; quality++) {
        char name[32];
        std::snprintf(name, sizeof name, "q%03d.jpg", quality);
        // Table 0, standard Huffman codes and no restarts go with a cjpeg command that has no
        // -optimize and no restart option; other settings would shift the sizes compared below.
        ASSERT_TRUE(EncodeAs(name, p, quality, 0, kJpegHuffmanStandard, 0, 0)) << messages.Last();
    }
    EXPECT_EQ(DecodeAllWithDjpeg(), "");
    EXPECT_EQ(CheckAllWithPil(), "checked 100\n");
    auto cjpeg = RunCommand("cd " + Quote(dir.Path()) +
                            " && for q in $(seq 1 3 100); do cjpeg -grayscale -dct int -quality $q "
                            "-outfile ref$q.jpeg input.pgm || echo failed $q; done");
    // The loop goes on after a failure, and the echo itself succeeds, so the exit status may hide
    // it. The printed word is what tells.
    EXPECT_EQ(cjpeg.output.find("failed"), std::string::npos) << cjpeg.output;

    // Prints quality, our bytes, cjpeg's bytes, our PSNR and cjpeg's PSNR, in the order the stream
    // below reads them. Our names are zero-padded (`q007.jpg`), cjpeg's are not (`ref7.jpeg`).
    const char* script = R"(
import os, sys
import numpy as np
from PIL import Image
folder = sys.argv[1]
src = Image.open(os.path.join(folder, 'input.pgm'))
a = np.asarray(src, float)
def psnr(im):
    mse = ((a - np.asarray(im, float)) ** 2).mean()
    return 99.0 if mse < 1e-10 else 10 * np.log10(255.0 ** 2 / mse)
for q in range(1, 101, 3):
    ours = os.path.join(folder, 'q%03d.jpg' % q)
    ref = os.path.join(folder, 'ref%d.jpeg' % q)
    print(q, os.path.getsize(ours), os.path.getsize(ref), psnr(Image.open(ours)), psnr(Image.open(ref)))
)";
    auto result = ostrel::test::RunPython(script, {dir.Path()});
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    int quality = 0, count = 0;
    double ours_bytes, ref_bytes, ours_psnr, ref_psnr;
    // Reading stops at the first line that does not parse, so the count afterwards guards against
    // a short table.
    while (lines >> quality >> ours_bytes >> ref_bytes >> ours_psnr >> ref_psnr) {
        count++;
        SCOPED_TRACE("quality " + std::to_string(quality));
        EXPECT_NEAR(ours_bytes / ref_bytes, 1.0, 0.01);
        EXPECT_NEAR(ours_psnr, ref_psnr, 0.05);
    }
    // Qualities 1, 4, ... 100 are 99 / 3 + 1 = 34 lines.
    EXPECT_EQ(count, 34) << result.output;
}

// The zero defaults double as the failure result: Compare returns an empty pair when a step fails,
// and the test rejects zero bytes.
struct CodedFile {
    size_t bytes = 0;
    double psnr = 0;
};

class JpegAgainstCjpeg : public JpegOracleTest {
protected:
    // Our file and cjpeg's for the same picture and settings, each decoded by djpeg.
    std::pair<CodedFile, CodedFile> Compare(Picture& p, int quality, bool optimize) {
        std::string pgm = dir.File("input.pgm");
        if (!ostrel::test::jpeg::WritePgm(pgm, p)) return {};
        CodedFile ours, theirs;
        std::string our_jpg = dir.File("ours.jpg"), their_jpg = dir.File("theirs.jpg");
        if (!EncodeAs("ours.jpg", p, quality, 0, optimize ? kJpegHuffmanOptimal : kJpegHuffmanStandard, 0, 0)) return {};
        // -optimize is passed exactly when our file was coded with kJpegHuffmanOptimal, so the two
        // sizes stay comparable.
        std::string cjpeg = "cjpeg -grayscale -dct int " + std::string(optimize ? "-optimize " : "") + "-quality " +
                            std::to_string(quality) + " -outfile " + Quote(their_jpg) + " " + Quote(pgm);
        auto run = RunCommand(cjpeg);
        if (run.status != 0) return {};
        // One decoder handles both files, so its rounding affects both PSNR values alike. The
        // pointer lets the loop fill ours and theirs in place.
        for (auto [jpg, out] : {std::pair{our_jpg, &ours}, std::pair{their_jpg, &theirs}}) {
            std::string decoded = jpg + ".pgm";
            auto d = RunCommand("djpeg -pnm -outfile " + Quote(decoded) + " " + Quote(jpg));
            EXPECT_EQ(d.output, "") << jpg;
            out->bytes = ostrel::test::ReadBytes(jpg).size();
            out->psnr = Psnr(p, ReadPgmSamples(decoded));
        }
        return {ours, theirs};
    }
};

// A photograph: scipy's 512 x 512 grey "ascent" picture.
std::optional<Picture> LoadPhotograph(const std::string& pgm) {
    // The script saves the picture as a PGM, which is read back below. If scipy cannot supply it,
    // the status is non-zero, the result is nullopt and the test's tool check takes over.
    auto r = ostrel::test::RunPython(
        "import sys, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "import numpy as np, scipy.misc\n"
        "from PIL import Image\n"
        "Image.fromarray(scipy.misc.ascent().astype(np.uint8)).save(sys.argv[1])\n",
        {pgm});
    int rows = 0, cols = 0;
    std::vector<uint8_t> samples = ReadPgmSamples(pgm, &rows, &cols);
    if (r.status != 0 || samples.empty()) return std::nullopt;
    Picture out(rows, cols);
    for (size_t i = 0; i < samples.size(); i++) out.samples[i] = samples[i];
    return out;
}

TEST_F(JpegAgainstCjpeg, SizeAndQualityMatchOnAPhotograph) {
    std::optional<Picture> photo = LoadPhotograph(dir.File("ascent.pgm"));
    OSTREL_NEEDS_TOOL(photo.has_value(), "scipy's ascent picture");
    for (bool optimize : {false, true}) {
        for (int quality : {25, 50, 75, 90}) {
            auto [ours, theirs] = Compare(*photo, quality, optimize);
            // Catches a failed Compare before its zero size becomes the divisor.
            ASSERT_GT(theirs.bytes, 0u);
            double size_ratio = static_cast<double>(ours.bytes) / static_cast<double>(theirs.bytes);
            SCOPED_TRACE("quality " + std::to_string(quality) + (optimize ? " optimized" : ""));
            EXPECT_NEAR(size_ratio, 1.0, 0.01);
            EXPECT_NEAR(ours.psnr, theirs.psnr, 0.05);
            // Printed for passing runs too, so drift inside the limits can be seen: a ratio of
            // 1.004 shows as +0.40%.
            std::printf("quality %d%s: %zu vs %zu bytes (%+.2f%%), PSNR %.3f vs %.3f dB\n", quality,
                        optimize ? " optimized" : "", ours.bytes, theirs.bytes, 100 * (size_ratio - 1), ours.psnr,
                        theirs.psnr);
        }
    }
}

}  // namespace
