// Command-line driver: decodes a JPEG file with the codec's decoder into an
// 8-bit PGM (the whole-process counterpart of djpeg in the benchmarks).
// Every failure exits non-zero with its reason on standard error, and the
// output is written only after a complete decode, under a temporary name.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"

namespace {
int Fail(const std::string& reason) {
    std::fprintf(stderr, "ostrel_jpeg_decode: %s\n", reason.c_str());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrel_jpeg_decode input.jpg output.pgm\n");
        return 2;
    }
    const std::string input = argv[1], output = argv[2];
    ostrel::platform::RemoveTemporariesOnSignals();
    if (ostrel::platform::SameDestination(input, output))
        return Fail("the output " + output + " is the input file; nothing was written");
    if (ostrel::platform::StandardOutputIsOneOf(std::vector<std::string>{input}))
        return Fail("standard output is the input file; nothing was written");

    // A file has an end and a size to check the headers against; a device
    // such as /dev/zero has neither.
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) return Fail("cannot read the headers of " + input);
    if (!S_ISREG(st.st_mode)) return Fail(input + " is not a regular file");
    BenchPicture picture;
    int64_t leastScanBytes = 0;
    if (!JpegPictureSize(input, &picture.rows, &picture.cols, &leastScanBytes))
        return Fail("cannot read the headers of " + input);
    // The picture is sized by the headers: a file too short to hold the frame
    // they declare is refused before its memory is taken.
    if (st.st_size < leastScanBytes) {
        return Fail(input + " is truncated: its " + std::to_string(picture.cols) + " x " +
                    std::to_string(picture.rows) + " frame needs at least " + std::to_string(leastScanBytes) +
                    " bytes of coded data, the file has " + std::to_string(st.st_size));
    }
    try {
        picture.samples.assign(static_cast<size_t>(picture.rows) * static_cast<size_t>(picture.cols), 128.0f);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a " + std::to_string(picture.cols) + " x " +
                    std::to_string(picture.rows) + " picture");
    }
    LumImage image = picture.View();
    std::FILE* file = std::fopen(input.c_str(), "rb");
    if (!file) return Fail("cannot open " + input);
    const char* failure = nullptr;
    bool scanDataShort = false;
    ostrel::jpeg::decode_jpeg_stream(file, &image, 0, 0.0f, &failure, &scanDataShort);
    std::fclose(file);
    if (failure) return Fail(failure);
    if (scanDataShort)
        return Fail("the scan of " + input + " ends before its last block: the file is cut short or damaged");
    if (!WritePgm(output, picture)) return Fail("cannot write " + output);
    return 0;
}
