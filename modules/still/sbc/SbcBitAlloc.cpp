/*
 * Keeps, for every subband, the current entry and the best slope leading on from it, and
 * repeatedly takes the steepest of these. Only the moved subband needs a new slope after a step.
 * The loop moves before it tests the target, so a start already past it still makes one step,
 * which the closing comparison can take back.
 */
#include "modules/still/sbc/SbcBitAlloc.h"

#include <algorithm>
#include <cmath>

#include "modules/still/sbc/SbcWorkArray.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;

namespace {

// The steepest positive slope from entry `from` of a table, and its entry;
// slope 0 when no later entry lowers the distortion at a higher rate.
void Steepest(const PerfQuant* t, int from, float* slope, int* next) {
    *slope = 0;
    *next = from;
    for (int e = from + 1; e < t->n; ++e) {
        const float dr = t->rate[e] - t->rate[from];
        if (!(dr > 0)) continue;
        // Distortion saved per unit of rate. From (rate 1, dist 10), entry (2, 6) gives 4 and
        // entry (3, 1) gives 4.5, so a step may skip entries.
        const float s = -(t->dist[e] - t->dist[from]) / dr;
        if (s > *slope) {
            *slope = s;
            *next = e;
        }
    }
}

}  // namespace

int SbcBitAlloc(float* rate, float* dist, int* alloc, int n, PerfQuant* const* perf, int mode, float target) {
    SbcWorkArray<int> previous(n), next(n);
    SbcWorkArray<float> slope(n);
    if (!previous || !next || !slope) {
        ShowMessage("SbcBitAlloc-Sorry allocation problems");
        return -1;
    }
    float r = 0, d = 0;
    for (int k = 0; k < n; ++k) {
        const PerfQuant* t = perf[k];
        if (t->n < 1) {  // a table without entries offers nothing
            alloc[k] = 0;
            // A zero slope keeps this subband from being picked, so the loop never reads its empty
            // table.
            slope[k] = 0;
            continue;
        }
        alloc[k] = std::clamp(alloc[k], 0, t->n - 1);
        r += t->rate[alloc[k]];
        d += t->dist[alloc[k]];
        Steepest(t, alloc[k], &slope[k], &next[k]);
    }

    float rPrev = r, dPrev = d;
    int passes = 0, moved = -1;
    for (;;) {
        ++passes;
        rPrev = r;
        dPrev = d;
        std::copy(alloc, alloc + n, previous.get());
        int k = -1;
        float best = 0;
        for (int j = 0; j < n; ++j)
            if (slope[j] > best) {
                best = slope[j];
                k = j;
            }
        if (k < 0) {
            ShowMessage("SbcBitAlloc-Too high bitrate or too low distortion specified");
            moved = -1;
            break;
        }
        const PerfQuant* t = perf[k];
        const int from = alloc[k], to = next[k];
        // The new entry always has a higher index and a higher rate, so the loop must end.
        alloc[k] = to;
        r += t->rate[to] - t->rate[from];
        d += t->dist[to] - t->dist[from];
        Steepest(t, to, &slope[k], &next[k]);
        moved = k;
        if (mode != 0 ? r > target : d < target) break;
    }

    // With target 2.0, a step from rate 1.9 to 2.3 is undone, since 0.1 is less than 0.3. When no
    // step was possible, moved is -1 and nothing is undone.
    const bool keepEarlier =
        moved >= 0 && (mode != 0 ? std::fabs(target - rPrev) <= std::fabs(r - target)
                                 : std::fabs(target - dPrev) <= std::fabs(d - target));
    if (keepEarlier) {
        // A pass changes one subband only, so restoring that entry restores the whole earlier
        // state.
        alloc[moved] = previous[moved];
        r = rPrev;
        d = dPrev;
    }
    *rate = r;
    *dist = d;
    return passes;
}
