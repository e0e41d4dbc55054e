// libFuzzer target: any byte sequence as the picture the command-line
// encoder reads (binary PGM or uncompressed BMP), from a memory file
// through its descriptor. A picture that is read holds every sample its
// header declares, each a byte value; one that is not says why.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/jpeg/bench_picture.h"
#include "tests/support/FuzzMemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ostrel::test::FuzzMemoryFile("picture", data, size);
    if (fd < 0) return 0;
    BenchPicture picture;
    std::string error;
    const bool read = ReadPicture(fd, "picture", picture, error);
    ::close(fd);
    if (!read) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (picture.rows < 1 || picture.cols < 1 ||
        picture.samples.size() != static_cast<size_t>(picture.rows) * static_cast<size_t>(picture.cols))
        std::abort();
    // Samples come from the file's bytes, so no picture holds more of them
    // than the file has bytes.
    if (picture.samples.size() > size) std::abort();
    for (float v : picture.samples)
        if (!(v >= 0.0f && v <= 255.0f)) std::abort();
    return 0;
}
