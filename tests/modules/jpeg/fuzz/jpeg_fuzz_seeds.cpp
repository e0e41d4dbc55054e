// Writes a seed corpus for the decoder's fuzz target: real streams of every
// coding choice, each behind the byte that picks the output's shape.
#include <cstdio>
#include <string>
#include <vector>

#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/Paths.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

// Runs each setting through JpegEncoder, which leaves its stream in the corpus folder under one
// fixed name, then reads that back and saves it as seed0, seed1 and so on. A failed encode ends
// the run with status 1, keeping the seeds already written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Setting {
        int rows, cols, quality, table, huffman, restartValue, restartKind, choice;
    };
    // The last value is the fuzz target's first byte: 0x4B gives 1 + 4 * 5 = 21 rows and 1 + 3 * 9
    // = 28 columns, with bit 3 for smoothing and bit 6 for the file entry.
    const Setting settings[] = {
        {16, 24, 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0x33},
        {21, 9, 40, 3, kJpegHuffmanOptimal, 1, kJpegRestartRows, 0x4B},
        {8, 8, 90, 2, kJpegHuffmanFixedLength, 1, kJpegRestartBlocks, 0x11},
        {24, 16, 100, 1, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0x52},
    };
    int n = 0;
    for (const Setting& s : settings) {
        ostrel::test::jpeg::Picture p = ostrel::test::jpeg::Synthetic(s.rows, s.cols);
        if (JpegEncoder(p.Image(), s.quality, s.table, s.huffman, s.restartValue, s.restartKind, 0, folder) <= 0)
            return 1;
        const std::string coded = ostrel::platform::JoinPath(folder, kJpegBitstreamFileName);
        std::vector<uint8_t> bytes = ostrel::test::ReadBytes(coded);
        bytes.insert(bytes.begin(), static_cast<uint8_t>(s.choice));
        ostrel::test::WriteBytes(ostrel::platform::JoinPath(folder, "seed" + std::to_string(n++)), bytes);
        // Left behind, the bare stream would count as a corpus input without its choice byte.
        std::remove(coded.c_str());
    }
    return 0;
}
