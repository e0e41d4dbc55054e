/*
 * Turns the records of one decoded frame into figures, and the figures into report text.
 * Accumulate must run for a frame before FormatDecodedFrame, which prints the modes, bits and SNR
 * that Accumulate left in the object but takes orders, type, quantizer and time from the frame
 * itself. The running sums stay in the same object until FormatTotals prints them.
 */
#include "modules/video/h264dec/H264DecStatistics.h"

#include "modules/video/h264/H264Process.h"
#include "platform/TextFormat.h"

namespace ostrel::h264dec {

using platform::FormatText;

namespace {

// Codes outside 0 to 14 are dropped, so a strange value in a record cannot write past the array.
void Count(std::array<int, 15>& counters, int code) {
    if (code >= 0 && code < 15) ++counters[size_t(code)];
}

// The arguments follow the labels, not the index: 8x16 is c[3] and 16x8 is c[2], 4x8 is c[6] and
// 8x4 is c[5]. Codes 8 and 11 to 14 have no line.
std::string ModeLines(const std::array<int, 15>& c) {
    return FormatText(
        "Inter MB Direct\t=\t%d\r\nInter MB 16x16\t=\t%d\r\nInter MB 8x16\t=\t%d\r\nInter MB 16x8\t=\t%d\r\n"
        "Inter MB 8x8\t=\t%d\r\nInter MB 4x8\t=\t%d\r\nInter MB 8x4\t=\t%d\r\nInter MB 4x4\t=\t%d\r\n"
        "Intra MB 4x4\t=\t%d\r\nIntra MB 16x16\t=\t%d\r\n",
        c[0], c[1], c[3], c[2], c[4], c[6], c[5], c[7], c[9], c[10]);
}

std::string SnrLines(const std::array<float, 3>& s) {
    if (s[0] == 0 && s[1] == 0 && s[2] == 0) return "";
    return FormatText("Y-SNR\t\t=\t%.2f\r\nU-SNR\t\t=\t%.2f\r\nV-SNR\t\t=\t%.2f\r\n", s[0], s[1], s[2]);
}

}  // namespace

void CH264DecStatistics::Accumulate(const h264::CH264Process& f) {
    const h264::DEBuf& hdr = f.FindRecord("FRM_HDR");
    ++frames;
    const int type = hdr.GetIntItem(1);
    if (type >= 0 && type < 5) ++typeCount[size_t(type)];
    totalTimeMs += hdr.GetIntItem(4);

    modes.fill(0);
    subModesMissing = false;
    const h264::DEBuf& mbType = f.FindRecord("MBTYPE");
    const h264::DEBuf& b8mode = f.FindRecord("B8MODE");
    for (uint32_t i = 0; i < mbType.GetCount(); ++i) {
        const int t = mbType.GetIntItem(int(i));
        if (t != 8) {
            Count(modes, t);
        } else if (b8mode.GetCount() == 0) {
            subModesMissing = true;  // not reported: counted nowhere
        } else {
            // A type-8 macroblock adds four counts, one per 8x8 quarter: macroblock 2 reads items
            // 8 to 11. Modes and types share the array, so a quarter of mode 0 counts as Direct.
            for (int k = 0; k < 4; ++k) Count(modes, b8mode.GetIntItem(int(4 * i) + k));
        }
    }
    for (size_t k = 0; k < modes.size(); ++k) totals[k] += modes[k];

    // Without bits per macroblock (not reported) the frame header's figure.
    const h264::DEBuf& bits = f.FindRecord("MBBITCOUNT");
    frameBits = bits.GetCount() == 0 ? hdr.GetIntItem(6) : 0;
    for (uint32_t i = 0; i < bits.GetCount(); ++i) frameBits += bits.GetIntItem(int(i));

    const h264::DEBuf& s = f.FindRecord("SNR");
    for (int k = 0; k < 3; ++k) {
        snr[size_t(k)] = s.GetCount() >= 3 ? s.GetFloatBuffer()[k] : 0.0f;
        snrSum[size_t(k)] += snr[size_t(k)];
        // frames was raised at the top, so the divisor is at least 1.
        snrAverage[size_t(k)] = snrSum[size_t(k)] / float(frames);
    }
}

std::string CH264DecStatistics::FormatDecodedFrame(const h264::CH264Process& f) const {
    const h264::DEBuf& hdr = f.FindRecord("FRM_HDR");
    std::string text = FormatText(
        "Display Order\t=\t%d\r\nBit Stream Order\t=\t%d\r\nPicture Type\t=\t%s\r\nQuantizer Param\t=\t%d\r\n"
        "Bits Per Frame\t=\t%d [bits]\r\n%sDecoding Time\t=\t%d [msec]\r\n",
        hdr.GetIntItem(0), hdr.GetIntItem(2), f.GetPictureTypeText().c_str(), hdr.GetIntItem(3), int(frameBits),
        SnrLines(snr).c_str(), hdr.GetIntItem(4));
    text += ModeLines(modes);
    if (subModesMissing) text += "Sub-8x8 modes not reported\r\n";
    return text;
}

std::string CH264DecStatistics::FormatTotals() const {
    std::string text = FormatText(
        "--------------------------\r\nTotal Frames Number : %d\r\nTotal Decoding Time : %.2f sec\r\n\r\n"
        "Total Modes usage\r\n",
        frames, double(float(totalTimeMs) * 0.001f));
    text += ModeLines(totals);
    // typeCount runs P, B, I, hence the indexes 2, 0, 1; SP and SI frames show only in the total
    // number.
    text += FormatText("\r\nTotal Frame Usage\r\nI - Frame\t\t=\t%d\r\nP - Frame\t\t=\t%d\r\nB - Frame\t\t=\t%d\r\n",
                       typeCount[2], typeCount[0], typeCount[1]);
    text += SnrLines(snrAverage);
    return text;
}

}  // namespace ostrel::h264dec
