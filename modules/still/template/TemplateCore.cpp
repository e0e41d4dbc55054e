/*
 * Runs the template module on a 24-bit working copy of the start picture and leaves the start
 * picture as it is. One byte per pixel goes into the integer buffer `a`, is inverted there if
 * asked, passes mirrored or straight into `b`, and is written from `b` to all three bytes of the
 * result's pixels. The report and the pixel count come back in the TemplateRun; an early return
 * leaves both at their empty start values and the result untouched.
 */
#include "modules/still/template/TemplateCore.h"

#include <cstdio>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/DibConversions.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;
using ostrel::platform::ShowMessagef;

namespace {
constexpr int kBitsPerPixel = 24;   // the run reads and writes 24-bit pixels
constexpr int kBytesPerPixel = 3;   // blue, green, red
}  // namespace

TemplateRun TemplateApply(const CDib& start, int invert, int mirror, CDib& result) {
    TemplateRun run;
    ShowMessagef("User choices; invert=%d, mirror=%d", invert, mirror);
    if (!start.GetStorage()) return run;

    // The run reads and writes 24-bit pixels: a palette picture is turned
    // into one first.
    CDib picture;
    picture.Copy(start);
    if (picture.GetBitCount() != kBitsPerPixel) ConvertPaletteToGray24(picture);
    // The conversion may not have given 24 bits; the byte arithmetic below holds for that depth
    // only.
    if (picture.GetBitCount() != kBitsPerPixel) return run;

    const int H = picture.GetHeight(), W = picture.GetWidth();
    const int stride = static_cast<int>(picture.GetRowStride());
    // Only a notice: rows padded to 4 bytes make 16 stored bytes out of 15 for a width of 5, and
    // the loops step by `stride` to allow for it.
    if (stride != kBytesPerPixel * W)
        ShowMessagef("For this image is the actual elements per line (%d) different from the stored one (%d).",
                     kBytesPerPixel * W, stride);
    std::vector<int> a(static_cast<size_t>(H) * W), b(static_cast<size_t>(H) * W);
    for (int r = 0; r < H; ++r) {
        // Buffer row 0 is the last stored row, as the bitmap is kept bottom up; the write-back
        // uses the same formula, so the picture keeps its orientation.
        const uint8_t* stored = picture.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
        for (int c = 0; c < W; ++c) a[static_cast<size_t>(r) * W + c] = stored[kBytesPerPixel * c];
    }

    // Maps 0 to 255 and 200 to 55, so values stay within 0..255.
    if (invert == kTemplateYes) {
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) a[static_cast<size_t>(r) * W + c] = 255 - a[static_cast<size_t>(r) * W + c];
            run.processed += W;
        }
    } else if (invert != kTemplateNo) {
        ShowMessage("Internal error in CtpltDlg::OnTpltApply (#1). Please report to author");
    }
    // Both choices run this pass, since the write-back reads only `b`. It therefore counts too: a
    // 4 x 3 picture gives 12 processed pixels without inverting and 24 with it.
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

    // Copied from `picture`, not `start`, so that the size and stride measured above also fit the
    // result.
    result.Copy(picture);
    if (result.GetStorage()) {
        for (int r = 0; r < H; ++r) {
            uint8_t* stored = result.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
            for (int c = 0; c < W; ++c) {
                uint8_t* pixel = stored + kBytesPerPixel * c;
                pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(b[static_cast<size_t>(r) * W + c] & 0xFF);
            }
        }
    }
    result.title = kTemplateResultTitle;

    if (invert == kTemplateYes) run.report += "The image intensities have been inverted\r\n";
    if (mirror == kTemplateYes) run.report += "The image has been horizontally mirrored.\r\n";
    run.report += "\r\n";
    char counter[64];
    // At most 42 characters, even with an 11-character number, so the 64-byte buffer holds the
    // line.
    std::snprintf(counter, sizeof counter, "Number of pixels processed\t: %d\r\n", run.processed);
    run.report += counter;
    return run;
}
