#include "modules/still/template/TemplateCore.h"

#include <cstdio>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/DibConversions.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;
using ostrel::platform::ShowMessagef;

TemplateRun TemplateApply(const CDib& start, int invert, int mirror, CDib& result) {
    TemplateRun run;
    ShowMessagef("User choices; invert=%d, mirror=%d", invert, mirror);
    if (!start.GetStorage()) return run;

    // The run reads and writes 24-bit pixels: a palette picture is turned
    // into one first.
    CDib picture;
    picture.Copy(start);
    if (picture.GetBitCount() != 24) ConvertPaletteToGray24(picture);
    if (picture.GetBitCount() != 24) return run;

    const int H = picture.GetHeight(), W = picture.GetWidth();
    const int stride = static_cast<int>(picture.GetRowStride());
    if (stride != 3 * W)
        ShowMessagef("For this image is the actual elements per line (%d) different from the stored one (%d).", 3 * W,
                     stride);
    std::vector<int> a(static_cast<size_t>(H) * W), b(static_cast<size_t>(H) * W);
    for (int r = 0; r < H; ++r) {
        const uint8_t* line = picture.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
        for (int c = 0; c < W; ++c) a[static_cast<size_t>(r) * W + c] = line[3 * c];
    }

    if (invert == kTemplateYes) {
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) a[static_cast<size_t>(r) * W + c] = 255 - a[static_cast<size_t>(r) * W + c];
            run.processed += W;
        }
    } else if (invert != kTemplateNo) {
        ShowMessage("Internal error in CtpltDlg::OnTpltApply (#1). Please report to author");
    }
    if (mirror == kTemplateYes || mirror == kTemplateNo) {
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c)
                b[static_cast<size_t>(r) * W + c] =
                    a[static_cast<size_t>(r) * W + (mirror == kTemplateYes ? W - 1 - c : c)];
            run.processed += W;
        }
    } else {
        ShowMessage("Internal error in CtpltDlg::OnTpltApply (#2). Please report to author");
    }

    result.Copy(picture);
    if (result.GetStorage()) {
        for (int r = 0; r < H; ++r) {
            uint8_t* line = result.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
            for (int c = 0; c < W; ++c)
                line[3 * c] = line[3 * c + 1] = line[3 * c + 2] =
                    static_cast<uint8_t>(b[static_cast<size_t>(r) * W + c] & 0xFF);
        }
    }
    result.title = kTemplateResultTitle;

    if (invert == kTemplateYes) run.report += "The image intensities have been inverted\r\n";
    if (mirror == kTemplateYes) run.report += "The image has been horizontally mirrored.\r\n";
    run.report += "\r\n";
    char line[64];
    std::snprintf(line, sizeof line, "Number of pixels processed\t: %d\r\n", run.processed);
    run.report += line;
    return run;
}
