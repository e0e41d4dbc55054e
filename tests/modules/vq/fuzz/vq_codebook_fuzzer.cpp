// libFuzzer target: any bytes as a codebook file. They are loaded as the
// Codebook page loads them (BMP reader, grey conversion, header checks);
// a codebook that passes then codes a small picture at the rate the first
// byte picks, with channel errors when its high bit is set, and saves and
// loads again. The picture in
// force before the load must survive every refusal, and the coder must
// write inside its output only, values of the codebook's range. When the
// length leaves 3 over from a multiple of 8, memory runs out during the
// load after as many allocations as the first byte's three low bits say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "modules/still/vq/VqCodec.h"
#include "modules/still/vq/VqLayout.h"
#include "platform/Memory.h"
#include "tests/support/FuzzInput.h"
#include "tests/support/FuzzMessages.h"

namespace {

constexpr float kGuard = -12345.0f;
constexpr size_t kGuardSamples = 256;

const std::string& ScratchFile() {
    static const std::string path = ostrel::test::FuzzFolder() + "/codebook.cbk";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::QuietMessages();
    if (size < 1) return 0;
    const int choice = data[0];
    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    // The page's Save before any load, and a Load of a file gone since it
    // was picked: both refuse with a message.
    static const bool pageRefusals = [] {
        CDib picture;
        CImageHolder none;
        return !VqSaveCodebook(none, ScratchFile() + ".none.cbk") &&
               !VqLoadCodebook(ScratchFile() + ".gone.cbk", &picture, &none);
    }();
    if (!pageRefusals) std::abort();

    CDib picture;
    CImageHolder codebook;
    picture.title = "in force";
    if (size % 8 == 3) ostrel::platform::FailAllocationsAfterForTesting(choice & 7);
    const bool loaded = VqLoadCodebook(ScratchFile(), &picture, &codebook);
    ostrel::platform::FailAllocationsAfterForTesting(-1);
    if (!loaded) {
        if (picture.title != "in force" || codebook.image) std::abort();  // a refusal changes nothing
        return 0;
    }
    if (!codebook.image || !VqCodebookProblem(*codebook.image).empty()) std::abort();
    // A loaded codebook saves and loads again (the page's Save and Load).
    {
        const std::string saved = ScratchFile() + ".saved.cbk";
        CDib again;
        CImageHolder reloaded;
        if (!VqSaveCodebook(codebook, saved) || !VqLoadCodebook(saved, &again, &reloaded) || !reloaded.image ||
            reloaded.image->nrow != codebook.image->nrow || reloaded.image->ncol != codebook.image->ncol)
            std::abort();
        std::remove(saved.c_str());
    }

    VqHeader header;
    VqReadHeader(*codebook.image, &header);
    const int rows = header.height * (1 + (choice & 3)), cols = header.width * (1 + ((choice >> 2) & 3));
    if (static_cast<int64_t>(rows) * cols > (1 << 20)) return 0;
    std::vector<float> in(static_cast<size_t>(rows) * cols), out(in.size() + kGuardSamples, kGuard);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((i * 131) % 256);
    LumImage input, output;
    input.plane[0] = in.data();
    output.plane[0] = out.data();
    input.nrow = output.nrow = rows;
    input.ncol = output.ncol = cols;
    const int rate = 1 + (choice >> 4) % 12;
    const float p = choice & 0x80 ? 0.2f : 0.0f;
    const double bpp = VqCodec(input, *codebook.image, &output, rate, p);
    for (size_t i = in.size(); i < out.size(); ++i)
        if (out[i] != kGuard) std::abort();
    if (bpp > 0.0)
        for (size_t i = 0; i < in.size(); ++i)
            if (out[i] < 0.0f || out[i] > 255.0f) std::abort();
    return 0;
}
