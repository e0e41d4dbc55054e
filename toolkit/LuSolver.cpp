/*
 * Solves linear systems in two steps that share the matrix a and the exchange list indx. ludcmp
 * overwrites a with both triangular factors, the lower one without its diagonal of ones, and
 * lubksb then uses them on a right-hand side. ludcmp has to run first; after that lubksb can be
 * called for many right-hand sides, as it leaves a and indx alone.
 */
#include "toolkit/LuSolver.h"

#include <cmath>

#include "platform/MessageBox.h"
#include "toolkit/NumericArrays.h"

namespace {
constexpr float kTinyPivot = 1.0e-20f;
}

// Works column by column. For the rows (1, 2) and (4, 3) the scaled merits in column 1 are 0.5 and
// 1, so row 2 moves up; a becomes (4, 3), (0.25, 1.25) with indx = 2, 2 and *d = -1. The
// determinant is *d times the diagonal product, here -5.
void ludcmp(float** a, int n, int* indx, float* d) {
    if (!a || !indx || !d || n < 1) return;
    *d = 1.0f;
    float* scale = vector(1, n);
    if (!scale) return;
    bool reported = false;
    for (int i = 1; i <= n; ++i) {
        double big = 0;
        for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        if (big == 0) {
            if (!reported) ostrel::platform::ShowMessage("Singular matrix in routine ludcmp");
            reported = true;
            // A zero row never wins a pivot search on its own merit.
            scale[i] = 0.0f;
        } else {
            scale[i] = static_cast<float>(1.0 / big);
        }
    }
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 1; k < i; ++k) sum -= static_cast<double>(a[i][k]) * a[k][j];
            a[i][j] = static_cast<float>(sum);
        }
        // The pivot row defaults to j, so it is in range even when every
        // candidate is zero or not a number.
        int pivot = j;
        double big = 0;
        for (int i = j; i <= n; ++i) {
            double sum = a[i][j];
            for (int k = 1; k < j; ++k) sum -= static_cast<double>(a[i][k]) * a[k][j];
            a[i][j] = static_cast<float>(sum);
            const double merit = scale[i] * std::fabs(sum);
            if (merit >= big) {  // on equal merit the later row wins
                big = merit;
                pivot = i;
            }
        }
        if (pivot != j) {
            // Whole rows move, including the multipliers already stored to the left, so both
            // factors describe the same permuted matrix.
            for (int k = 1; k <= n; ++k) {
                const float t = a[pivot][k];
                a[pivot][k] = a[j][k];
                a[j][k] = t;
            }
            *d = -*d;
            // One copy is enough, since later columns do not read the scale of row j again.
            scale[pivot] = scale[j];
        }
        indx[j] = pivot;
        if (a[j][j] == 0.0f) a[j][j] = kTinyPivot;
        if (j != n) {
            const double factor = 1.0 / a[j][j];
            for (int i = j + 1; i <= n; ++i) a[i][j] = static_cast<float>(a[i][j] * factor);
        }
    }
    free_vector(scale, 1, n);
}

void lubksb(float** a, int n, const int* indx, float* b) {
    if (!a || !indx || !b || n < 1) return;
    int first = 0;  // first non-zero right-hand side; the sums start there
    for (int i = 1; i <= n; ++i) {
        const int ip = indx[i];
        if (ip < 1 || ip > n) return;  // not a decomposition of ours
        double sum = b[ip];
        // Applies the recorded exchange while substituting forward: the displaced b[i] moves to
        // b[ip], where a later step picks it up.
        b[ip] = b[i];
        if (first) {
            for (int j = first; j < i; ++j) sum -= static_cast<double>(a[i][j]) * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = static_cast<float>(sum);
    }
    for (int i = n; i >= 1; --i) {
        double sum = b[i];
        for (int j = i + 1; j <= n; ++j) sum -= static_cast<double>(a[i][j]) * b[j];
        b[i] = static_cast<float>(sum / a[i][i]);
    }
}
