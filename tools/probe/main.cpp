// ostrel_probe: runs the picture core on files from the command line, for
// tests, benchmarks and a developer's quick look. Messages go to stderr.
//
//   ostrel_probe info FILE            width height bits colours
//   ostrel_probe pixels FILE          one "red green blue" line per pixel, top row first
//   ostrel_probe grey IN OUT          load grey, save (TIFF for .tif/.tiff, else BMP)
//   ostrel_probe copy IN OUT [rgb]    load as it is, save; "rgb" keeps TIFF colour
//   ostrel_probe measure REF RECON    "mse snr psnr" of the grey pictures
#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/TextFormat.h"

namespace {
bool Load(CDib& dib, const std::string& path, bool grey) {
    using ostrel::platform::HasFileType;
    const bool tiff = HasFileType(path, "tif") || HasFileType(path, "tiff");
    const int result = tiff ? dib.LoadTifFile(path, grey) : dib.LoadDibFile(path, grey);
    if (result < 0) std::fprintf(stderr, "cannot load %s\n", path.c_str());
    return result >= 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ostrel_probe info FILE | pixels FILE | grey IN OUT | copy IN OUT [rgb] | measure REF RECON\n");
    return 2;
}

// The printed figures are the result: a write that fails is a failure.
int Printed() {
    if (std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "cannot write to standard output\n");
    return 1;
}

int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    CDib dib;
    if (command == "info") {
        if (!Load(dib, argv[2], false)) return 1;
        std::printf("%d %d %d %d\n", dib.GetWidth(), dib.GetHeight(), dib.GetBitCount(), dib.GetNumColors());
        return Printed();
    }
    if (command == "pixels") {
        if (!Load(dib, argv[2], false)) return 1;
        for (int r = 0; r < dib.GetHeight(); ++r)
            for (int c = 0; c < dib.GetWidth(); ++c) {
                const BgrPixel p = dib.GetPixelColor(r, c);
                std::printf("%d %d %d\n", p.red, p.green, p.blue);
            }
        return Printed();
    }
    if ((command == "grey" || command == "copy") && argc >= 4) {
        const std::string out = argv[3];
        if (ostrel::platform::SameDestination(argv[2], out)) {
            std::fprintf(stderr, "the output %s is the input file; nothing was written\n", out.c_str());
            return 1;
        }
        if (!Load(dib, argv[2], command == "grey")) return 1;
        const bool rgb = argc >= 5 && std::strcmp(argv[4], "rgb") == 0;
        const bool ok = rgb && ostrel::platform::HasFileType(out, "tif") ? dib.SaveTifFile(out, false)
                                                                           : dib.SaveByFileType(out);
        return ok ? 0 : 1;
    }
    if (command == "measure" && argc >= 4) {
        CDib other;
        if (!Load(dib, argv[2], false) || !Load(other, argv[3], false)) return 1;
        CImageHolder ref, recon;
        ref.DibToLumImage(&dib);
        recon.DibToLumImage(&other);
        float mse[3] = {0, 0, 0}, snr[3] = {0, 0, 0}, psnr = 0;
        const int result = MseSnrImg(mse, snr, &psnr, ref.image, recon.image, 0);
        if (ref.image->nrow != recon.image->nrow || ref.image->ncol != recon.image->ncol) return 1;
        if (result == 0) ostrel::platform::PrintText(stdout, "%.6f %.6f %.6f\n", mse[0], snr[0], psnr);
        else ostrel::platform::PrintText(stdout, "%.6f %.6f inf\n", mse[0], snr[0]);
        return Printed();
    }
    return Usage();
}
}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    ostrel::platform::RemoveTemporariesOnSignals();
    return Run(argc, argv);
}
