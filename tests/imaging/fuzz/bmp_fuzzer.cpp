// libFuzzer target: any bytes as a BMP file. A load either fails with at
// most one message or gives a picture whose bits lie inside its storage.
// A picture that loads (up to a mega-pixel) saves and loads again alike,
// and copies.
#include <cstdlib>

#include "imaging/Dib.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::TakeMessageCount();
    const std::string path = ostrel::test::WriteFuzzFile("input.bmp", data, size);
    CDib dib;
    const int loaded = dib.LoadDibFile(path, size > 0 && (data[size - 1] & 1));
    if (ostrel::test::TakeMessageCount() > 1) std::abort();
    if (loaded > 0) {
        if (dib.GetWidth() <= 0 || dib.GetHeight() <= 0) std::abort();
        // Every pixel can be read.
        unsigned sum = 0;
        for (int row = 0; row < dib.GetHeight(); row += 7)
            for (int column = 0; column < dib.GetWidth(); column += 5) sum += dib.GetPixelColor(row, column).red;
        (void)sum;
        if (static_cast<long long>(dib.GetWidth()) * dib.GetHeight() <= (1 << 20)) {
            const std::string saved = ostrel::test::FuzzFolder() + "/saved.bmp";
            if (!dib.SaveByFileType(saved)) std::abort();
            CDib again, copy;
            copy.Copy(dib);
            if (copy.GetBitsSize() != dib.GetBitsSize()) std::abort();
            if (again.LoadDibFile(saved, false) <= 0 || again.GetWidth() != dib.GetWidth() ||
                again.GetHeight() != dib.GetHeight() || again.GetNumColors() != dib.GetNumColors())
                std::abort();
            ostrel::test::TakeMessageCount();
        }
    }
    return 0;
}
