/*
 * Subtracts one picture from another byte by byte, with 127 standing for no difference, and
 * measures the result. A first pass writes the clamped differences and gathers their extremes and
 * sums; a second pass stretches the same bytes in place by a factor that only the finished
 * extremes can give. The figures therefore describe the picture before stretching.
 */
#include "doc/StackDifference.h"

#include <algorithm>

#include "imaging/Dib.h"
#include "platform/TextFormat.h"

bool MakeStackDifferencePicture(const CDib& stack, const CDib& selected, CDib& out, StackDifference& f) {
    const int width = stack.GetWidth(), height = stack.GetHeight();
    if (!stack.GetStorage() || !selected.GetStorage() || width != selected.GetWidth() ||
        height != selected.GetHeight() || !out.Allocate24Bit(width, height))
        return false;

    // Picture bytes only: the rows' padding is no part of either picture.
    const uint32_t stride = out.GetRowStride();
    // Starting at 127 keeps the maximum from going below 0 and the minimum from going above 0,
    // even when all deviations have one sign.
    int largest = 127, smallest = 127;
    double sum = 0, sumSq = 0;
    for (int r = 0; r < height; ++r) {
        uint8_t* row = out.GetBits() + static_cast<size_t>(height - 1 - r) * stride;
        for (int c = 0; c < width; ++c) {
            const BgrPixel a = stack.GetPixelColor(r, c), b = selected.GetPixelColor(r, c);
            const int values[3] = {a.blue - b.blue + 127, a.green - b.green + 127, a.red - b.red + 127};
            for (int k = 0; k < 3; ++k) {
                // Clamping comes before the figures: 200 - 20 + 127 = 307 is stored as 255 and
                // counts as a deviation of 128, not 180.
                const int v = std::clamp(values[k], 0, 255);
                row[3 * c + k] = static_cast<uint8_t>(v);
                largest = std::max(largest, v);
                smallest = std::min(smallest, v);
                sum += v - 127;
                sumSq += static_cast<double>(v - 127) * (v - 127);
            }
        }
        std::fill(row + 3 * static_cast<size_t>(width), row + stride, 0);
    }
    const double n = 3.0 * width * height;
    const int dmax = largest - 127, dmin = 127 - smallest;
    f.maximum = dmax;
    f.minimum = smallest - 127;
    // With deviations up to +50 and down to -20 the factor is 127 / 50 = 2.54, so 177 becomes 254
    // and 107 becomes 76. Equal pictures take 1 to avoid dividing by zero.
    f.factor = dmax == 0 && dmin == 0 ? 1.0 : dmax > dmin ? 127.0 / dmax : 127.0 / dmin;
    f.mean = sum / n;
    f.variance = sumSq / n - f.mean * f.mean;

    for (int r = 0; r < height; ++r) {
        uint8_t* row = out.GetBits() + static_cast<size_t>(r) * stride;
        for (int i = 0; i < 3 * width; ++i) row[i] = static_cast<uint8_t>((row[i] - 127) * f.factor + 127);
    }
    out.name = "DIFF_(" + stack.name + ")_(" + selected.name + ")";
    out.title.clear();
    out.SetValid(true);

    f.text = "Difference between\n\t" + stack.name + "\nand\n\t" + selected.name + "\n";
    f.text += ostrel::platform::FormatText(
        "Maximum and minimum\t\t: %.1f    %.1f\nDifference stretched by factor\t: %.2f\n"
        "Mean value\t\t\t: %.2f\nVariance \t\t\t: %.2f\n",
        f.maximum, f.minimum, f.factor, f.mean, f.variance);
    return true;
}
