// ostrel_probe: runs the picture core on files from the command line, for
// tests, benchmarks and a developer's quick look. Messages go to stderr.
//
//   ostrel_probe info FILE            width height bits colours
//   ostrel_probe pixels FILE          one "red green blue" line per pixel, top row first
//   ostrel_probe grey IN OUT          load grey, save (TIFF for .tif/.tiff, else BMP)
//   ostrel_probe copy IN OUT [rgb]    load as it is, save; "rgb" keeps TIFF colour
//   ostrel_probe measure REF RECON    "mse snr psnr" of the grey pictures
//
// Standard output that is one of the inputs is refused before anything is
// read (exit 2). A file that cannot be opened is named with the reason. OUT is opened before the work, so a folder that will not
// take it refuses the run before the picture is loaded, and takes the old
// file's place only when the run ends well.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/TextFormat.h"

namespace {
constexpr const char* kProgram = "ostrel_probe";

// Messages shown so far: the picture core's go to standard error, and a
// load that fails without one could not open its file.
int g_messages = 0;

bool Load(CDib& dib, const std::string& path, bool grey) {
    using ostrel::platform::HasFileType;
    const bool tiff = HasFileType(path, "tif") || HasFileType(path, "tiff");
    const int messagesBefore = g_messages;
    errno = 0;
    const int result = tiff ? dib.LoadTifFile(path, grey) : dib.LoadDibFile(path, grey);
    const int err = errno;
    if (result >= 0) return true;
    if (g_messages == messagesBefore)  // the loaders open silently: errno says why
        std::fprintf(stderr, "%s: cannot load %s: %s\n", kProgram, path.c_str(),
                     ostrel::platform::SystemReason(err ? err : EIO).c_str());
    else
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
    return false;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ostrel_probe info FILE | pixels FILE | grey IN OUT | copy IN OUT [rgb] | measure REF RECON\n");
    return 2;
}

// The printed figures are the result: a write that fails is a failure.
int Printed() { return ostrel::platform::FinishStandardOutput(kProgram) ? 0 : 1; }

// Loads IN and saves it as OUT, which was opened before the work: the
// picture core's saver writes the temporary, which then takes OUT's place.
int Save(const std::string& command, const std::string& in, const std::string& out, bool rgb) {
    if (ostrel::platform::SameDestination(in, out)) {
        std::fprintf(stderr, "the output %s is the input file; nothing was written\n", out.c_str());
        return 1;
    }
    ostrel::platform::ReplacingFile file;
    if (const int err = file.Open(out)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, out.c_str(),
                     ostrel::platform::WriteErrorReason(err).c_str());
        return 1;
    }
    CDib dib;
    if (!Load(dib, in, command == "grey")) return 1;
    using ostrel::platform::HasFileType;
    const bool tiff = HasFileType(out, "tif") || HasFileType(out, "tiff");
    const bool colour = rgb && HasFileType(out, "tif");
    const std::string& writing = file.WritingPath();
    if (!(tiff ? dib.SaveTifFile(writing, !colour) : dib.SaveDibFile(writing))) return 1;  // the saver said why
    if (const int err = file.Commit()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, out.c_str(),
                     ostrel::platform::WriteErrorReason(err).c_str());
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const bool twoFiles = command == "grey" || command == "copy" || command == "measure";
    if (!(twoFiles || command == "info" || command == "pixels") || (twoFiles && argc < 4)) return Usage();
    // Figures appended to a picture being read would change it under the
    // reader (and a saved copy of it).
    std::vector<std::string> inputs = {argv[2]};
    if (command == "measure") inputs.push_back(argv[3]);
    if (ostrel::platform::StandardOutputIsOneOf(inputs)) {
        std::fprintf(stderr, "%s: standard output is an input file; nothing was read\n", kProgram);
        return 2;
    }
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
    if (command == "grey" || command == "copy")
        return Save(command, argv[2], argv[3], argc >= 5 && std::strcmp(argv[4], "rgb") == 0);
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
}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    ostrel::platform::RemoveTemporariesOnSignals();
    ostrel::platform::SetMessageHandler([](const ostrel::platform::MessageRequest& request) {
        ++g_messages;
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return ostrel::platform::DefaultAnswer(request.buttons);
    });
    return Run(argc, argv);
}
