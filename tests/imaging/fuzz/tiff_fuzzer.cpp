// libFuzzer target: any bytes as a TIFF file. A load either fails with one
// message or gives a picture; libtiff's reports never come one by one.
#include <cstdlib>

#include "imaging/Dib.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::TakeMessageCount();
    const std::string path = ostrel::test::WriteFuzzFile("input.tif", data, size);
    CDib dib;
    const int loaded = dib.LoadTifFile(path, size > 0 && (data[size - 1] & 1));
    const int messages = ostrel::test::TakeMessageCount();
    if (messages > 1 || (loaded < 0 && messages != 1)) std::abort();
    if (loaded > 0 && (dib.GetWidth() <= 0 || dib.GetHeight() <= 0)) std::abort();
    return 0;
}
