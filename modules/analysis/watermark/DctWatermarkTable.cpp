/*
 * Builds the rounded transform matrix on first use and keeps it for the rest of the program. The
 * transpose is made from the finished table, so both directions share the same rounded entries,
 * and asking for it first builds the table too.
 */
#include "modules/analysis/watermark/DctWatermarkTable.h"

#include <cmath>
#include <numbers>

#include "platform/TextFormat.h"

namespace {

// Rounds by way of text, with four digits after the leading one: 0.17337998 becomes 1.7338e-01 and
// is read back as 0.17338.
double FiveSignificantDigits(double value) {
    double rounded = value;
    ostrel::platform::ReadNumber(ostrel::platform::FormatText("%.4e", value), &rounded);
    return rounded;
}

DctMatrix64 BuildTable() {
    DctMatrix64 table{};
    // Gives about 0.35355 for index 0 and 0.5 for the others.
    const auto scale = [](int k) { return std::sqrt((k == 0 ? 1.0 : 2.0) / 8.0); };
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
            for (int x = 0; x < 8; ++x)
                for (int y = 0; y < 8; ++y) {
                    const double value = scale(u) * scale(v) * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                                         std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                    table[8 * u + v][8 * x + y] = FiveSignificantDigits(value);
                }
    return table;
}

DctMatrix64 Transpose(const DctMatrix64& table) {
    DctMatrix64 transposed{};
    for (int k = 0; k < 64; ++k)
        for (int n = 0; n < 64; ++n) transposed[n][k] = table[k][n];
    return transposed;
}

}  // namespace

const DctMatrix64& DctWatermarkTable() {
    static const DctMatrix64 table = BuildTable();
    return table;
}

const DctMatrix64& DctWatermarkTableTransposed() {
    static const DctMatrix64 transposed = Transpose(DctWatermarkTable());
    return transposed;
}
