// Decode speed against libjpeg-turbo's djpeg on the same files (written by
// our encoder), with its SIMD code and without (JSIMD_FORCENONE=1). Our
// decoder runs in-process, reads the file and stores floats; djpeg's time
// includes starting the process and writing a PGM, so its time on a tiny
// file is printed too and taken off in the adjusted ratio.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/jpeg/bench_timing.h"
#include "bench/support/BenchScratch.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/JpegEncoder.h"

namespace {

// The file written by our encoder is the last argument, and djpeg decodes it to a PGM at `out`,
// overwritten on each repeat. The result is in milliseconds, negative when a run failed.
double TimeDjpeg(const std::string& jpeg, const std::string& out, bool noSimd, int repeats) {
    const std::vector<std::string> args = {"djpeg", "-dct", "int", "-grayscale", "-pnm", "-outfile", out, jpeg};
    return MedianProgramTime(args, noSimd, repeats);
}

double TimeOurs(const std::string& folder, int rows, int cols, int smoothing, int repeats) {
    // Allocated and zero-filled before the timing starts, so the decoder's output buffer costs
    // nothing in the measured calls. The cast widens the product first: 50000 x 50000 is 2.5
    // billion, more than a 32-bit int holds.
    std::vector<float> samples(static_cast<size_t>(rows) * cols);
    LumImage out;
    out.representation = FLOAT;
    out.plane[0] = samples.data();
    out.nrow = rows;
    out.ncol = cols;
    // The decoder is given a folder, not a file name, so the coded file must already be there
    // under kJpegBitstreamFileName; main encodes into that folder just before calling this.
    return 1000.0 * ostrel::bench::MedianSecondsPerCall([&] { JpegDecoder(&out, smoothing, 0.0f, folder); }, repeats);
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = 11;
    BenchPicture picture;
    std::string source;
    if (!LoadBenchPicture(argc, argv, "jpeg_decode_bench", picture, source)) return 1;

    const ostrel::bench::ScratchFolder scratch("ostrel_jpeg_decode_bench_");
    const std::filesystem::path& folder = scratch.Path();
    const std::string coded = (folder / kJpegBitstreamFileName).string(), out = (folder / "djpeg.pgm").string();
    // The encoder chooses the file name itself, so the tiny picture gets its own folder to keep
    // its file apart from the full-size one at `coded`.
    const std::string tinyFolder = (folder / "tiny").string();
    std::filesystem::create_directories(tinyFolder);
    BenchPicture tiny = SyntheticPicture(8, 8);
    LumImage tinyImage = tiny.View();
    if (JpegEncoder(&tinyImage, 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0, tinyFolder) < 0) return 1;
    // Measured once with SIMD allowed, and used for both the SIMD and no-SIMD adjusted ratios in
    // the table.
    double startup = TimeDjpeg(tinyFolder + "/" + kJpegBitstreamFileName, out, false, repeats);

    std::printf("picture: %s (%d x %d), median of %d runs\n", source.c_str(), picture.cols, picture.rows, repeats);
    std::printf("djpeg start-up (8x8 file): %.2f ms\n\n", startup);
    PrintRatioHeader(28, "file", "djpeg");

    struct Setting {
        const char* name;
        int quality;
        int huffman;
        int restartRows;
        int smoothing;
    };
    // The first and last rows encode with identical parameters and differ only in the smoothing
    // flag, so comparing their "ours" times shows what smoothing costs our decoder.
    const Setting settings[] = {
        {"Q75 standard tables", 75, kJpegHuffmanStandard, 0, 0},
        {"Q75 optimal tables", 75, kJpegHuffmanOptimal, 0, 0},
        {"Q50 standard, restart/row", 50, kJpegHuffmanStandard, 1, 0},
        {"Q90 standard tables", 90, kJpegHuffmanStandard, 0, 0},
        {"Q75 fixed-length codes", 75, kJpegHuffmanFixedLength, 0, 0},
        {"Q75 standard, smoothing", 75, kJpegHuffmanStandard, 0, 1},
    };
    LumImage image = picture.View();
    int status = 0;
    for (const Setting& s : settings) {
        // Each pass overwrites the file at `coded`, so both decoders have to be timed on it before
        // the next setting is encoded. Encoding itself is not timed; if it fails, the row is
        // skipped so that the previous setting's file is not measured under this name.
        if (JpegEncoder(&image, s.quality, 0, s.huffman, s.restartRows, kJpegRestartRows, 0, folder.string()) < 0) {
            std::printf("%-28s encoding failed\n", s.name);
            status = 1;
            continue;
        }
        double ours = TimeOurs(folder.string(), picture.rows, picture.cols, s.smoothing, repeats);
        double simd = TimeDjpeg(coded, out, false, repeats);
        double plain = TimeDjpeg(coded, out, true, repeats);
        // Either djpeg run failing drops the row and sets the exit status to 1, while the later
        // settings still get their turn.
        if (simd < 0 || plain < 0) {
            std::printf("%-28s djpeg failed\n", s.name);
            status = 1;
            continue;
        }
        PrintRatioRow(28, s.name, ours, simd, plain, startup);
    }
    std::printf("\nratio = our decode time / djpeg's (above 1: we are slower); * = without djpeg's start-up;\n"
                "the smoothing row times our decode with block smoothing against djpeg's usual decode\n");
    return status;
}
