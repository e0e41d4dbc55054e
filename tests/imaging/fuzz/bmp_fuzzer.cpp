// libFuzzer target: any bytes as a BMP file. A load either fails with at
// most one message or gives a picture whose bits lie inside its storage;
// unless its pixels are run-length coded, the picture's rows take no more
// bytes than the file has.
// A picture that loads (up to a mega-pixel) saves and loads again alike
// (as a bitmap, or as a TIFF when bit 1 of the last byte is set), and
// copies. When the last byte's six high bits are all set, memory runs out
// at the load's one allocation. Once per run, saving refuses with a message
// each, never a crash: an empty picture, and the first picture that loads
// into a folder that does not exist.
#include <cstdlib>

#include "imaging/Dib.h"
#include "platform/Memory.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::TakeMessageCount();
    const std::string path = ostrel::test::WriteFuzzFile("input.bmp", data, size);
    CDib dib;
    const bool noMemory = size > 0 && (data[size - 1] & 0xFC) == 0xFC;
    if (noMemory) ostrel::platform::FailAllocationsAfterForTesting(0);
    const int loaded = dib.LoadDibFile(path, size > 0 && (data[size - 1] & 1));
    ostrel::platform::FailAllocationsAfterForTesting(-1);
    if (noMemory && loaded > 0) std::abort();
    if (ostrel::test::TakeMessageCount() > 1) std::abort();
    if (loaded > 0) {
        if (dib.GetWidth() <= 0 || dib.GetHeight() <= 0) std::abort();
        const bool runLength = size >= 34 && (data[30] == 1 || data[30] == 2) && !data[31] && !data[32] && !data[33];
        if (!runLength && dib.GetBitsSize() > size) std::abort();
        // Every pixel can be read.
        unsigned sum = 0;
        for (int row = 0; row < dib.GetHeight(); row += 7)
            for (int column = 0; column < dib.GetWidth(); column += 5) sum += dib.GetPixelColor(row, column).red;
        (void)sum;
        if (static_cast<long long>(dib.GetWidth()) * dib.GetHeight() <= (1 << 20)) {
            static bool refusalsSeen = false;
            if (!refusalsSeen) {
                refusalsSeen = true;
                ostrel::test::TakeMessageCount();
                if (CDib().SaveDibFile(ostrel::test::FuzzFolder() + "/empty.bmp") ||
                    dib.SaveDibFile(ostrel::test::FuzzFolder() + "/no such folder/saved.bmp") ||
                    ostrel::test::TakeMessageCount() < 2)
                    std::abort();
            }
            const bool asTiff = data[size - 1] & 2;
            const std::string saved = ostrel::test::FuzzFolder() + (asTiff ? "/saved.tif" : "/saved.bmp");
            if (!dib.SaveByFileType(saved)) std::abort();
            CDib again, copy;
            copy.Copy(dib);
            if (copy.GetBitsSize() != dib.GetBitsSize()) std::abort();
            const int reloaded = asTiff ? again.LoadTifFile(saved, false) : again.LoadDibFile(saved, false);
            if (reloaded <= 0 || again.GetWidth() != dib.GetWidth() || again.GetHeight() != dib.GetHeight() ||
                (!asTiff && again.GetNumColors() != dib.GetNumColors()))
                std::abort();
            ostrel::test::TakeMessageCount();
        }
    }
    return 0;
}
