// Command-line driver: decodes a JPEG file with the codec's decoder into an
// 8-bit PGM (the whole-process counterpart of djpeg in the benchmarks).
// Every failure exits non-zero with its reason on standard error (a read
// that fails is named, never taken for a cut file). The output is opened
// under a temporary name before the work and put in place only after a
// complete decode.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "platform/FileWriting.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/TextFormat.h"

namespace {
int Fail(const std::string& reason) {
    std::fprintf(stderr, "ostrel_jpeg_decode: %s\n", reason.c_str());
    return 1;
}

int CannotRead(const std::string& path, int err) {
    return Fail("cannot read " + path + ": " + ostrel::platform::SystemReason(err));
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
    // such as /dev/zero has neither (and a pipe would hold the open). The
    // file is held open from here, so that renaming it meanwhile changes
    // nothing.
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) return CannotRead(input, errno);
    if (S_ISDIR(st.st_mode)) return Fail("cannot read " + input + ": it is a folder");
    if (!S_ISREG(st.st_mode)) return Fail(input + " is not a regular file");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(input.c_str(), "rb"), std::fclose);
    if (!in || ::fstat(::fileno(in.get()), &st) != 0) return CannotRead(input, errno);
    // The output is opened before the work, so a folder that will not take
    // it refuses the run before anything is decoded.
    ostrel::platform::ReplacingFile file;
    std::FILE* out = nullptr;
    if (const int err = file.Open(output); err || !(out = file.Stream()))
        return Fail("cannot write " + output + ": " + ostrel::platform::WriteErrorReason(err ? err : errno));

    BenchPicture picture;
    int64_t leastScanBytes = 0;
    JpegHeaderTrouble trouble;
    if (!JpegPictureSize(in.get(), &picture.rows, &picture.cols, &leastScanBytes, &trouble)) {
        if (trouble.readError) return CannotRead(input, trouble.readError);
        if (trouble.progressive)
            return Fail(input + " is a progressive JPEG: progressive coding is not supported, only sequential");
        return Fail("cannot read the headers of " + input);
    }
    // The decoder reads 8-bit samples only; it would make another
    // precision's samples into a picture of nothing but black and white.
    if (trouble.precision != 8) {
        const std::string bits = std::to_string(trouble.precision) + "-bit";
        return Fail(input + " is a " + bits + " JPEG: " + bits + " precision is not supported, only 8-bit");
    }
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
    if (std::fseek(in.get(), 0, SEEK_SET) != 0) return CannotRead(input, errno);
    const char* failure = nullptr;
    bool scanDataShort = false;
    int readError = 0;
    ostrel::jpeg::decode_jpeg_stream(in.get(), &image, 0, 0.0f, &failure, &scanDataShort, &readError);
    // A read that failed is no end of the file.
    if (readError) return CannotRead(input, readError);
    if (failure) return Fail(failure);
    if (scanDataShort)
        return Fail("the scan of " + input + " ends before its last block: the file is cut short or damaged");
    if (const int err = WritePgm(out, picture))
        return Fail("cannot write " + output + ": " + ostrel::platform::WriteErrorReason(err));
    if (const int err = file.Commit())
        return Fail("cannot write " + output + ": " + ostrel::platform::WriteErrorReason(err));
    return 0;
}
