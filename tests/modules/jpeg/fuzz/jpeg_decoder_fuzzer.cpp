// libFuzzer target: any byte sequence through the decoder, as the module's
// file would arrive after a bad channel. The first byte picks smoothing and
// the picture's shape, so short or oddly sized outputs are covered too;
// with bit 6 the bytes also go through the module's file entry. When the
// length leaves 9 over from a multiple of 16, the decoder's memory runs out
// after as many blocks as the last byte's six low bits say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "platform/CRuntime.h"
#include "platform/Memory.h"
#include "tests/support/FuzzInput.h"

namespace {

constexpr float kGuard = -12345.0f;
constexpr size_t kGuardSamples = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::QuietMessages();
    if (size < 1) return 0;
    const int choice = data[0];
    const int rows = 1 + (choice >> 4) * 5, cols = 1 + (choice & 7) * 9;
    std::vector<float> storage(static_cast<size_t>(rows) * cols + kGuardSamples, kGuard);
    LumImage out;
    out.representation = FLOAT;
    out.plane[0] = storage.data();
    out.nrow = rows;
    out.ncol = cols;

    if (size % 16 == 9) ostrel::platform::FailAllocationsAfterForTesting(data[size - 1] & 63);
    static uint8_t nothing[1] = {0};
    std::FILE* stream = size > 1 ? fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb") : fmemopen(nothing, 1, "rb");
    if (!stream) return 0;
    ostrel::jpeg::decode_jpeg_stream(stream, &out, choice & 8, 0.0f);
    std::fclose(stream);
    if (choice & 64) {
        // The module's way in: the coded file in the user's folder, read
        // through the noisy channel when bit 7 is set (a fixed clock, so
        // that the flips repeat).
        ostrel::crt::SetTimeForTesting(int32_t{choice});
        ostrel::test::WriteFuzzFile("JpegCodedImageBitStream.jpg", data + 1, size - 1);
        JpegDecoder(&out, choice & 8, (choice & 128) ? 0.002f : 0.0f, ostrel::test::FuzzFolder());
    }
    ostrel::platform::FailAllocationsAfterForTesting(-1);

    for (size_t i = storage.size() - kGuardSamples; i < storage.size(); i++)
        if (storage[i] != kGuard) std::abort();
    for (size_t i = 0; i + kGuardSamples < storage.size(); i++)
        if (storage[i] != kGuard && (storage[i] < 0.0f || storage[i] > 255.0f)) std::abort();
    return 0;
}
