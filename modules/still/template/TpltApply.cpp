/*
 * Runs the template module's inverting and mirroring and returns a ModuleRun record with the
 * count, the report and the status. The start picture is copied, brought to 24 bits, read into
 * integer buffers, processed, and written to `result`, which is then published for window 1. The
 * early returns come before `result` is touched and before the status is set to Done.
 */
#include "modules/still/template/TpltApply.h"

#include <vector>

#include "imaging/Dib.h"
#include "imaging/DibConversions.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

using ostrel::platform::FormatText;
using ostrel::platform::ShowMessagef;

namespace {
constexpr int kBitsPerPixel = 24;   // the run reads and writes 24-bit pixels
constexpr int kBytesPerPixel = 3;   // blue, green, red

// The number a yes/no choice is shown as in the choices message: 1 yes, 2 no.
int ChoiceNumber(bool yes) { return yes ? 1 : 2; }
}  // namespace

// `result` must point to a picture: it is used without a null check. `start` is only read, as the
// conversion works on a copy.
ostrel::ModuleRun<TpltFigures> TpltApply(const CDib& start, bool invert, bool mirror, CDib* result) {
    ostrel::ModuleRun<TpltFigures> run;
    ShowMessagef("User choices; invert=%d, mirror=%d", ChoiceNumber(invert), ChoiceNumber(mirror));
    if (!start.GetStorage()) return run;

    // The run reads and writes 24-bit pixels: a palette picture is turned
    // into one first.
    CDib picture;
    picture.Copy(start);
    if (picture.GetBitCount() != kBitsPerPixel) ConvertPaletteToGray24(picture);
    if (picture.GetBitCount() != kBitsPerPixel) return run;

    const int H = picture.GetHeight(), W = picture.GetWidth();
    const int stride = static_cast<int>(picture.GetRowStride());
    if (stride != kBytesPerPixel * W)
        ShowMessagef("For this image is the actual elements per line (%d) different from the stored one (%d).",
                     kBytesPerPixel * W, stride);
    // Mirroring needs the second buffer: done in place from left to right, the row 1 2 3 4 would
    // become 4 3 3 4.
    std::vector<int> a(static_cast<size_t>(H) * W), b(static_cast<size_t>(H) * W);
    for (int r = 0; r < H; ++r) {
        // Row r of the buffers is stored row H - 1 - r: with 3 rows, row 0 is read from stored row
        // 2 and later written back there.
        const uint8_t* stored = picture.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
        for (int c = 0; c < W; ++c) a[static_cast<size_t>(r) * W + c] = stored[kBytesPerPixel * c];
    }

    // A reference into the record, so the number in the report and the one in the figures are the
    // same.
    int& processed = run.figures.processed;
    if (invert) {
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) a[static_cast<size_t>(r) * W + c] = 255 - a[static_cast<size_t>(r) * W + c];
            processed += W;
        }
    }
    // Runs without mirroring too, as a plain copy, because `b` is what gets written. With
    // mirroring and W = 4, column 0 takes column 3.
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c)
            b[static_cast<size_t>(r) * W + c] = a[static_cast<size_t>(r) * W + (mirror ? W - 1 - c : c)];
        processed += W;
    }

    result->Copy(picture);
    if (result->GetStorage()) {
        for (int r = 0; r < H; ++r) {
            uint8_t* stored = result->GetBits() + static_cast<size_t>(H - 1 - r) * stride;
            for (int c = 0; c < W; ++c) {
                uint8_t* pixel = stored + kBytesPerPixel * c;
                // The values already lie within 0..255, so the mask changes nothing; the three
                // equal bytes make the pixel grey.
                pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(b[static_cast<size_t>(r) * W + c] & 0xFF);
            }
        }
    }
    // Copy gave the result the start picture's name; the window gets its title.
    ostrel::PublishResult(&run, 1, result, result->name, kTemplateResultTitle, kTemplateResultInfo);

    std::string report;
    if (invert) report += "The image intensities have been inverted\r\n";
    if (mirror) report += "The image has been horizontally mirrored.\r\n";
    report += "\r\n";
    report += FormatText("Number of pixels processed\t: %d\r\n", processed);
    run.report = report;
    // Set last, so only a run that got through all steps reports Done.
    run.status = ostrel::RunStatus::Done;
    return run;
}
