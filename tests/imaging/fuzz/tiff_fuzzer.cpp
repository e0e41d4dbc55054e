// libFuzzer target: any bytes as a TIFF file. A load either fails with one
// message or gives a picture; libtiff's reports never come one by one. A
// picture that loads (up to a mega-pixel) saves, grey or colour as the
// last byte says, and loads again with its sizes. When the last byte's six
// high bits are all set, the picture's storage cannot be had. Once per run,
// saving refuses with a message each, never a crash: an empty picture, and
// the first picture that loads into a folder that does not exist.
#include <cstdlib>

#include "imaging/Dib.h"
#include "platform/Memory.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::TakeMessageCount();
    const std::string path = ostrel::test::WriteFuzzFile("input.tif", data, size);
    CDib dib;
    const bool noMemory = size > 0 && (data[size - 1] & 0xFC) == 0xFC;
    if (noMemory) ostrel::platform::FailAllocationsAfterForTesting(0);
    const int loaded = dib.LoadTifFile(path, size > 0 && (data[size - 1] & 1));
    ostrel::platform::FailAllocationsAfterForTesting(-1);
    if (noMemory && loaded > 0) std::abort();
    const int messages = ostrel::test::TakeMessageCount();
    if (messages > 1 || (loaded < 0 && messages != 1)) std::abort();
    if (loaded <= 0) return 0;
    if (dib.GetWidth() <= 0 || dib.GetHeight() <= 0) std::abort();
    // Large pictures only slow the run; small ones reach every saving path.
    if (static_cast<long long>(dib.GetWidth()) * dib.GetHeight() > (1 << 20)) return 0;
    static bool refusalsSeen = false;
    if (!refusalsSeen) {
        refusalsSeen = true;
        if (CDib().SaveTifFile(ostrel::test::FuzzFolder() + "/empty.tif", true) ||
            dib.SaveTifFile(ostrel::test::FuzzFolder() + "/no such folder/saved.tif", false) ||
            ostrel::test::TakeMessageCount() < 2)
            std::abort();
    }
    const std::string saved = ostrel::test::FuzzFolder() + "/saved.tif";
    if (!dib.SaveTifFile(saved, size > 0 && (data[size - 1] & 2))) std::abort();
    CDib again;
    if (again.LoadTifFile(saved, false) <= 0 || again.GetWidth() != dib.GetWidth() ||
        again.GetHeight() != dib.GetHeight())
        std::abort();
    ostrel::test::TakeMessageCount();
    return 0;
}
