// Command-line driver: encodes a PGM or BMP picture with the codec's
// settings and prints the bit rate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/jpeg/bench_picture.h"
#include "modules/still/jpeg/JpegEncoder.h"

namespace {
void Usage() {
    std::fprintf(stderr,
                 "usage: ostrel_jpeg_encode [options] picture.(pgm|bmp)\n"
                 "  -q Q      quality 1..100 (default 75)\n"
                 "  -b BPP    target bit rate: search the quality first\n"
                 "  -t N      table: 0 Standard Y, 1 Standard UV, 2 Flat, 3 High-Emphasis (default 0)\n"
                 "  -H N      Huffman: 0 fixed-length, 1 standard, 2 optimal (default 1)\n"
                 "  -r N      restart every N MCUs (blocks)\n"
                 "  -R N      restart every N MCU rows\n"
                 "  -n        count only, write nothing\n"
                 "  -o DIR    output folder for %s (default .)\n",
                 kJpegBitstreamFileName);
}
}  // namespace

int main(int argc, char** argv) {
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
        if (a == "-q") quality = std::atoi(value());
        else if (a == "-b") target = static_cast<float>(std::atof(value()));
        else if (a == "-t") table = std::atoi(value());
        else if (a == "-H") huffman = std::atoi(value());
        else if (a == "-r") restartValue = std::atoi(value()), restartKind = kJpegRestartBlocks;
        else if (a == "-R") restartValue = std::atoi(value()), restartKind = kJpegRestartRows;
        else if (a == "-n") countOnly = 1;
        else if (a == "-o") folder = value();
        else if (!a.empty() && a[0] == '-') { Usage(); return 2; }
        else input = a;
    }
    if (input.empty()) {
        Usage();
        return 2;
    }
    BenchPicture picture;
    std::string error;
    if (!ReadPicture(input, picture, error)) {
        std::fprintf(stderr, "ostrel_jpeg_encode: %s\n", error.c_str());
        return 1;
    }
    LumImage image = picture.View();
    if (target > 0) {
        quality = JpegQualitySearch(target, &image, table, huffman, restartValue, restartKind);
        if (quality < 0) return 1;
        std::printf("quality %d\n", quality);
    }
    float bpp = JpegEncoder(&image, quality, table, huffman, restartValue, restartKind, countOnly, folder);
    if (bpp < 0) return 1;
    std::printf("%.4f bpp\n", bpp);
    return 0;
}
