/*
 * Counts the bits by driving the coder's registers without writing a stream. Each symbol adds its
 * cumulative frequency, scaled by the current range, to the low end and narrows the range; Shift
 * then runs once for each doubling that renormalises the width. The last symbol rounds the low end
 * instead, and a final run of shifts flushes it.
 */
#include "modules/still/sbc/SbcArithBitCount.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;

namespace {

// The coder's registers: a 31-bit low end, the count of bits out, the delay
// before the register is full, and the carry bookkeeping of bit stuffing.
struct Coder {
    uint32_t low = 0;
    int bits = 0;
    // The first 15 shifts count no bit, which is why the closing loop runs final + 15 times.
    int delay = 15;
    int run = 0;
    int pending = 31;

    void Shift() {
        if (delay == 0) ++bits;
        if ((low & (1u << 30)) && pending > 30) ++run;
        else run = 0;
        low = (low << 1) & 0x7FFFFFFFu;
        if (delay != 0) {
            --delay;
            return;
        }
        if (pending <= 30) {
            ++pending;
            if (pending <= 30) return;
        }
        int ones = 0;
        for (int b = 30; b >= 0 && (low & (1u << b)); --b) ++ones;
        // Ones at the top of the register continue the run that has just left it. At 15 in a row a
        // bit is stuffed, so that a later carry cannot ripple further through bits already out.
        if (ones + run >= 15) {
            pending = run + 16;
            if (pending <= 30) low &= ~(1u << pending);
            ++bits;  // the stuffed bit
        }
    }
};

}  // namespace

int SbcArithBitCount(const int* indices, int count, const Vlc* table) {
    if (!table || table->n < 1 || !table->VlcCodeLen) {
        if (count > 0) ShowMessage("Invalid symbol index");
        return 0;
    }
    const int s = table->n;
    std::vector<uint32_t> freq(s), cum(s, 0);
    for (int k = 0; k < s; ++k) freq[k] = static_cast<uint32_t>(table->VlcCodeLen[k]);
    for (int k = 1; k < s; ++k) cum[k] = cum[k - 1] + freq[k - 1];

    Coder coder;
    uint32_t range = 65535;
    int final = 31;
    for (int k = 0; k < count; ++k) {
        int x = indices[k];
        if (x < 0 || x >= s) {
            ShowMessage("Invalid symbol index");
            x = x < 0 ? 0 : s - 1;
        }
        coder.low += (cum[x] * range) >> 16;
        // The width sits in the upper 16 bits: frequency 32768 at the first range 65535 gives
        // 0x7FFF0000, so one shift follows and the range becomes 0xFFFE.
        uint32_t w = (freq[x] * range) & 0xFFFF0000u;
        if (w == 0) {
            ShowMessage("Subinterval width is zero");
            w = 0x10000u;  // would otherwise never normalise
        }
        if (k != count - 1) {
            while (!(w & 0x80000000u)) {
                coder.Shift();
                w <<= 1;
            }
            range = w >> 16;
        } else {
            // Enough bits to name a point inside the last interval: a width of 16384 gives final =
            // 2 and m = 14. Rounding low up to a multiple of 2^14 stays inside, because 2^m never
            // exceeds the width.
            final = static_cast<int>(std::ceil(-std::log2(static_cast<double>(w >> 16) / 65536.0)));
            const int m = 16 - final;
            const uint32_t lowMask = m > 0 ? (1u << m) - 1u : 0u;
            if (coder.low & lowMask) coder.low = ((coder.low & ~lowMask) & 0x7FFFFFFFu) + (1u << m);
        }
    }
    for (int i = 0; i < final + 15; ++i) coder.Shift();
    return coder.bits;
}
