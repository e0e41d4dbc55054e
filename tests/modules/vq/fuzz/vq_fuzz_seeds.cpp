// Writes a seed corpus for the codebook loader's fuzz target: designed
// codebooks of narrow and wide layouts, each behind the byte that picks the
// rate, the picture's shape and the channel.
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookDesign.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "platform/Paths.h"
#include "tests/modules/vq/VqTestSupport.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Seed {
        int h, v, minRate, maxRate, choice;
    };
    const Seed seeds[] = {{2, 2, 1, 3, 0x15}, {4, 1, 2, 4, 0xA6}, {10, 1, 6, 7, 0x63}, {1, 3, 1, 1, 0x00}};
    auto samples = ostrel::test::TexturedSamples(12, 40);
    int n = 0;
    for (const Seed& s : seeds) {
        CImageHolder book;
        if (!VqCodebookDesign(ostrel::test::FloatImage(samples, 12, 40), &book,
                              ostrel::test::ConstantDesign(s.h, s.v, s.minRate, s.maxRate, 3), nullptr))
            return 1;
        const std::string file = ostrel::platform::JoinPath(folder, "book.cbk");
        if (!VqSaveCodebook(book, file)) return 1;
        std::vector<uint8_t> bytes = ostrel::test::ReadBytes(file);
        bytes.insert(bytes.begin(), static_cast<uint8_t>(s.choice));
        ostrel::test::WriteBytes(ostrel::platform::JoinPath(folder, "seed" + std::to_string(n++)), bytes);
        std::remove(file.c_str());
    }
    return 0;
}
