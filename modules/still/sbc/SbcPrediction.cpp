/*
 * Builds the normal equations from the autocorrelation, solves them for the chosen model and
 * stores the weights in the coefficient slots used by the coder.
 */
#include "modules/still/sbc/SbcPrediction.h"

#include "platform/MessageBox.h"
#include "toolkit/LuSolver.h"
#include "toolkit/NumericArrays.h"

void YuleWalker2d(float* errVar, float coef[4], float** r, int /*window*/, int model) {
    if (model < 1 || model > 4) {
        ostrel::platform::ShowMessage("YuleWalker2d-Unknown prediction model");
        *errVar = r[0][0];
        return;
    }
    float** a = matrix(1, 4, 1, 4);
    float* b = vector(1, 4);
    int* indx = ivector(1, 4);
    if (!a || !b || !indx) {
        free_matrix(a, 1, 4, 1, 4);
        free_vector(b, 1, 4);
        free_vector(indx, 1, 4);
        *errVar = r[0][0];
        return;
    }
    // Unknowns in the order W, N, NW, NE, with offsets d_W = (0,-1),
    // d_N = (-1,0), d_NW = (-1,-1), d_NE = (-1,1): A[p][q] = r(d_p - d_q),
    // b[p] = r(d_p).
    const float system[4][5] = {
        {r[0][0], r[1][-1], r[1][0], r[1][-2], r[0][-1]},   // W
        {r[-1][1], r[0][0], r[0][1], r[0][-1], r[-1][0]},   // N
        {r[-1][0], r[0][-1], r[0][0], r[0][-2], r[-1][-1]}, // NW
        {r[-1][2], r[0][1], r[0][2], r[0][0], r[-1][1]},    // NE
    };
    // lubksb overwrites b with the solution, so the right-hand side is kept for the error
    // variance.
    float rhs[4];
    for (int p = 0; p < 4; ++p) {
        for (int q = 0; q < 4; ++q) a[p + 1][q + 1] = system[p][q];
        b[p + 1] = rhs[p] = system[p][4];
    }
    float d = 0;
    // Only the leading model x model block is solved; the unknowns are ordered so that each model
    // extends the one before it.
    ludcmp(a, model, indx, &d);
    lubksb(a, model, indx, b);

    static constexpr int kSlot[4] = {kPredW, kPredN, kPredNW, kPredNE};
    double explained = 0;
    for (int p = 0; p < model; ++p) {
        coef[kSlot[p]] = b[p + 1];
        // For model 1 with r[0][0] = 4 and r[0][-1] = 3, the W weight is 0.75, explained is 2.25
        // and errVar 1.75.
        explained += static_cast<double>(rhs[p]) * b[p + 1];
    }
    *errVar = static_cast<float>(r[0][0] - explained);

    free_matrix(a, 1, 4, 1, 4);
    free_vector(b, 1, 4);
    free_vector(indx, 1, 4);
}
