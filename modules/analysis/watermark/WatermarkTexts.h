#pragma once
// The texts of the watermark dialogs that do not come from a run: the
// technique's report when it is chosen, the DCT dialog's opening report
// and the multiplier box, with the Magnify step.
#include <string>

// The workspace's techniques, in the order of its Type page.
enum class WatermarkTechniqueKind { Lsb = 0, Dct = 1, Wavelet = 2 };

// "LSB Watermarking ready:", the JPEG luminance quantization table (one
// blank between numbers) or "Wavelet Watermarking ready:".
std::string TechniqueReport(WatermarkTechniqueKind technique);

// "  JPEG quantization table: " and the table, two blanks between numbers.
std::string DctDialogOpeningReport();

// 1, 3, 7, ..., 255, then 1 again.
int NextMultiplier(int multiplier);
// "Multiplier = %4d"
std::string MultiplierText(int multiplier);
// What the box shows when the workspace opens.
inline constexpr const char* kOpeningMultiplierText = "Multiplier = 1";
