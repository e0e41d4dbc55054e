// Command-line driver: decodes a JPEG file with the codec's decoder into an
// 8-bit PGM (the whole-process counterpart of djpeg in the benchmarks).
#include <cstdio>
#include <string>

#include "bench/jpeg/bench_picture.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/jpeg_decompress.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrel_jpeg_decode input.jpg output.pgm\n");
        return 2;
    }
    BenchPicture picture;
    if (!JpegPictureSize(argv[1], &picture.rows, &picture.cols)) {
        std::fprintf(stderr, "ostrel_jpeg_decode: cannot read the headers of %s\n", argv[1]);
        return 1;
    }
    picture.samples.assign(static_cast<size_t>(picture.rows) * static_cast<size_t>(picture.cols), 128.0f);
    LumImage image = picture.View();
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) return 1;
    const char* failure = nullptr;
    ostrel::jpeg::decode_jpeg_stream(file, &image, 0, 0.0f, &failure);
    std::fclose(file);
    if (failure) {
        std::fprintf(stderr, "ostrel_jpeg_decode: %s\n", failure);
        return 1;
    }
    if (!WritePgm(argv[2], picture)) {
        std::fprintf(stderr, "ostrel_jpeg_decode: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
