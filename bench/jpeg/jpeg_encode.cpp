// Command-line driver: encodes a PGM or BMP picture with the codec's
// settings and prints the bit rate.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/support/BenchArgs.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/TextFormat.h"

namespace {
void Usage() {
    std::fprintf(stderr,
                 "usage: ostrel_jpeg_encode [options] picture.(pgm|bmp)\n"
                 "  -q Q      quality 1..100 (default 75)\n"
                 "  -b BPP    target bit rate 0.1..8 bits per pixel: search the quality first\n"
                 "  -t N      table: 0 Standard Y, 1 Standard UV, 2 Flat, 3 High-Emphasis (default 0)\n"
                 "  -H N      Huffman: 0 fixed-length, 1 standard, 2 optimal (default 1)\n"
                 "  -r N      restart every N MCUs (blocks), 0..65535 (0: none)\n"
                 "  -R N      restart every N MCU rows, 0..65535 (0: none)\n"
                 "  -n        count only, write nothing\n"
                 "  -o DIR    output folder for %s (default .)\n",
                 kJpegBitstreamFileName);
}

// "cannot write OUT: REASON" for the error `err`: the run fails.
int CannotWrite(const std::string& output, int err) {
    std::fprintf(stderr, "ostrel_jpeg_encode: cannot write %s: %s\n", output.c_str(),
                 ostrel::platform::WriteErrorReason(err).c_str());
    return 1;
}

// The whole text must be the number, within its range: "5x", "", "nan" and
// out-of-range values are refused rather than coded with some other value.
bool WholeNumber(const char* text, long low, long high, int& out) {
    const auto value = ostrel::bench::WholeNumber(text, low, high);
    if (value) out = static_cast<int>(*value);
    return value.has_value();
}

bool RealNumber(const char* text, double low, double high, float& out) {
    const auto value = ostrel::bench::RealNumber(text, low, high);
    if (value) out = static_cast<float>(*value);
    return value.has_value();
}
}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    int quality = 75, table = 0, huffman = kJpegHuffmanStandard, restartValue = 0, restartKind = kJpegRestartBlocks;
    int countOnly = 0;
    float target = -1.0f;
    std::string folder = ".", input;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        auto refuse = [&](const char* range) {
            std::fprintf(stderr, "ostrel_jpeg_encode: %s takes %s, not \"%s\"\n", a.c_str(), range, argv[i]);
            std::exit(2);
        };
        if (a == "-q") {
            if (!WholeNumber(value(), 1, 100, quality)) refuse("a whole number 1..100");
        } else if (a == "-b") {
            if (!RealNumber(value(), 0.1, 8.0, target)) refuse("a bit rate 0.1..8");
        } else if (a == "-t") {
            if (!WholeNumber(value(), 0, 3, table)) refuse("a table number 0..3");
        } else if (a == "-H") {
            if (!WholeNumber(value(), 0, 2, huffman)) refuse("a Huffman choice 0..2");
        } else if (a == "-r" || a == "-R") {
            if (!WholeNumber(value(), 0, 65535, restartValue)) refuse("a whole number 0..65535");
            restartKind = a == "-r" ? kJpegRestartBlocks : kJpegRestartRows;
        } else if (a == "-n") {
            countOnly = 1;
        } else if (a == "-o") {
            folder = value();
        } else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else if (!input.empty()) {
            std::fprintf(stderr, "ostrel_jpeg_encode: one picture only (%s and %s given)\n", input.c_str(), a.c_str());
            return 2;
        } else {
            input = a;
        }
    }
    if (input.empty()) {
        Usage();
        return 2;
    }
    ostrel::platform::RemoveTemporariesOnSignals();
    const std::string output = ostrel::platform::JoinPath(folder, kJpegBitstreamFileName);
    if (!countOnly && ostrel::platform::SameDestination(input, output)) {
        std::fprintf(stderr, "ostrel_jpeg_encode: the output %s is the input file; nothing was written\n",
                     output.c_str());
        return 1;
    }
    // The bit rate printed after the picture would land in it.
    if (ostrel::platform::StandardOutputIsOneOf(std::vector<std::string>{input})) {
        std::fprintf(stderr, "ostrel_jpeg_encode: standard output is the input file; nothing was written\n");
        return 1;
    }
    // The picture is held open from here, then the output is opened: a
    // folder that will not take the output refuses the run before anything
    // is read or coded, and the picture renamed meanwhile is read all the
    // same.
    const int in = ostrel::platform::OpenForReading(input);
    if (in < 0) {
        std::fprintf(stderr, "ostrel_jpeg_encode: cannot read %s: %s\n", input.c_str(),
                     ostrel::platform::SystemReason(errno).c_str());
        return 1;
    }
    ostrel::platform::ReplacingFile file;
    std::FILE* out = nullptr;
    if (!countOnly) {
        if (const int err = file.Open(output); err || !(out = file.Stream()))
            return CannotWrite(output, err ? err : errno);
    }
    BenchPicture picture;
    std::string error;
    const bool read = ReadPicture(in, input, picture, error);
    ::close(in);
    if (!read) {
        std::fprintf(stderr, "ostrel_jpeg_encode: %s\n", error.c_str());
        return 1;
    }
    LumImage image = picture.View();
    if (target > 0) {
        quality = JpegQualitySearch(target, &image, table, huffman, restartValue, restartKind);
        if (quality < 0) return 1;
        std::printf("quality %d\n", quality);
    }
    int writeError = 0;
    const float bpp = JpegEncoderToStream(&image, quality, table, huffman, restartValue, restartKind, out, &writeError);
    if (bpp < 0) return 1;
    if (writeError) return CannotWrite(output, writeError);
    // Every byte on the disk before the figures are printed, and the
    // figures out before the file takes the old one's place: a run that
    // fails leaves the old file.
    if (const int err = countOnly ? 0 : file.Prepare()) return CannotWrite(output, err);
    ostrel::platform::PrintText(stdout, "%.4f bpp\n", bpp);
    if (!ostrel::platform::FinishStandardOutput("ostrel_jpeg_encode")) return 1;
    if (const int err = countOnly ? 0 : file.Commit()) return CannotWrite(output, err);
    return 0;
}
