// libFuzzer target: a raw YUV sequence with its header. The input is the
// ".hdr" text up to the first zero byte, then the ".yuv" bytes. The first
// picture is read as opening the sequence does, then the last one, then the
// last one again at the file's full size (as the MPEG encoder reads), then
// one the last byte picks into planes of the caller's. Bits 3 and 4 of the
// last byte pick the sequence's file name among those the header is found
// beside ("input.yuv", "input.y", "input.yuv.part", "input.y4"). When the
// length leaves 5 over from a multiple of 8, memory runs out after as many
// allocations as the last byte's three high bits say.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "platform/Memory.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::TakeMessageCount();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t headerSize = split ? static_cast<size_t>(split - data) : size;
    static const char* const kNames[4] = {"input.yuv", "input.y", "input.yuv.part", "input.y4"};
    ostrel::test::WriteFuzzFile("input.hdr", data, headerSize);
    const std::string path = ostrel::test::WriteFuzzFile(kNames[size ? (data[size - 1] >> 3) & 3 : 0],
                                                         split ? split + 1 : data, split ? size - headerSize - 1 : 0);

    if (size % 8 == 5) ostrel::platform::FailAllocationsAfterForTesting(data[size - 1] >> 5);
    CDib dib;
    dib.PrepareDibforYUVFile(path);

    CYUVReader reader;
    const bool header = reader.ReadYUVHeader(path) == 0;
    if (header && reader.AllocateYuvFrame() && reader.ReadPicture(path, reader.frames) == 0) {
        std::vector<uint8_t> bits(static_cast<size_t>((reader.width * 3 + 3) & ~3) * reader.height);
        reader.m_pData = bits.data();
        reader.ConvertYUVFrameDib();
        const size_t luma = static_cast<size_t>(reader.rows) * reader.cols;
        std::vector<uint8_t> full(luma + 2 * (luma / 4));
        uint8_t* planes[3] = {full.data(), full.data() + luma, full.data() + luma + luma / 4};
        reader.ReadFullYUV(path, reader.frames, planes);
    }
    // A module's way: its own planes, the header read on demand (a refused
    // one is said again), any picture number (the last byte picks one from
    // -2 to 5).
    const size_t luma = header ? static_cast<size_t>(reader.rows) * reader.cols : 4;
    std::vector<uint8_t> y(luma), u(luma / 4), v(luma / 4);
    uint8_t* frame[3] = {y.data(), u.data(), v.data()};
    CYUVReader other;
    other.ReadYUV(path, size ? static_cast<int>(data[size - 1] % 8) - 2 : 1, frame);
    ostrel::platform::FailAllocationsAfterForTesting(-1);
    ostrel::test::TakeMessageCount();
    return 0;
}
