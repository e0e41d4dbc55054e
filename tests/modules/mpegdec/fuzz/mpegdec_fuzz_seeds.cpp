// Writes a seed corpus for the decoder's fuzz target: the tiny streams of
// the unit tests (both standards, fields, a system stream) and, when given,
// further stream files, each behind the byte that picks the options.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test::mpegdec;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder [stream ...]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8_t>> seeds = {
        TinyMpeg1Stream({{'I', 2}, {'P', 0, 1}, {'B'}, {'P'}}),
        TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, -2}, {'P', 3, 1}, {'B', 3, 0}}),
        WrapSystem(TinyMpeg1Stream({{'I', 2}, {'P'}}), false, 30),
        WrapSystem(TinyMpeg1Stream({{'I', 1}, {'B'}, {'P'}}), true, 50),
    };
    for (int i = 2; i < argc; ++i) seeds.push_back(ostrel::test::ReadBytes(argv[i]));
    int n = 0;
    for (auto& bytes : seeds) {
        bytes.insert(bytes.begin(), static_cast<uint8_t>(0x10 + n % 12));
        ostrel::test::WriteBytes(folder + "/seed" + std::to_string(n++), bytes);
    }
    return 0;
}
