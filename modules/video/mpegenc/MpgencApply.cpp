/*
 * Runs one encode from start to finish and turns the encoder's callbacks into text and pixels.
 * MpgencApply hangs its hooks on a local MpegEncoder before EncodeSequenceFile starts, because
 * everything the caller sees during the run passes through them. For each picture,
 * DecodingInfoText builds the report, and StoreCodedFrame fits the coded frame to the start
 * picture before the window is told to show it. The text of the latest picture is kept, so the
 * returned record ends with the last report.
 */
#include "modules/video/mpegenc/MpgencApply.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/Dib.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegenc {

namespace {

using ostrel::platform::FormatText;

// The exact case is tested on the error, not on the decibel value, so it wins whatever db holds.
// Infinite and NaN ratios become a dash instead of reaching the number format.
std::string Db(float mse, double db) {
    if (mse == 0) return "exact";
    if (!std::isfinite(db)) return "-";
    return FormatText("%.1f", db);
}

}  // namespace

std::string DecodingInfoText(int coded, int field, int frame, char type, const float mse[3], const float snr[3],
                             const std::string& pictureReport, float bitsPerPixel) {
    std::string t;
    if (field == -1) t = FormatText(" Compressed frame\t: %2d\r\n", coded);
    else if (field == 0) t = FormatText(" Compressed frame \t: %2d (top)\r\n", coded);
    else if (field == 1) t = FormatText(" Compressed frame\t: %2d (bottom)\r\n", coded);
    else t = " Illegal fieldcode in ShowDecodingInfo()\r\n";
    // A field carries half a frame's pixels.
    if (field == 0 || field == 1) bitsPerPixel *= 2;
    t += FormatText(" Actual frame num.\t: %2d\r\n", frame);
    t += FormatText(" Picture type  \t:  %c\r\n", type);
    t += FormatText(" Bit rate       \t:  %.2f (bpp)\r\n", bitsPerPixel);
    t += FormatText(" MSE Y, U, V \t:  %.1f  %.1f  %.1f\r\n", mse[0], mse[1], mse[2]);
    t += " SNR Y, U, V \t:  " + Db(mse[0], snr[0]) + "  " + Db(mse[1], snr[1]) + "  " + Db(mse[2], snr[2]) +
         " (dB)\r\n";
    // 65025 is 255 squared, the peak of an 8-bit sample. An MSE of 6.5025 gives a ratio of 10000
    // and so prints 40.0. The test for a positive error keeps zero out of the division; Db then
    // answers "exact" and ignores the 0.0.
    auto psnr = [&](int c) { return Db(mse[c], mse[c] > 0 ? 10.0 * std::log10(65025.0 / mse[c]) : 0.0); };
    t += " PSNR Y, U, V \t:  " + psnr(0) + "  " + psnr(1) + "  " + psnr(2) + " (dB)\r\n";
    t += pictureReport;
    return t;
}

void StoreCodedFrame(CDib& image, const YuvPlanes& planes, int codedWidth, int codedHeight) {
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0 || codedWidth <= 0 || codedHeight <= 0 || !planes.Y || !planes.U || !planes.V) return;
    // Repacked at the picture's size, rows beyond the coded frame repeat
    // its last row (never the case for the encoder, which only pads).
    const int cw = w / 2, ch = h / 2, ccw = codedWidth / 2, cch = codedHeight / 2;
    // Chroma starts at 128, the neutral value, and stays so when the coded frame is too small to
    // have chroma samples. At least one element is allocated, so a picture one pixel wide or high
    // still has a chroma buffer.
    std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(std::max(cw, 1)) * std::max(ch, 1), 128),
        v(u.size(), 128);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[static_cast<size_t>(r) * w + c] =
                planes.Y[static_cast<size_t>(std::min(r, codedHeight - 1)) * codedWidth + std::min(c, codedWidth - 1)];
    if (ccw > 0 && cch > 0)
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c) {
                const size_t from = static_cast<size_t>(std::min(r, cch - 1)) * ccw + std::min(c, ccw - 1);
                u[static_cast<size_t>(r) * cw + c] = planes.U[from];
                v[static_cast<size_t>(r) * cw + c] = planes.V[from];
            }
    image.StoreYUVFrame(YuvPlanes{y.data(), u.data(), v.data()});
}

ModuleRun<MpgencFigures> MpgencApply(CDib& image, const MpegEncoderSettings& settings, const MpgencHooks& hooks) {
    ModuleRun<MpgencFigures> run;
    MpegEncoder encoder;
    encoder.sequencePath = image.path;
    std::string info;
    // The lambdas capture info and image by reference, so they may be called only while this
    // function runs. Each call replaces info, which leaves the last picture's text in it.
    encoder.hooks.showDecodingInfo = [&](int coded, int field, int frame, char type, const float mse[3],
                                         const float snr[3], const std::string& report, float bpp) {
        info = DecodingInfoText(coded, field, frame, type, mse, snr, report, bpp);
        if (hooks.showReport) hooks.showReport(info);
    };
    encoder.hooks.showCodedFrame = [&](const YuvPlanes& planes, int width, int height, int frame) {
        // The frame must be in the image before showFrame is called, since that hook receives only
        // texts and no pixels.
        StoreCodedFrame(image, planes, width, height);
        if (hooks.showFrame)
            hooks.showFrame("Information can be found in the output window of the dialog box",
                            FormatText("%1d (coded)", frame));
    };
    encoder.hooks.keyPressed = hooks.keyPressed;
    // Each step reports its own failure; a failed run leaves the file as it
    // was.
    const bool ok = EncodeSequenceFile(encoder, settings);
    run.figures.pictures = encoder.PicturesCoded();
    run.figures.stoppedByUser = encoder.StoppedByUser();
    // When no picture was reported, run.report keeps its initial value.
    if (!info.empty()) run.report = info;
    run.shownDuringRun = true;
    run.status = ok ? RunStatus::Done : RunStatus::Failed;
    return run;
}

}  // namespace ostrel::mpegenc
