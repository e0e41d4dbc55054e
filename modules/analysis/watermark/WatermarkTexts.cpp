/*
 * Builds the fixed texts the watermark dialogs show outside a run and steps the multiplier of the
 * difference images. Both table reports come from one builder and differ only in heading and
 * separator, so a change to the table shows in both.
 */
#include "modules/analysis/watermark/WatermarkTexts.h"

#include <array>

#include "platform/TextFormat.h"

namespace {

// The luminance quantization table as the JPEG standard prints it (Table K.1).
constexpr std::array<std::array<int, 8>, 8> kJpegLuminanceTable = {{
    {16, 11, 10, 16, 24, 40, 51, 61},
    {12, 12, 14, 19, 26, 58, 60, 55},
    {14, 13, 16, 24, 40, 57, 69, 56},
    {14, 17, 22, 29, 51, 87, 80, 62},
    {18, 22, 37, 56, 68, 109, 103, 77},
    {24, 35, 55, 64, 81, 104, 113, 92},
    {49, 64, 78, 87, 103, 121, 120, 101},
    {72, 92, 95, 98, 112, 100, 103, 99},
}};

// Each row begins with its own line break, so the heading stands alone on the first line and the
// text ends without a break.
std::string TableReport(const std::string& heading, const std::string& separator) {
    std::string text = heading;
    for (const auto& row : kJpegLuminanceTable) {
        text += "\r\n";
        for (size_t i = 0; i < row.size(); ++i) text += (i ? separator : "") + std::to_string(row[i]);
    }
    return text;
}

}  // namespace

std::string TechniqueReport(WatermarkTechniqueKind technique) {
    switch (technique) {
        case WatermarkTechniqueKind::Lsb: return "LSB Watermarking ready:";
        case WatermarkTechniqueKind::Dct: return TableReport("JPEG quantization table:", " ");
        case WatermarkTechniqueKind::Wavelet: return "Wavelet Watermarking ready:";
    }
    return {};
}

std::string DctDialogOpeningReport() { return TableReport("  JPEG quantization table: ", "  "); }

// 127 gives 255; 255 would give 511, which is past 256, so the sequence starts over at 1.
int NextMultiplier(int multiplier) {
    const int next = 2 * multiplier + 1;
    return next > 256 ? 1 : next;
}

std::string MultiplierText(int multiplier) { return ostrel::platform::FormatText("Multiplier = %4d", multiplier); }
